#include "host/platform/decimal_separator.h"

#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>

namespace host::platform {

namespace {

std::atomic<char> glDecimalSeparator{'.'};

} // namespace

char decimal_separator() {
    return glDecimalSeparator.load();
}

void set_decimal_separator(char separator) {
    glDecimalSeparator.store(separator);
}

scoped_decimal_separator::scoped_decimal_separator(char separator) : saved_(decimal_separator()) {
    set_decimal_separator(separator);
}

scoped_decimal_separator::~scoped_decimal_separator() {
    set_decimal_separator(saved_);
}

std::optional<double> text_to_double(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    char const sep = decimal_separator();
    // Rewritten into the C form, checking the shape on the way.
    std::string c;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') {
            c += '-';
        }
        ++i;
    }
    std::size_t digits = 0;
    bool seen_sep = false;
    for (; i < text.size(); ++i) {
        char ch = text[i];
        if (std::isdigit(static_cast<unsigned char>(ch))) {
            c += ch;
            ++digits;
        } else if (ch == sep && !seen_sep) {
            c += '.';
            seen_sep = true;
        } else {
            break;
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        c += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            c += text[i];
            ++i;
        }
        std::size_t exp_digits = 0;
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
            c += text[i];
            ++exp_digits;
        }
        if (exp_digits == 0) {
            return std::nullopt;
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    double value = 0;
    auto [end, ec] = std::from_chars(c.data(), c.data() + c.size(), value);
    if (ec != std::errc() || end != c.data() + c.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string double_to_text(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    char const sep = decimal_separator();
    for (char& ch : text) {
        if (ch == '.') {
            ch = sep;
        }
    }
    return text;
}

} // namespace host::platform
