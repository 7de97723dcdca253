/*
 * Keeps a record of named, typed values. The name leads through index_ to a position, and members_
 * holds the type and the value at that position; the two grow together and must stay in step.
 * Layout and values are stored separately: read_info and write_info handle names and types,
 * read_data and write_data the bare values. The values carry no names, types or count, so the same
 * layout must be in place before they are read. The stream overloads wrap the stream in a reader
 * or writer and pass on to these.
 */
#include "resdbapi/structure.h"

#include "encoding.h"

#include <iostream>
#include <stdexcept>

namespace resdbapi {

// Reads the layout alone; the values keep their defaults until read_data or a caller sets them.
structure::structure(std::string name, std::istream& in) : name_(std::move(name)) {
    read_info(in);
}

structure::~structure() = default;

void structure::clear() {
    index_.clear();
    members_.clear();
    name_.clear();
}

// Returns false for a name already present and leaves that member's type and value as they were.
bool structure::add_member(std::string const& name, et_type type) {
    // The size before the append is the new member's position: the third member gets 2.
    auto const [it, inserted] = index_.try_emplace(name, members_.size());
    if (!inserted)
        return false;
    // Built in place: g++ 12 takes a moved variant temporary for uninitialised.
    auto& slot = members_.emplace_back();
    slot.first = type;
    // The variant must hold the alternative that matches the type code, because std::get throws
    // otherwise. A double is left to the variant's default state.
    if (type == type_int)
        slot.second.emplace<int>(0);
    else if (type == type_string)
        slot.second.emplace<std::string>();
    return true;
}

std::uint64_t structure::get_member_index(std::string const& name) const {
    auto const it = index_.find(name);
    if (it == index_.end())
        throw invalid_member(name);
    return it->second;
}

// Searches the whole index, since the map leads from name to position and not back; prefer
// positions in frequent calls.
std::string const& structure::get_member_name(std::uint64_t index) const {
    for (auto const& [name, i] : index_)
        if (i == index)
            return name;
    throw invalid_member(index);
}

structure::et_type structure::get_member_type(std::uint64_t index) const {
    if (index >= members_.size())
        throw std::out_of_range("structure::get_member_type");
    return members_[index].first;
}

// The type must match exactly: asking for a double where an int is stored throws instead of
// converting. The reference returned is to the stored value, and adding a member may invalidate
// it.
structure::value_type& structure::checked(std::string const& name, et_type type) {
    auto const it = index_.find(name);
    if (it == index_.end())
        throw invalid_member(name);
    if (members_[it->second].first != type)
        throw invalid_member_type(name);
    return members_[it->second].second;
}

template <> std::string structure::get_value<std::string>(std::uint64_t index) const {
    return std::get<std::string>(checked(index, type_string));
}

template <> double structure::get_value<double>(std::uint64_t index) const {
    return std::get<double>(checked(index, type_double));
}

template <> int structure::get_value<int>(std::uint64_t index) const {
    return std::get<int>(checked(index, type_int));
}

void structure::read_info(std::istream& in) {
    detail::reader r(in, "input stream");
    read_info(r);
}

void structure::write_info(std::ostream& out) const {
    detail::writer w(out);
    write_info(w);
}

void structure::read_data(std::istream& in) {
    detail::reader r(in, "input stream");
    read_data(r);
}

void structure::write_data(std::ostream& out) const {
    detail::writer w(out);
    write_data(w);
}

// Appends to the members already present, in stream order, so positions follow the order in which
// write_info wrote them.
void structure::read_info(detail::reader& in) {
    // Each member takes at least its name's length and its type code.
    std::uint64_t const n = in.count("the member count", 16);
    for (std::uint64_t i = 0; i < n; ++i) {
        std::string name = in.str("a member name");
        switch (in.i32("a member type")) {
        case type_double:
            add_double_member(name);
            break;
        case type_int:
            add_int_member(name);
            break;
        case type_string:
            add_string_member(name);
            break;
        default:
            break; // an unknown type adds nothing
        }
    }
}

// Members go out by position, but index_ is keyed by name, so it is turned round first. With b at
// 0 and a at 1, names becomes b, a. The pointers refer to the map's own keys, which stay put
// during the call.
void structure::write_info(detail::writer& out) const {
    std::vector<std::string const*> names(members_.size());
    for (auto const& [name, i] : index_)
        names[i] = &name;
    out.u64(members_.size());
    for (std::size_t i = 0; i < members_.size(); ++i) {
        out.str(*names[i]);
        out.i32(members_[i].first);
    }
}

// The member types alone decide how many bytes are taken and how they are read. For an int
// followed by a string, it reads an i32 and then a str; a layout in another order would misread
// everything after the first difference.
void structure::read_data(detail::reader& in) {
    for (auto& [type, value] : members_) {
        switch (type) {
        case type_double:
            value = in.f64("a double value");
            break;
        case type_int:
            value = in.i32("an int value");
            break;
        case type_string:
            value = in.str("a string value");
            break;
        }
    }
}

// Must write the same encodings in the same order as read_data expects, so change the two
// together.
void structure::write_data(detail::writer& out) const {
    for (auto const& [type, value] : members_) {
        switch (type) {
        case type_double:
            out.f64(std::get<double>(value));
            break;
        case type_int:
            out.i32(std::get<int>(value));
            break;
        case type_string:
            out.str(std::get<std::string>(value));
            break;
        }
    }
}

void structure::debug(std::string const& indent) const {
    std::cout << indent << "structure: name(" << name_ << ")" << std::endl;
    for (auto const& [name, i] : index_)
        std::cout << indent << "    " << name << ": #" << i << " type(" << members_[i].first << ")"
                  << std::endl;
}

// An estimate: spare capacity of the strings and of members_ is counted too, with flat amounts for
// the bookkeeping.
std::uint64_t structure::get_mem_usage() const {
    std::uint64_t bytes = sizeof(structure) + name_.capacity() + 16 * members_.capacity();
    for (auto const& [name, i] : index_)
        bytes += name.capacity() + 16;
    for (auto const& [type, value] : members_) {
        switch (type) {
        case type_double:
            bytes += 8;
            break;
        case type_int:
            bytes += 4;
            break;
        case type_string:
            bytes += std::get<std::string>(value).capacity() + 8;
            break;
        }
    }
    return bytes;
}

// Prints in the order of the index map, which need not be the order of positions, for example
// {a=1,b=2}. A structure without members gives {}.
std::ostream& operator<<(std::ostream& out, structure const& s) {
    out << "{";
    bool first = true;
    for (auto const& [name, i] : s.get_member_index_map()) {
        if (!first)
            out << ",";
        first = false;
        out << name << "=";
        switch (s.get_member_type(i)) {
        case structure::type_double:
            out << s.get_value_ref<double>(i);
            break;
        case structure::type_int:
            out << s.get_value_ref<int>(i);
            break;
        case structure::type_string:
            out << s.get_value_ref<std::string>(i);
            break;
        }
    }
    return out << "}";
}

} // namespace resdbapi
