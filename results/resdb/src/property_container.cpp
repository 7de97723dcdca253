/*
 * Keeps properties as text by name and converts them when they are read. store sets a text and
 * marks the container dirty; the get_property_as specialisations look the name up and parse its
 * text with the functions in namespace text. A missing name and a text that does not convert both
 * give the type's zero or empty value, so has_property is needed to tell a missing property from a
 * stored zero. read_info and write_info wrap a stream for read_block and write_block, which must
 * agree on the layout: a count, then name and value in turn.
 */
#include "resdbapi/property_container.h"

#include "encoding.h"

#include <charconv>
#include <cmath>
#include <iostream>
#include <limits>
#include <system_error>

namespace resdbapi {

namespace text {

std::string from_double(double value) {
    // The sign of a NaN is dropped. This word and those for the infinities are ones to_double
    // reads back.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // to_chars is the C locale's "%.17g", whatever the process's locale.
    char buffer[64];
    // 17 significant digits are enough for to_double to return the very same double; 0.1 becomes
    // "0.10000000000000001". The longest results take 24 characters, so the buffer cannot run out
    // and r.ec needs no check.
    auto const r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    return std::string(buffer, r.ptr);
}

std::string from_signed(long long value) {
    return std::to_string(value);
}

std::string from_unsigned(unsigned long long value) {
    return std::to_string(value);
}

namespace {

// Folds only the ASCII letters of the first argument, whatever the locale; the second must already
// be in lower case.
bool equals_lower(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i])
            return false;
    }
    return true;
}

} // namespace

// Converts the whole text or returns false and leaves value as it was; spaces around the number
// are refused too.
bool to_double(std::string const& text, double& value) {
    std::string_view t(text);
    bool negative = false;
    // The sign is taken off here because from_chars accepts no leading '+'.
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    // Without the test for a second sign, "--1" would reach from_chars as "-1" and be negated to
    // 1.
    if (t.empty() || t.front() == '+' || t.front() == '-')
        return false;
    if (equals_lower(t, "nan")) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (equals_lower(t, "inf") || equals_lower(t, "infinity")) {
        value = negative ? -std::numeric_limits<double>::infinity()
                         : std::numeric_limits<double>::infinity();
        return true;
    }
    // Only the decimal form: "nan(...)", hexadecimal and the words are settled above.
    for (char c : t)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return false;
    double v = 0;
    // from_chars stops at the first character that does not fit, so the end is compared as well:
    // "1.2.3" stops after "1.2" and is refused.
    auto const r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    // A value beyond the doubles' range does not convert (as for a lexical cast).
    if (r.ec != std::errc() || r.ptr != t.data() + t.size())
        return false;
    // Negating the parsed number keeps the sign of a zero: "-0" gives -0.0.
    value = negative ? -v : v;
    return true;
}

// Takes a single digit 0 or 1 with an optional sign, but not "-1". Words such as "true", other
// numbers and "01" return false and leave value untouched.
bool to_bool(std::string const& text, bool& value) {
    if (text == "1" || text == "+1") {
        value = true;
        return true;
    }
    if (text == "0" || text == "+0" || text == "-0") {
        value = false;
        return true;
    }
    return false;
}

// from_chars reads a '-' itself but no '+', which is therefore removed first. Trailing characters
// ("12 ", "1.5") and numbers beyond long long return false, with value unchanged.
bool to_signed(std::string const& text, long long& value) {
    std::string_view t(text);
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    if (t.empty() || t.front() == '+')
        return false;
    long long v = 0;
    auto const r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size())
        return false;
    value = v;
    return true;
}

// A '-' is refused even before a zero, so "-1" fails instead of wrapping round to a huge number.
bool to_unsigned(std::string const& text, unsigned long long& value) {
    std::string_view t(text);
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    if (t.empty() || t.front() == '+' || t.front() == '-')
        return false;
    unsigned long long v = 0;
    auto const r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size())
        return false;
    value = v;
    return true;
}

} // namespace text

// Goes through clone, so the dirty flag is copied along with the properties.
property_container& property_container::operator=(property_container const& other) {
    clone(other);
    return *this;
}

property_container::~property_container() = default;

std::uint64_t property_container::get_mem_usage() const {
    return get_self_size() + get_container_size();
}

std::uint64_t property_container::get_self_size() const {
    return sizeof(property_container);
}

// An estimate: the strings' capacities, which may exceed their lengths, and a flat 16 bytes per
// property. The map object itself is counted by get_self_size.
std::uint64_t property_container::get_container_size() const {
    std::uint64_t bytes = 0;
    for (auto const& [name, value] : properties_)
        bytes += name.capacity() + value.capacity() + 16;
    return bytes;
}

// Replaces the properties, merging nothing; names only this container had are gone.
void property_container::clone(property_container const& other) {
    if (this != &other)
        properties_ = other.properties_;
    dirty = other.dirty;
}

// Unlike store, this resets dirty, so emptying the container does not itself count as a change.
void property_container::clear() {
    properties_.clear();
    dirty = false;
}

void property_container::read_info(std::istream& in) {
    // The text stands where a reader of a file is given its path.
    detail::reader r(in, "input stream");
    read_block(r);
}

void property_container::write_info(std::ostream& out) const {
    detail::writer w(out);
    write_block(w);
}

// Drops the properties held before, but leaves dirty as it was; a caller that wants the flag reset
// after loading has to do it.
void property_container::read_block(detail::reader& in) {
    properties_.clear();
    // Each property takes at least its two string lengths.
    std::uint64_t const n = in.count("the property count", 16);
    for (std::uint64_t i = 0; i < n; ++i) {
        std::string name = in.str("a property name");
        std::string value = in.str("a property value");
        properties_.emplace(std::move(name),
                            std::move(value)); // the first of two equal names stays
    }
}

// Properties go out in the map's name order, whatever order they were stored in.
void property_container::write_block(detail::writer& out) const {
    out.u64(properties_.size());
    for (auto const& [name, value] : properties_) {
        out.str(name);
        out.str(value);
    }
}

// Overwrites an existing value and sets dirty even when the new text equals the old.
void property_container::store(std::string const& name, std::string value) {
    properties_[name] = std::move(value);
    dirty = true;
}

bool property_container::has_property(std::string const& name) const {
    return properties_.count(name) != 0;
}

void property_container::debug(std::string const& indent) const {
    std::cout << indent << "property_container: start" << std::endl;
    std::cout << indent << "    dirty: " << (dirty ? 1 : 0) << std::endl;
    for (auto const& [name, value] : properties_)
        std::cout << indent << "    property(" << name << ") = (" << value << ")" << std::endl;
    std::cout << indent << "property_container: done" << std::endl;
}

namespace {

// Parses into Wide and then checks the range of T, so a number too large gives 0 and not its lower
// bits: "3000000000" read as a 32-bit int is 0, not -1294967296. Wide must have the signedness of
// T and at least its range, or casting the limits would change them.
template <class T, class Wide, class Parse>
T integer_property(std::map<std::string, std::string> const& properties, std::string const& name,
                   Parse parse) {
    auto const it = properties.find(name);
    Wide v{};
    if (it == properties.end() || !parse(it->second, v))
        return T{};
    if (v < static_cast<Wide>(std::numeric_limits<T>::min()) ||
        v > static_cast<Wide>(std::numeric_limits<T>::max()))
        return T{};
    return static_cast<T>(v);
}

} // namespace

// Returns the stored text unconverted; a missing property looks the same as one stored empty.
template <>
std::string property_container::get_property_as<std::string>(std::string const& name) const {
    auto const it = properties_.find(name);
    return it == properties_.end() ? std::string() : it->second;
}

// A stored "true" or "2" reads as false, since to_bool does not convert it.
template <> bool property_container::get_property_as<bool>(std::string const& name) const {
    auto const it = properties_.find(name);
    bool v = false;
    if (it == properties_.end() || !text::to_bool(it->second, v))
        return false;
    return v;
}

// A stored "nan" or "inf" comes back as that value; only a text that fails to convert becomes 0.0.
template <> double property_container::get_property_as<double>(std::string const& name) const {
    auto const it = properties_.find(name);
    double v = 0;
    if (it == properties_.end() || !text::to_double(it->second, v))
        return 0.0;
    return v;
}

template <> int property_container::get_property_as<int>(std::string const& name) const {
    return integer_property<int, long long>(properties_, name, text::to_signed);
}

template <>
long long property_container::get_property_as<long long>(std::string const& name) const {
    return integer_property<long long, long long>(properties_, name, text::to_signed);
}

// The range check matters where long has 32 bits; where it is as wide as long long, every parsed
// value passes.
template <> long property_container::get_property_as<long>(std::string const& name) const {
    return integer_property<long, long long>(properties_, name, text::to_signed);
}

// A negative text gives 0, as to_unsigned refuses the sign.
template <>
unsigned long long
property_container::get_property_as<unsigned long long>(std::string const& name) const {
    return integer_property<unsigned long long, unsigned long long>(properties_, name,
                                                                    text::to_unsigned);
}

template <>
unsigned long property_container::get_property_as<unsigned long>(std::string const& name) const {
    return integer_property<unsigned long, unsigned long long>(properties_, name,
                                                               text::to_unsigned);
}

} // namespace resdbapi
