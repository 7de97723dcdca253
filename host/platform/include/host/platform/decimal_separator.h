// The process-wide decimal separator of our number texts (the host's locale setting): number
// routines read and write with it, and settings code pins it to "." while it works.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host::platform {

[[nodiscard]] char decimal_separator();
void set_decimal_separator(char separator);

// Sets the separator for its lifetime and restores the earlier one.
class scoped_decimal_separator {
public:
    explicit scoped_decimal_separator(char separator = '.');
    ~scoped_decimal_separator();
    scoped_decimal_separator(scoped_decimal_separator const&) = delete;
    scoped_decimal_separator& operator=(scoped_decimal_separator const&) = delete;

private:
    char saved_;
};

// A decimal number with the current separator: blanks around it, an optional sign, digits with
// at most one separator, an optional exponent. Anything else (another separator, "inf", "0x1",
// an empty text, a value out of range) gives no value.
[[nodiscard]] std::optional<double> text_to_double(std::string_view text);
// The shortest text that reads back to the same value, with the current separator.
[[nodiscard]] std::string double_to_text(double value);

} // namespace host::platform
