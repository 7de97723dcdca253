// Named text properties of a set or a result ("units", "sweep_name", "run_date", ...), with the
// dirty flag that tells the owner its stored description is out of date. Values are kept as
// text: set_property converts numbers the same way on every machine and in every locale
// (doubles with 17 significant digits, "nan", "inf", "-inf"), get_property_as converts back.
// On disk the container is a property block: a count, then name and value strings in
// byte-wise name order.
#pragma once

#include "resdbapi/export.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <type_traits>

namespace resdbapi {

namespace detail {
class reader;
class writer;
} // namespace detail

namespace text {

// The stored texts of numbers: decimal integers, and for doubles the "%.17g" form of the C
// locale ("0.10000000000000001", "9.9999999999999998e-13"), "nan", "inf" or "-inf".
[[nodiscard]] RESDB_API std::string from_double(double value);
[[nodiscard]] RESDB_API std::string from_signed(long long value);
[[nodiscard]] RESDB_API std::string from_unsigned(unsigned long long value);

// The reverse conversions; false (and the value untouched) when the whole text is not of the
// form. Doubles: an optional sign, decimal digits with an optional point and exponent, or
// "nan", "inf", "infinity" in any letter case; no blanks. Booleans: "1", "+1" are true, "0",
// "+0", "-0" false. Integers: an optional sign and decimal digits within the type's range.
[[nodiscard]] RESDB_API bool to_double(std::string const& text, double& value);
[[nodiscard]] RESDB_API bool to_bool(std::string const& text, bool& value);
[[nodiscard]] RESDB_API bool to_signed(std::string const& text, long long& value);
[[nodiscard]] RESDB_API bool to_unsigned(std::string const& text, unsigned long long& value);

} // namespace text

class RESDB_API property_container {
public:
    property_container() = default;
    property_container(property_container const& other) = default;
    property_container& operator=(property_container const& other);
    virtual ~property_container();

    // get_self_size() + get_container_size(), in bytes.
    [[nodiscard]] virtual std::uint64_t get_mem_usage() const;
    [[nodiscard]] virtual std::uint64_t get_self_size() const;
    // The bytes the properties hold: their names' and values' capacities, plus 16 each.
    [[nodiscard]] virtual std::uint64_t get_container_size() const;

    // Takes a copy of the other's properties and its dirty flag.
    void clone(property_container const& other);
    // Removes every property; the container is then clean.
    void clear();

    // Replaces the properties by the block read from the stream (a repeated name keeps its
    // first value); the dirty flag is not changed. A block the stream cannot hold raises
    // corrupt_file.
    void read_info(std::istream& in);
    void write_info(std::ostream& out) const;

    // Stores the text form of the value (strings as they are, integers in decimal, bool as
    // "1" or "0", doubles as above) and marks the container dirty.
    template <class T> void set_property(std::string const& name, T const& value) {
        store(name, text_of(value));
    }
    // The property converted to T (std::string, bool, double, int, long long, std::uint64_t);
    // T's default value when it is missing or does not convert.
    template <class T> [[nodiscard]] T get_property_as(std::string const& name) const;

    [[nodiscard]] bool has_property(std::string const& name) const;
    [[nodiscard]] std::map<std::string, std::string> const& get_properties() const {
        return properties_;
    }

    // Prints "property_container: start", the flag and each property, then
    // "property_container: done", each line after the indent.
    void debug(std::string const& indent) const;

    // True while the properties (and for a set or result: its description) still have to be
    // written. Owners lower it after writing or reading; clients that change a set's
    // descriptive fields raise it.
    bool dirty = true;

protected:
    // The stored block, for the owners' file readers and writers.
    void read_block(detail::reader& in);
    void write_block(detail::writer& out) const;

private:
    friend class data_file;

    void store(std::string const& name, std::string value);

    template <class T> static std::string text_of(T const& value) {
        if constexpr (std::is_same_v<T, bool>) {
            return value ? "1" : "0";
        } else if constexpr (std::is_floating_point_v<T>) {
            return text::from_double(static_cast<double>(value));
        } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
            return text::from_signed(value);
        } else if constexpr (std::is_integral_v<T>) {
            return text::from_unsigned(value);
        } else {
            return std::string(value);
        }
    }

    std::map<std::string, std::string> properties_;
};

template <>
RESDB_API std::string
property_container::get_property_as<std::string>(std::string const& name) const;
template <> RESDB_API bool property_container::get_property_as<bool>(std::string const& name) const;
template <>
RESDB_API double property_container::get_property_as<double>(std::string const& name) const;
template <> RESDB_API int property_container::get_property_as<int>(std::string const& name) const;
template <>
RESDB_API long long property_container::get_property_as<long long>(std::string const& name) const;
template <> RESDB_API long property_container::get_property_as<long>(std::string const& name) const;
template <>
RESDB_API unsigned long long
property_container::get_property_as<unsigned long long>(std::string const& name) const;
template <>
RESDB_API unsigned long
property_container::get_property_as<unsigned long>(std::string const& name) const;

} // namespace resdbapi
