/*
 * Turns a number written with an engineering suffix into plain exponent notation.
 * NormaliseEngNumber pulls tokens from a small scanner in the order sign, digits, fraction, then
 * scale or exponent, and builds the result as text, so no digits are lost to floating-point
 * rounding. Text after the recognised part is ignored, while input that does not start with a
 * number gives nullopt.
 */
#include "lumenta/netlist/model_params.h"

#include <cctype>

namespace lumenta {

namespace {

bool is_digit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

bool is_letter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

// The number's tokens: an identifier (a letter, then letters and digits), a run of digits, or
// one other character; blanks before a token are skipped. An empty token is the end.
class token_scanner {
public:
    explicit token_scanner(std::string_view text) : text_(text) {}

    // Works on a copy of the position, so the same token is returned again by the next ScanToken.
    std::string_view Peek() const {
        std::size_t at = pos_;
        return scan(at);
    }
    std::string_view ScanToken() { return scan(pos_); }

private:
    std::string_view scan(std::size_t& at) const {
        while (at < text_.size() && (text_[at] == ' ' || text_[at] == '\t')) {
            ++at;
        }
        std::size_t const start = at;
        if (at >= text_.size()) {
            return {};
        }
        if (is_letter(text_[at])) {
            ++at;
            while (at < text_.size() && (is_letter(text_[at]) || is_digit(text_[at]))) {
                ++at;
            }
        } else if (is_digit(text_[at])) {
            while (at < text_.size() && is_digit(text_[at])) {
                ++at;
            }
        } else {
            ++at;
        }
        return text_.substr(start, at - start);
    }

    // Tokens are views into this text, so the caller's buffer must outlive the scanner and its
    // tokens.
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Looks at the first character alone. That is enough for a scanned token, but the tail of an
// identifier can mix digits and letters.
bool is_digits(std::string_view token) {
    return !token.empty() && is_digit(token.front());
}

// The identifier must not be empty. Its first letter decides and the rest is taken as a unit, so
// kHz gives E3; M is the exception, where MEG means E6 and anything else E-3. Null means the
// letter is no scale.
char const* scale_exponent(std::string_view identifier) {
    switch (std::toupper(static_cast<unsigned char>(identifier.front()))) {
    case 'F':
        return "E-15";
    case 'P':
        return "E-12";
    case 'N':
        return "E-9";
    case 'U':
        return "E-6";
    case 'M':
        if (identifier.size() >= 3 &&
            std::toupper(static_cast<unsigned char>(identifier[1])) == 'E' &&
            std::toupper(static_cast<unsigned char>(identifier[2])) == 'G') {
            return "E6";
        }
        return "E-3";
    case 'K':
        return "E3";
    case 'G':
        return "E9";
    case 'T':
        return "E12";
    default:
        return nullptr;
    }
}

} // namespace

// Traced examples: 4.7meg gives 4.7E6, -.5u gives -0.5E-6, +10 k gives 10E3, and 5V gives 5. A
// plus sign is dropped, and a zero is put before a bare decimal point.
std::optional<std::string> NormaliseEngNumber(std::string_view text) {
    token_scanner scanner(text);
    std::string result;
    std::string_view token = scanner.ScanToken();
    if (token == "-" || token == "+") {
        if (token == "-") {
            result += '-';
        }
        token = scanner.ScanToken();
        if (!is_digits(token) && token != ".") {
            return std::nullopt;
        }
    }
    if (is_digits(token)) {
        result += token;
        if (scanner.Peek() == ".") {
            (void)scanner.ScanToken();
            result += '.';
            if (is_digits(scanner.Peek())) {
                result += scanner.ScanToken();
            }
        }
    } else if (token == "." && is_digits(scanner.Peek())) {
        result += "0.";
        result += scanner.ScanToken();
    } else {
        return std::nullopt;
    }
    std::string_view const scale = scanner.Peek();
    if (scale.empty() || !is_letter(scale.front())) {
        return result;
    }
    (void)scanner.ScanToken();
    if (std::toupper(static_cast<unsigned char>(scale.front())) == 'E') {
        std::string_view const rest = scale.substr(1);
        // The scanner joins letters and digits, so 2e3V arrives here as e3V; the leading digits
        // are the exponent and the unit is cut off, giving 2E3.
        if (is_digits(rest)) {
            std::size_t n = 0;
            while (n < rest.size() && is_digit(rest[n])) {
                ++n;
            }
            result += 'E';
            result += rest.substr(0, n);
        } else if (rest.empty()) {
            // In 2e-3 the minus ends the identifier, so sign and digits are separate tokens. The
            // exponent is added once digits are seen, which makes a lone 2e come out as 2 instead
            // of an incomplete number.
            std::string_view sign = scanner.Peek();
            std::string exponent = "E";
            if (sign == "-" || sign == "+") {
                (void)scanner.ScanToken();
                if (sign == "-") {
                    exponent += '-';
                }
            }
            if (is_digits(scanner.Peek())) {
                result += exponent;
                result += scanner.ScanToken();
            }
        }
        return result;
    }
    if (char const* exponent = scale_exponent(scale)) {
        result += exponent;
    }
    return result;
}

} // namespace lumenta
