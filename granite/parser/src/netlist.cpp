/*
 * Holds one input of a parse, a file or a text, and derives the name under which the task's table
 * stores it. Incoming paths pass through generic(), so their separators have one form. The unique
 * name is built from the real path and the section on first request and then cached; set_path()
 * and set_section() drop it, so the next request builds it anew. The rest turns enum values into
 * text and prints a record on one line.
 */
#include "granite/parser/netlist.h"

#include "granite/parser/paths.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

namespace granite::parser {

namespace {

std::string generic(std::string const& path) {
    return std::filesystem::path(path).generic_string();
}

} // namespace

netlist::netlist() = default;

netlist::netlist(std::string const& path, std::string parser)
    : path_(generic(path)), parser_(std::move(parser)) {}

netlist::netlist(std::string const& path, std::string parser, ast::node* node)
    : path_(generic(path)), parser_(std::move(parser)), node_(node) {}

void netlist::set_path(std::string const& path) {
    path_ = generic(path);
    unique_name_.clear();
}

void netlist::set_real_path(std::string const& path) {
    real_path_ = generic(path);
}

void netlist::wipe_text() {
    // Overwrite first: clear() alone leaves the characters in the released buffer.
    std::fill(text_.begin(), text_.end(), '\0');
    text_.clear();
    // clear() may keep the capacity; this asks the string to give the buffer back, which
    // get_text_capacity() would otherwise still count.
    text_.shrink_to_fit();
}

void netlist::set_section(std::string section) {
    section_ = std::move(section);
    // A copy of a file's record may carry the file's cached name; left in place, it would put the
    // section's record under the file's key.
    unique_name_.clear();
}

std::string const& netlist::get_unique_name() const {
    if (unique_name_.empty()) {
        unique_name_ = make_unique_name(real_path_, section_);
    }
    return unique_name_;
}

// Adds up capacities, not lengths, because reserved space takes memory too.
std::uint64_t netlist::get_text_capacity() const {
    return path_.capacity() + real_path_.capacity() + text_.capacity() + section_.capacity() +
           unique_name_.capacity() + parser_.capacity();
}

// An int outside the enum gives an empty text, never null, so such a record prints "state()".
char const* netlist::state_name(int state) {
    switch (state) {
    case evStateSeenButNotParsed:
        return "evStateSeenButNotParsed";
    case evStateWaitingOnParent:
        return "evStateWaitingOnParent";
    case evStateToBeParsed:
        return "evStateToBeParsed";
    case evStateParsing:
        return "evStateParsing";
    case evStateParsed:
        return "evStateParsed";
    case evStateError:
        return "evStateError";
    default:
        return "";
    }
}

char const* netlist::type_name(int type) {
    switch (type) {
    case evTypeNetlist:
        return "evTypeNetlist";
    case evTypeInclude:
        return "evTypeInclude";
    default:
        return "";
    }
}

char const* netlist::source_name(int source) {
    switch (source) {
    case evSourceFile:
        return "evSourceFile";
    case evSourceString:
        return "evSourceString";
    default:
        return "";
    }
}

std::ostream& operator<<(std::ostream& os, netlist const& record) {
    os << record.get_path();
    if (!record.get_section().empty()) {
        os << " - section(" << record.get_section() << ")";
    }
    os << " - " << record.get_cached_unique_name() << " - parser(" << record.get_parser() << ")"
       << " state(" << netlist::state_name(record.get_state()) << ")"
       << " type(" << netlist::type_name(record.get_type()) << ")"
       << " source(" << netlist::source_name(record.get_source()) << ")";
    return os;
}

} // namespace granite::parser
