/*
 * Identifies an included file, or one section of it, by a unique name made from both.
 */
#include "granite/parser/include.h"

#include "granite/parser/paths.h"

#include <ostream>

namespace granite::parser {

include::include(std::string const& file) : file_(file_identity(file)) {}

include::include(std::string const& file, std::string section)
    : file_(file_identity(file)), section_(std::move(section)) {}

// Built on the first call and kept, so this const method writes to the object then.
std::string const& include::get_unique_name() const {
    if (unique_name_.empty()) {
        unique_name_ = make_unique_name(file_, section_);
    }
    return unique_name_;
}

std::uint64_t include::get_text_capacity() const {
    return file_.capacity() + section_.capacity() + unique_name_.capacity();
}

std::ostream& operator<<(std::ostream& os, include const& inc) {
    os << inc.get_file();
    // File f with section tt prints as f,section:tt.
    if (!inc.get_section().empty()) {
        os << ",section:" << inc.get_section();
    }
    return os;
}

} // namespace granite::parser
