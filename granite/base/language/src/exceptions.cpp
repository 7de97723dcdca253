/*
 * Builds the exception texts from a fixed prefix and the given name, which is appended unchanged;
 * an empty name leaves a text that ends in a colon and a space.
 */
#include "granite/language/exceptions.h"

namespace granite::language {

invalid_device::invalid_device(std::string const& name)
    : std::runtime_error("granite::language::invalid_device: Invalid device requested: " + name) {}

duplicate_device::duplicate_device(std::string const& name)
    : std::runtime_error("granite::language::duplicate_device: Duplicate device found: " + name) {}

invalid_language::invalid_language(std::string const& name)
    : std::runtime_error("granite::language::invalid_language: Invalid language requested: " +
                         name) {}

} // namespace granite::language
