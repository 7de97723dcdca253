// The record layout of a result's values, or of a set's sweep values: named members of type
// double, int or string, each holding one current value. Writers build a structure once, take
// a copy per point (set::create_structure_container), fill it with set_value and hand it to a
// result point; readers look members up by name or index and read them with get_value.
//
// Two binary records: the description (member count, then name and type code per member, in
// index order) in the set's "info" file, and the values (each member's value in index order:
// 8 bytes for a double or an int, a length and the bytes for a string) in a data file's points.
#pragma once

#include "resdbapi/exceptions.h"
#include "resdbapi/export.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace resdbapi {

namespace detail {
class reader;
class writer;
struct kept_points;
} // namespace detail

class RESDB_API structure {
public:
    enum et_type : std::int32_t { type_double = 0, type_int = 1, type_string = 2 };
    // The value of a member: double for type_double, int for type_int, std::string for
    // type_string; never another alternative.
    using value_type = std::variant<double, int, std::string>;

    structure() = default;
    explicit structure(std::string name) : name_(std::move(name)) {}
    // The name, then the description read from the stream.
    structure(std::string name, std::istream& in);
    structure(structure const&) = default;
    structure& operator=(structure const&) = default;
    structure(structure&&) noexcept = default;
    structure& operator=(structure&&) noexcept = default;
    virtual ~structure();

    // Removes every member and the name.
    void clear();

    // Appends a member with value 0, 0 or ""; false (and no change) when the name exists.
    bool add_double_member(std::string const& name) { return add_member(name, type_double); }
    bool add_int_member(std::string const& name) { return add_member(name, type_int); }
    bool add_string_member(std::string const& name) { return add_member(name, type_string); }

    [[nodiscard]] std::uint64_t size() const { return members_.size(); }
    [[nodiscard]] std::string const& get_name() const { return name_; }
    // invalid_member when no member has the name.
    [[nodiscard]] std::uint64_t get_member_index(std::string const& name) const;
    // invalid_member when no member has the index.
    [[nodiscard]] std::string const& get_member_name(std::uint64_t index) const;
    // std::out_of_range when no member has the index.
    [[nodiscard]] et_type get_member_type(std::uint64_t index) const;
    [[nodiscard]] std::map<std::string, std::uint64_t> const& get_member_index_map() const {
        return index_;
    }

    // The value of a member as T (std::string, double or int): invalid_member for an index not
    // below the member count, invalid_member_type for a member of another type.
    template <class T> [[nodiscard]] T get_value(std::uint64_t index) const;
    // A reference to the value, with the same checks.
    template <class T> [[nodiscard]] T const& get_value_ref(std::uint64_t index) const {
        static_assert(is_value_type<T>, "structure values are double, int or std::string");
        return std::get<T>(checked(index, type_of<T>()));
    }

    // Replaces a member's value; T must be the member's type exactly (an int is not taken for
    // a double member). invalid_member, invalid_member_type as get_value; by name the errors
    // carry the name. The structure is unchanged on failure.
    template <class T> void set_value(std::uint64_t index, T const& value) {
        static_assert(is_value_type<T>, "structure values are double, int or std::string");
        std::get<T>(checked(index, type_of<T>())) = value;
    }
    template <class T> void set_value(std::string const& name, T const& value) {
        static_assert(is_value_type<T>, "structure values are double, int or std::string");
        std::get<T>(checked(name, type_of<T>())) = value;
    }
    void set_value(std::uint64_t index, char const* value) { set_value(index, std::string(value)); }
    void set_value(std::string const& name, char const* value) {
        set_value(name, std::string(value));
    }

    // The description: member count, then per member its name and type code. read_info adds
    // the members it reads (a known name or an unknown type code is skipped); it neither
    // clears the structure nor changes its name. A record the stream cannot hold is
    // corrupt_file.
    void read_info(std::istream& in);
    void write_info(std::ostream& out) const;
    // The values, in index order, for a structure of this layout.
    void read_data(std::istream& in);
    void write_data(std::ostream& out) const;

    // "structure: name(<name>)", then "    <member>: #<index> type(<code>)" in name order.
    void debug(std::string const& indent) const;
    // Estimated bytes.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    // The least bytes a values record of this layout takes (8 per member).
    [[nodiscard]] std::uint64_t least_data_bytes() const { return 8 * members_.size(); }

private:
    friend class set;
    friend class data_file;
    friend class data;
    friend class mem_data;
    friend struct detail::kept_points;

    template <class T>
    static constexpr bool is_value_type =
        std::is_same_v<T, double> || std::is_same_v<T, int> || std::is_same_v<T, std::string>;
    template <class T> static constexpr et_type type_of() {
        if constexpr (std::is_same_v<T, double>)
            return type_double;
        else if constexpr (std::is_same_v<T, int>)
            return type_int;
        else
            return type_string;
    }

    bool add_member(std::string const& name, et_type type);
    // Inline: filling a point's values calls them once per value.
    value_type& checked(std::uint64_t index, et_type type) {
        if (index >= members_.size())
            throw invalid_member(index);
        if (members_[index].first != type)
            throw invalid_member_type(index);
        return members_[index].second;
    }
    value_type const& checked(std::uint64_t index, et_type type) const {
        return const_cast<structure&>(*this).checked(index, type);
    }
    value_type& checked(std::string const& name, et_type type);

    void read_info(detail::reader& in);
    void write_info(detail::writer& out) const;
    void read_data(detail::reader& in);
    void write_data(detail::writer& out) const;

    std::map<std::string, std::uint64_t> index_;
    std::vector<std::pair<et_type, value_type>> members_;
    std::string name_;
};

// "{a=0.5,b=3}": the members in name order with their values (numbers in the stream's
// format), no line end.
RESDB_API std::ostream& operator<<(std::ostream& out, structure const& s);

template <> RESDB_API std::string structure::get_value<std::string>(std::uint64_t index) const;
template <> RESDB_API double structure::get_value<double>(std::uint64_t index) const;
template <> RESDB_API int structure::get_value<int>(std::uint64_t index) const;

} // namespace resdbapi
