/*
 * Composes the message of each exception in its constructor and stores it, so that what() only
 * hands out a stored string. The types derived from invalid and duplicate pass their finished text
 * down to the base, while filesystem_error keeps its own. Every message starts with the qualified
 * type name, which tells the types apart in a log that shows nothing but what().
 */
#include "resdbapi/exceptions.h"

#include "resdbapi/id.h"

namespace resdbapi {

// The pointer leads into the exception object, so it is valid only while that object lives; copy
// the text to keep it longer.
char const* invalid::what() const noexcept {
    return text_.c_str();
}

invalid_id::invalid_id(id const& requested)
    : invalid("resdbapi::invalid_id: Invalid id requested: " + requested.to_string()) {}

invalid_id::invalid_id(std::string const& requested)
    : invalid("resdbapi::invalid_id: Invalid id lookup requested: " + requested) {}

invalid_data::invalid_data() : invalid("resdbapi::invalid_data: Invalid data") {}

invalid_member::invalid_member(std::uint64_t position)
    : invalid("resdbapi::invalid_member: Invalid member lookup requested: " +
              std::to_string(position)) {}

invalid_member::invalid_member(std::string const& name)
    : invalid("resdbapi::invalid_member: Invalid member lookup requested: " + name) {}

invalid_member_type::invalid_member_type(std::uint64_t position)
    : invalid("resdbapi::invalid_member_type: Invalid member type lookup requested: " +
              std::to_string(position)) {}

invalid_member_type::invalid_member_type(std::string const& name)
    : invalid("resdbapi::invalid_member_type: Invalid member type lookup requested: " + name) {}

invalid_structure::invalid_structure(std::string const& name)
    : invalid("resdbapi::invalid_structure: Invalid structure lookup requested: " + name) {}

invalid_result::invalid_result(std::string const& name)
    : invalid("resdbapi::invalid_result: Invalid result lookup requested: " + name) {}

invalid_setting::invalid_setting(std::string const& what)
    : invalid("resdbapi::invalid_setting: " + what) {}

// The path comes before the reason: path "d/x" and reason "not a regular file" give
// "resdbapi::corrupt_file: d/x: not a regular file".
corrupt_file::corrupt_file(std::string const& path, std::string const& what)
    : invalid("resdbapi::corrupt_file: " + path + ": " + what) {}

char const* duplicate::what() const noexcept {
    return text_.c_str();
}

duplicate_id::duplicate_id(id const& existing)
    : duplicate("resdbapi::duplicate_id: Duplicate id found: " + existing.to_string()) {}

duplicate_result::duplicate_result(std::string const& name)
    : duplicate("resdbapi::duplicate_result: Duplicate result found: " + name) {}

// Callers pass only the action, path and system error text; the type name is put in front here.
filesystem_error::filesystem_error(std::string const& text)
    : text_("resdbapi::filesystem_error: " + text) {}

char const* filesystem_error::what() const noexcept {
    return text_.c_str();
}

} // namespace resdbapi
