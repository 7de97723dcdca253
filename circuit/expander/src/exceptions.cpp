/*
 * Gives the expander's exceptions their messages: each derived constructor appends the offending
 * name to a fixed text that starts with the exception's qualified name, then passes the whole to
 * its base, duplicate or invalid, and so on to whoever reads it.
 */
#include "granite/circuit/expander/exceptions.h"

namespace granite::circuit::expansion {

duplicate::~duplicate() = default;
invalid::~invalid() = default;

duplicate_ams_wrapper::duplicate_ams_wrapper(std::string const& name)
    : duplicate("granite::circuit::duplicate_ams_wrapper: Duplicate AMS wrapper found: " + name) {}
duplicate_ams_wrapper::~duplicate_ams_wrapper() = default;

invalid_ams_wrapper::invalid_ams_wrapper(std::string const& name)
    : invalid("granite::circuit::invalid_ams_wrapper: Invalid AMS wrapper lookup requested: " +
              name) {}
invalid_ams_wrapper::~invalid_ams_wrapper() = default;

invalid_instance::invalid_instance(std::string const& name)
    : invalid("granite::circuit::invalid_instance: Invalid instance lookup requested: " + name) {}
invalid_instance::~invalid_instance() = default;

} // namespace granite::circuit::expansion
