/*
 * Small helpers that the storage code shares: number formats for streams, conversions between
 * codes and names, the current user and date, and readable text for values. They keep no state
 * between calls. Several answer bad input with a fallback such as an empty string, so callers must
 * expect one.
 */
#include "wavxapi/utils.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <limits>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

#include "record_io.h"

namespace wavxapi {

void set_text_format_normal(std::ios_base& stream) {
    stream.setf(std::ios_base::fixed, std::ios_base::floatfield);
    stream.precision(3);
}

void set_text_format_double(std::ios_base& stream) {
    stream.setf(std::ios_base::scientific, std::ios_base::floatfield);
    stream.precision(7);
}

// Limits the value before the cast, which is undefined for results outside float's range. NaN and
// magnitudes below the smallest normal float, such as 1e-40, give 0; 1e39 and infinities give the
// largest float with their sign, plus a message.
float double_to_float(double value) {
    constexpr double smallest = std::numeric_limits<float>::min();
    constexpr float largest = std::numeric_limits<float>::max();
    if (value == 0.0 || std::isnan(value) || (value > -smallest && value < smallest)) {
        return 0.0f;
    }
    if (value > largest || value < -largest) {
        float const limit = value > 0.0 ? largest : -largest;
        std::cerr << "Overflow in float value: truncated to " << limit << std::endl;
        return limit;
    }
    return static_cast<float>(value);
}

// Any name but exactly "BINARY" means text, whereas map_type_to_format turns any code but text
// into "BINARY".
et_format_type map_format_to_type(std::string const& name) {
    return name == "BINARY" ? format_binary : format_text;
}

std::string map_type_to_format(int type) {
    return type == format_text ? "TEXT" : "BINARY";
}

std::string map_id_to_units(char id) {
    switch (id) {
    case 'C':
        return "Coulombs";
    case 'I':
        return "Amps";
    case 'P':
        return "Watts";
    case 'V':
        return "Volts";
    default:
        return "";
    }
}

std::string get_current_user() {
    long const hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no limit to suggest, hence the fixed size.
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_name == nullptr) {
        return "";
    }
    std::string name = found->pw_name;
    // The index keeps the name the way a 128-byte buffer holds it; a longer one is not had.
    return name.size() < 128 ? name : "";
}

// UTC without separators or a zone mark, 15 characters for a four-digit year.
std::string get_current_date() {
    std::time_t const now = std::time(nullptr);
    std::tm utc{};
    if (::gmtime_r(&now, &utc) == nullptr) {
        throw std::runtime_error("could not convert calendar time to UTC time");
    }
    std::array<char, 32> text{};
    std::size_t const n = std::strftime(text.data(), text.size(), "%Y%m%dT%H%M%S", &utc);
    return std::string(text.data(), n);
}

std::string read_string_from_stream(std::istream& stream) {
    std::string out;
    if (!detail::read_counted_string(stream, out)) {
        // The fail bit lets a caller tell a failed read from a stored empty string.
        stream.setstate(std::ios_base::failbit);
        return "";
    }
    return out;
}

std::string int2string(std::int32_t value) {
    return std::to_string(value);
}
std::string int2string(std::uint32_t value) {
    return std::to_string(value);
}

// Backslashes are doubled as well, so "a/b" becomes "a\/b" and a backslash already in the name is
// not taken for an escape.
std::string escape_slash(std::string const& name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '/') {
            out += "\\/";
        } else {
            out += c;
        }
    }
    return out;
}

// Shows value with the given number of significant digits and a prefix from f to T. With 4 digits
// 12346 is first rounded to 1.235e+04; exponent 4 gives group 1 and two whole digits, so two
// decimals remain and the result is "12.35k".
std::string get_readable_units(double value, int digits) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-Infinite" : "Infinite";
    }
    if (value == 0.0) {
        return "0";
    }
    if (digits < 1) {
        digits = 4;
    }
    digits = std::min(digits, 17);
    // Rounded to its digits first, so that a carry (999.96 to 1.000e+03) picks the next prefix.
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%.*e", digits - 1, value);
    std::string const scientific = text.data();
    int const exponent = std::atoi(scientific.c_str() + scientific.find('e') + 1);
    // Rounds towards minus infinity, which plain division would not do: exponents -1 to -3 give
    // group -1, and -4 gives -2.
    int const group = exponent >= 0 ? exponent / 3 : -((2 - exponent) / 3);
    // There is no prefix beyond these groups, so the scientific text is returned instead.
    if (group < -5 || group > 4) {
        return scientific;
    }
    static constexpr std::array<char const*, 10> prefixes = {"f", "p", "n", "u", "m",
                                                             "",  "k", "M", "G", "T"};
    double const rounded = std::strtod(scientific.c_str(), nullptr);
    int const whole = exponent - 3 * group + 1;
    std::snprintf(text.data(), text.size(), "%.*f", std::max(0, digits - whole),
                  rounded / std::pow(10.0, 3 * group));
    return std::string(text.data()) + prefixes[static_cast<std::size_t>(group + 5)];
}

} // namespace wavxapi
