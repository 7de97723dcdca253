/*
 * Builds the message texts of the library's exceptions. The constructors of the derived classes
 * pass a finished text to invalid, which stores it and hands it out through what(), so nothing is
 * formatted at catch time. Those texts start with the qualified class name, so a log line shows
 * the type even when only the base was caught. duplicate stands apart: it has its own what(),
 * which gives an empty text.
 */
#include "psdatapi/exceptions.h"

#include <system_error>

namespace psdatapi {

// typeid yields objects that live until the program ends, so these references stay valid.
std::type_info const& invalid::csTypeInfo = typeid(invalid);
std::type_info const& invalid_section::csTypeInfo = typeid(invalid_section);
std::type_info const& invalid_param::csTypeInfo = typeid(invalid_param);
std::type_info const& invalid_signal::csTypeInfo = typeid(invalid_signal);
std::type_info const& invalid_header::csTypeInfo = typeid(invalid_header);
std::type_info const& invalid_file::csTypeInfo = typeid(invalid_file);
std::type_info const& duplicate::csTypeInfo = typeid(duplicate);

invalid::invalid() = default;
invalid::invalid(std::string message) : message_(std::move(message)) {}
invalid::~invalid() = default;
// The pointer belongs to this object's string: copy the text if it must outlive the exception.
char const* invalid::what() const noexcept {
    return message_.c_str();
}

invalid_section::invalid_section(std::string const& name)
    : invalid("psdatapi::invalid_section: Invalid section: " + name) {}

invalid_param::invalid_param(std::string const& name)
    : invalid("psdatapi::invalid_param: Invalid param: " + name) {}

invalid_signal::invalid_signal(std::string const& name)
    : invalid("psdatapi::invalid_signal: Invalid signal: " + name) {}

invalid_signal::invalid_signal(std::uint64_t index)
    : invalid("psdatapi::invalid_signal: Invalid signal index: " + std::to_string(index)) {}

invalid_header::invalid_header(std::uint64_t first_length, std::uint64_t final_length)
    : invalid("psdatapi::invalid_header: Final header container of " +
              std::to_string(final_length) + " bytes does not fit the " +
              std::to_string(first_length) + " bytes first written") {}

invalid_file::invalid_file(std::string const& path, std::string const& reason)
    : invalid("psdatapi::invalid_file: " + path + ": " + reason) {}

// Returns the exception and leaves the throw to the caller. The number is taken as an errno value,
// which is what the generic category describes.
invalid_file invalid_file::write_failure(std::string const& path, int system_error) {
    return invalid_file(path, "cannot write: " + std::generic_category().message(system_error));
}

duplicate::duplicate() = default;
duplicate::~duplicate() = default;
char const* duplicate::what() const noexcept {
    return "";
}

} // namespace psdatapi
