// Texts whose tokens are known without the scanner: one name, one number without a suffix,
// and "v(node) op number" or "number op v(node)" with a plain node name. For them the syntax
// tree is built directly, the tree the grammar gives, which costs far less than a parse.
#pragma once

#include "granite/params/expression_impl/node.h"

#include <memory>
#include <string_view>

namespace granite::expression_impl {

// One variable token and nothing else: a letter or '_', then letters, digits, '_', '$', '.'.
bool is_lone_name(std::string_view text);
// One number token without a suffix: digits with at most one '.', at least one digit, and an
// optional exponent "e" or "E", a sign and digits.
bool is_lone_number(std::string_view text);
// The pieces of "v(node)", "v(node) op number" or "number op v(node)", op one of
// + - * / > >= < <= (views into the text; op and number empty for the voltage alone).
struct plain_operation_text {
    std::string_view node;
    std::string_view op;
    std::string_view number;
    bool number_first = false;
};
// True, with the pieces, when text is one of those forms.
bool read_plain_operation(std::string_view text, plain_operation_text& pieces);
// The root the grammar would give text (an evNone node holding the expression), for the texts
// above; null for every other text.
std::unique_ptr<node> plain_tree(std::string_view text);

} // namespace granite::expression_impl
