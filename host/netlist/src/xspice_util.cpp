/*
 * Keeps parameters in a list that owns its entries and finds them by name regardless of case, and
 * turns numbers into text and back. Additions go through IndexOf, which is how a second entry of
 * the same name is refused. EngToFloat and PercentTextToFraction first measure how much of a text
 * is a number and convert only that part. Engineering notation does not consult the host's decimal
 * separator, while percentages, FormatG4 and ReadDecimal follow it; it is shared state that
 * SetDecimalSeparator changes for later calls.
 */
#include "lumenta/netlist/xspice_util.h"

#include <host/platform/decimal_separator.h>
#include <host/platform/ini_file.h>
#include <lumenta/errors.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace lumenta {

// A null source is allowed and leaves the members at their defaults.
TParameterData::TParameterData(TParameterData const* ParameterToCopy) {
    if (ParameterToCopy != nullptr) {
        *this = *ParameterToCopy;
    }
}

int TParameterDataList::IndexOf(std::string_view Name) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (host::platform::equal_no_case(entries_[i]->Name, Name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Ownership passes to the list only on success. For an empty pointer or a name already present the
// result is -1 and the caller's pointer is left as it was; otherwise it is the new entry's index.
int TParameterDataList::AddParameter(std::unique_ptr<TParameterData>& Parameter) {
    if (!Parameter || IndexOf(Parameter->Name) >= 0) {
        return -1;
    }
    entries_.push_back(std::move(Parameter));
    return static_cast<int>(entries_.size()) - 1;
}

int TParameterDataList::AddParameter(std::string_view Name, std::string_view Value) {
    return AddParameter(Name, Value, TParameterType::eParameterType_String,
                        TParameter_ReadOnlyState::eReadOnly_None);
}

int TParameterDataList::AddParameter(std::string_view Name, std::string_view Value,
                                     TParameterType ParameterType,
                                     TParameter_ReadOnlyState ReadOnlyState) {
    auto entry = std::make_unique<TParameterData>();
    entry->Name = Name;
    entry->Value = Value;
    entry->ParameterType = ParameterType;
    entry->ReadOnlyState = ReadOnlyState;
    return AddParameter(entry);
}

// Merges without overwriting: where a name exists here already, the present entry keeps its value.
// Copying a list into itself could add nothing, as its names are all taken.
void TParameterDataList::AddParameterCopies(TParameterDataList const* ParametersToAdd) {
    if (ParametersToAdd == nullptr || ParametersToAdd == this) {
        return;
    }
    for (auto const& entry : ParametersToAdd->entries_) {
        auto copy = std::make_unique<TParameterData>(entry.get());
        (void)AddParameter(copy);
    }
}

// The list keeps ownership of the result. An index out of range gives null, and GetByName depends
// on that for the -1 that IndexOf returns.
TParameterData* TParameterDataList::Get(int Index) const {
    if (Index < 0 || Index >= Count()) {
        return nullptr;
    }
    return entries_[static_cast<std::size_t>(Index)].get();
}

TParameterData* TParameterDataList::GetByName(std::string_view Name) const {
    return Get(IndexOf(Name));
}

std::string TParameterDataList::GetUsingName(std::string_view Name) const {
    TParameterData const* entry = GetByName(Name);
    return entry == nullptr ? std::string() : entry->Value;
}

// A missing name is added as a string parameter with no read-only state; an existing entry changes
// its value only and keeps its type.
void TParameterDataList::SetUsingName(std::string_view Name, std::string_view NewValue) {
    TParameterData* entry = GetByName(Name);
    if (entry == nullptr) {
        (void)AddParameter(Name, NewValue);
        return;
    }
    entry->Value = NewValue;
}

namespace XSpice_Util {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Length of the longest prefix that is a decimal number with the given separator: optional
// sign, digits with at most one separator (at least one digit), an optional exponent that is
// taken only when digits follow it. 0 when the text does not begin with a number.
std::size_t number_prefix(std::string_view t, char separator) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < t.size() && is_digit(t[i])) {
        ++i;
        ++digits;
    }
    // The separator counts only with a digit on at least one side: 5. and .5 are read whole, while
    // a lone separator is not a number.
    if (i < t.size() && t[i] == separator) {
        std::size_t j = i + 1;
        std::size_t fraction = 0;
        while (j < t.size() && is_digit(t[j])) {
            ++j;
            ++fraction;
        }
        if (digits + fraction > 0) {
            i = j;
            digits += fraction;
        }
    }
    if (digits == 0) {
        return 0;
    }
    // The position moves past the e only when digits follow: 3e-15 is taken whole, but 2e and 2e-
    // end after the 2.
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) {
            ++j;
        }
        std::size_t const first = j;
        while (j < t.size() && is_digit(t[j])) {
            ++j;
        }
        if (j > first) {
            i = j;
        }
    }
    return i;
}

// The value of a text that number_prefix accepted whole.
double number_value(std::string_view t, char separator) {
    std::string c;
    c.reserve(t.size());
    for (char ch : t) {
        // std::from_chars accepts no leading plus sign. One inside an exponent stays, since c is
        // no longer empty by then.
        if (ch == '+' && c.empty()) {
            continue;
        }
        c += (ch == separator) ? '.' : ch;
    }
    if (!c.empty() && c.front() == '.') {
        c.insert(c.begin(), '0');
    }
    double value = 0.0;
    auto const result = std::from_chars(c.data(), c.data() + c.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond the range of a double: the reading keeps the sign's infinity or zero.
        bool const negative = !c.empty() && c.front() == '-';
        // The sign of the exponent tells too large from too small: 1e400 becomes the largest
        // finite double, 1e-400 becomes 0.
        std::size_t const e = c.find_first_of("eE");
        bool const tiny = e != std::string::npos && e + 1 < c.size() && c[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::max();
        return negative ? -value : value;
    }
    return value;
}

// The leading number of the text with the given separator, or none.
bool leading_number(std::string_view t, char separator, double& value, std::size_t& length) {
    length = number_prefix(t, separator);
    if (length == 0) {
        return false;
    }
    value = number_value(t.substr(0, length), separator);
    return true;
}

// Rounds |x| > 0 to four significant digits: the digits and the decimal exponent of the first.
void round4(double x, std::array<char, 4>& digits, int& exponent) {
    // The format puts the characters at fixed places: 1234.56 becomes 1.235e+03, so the digits are
    // 1235 and the exponent is 3. A minus sign would shift them, hence the need for a positive x.
    // Letting snprintf round also settles the carry: 9999.6 becomes 1.000e+04.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3e", x);
    digits = {buffer[0], buffer[2], buffer[3], buffer[4]};
    exponent = std::atoi(buffer + 6);
}

} // namespace

std::string Trim(std::string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && IsBlankChar(text[b])) {
        ++b;
    }
    while (e > b && IsBlankChar(text[e - 1])) {
        --e;
    }
    return std::string(text.substr(b, e - b));
}

std::string UpperCase(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = upper(c);
    }
    return result;
}

// Reads a number with an optional scale suffix in either case: 2.2k is 2200 and 10meg is 1e7.
// Letters after the suffix are ignored, so 10kOhm is 10000. An unknown letter scales by 1, and
// text that does not begin with a number gives 0.
double EngToFloat(std::string_view text) {
    if (text.empty()) {
        return 0.0;
    }
    std::string t(text);
    std::size_t r = number_prefix(t, '.');
    // A comma where the number stops is taken as a decimal point and the text is measured again:
    // 1,5k first stops at index 1, then reads as 1.5k and gives 1500.
    if (r < t.size() && t[r] == ',') {
        t[r] = '.';
        r = number_prefix(t, '.');
    }
    double const number = r == 0 ? 0.0 : number_value(std::string_view(t).substr(0, r), '.');
    if (r >= t.size()) {
        return number;
    }
    double factor = 1.0;
    switch (upper(t[r])) {
    case 'F':
        factor = 1e-15;
        break;
    case 'P':
        factor = 1e-12;
        break;
    case 'N':
        factor = 1e-9;
        break;
    case 'U':
        factor = 1e-6;
        break;
    case 'M':
        // A lone M means milli; mega needs all three letters. So 1M is 0.001 and 1Meg is 1e6.
        factor = UpperCase(std::string_view(t).substr(r, 3)) == "MEG" ? 1e6 : 1e-3;
        break;
    case 'K':
        factor = 1e3;
        break;
    case 'G':
        factor = 1e9;
        break;
    case 'T':
        factor = 1e12;
        break;
    default:
        break;
    }
    return number * factor;
}

// Writes four significant digits and a suffix that EngToFloat reads back: 47000 becomes 47.00k and
// 4e-15 becomes 4.000e-15.
std::string FloatToEng(double number) {
    struct row {
        double bound;
        double divisor;
        char const* suffix;
    };
    // Rows run from large to small and the first whose bound is reached is used, so their order
    // matters. The bounds lie just under the round values: 999.7 reaches 999.5 and is written
    // 1.000k.
    static constexpr std::array<row, 15> table{{
        {9.995e17, 1e18, "e18"},
        {9.995e14, 1e15, "e15"},
        {9.995e11, 1e12, "t"},
        {9.995e8, 1e9, "g"},
        {999500, 1e6, "meg"},
        {999.5, 1e3, "k"},
        {0.9995, 1, ""},
        {9.995e-4, 1e-3, "m"},
        {9.995e-7, 1e-6, "u"},
        {9.995e-10, 1e-9, "n"},
        {9.995e-13, 1e-12, "p"},
        {9.995e-16, 1e-15, "e-15"},
        {9.995e-19, 1e-18, "e-18"},
        {9.995e-22, 1e-21, "e-21"},
        {9.995e-25, 1e-24, "e-24"},
    }};
    std::string const sign = number < 0 ? "-" : "";
    double const a = std::fabs(number);
    char buffer[64];
    if (!(a < 1e21)) { // also NaN and infinity
        std::snprintf(buffer, sizeof buffer, "%.4g", a);
        return sign + buffer;
    }
    // Zero, and values under the last bound, match no row and are written 0.000.
    double mantissa = 0.0;
    char const* suffix = "";
    for (row const& r : table) {
        if (a >= r.bound) {
            // Round to four significant digits first, so 9.9996 is written 10.00.
            std::snprintf(buffer, sizeof buffer, "%.3e", a / r.divisor);
            mantissa = std::strtod(buffer, nullptr);
            suffix = r.suffix;
            break;
        }
    }
    int const decimals = mantissa >= 100 ? 1 : (mantissa >= 10 ? 2 : 3);
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, mantissa);
    return sign + buffer + suffix;
}

std::string IntToText(std::int32_t number) {
    return std::to_string(number);
}

// Skips blanks, takes a sign and the digits that follow, and ignores the rest, so 3.9 gives 3.
// Text without digits there, or a value outside the signed 32-bit range, gives 0.
std::int32_t TextToInt(std::string_view text) {
    std::string const t = Trim(text);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        ++i;
    }
    std::size_t const first = i;
    while (i < t.size() && is_digit(t[i])) {
        ++i;
    }
    if (i == first) {
        return 0;
    }
    std::int64_t value = 0;
    for (std::size_t k = first; k < i; ++k) {
        value = value * 10 + (t[k] - '0');
        // Leaving inside the loop keeps the 64-bit sum from overflowing on long digit strings. The
        // limit is one above the largest positive value so that -2147483648 still gets through;
        // the same digits without the minus are refused below.
        if (value > 2147483648LL) {
            return 0;
        }
    }
    if (t[0] == '-') {
        value = -value;
    }
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return 0;
    }
    return static_cast<std::int32_t>(value);
}

// The sign is dropped and whatever follows the number is ignored: 5%, 5 and -5% give 0.05.
double PercentTextToFraction(std::string_view text) {
    std::string const t = Trim(text);
    double value = 0.0;
    std::size_t length = 0;
    if (!leading_number(t, GetDecimalSeparator(), value, length)) {
        return 0.0;
    }
    return std::fabs(value) / 100.0;
}

std::string FractionToPercentText(double number) {
    if (number < 0 || std::isnan(number)) {
        return {};
    }
    char buffer[64];
    // Fifteen digits hide the binary remainder of the product: 0.07 * 100 comes out slightly above
    // 7 but is written 7%.
    std::snprintf(buffer, sizeof buffer, "%.15g", number * 100.0);
    std::string result = buffer;
    for (char& c : result) {
        if (c == '.') {
            c = GetDecimalSeparator();
        }
    }
    return result + "%";
}

// An underscore is allowed as well, and an empty text passes.
bool IsAlphanumeric(std::string_view text) {
    for (char c : text) {
        bool const ok = is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool IsBlankChar(char character) {
    // Without the cast, bytes above 127 would be negative where char is signed and would count as
    // blanks.
    return static_cast<unsigned char>(character) <= 32;
}

char GetDecimalSeparator() {
    return host::platform::decimal_separator();
}

void SetDecimalSeparator(char separator) {
    host::platform::set_decimal_separator(separator);
}

// Writes up to four significant digits without trailing zeros: 0.00123456 becomes 0.001235, 1000
// stays 1000 and 20000 becomes 2E4, given a point as separator. NaN is written 0, and an infinity
// INF with its sign.
std::string FormatG4(double number) {
    if (number == 0.0 || std::isnan(number)) {
        return "0";
    }
    std::string result = number < 0 ? "-" : "";
    double const a = std::fabs(number);
    if (std::isinf(a)) {
        return result + "INF";
    }
    std::array<char, 4> d{};
    int exponent = 0; // of the first digit
    round4(a, d, exponent);
    std::size_t n = 4;
    while (n > 1 && d[n - 1] == '0') {
        --n;
    }
    char const separator = GetDecimalSeparator();
    // The exponent is the one after rounding, so plain notation ends at 9999, and 9999.6 is
    // already written 1E4.
    if (exponent >= -4 && exponent <= 3) {
        if (exponent < 0) {
            result += '0';
            result += separator;
            result.append(static_cast<std::size_t>(-exponent - 1), '0');
            result.append(d.data(), n);
            return result;
        }
        std::size_t const whole = static_cast<std::size_t>(exponent) + 1;
        // Zeros trimmed above are put back in front of the separator: 100 has one digit left but
        // needs three places.
        for (std::size_t i = 0; i < whole; ++i) {
            result += i < n ? d[i] : '0';
        }
        if (n > whole) {
            result += separator;
            result.append(d.data() + whole, n - whole);
        }
        return result;
    }
    result += d[0];
    if (n > 1) {
        result += separator;
        result.append(d.data() + 1, n - 1);
    }
    result += 'E';
    result += std::to_string(exponent);
    return result;
}

// Tries the separator in force first and a comma second. When both attempts fail it throws
// conversion_error with the text, so a caller has to expect that and gets no default value.
double ReadDecimal(std::string_view text) {
    if (auto value = host::platform::text_to_double(text)) {
        return *value;
    }
    {
        // The scoped object lives only inside these braces, which ties the comma to the second
        // attempt.
        host::platform::scoped_decimal_separator comma(',');
        if (auto value = host::platform::text_to_double(text)) {
            return *value;
        }
    }
    throw conversion_error(std::string(text));
}

} // namespace XSpice_Util
} // namespace lumenta
