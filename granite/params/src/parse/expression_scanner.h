// The expression scanner: cuts expression text into the grammar's tokens. Start state 1 takes
// "**" as the power operator, state 2 takes "^"; state 3 (inside v(), i(), ...) reads node
// names. Characters that begin no token are skipped, so lexical problems surface as syntax
// errors of the grammar.
#pragma once

#include "granite/params/export.h"

#include "expression_parser.hh"

#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>

#if !defined(yyFlexLexerOnce)
#define yyFlexLexer expression_FlexLexer
// The scanner's base comes from flex's header: exported with it, for the grammar's tests.
#pragma GCC visibility push(default)
#include <FlexLexer.h>
#pragma GCC visibility pop
#undef yyFlexLexer
#endif

namespace granite_expression_impl {

// An internal failure of the generated recogniser (buffer or start-state stack trouble).
// Ordinary input never raises it.
class GRANITE_PARAMS_API scanner_error : public std::runtime_error {
public:
    explicit scanner_error(std::string const& text)
        : std::runtime_error("granite_expression_impl::scanner_error: " + text) {}
};

class GRANITE_PARAMS_API expression_scanner : public expression_FlexLexer {
public:
    // Reads from in; skipped characters are never written anywhere, whatever out is.
    explicit expression_scanner(std::istream* in, std::ostream* out = nullptr);
    expression_scanner(expression_scanner const&) = delete;
    expression_scanner& operator=(expression_scanner const&) = delete;
    ~expression_scanner() override = default;

    // The next token number (0 at the end of the input); text tokens get a new string in
    // value->text that the parser owns. Moves loc over the token and what was skipped before it.
    virtual int lex(expression_parser::value_type* value, location* loc);

    // Scans in from its start again, as a new scanner would (the buffer kept): whatever an
    // earlier text left unread or in the start-state stack is dropped.
    void restart(std::istream& in);

    void start_with_voltaic3();
    void start_with_voltaic4();
    void start_with_pspice();
    void start_with_isspice();
    void start_with_spectre();
    void set_debug(bool flag) { expression_FlexLexer::set_debug(flag ? 1 : 0); }

protected:
    // Throws scanner_error instead of ending the process.
    void LexerError(char const* msg) override;
};

} // namespace granite_expression_impl
