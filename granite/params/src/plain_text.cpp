#include "plain_text.h"

#include <algorithm>
#include <string>

namespace granite::expression_impl {

namespace {

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the number token at the start of text as the scanner takes it (the longest
// mantissa and exponent), or 0 when there is none or a suffix letter follows it.
std::size_t number_length(std::string_view text) {
    std::size_t k = 0;
    std::size_t digits = 0;
    while (k < text.size() && is_digit(text[k])) {
        ++k;
        ++digits;
    }
    if (k < text.size() && text[k] == '.') {
        ++k;
        while (k < text.size() && is_digit(text[k])) {
            ++k;
            ++digits;
        }
    }
    if (digits == 0) {
        return 0;
    }
    if (k < text.size() && (text[k] == 'e' || text[k] == 'E')) {
        std::size_t j = k + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        std::size_t const first = j;
        while (j < text.size() && is_digit(text[j])) {
            ++j;
        }
        if (j == first) {
            return 0; // the letter starts a suffix
        }
        k = j;
    }
    if (k < text.size() && (is_letter(text[k]) || text[k] == '_' || text[k] == '\'')) {
        return 0; // a suffix, another exponent letter or a radix mark
    }
    return k;
}

// The length of "v(name)" at the start of text, the name letters, digits and '_', or 0.
std::size_t voltage_length(std::string_view text) {
    if (text.size() < 4 || (text[0] != 'v' && text[0] != 'V') || text[1] != '(') {
        return 0;
    }
    std::size_t k = 2;
    while (k < text.size() && (is_letter(text[k]) || is_digit(text[k]) || text[k] == '_')) {
        ++k;
    }
    if (k == 2 || k >= text.size() || text[k] != ')') {
        return 0;
    }
    return k + 1;
}

// The binary operator at the start of text, or an empty view: ">=" and "<=" before ">" and
// "<". Read by its first characters: every assertion's texts come through here.
std::string_view operator_at(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    switch (text[0]) {
    case '>':
    case '<':
        return text.substr(0, text.size() > 1 && text[1] == '=' ? 2 : 1);
    case '+':
    case '-':
    case '*':
    case '/':
        return text.substr(0, 1);
    default:
        return {};
    }
}

} // namespace

bool is_lone_name(std::string_view text) {
    if (text.empty() || !(is_letter(text[0]) || text[0] == '_')) {
        return false;
    }
    return std::all_of(text.begin() + 1, text.end(), [](char c) {
        return is_letter(c) || is_digit(c) || c == '_' || c == '$' || c == '.';
    });
}

bool is_lone_number(std::string_view text) {
    return !text.empty() && number_length(text) == text.size();
}

bool read_plain_operation(std::string_view text, plain_operation_text& pieces) {
    if (std::size_t const v = voltage_length(text); v != 0) {
        std::string_view const op = operator_at(text.substr(v));
        std::string_view const rest = text.substr(v + op.size());
        if (v != text.size() && (op.empty() || !is_lone_number(rest))) {
            return false;
        }
        pieces = {text.substr(2, v - 3), op, rest, false};
        return true;
    }
    if (std::size_t const n = number_length(text); n != 0) {
        std::string_view const op = operator_at(text.substr(n));
        std::string_view const rest = text.substr(n + op.size());
        if (op.empty() || rest.empty() || voltage_length(rest) != rest.size()) {
            return false;
        }
        pieces = {rest.substr(2, rest.size() - 3), op, text.substr(0, n), true};
        return true;
    }
    return false;
}

std::unique_ptr<node> plain_tree(std::string_view text) {
    std::unique_ptr<node> expression;
    plain_operation_text pieces;
    if (is_lone_name(text)) {
        expression = std::make_unique<node>(evWordVar, std::string(text));
    } else if (is_lone_number(text)) {
        expression = std::make_unique<node>(evValDouble, std::string(text));
    } else if (read_plain_operation(text, pieces)) {
        auto v = std::make_unique<node>(evWordFuncNodeVolt, "v");
        v->add_child(evWordNode, std::string(pieces.node));
        if (pieces.op.empty()) {
            expression = std::move(v);
        } else {
            expression = std::make_unique<node>(evOperator, std::string(pieces.op));
            if (pieces.number_first) {
                expression->add_child(evValDouble, std::string(pieces.number));
                expression->get_children().push_back(v.release());
            } else {
                expression->get_children().push_back(v.release());
                expression->add_child(evValDouble, std::string(pieces.number));
            }
        }
    }
    if (expression == nullptr) {
        return nullptr;
    }
    auto root = std::make_unique<node>();
    root->get_children().push_back(expression.release());
    return root;
}

} // namespace granite::expression_impl
