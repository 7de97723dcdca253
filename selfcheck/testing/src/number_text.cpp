// General-notation numbers through std::to_chars, which is defined to give what the C library's
// "%.<precision>g" gives, and that is what a plain stream prints.
#include "voltaic/testing/number_text.h"

#include <array>
#include <charconv>
#include <locale>

namespace voltaic::number_text {

namespace {

// Significant digits the fast path handles; the widest text is then a sign, the digits, a
// point and a four-character exponent.
constexpr std::streamsize csMaxPrecision = 40;

} // namespace

bool plain(std::ios_base const& os) {
    constexpr std::ios_base::fmtflags csChanging =
        std::ios_base::floatfield | std::ios_base::showpos | std::ios_base::showpoint |
        std::ios_base::uppercase;
    return (os.flags() & csChanging) == std::ios_base::fmtflags{} && os.width() == 0 &&
           os.precision() > 0 && os.precision() <= csMaxPrecision &&
           os.getloc() == std::locale::classic();
}

char* append(char* first, char* last, double value, std::streamsize precision) {
    return std::to_chars(first, last, value, std::chars_format::general,
                         static_cast<int>(precision))
        .ptr;
}

void append(std::string& out, double value, std::streamsize precision) {
    std::array<char, csRoom> buffer{};
    out.append(buffer.data(),
               append(buffer.data(), buffer.data() + buffer.size(), value, precision));
}

} // namespace voltaic::number_text
