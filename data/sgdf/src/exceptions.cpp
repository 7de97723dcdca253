/*
 * Builds the exception messages: the derived type joins a fixed prefix, the reason and the path
 * into one string, which the base class stores and what() returns.
 */
#include "sgdfapi/exceptions.h"

namespace sgdfapi {

std::type_info const& invalid::csTypeInfo = typeid(invalid);
std::type_info const& invalid_file::csTypeInfo = typeid(invalid_file);

invalid::invalid() = default;
invalid::invalid(std::string message) : message_(std::move(message)) {}
invalid::~invalid() = default;
char const* invalid::what() const noexcept {
    return message_.c_str();
}

invalid_file::invalid_file(std::string const& path, std::string const& reason)
    : invalid("sgdfapi::invalid_file: " + reason + ": " + path) {}

} // namespace sgdfapi
