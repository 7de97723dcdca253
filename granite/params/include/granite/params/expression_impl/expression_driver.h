// One parse of one expression text into a syntax tree. The owner supplies an empty root; on
// success the tree hangs under it as its only child:
//
//   node root;
//   expression_driver driver(&root);
//   if (driver.parse("1+x")) { ... root[0] is the "+" node ... }
//
// A syntax error sends "EXPRESSION-98" (text, first column, last column, message) on
// "granite/parser/error" and makes parse return false; the partial tree must then be dropped.
// A driver serves one parse. Columns are 1-based and inclusive.
#pragma once

#include "granite/params/export.h"
#include "granite/params/expression_impl/location.h"

#include <string>

namespace granite::expression_impl {
class node;
}

namespace granite_expression_impl {

class expression_scanner;

class GRANITE_PARAMS_API expression_driver {
public:
    expression_driver() = default;
    explicit expression_driver(granite::expression_impl::node* root) : root_(root) {}
    expression_driver(expression_driver const&) = delete;
    expression_driver& operator=(expression_driver const&) = delete;

    // Parses text under the root; true when accepted without any error report. Traces go to
    // standard error when "GRANITE_TRACE_LEXER" or "GRANITE_TRACE_PARSER" reads as yes.
    [[nodiscard]] bool parse(std::string const& text);

    // A syntax error at loc: "EXPRESSION-98" on "granite/parser/error"; sets the error flag.
    void error(location const& loc, std::string const& message);
    // An error found by a grammar action; reported like a syntax error.
    void context_error(location const& loc, std::string const& message);
    // Like error, on "granite/parser/warn", without setting the error flag.
    void context_warning(location const& loc, std::string const& message);
    // A syntax error without location: "EXPRESSION-97" (text, message) on "granite/parser/error".
    void error(std::string const& message);

    // "\"<text>\" : [<first>-<last>]" for loc.
    [[nodiscard]] std::string location_to_string(location const& loc) const;

    [[nodiscard]] bool has_error() const { return error_; }
    [[nodiscard]] std::string const& get_text() const { return text_; }
    [[nodiscard]] granite::expression_impl::node* get_root() const { return root_; }
    // The scanner of the parse in progress (for the generated parser); null otherwise.
    [[nodiscard]] expression_scanner* get_scanner() const { return scanner_; }

    // The last column of a span: the end column less one, but at least 1.
    static unsigned last_column(location const& loc);

private:
    bool error_ = false;
    std::string text_ = "0";
    expression_scanner* scanner_ = nullptr;
    granite::expression_impl::node* root_ = nullptr;
};

} // namespace granite_expression_impl
