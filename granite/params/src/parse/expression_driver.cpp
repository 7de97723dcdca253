/*
 * Parses one expression text with a scanner and parser kept per thread, and sends what goes wrong
 * to the error and warning channels. parse() stores the text first, because the reports quote it,
 * and lends the scanner and parser to this driver until it returns. An error reported along the
 * way makes parse() fail even if the grammar reaches its end; a warning does not.
 */
#include "granite/params/expression_impl/expression_driver.h"

#include "../channels.h"
#include "expression_parser.hh"
#include "expression_scanner.h"

#include "osprey/os/os.h"
#include "osprey/output/proxy.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

namespace granite_expression_impl {

std::ostream& operator<<(std::ostream& os, location const& loc) {
    // The end column is one past the last character, so 1.3 to 1.7 prints "1.3-6" and a single
    // character prints "1.3". Column 0 is kept at 0, since the unsigned subtraction would wrap.
    unsigned const e = loc.end.column == 0 ? 0U : loc.end.column - 1;
    os << loc.begin.line << '.' << loc.begin.column;
    if (loc.end.line > loc.begin.line) {
        os << '-' << loc.end.line << '.' << e;
    } else if (e > loc.begin.column) {
        os << '-' << e;
    }
    return os;
}

namespace {

// A thread's scanner and parser with their streams, reused by the parses on the thread: making
// them anew (three streams, the scanner's buffer, the parser's stack) cost as much as parsing a
// short text. A parse that begins while another runs on the same thread gets its own.
struct kept_parser {
    std::istringstream in;
    // Nothing is ever written to this stream: skipped characters must not reach stdout.
    std::ostream null_out{nullptr};
    expression_scanner scanner{&in, &null_out};
    // Members are built in this order: the streams must precede the scanner, and this pointer the
    // parser, which are constructed from them.
    expression_driver* driver = nullptr; // the parse in progress
    expression_parser parser{driver};
    bool busy = false;
};

} // namespace

bool expression_driver::parse(std::string const& text) {
    text_ = text;
    thread_local kept_parser kept;
    std::unique_ptr<kept_parser> own;
    kept_parser* use = &kept;
    // Using the kept parser here would replace the outer parse's input midway. own is declared
    // before the guard below, so it is freed only after the guard has reset its fields.
    if (kept.busy) {
        own = std::make_unique<kept_parser>();
        use = own.get();
    }
    use->in.str(text);
    expression_scanner& scanner = use->scanner;
    scanner.restart(use->in);
    scanner.start_with_voltaic3();
    static std::string const trace_lexer = "GRANITE_TRACE_LEXER";
    scanner.set_debug(osprey::os::getenv_as<bool>(trace_lexer));
    scanner_ = &scanner;
    use->driver = this;
    use->busy = true;
    // Runs on exceptions too. A busy flag left set would make each later parse on this thread
    // build its own parser, and scanner_ could point into a freed one.
    struct reset_scanner {
        expression_scanner*& s;
        kept_parser& p;
        ~reset_scanner() {
            s = nullptr;
            p.driver = nullptr;
            p.busy = false;
        }
    } const reset{scanner_, *use};

    expression_parser& parser = use->parser;
#if YYDEBUG
    static std::string const trace_parser = "GRANITE_TRACE_PARSER";
    parser.set_debug_level(osprey::os::getenv_as<bool>(trace_parser) ? 1 : 0);
#endif
    if (parser.parse() != 0) {
        error_ = true;
        return false;
    }
    // Parser actions can report an error without stopping the parser, so its zero result is not
    // enough.
    return !error_;
}

unsigned expression_driver::last_column(location const& loc) {
    // An end of 7 gives 6; 0 and 1 both give 1.
    return loc.end.column < 2 ? 1U : loc.end.column - 1;
}

void expression_driver::error(location const& loc, std::string const& message) {
    error_ = true;
    granite::expression_impl::channels::parser_error().do_named_packet(
        "EXPRESSION-98", text_, static_cast<std::uint64_t>(loc.begin.column),
        static_cast<std::uint64_t>(last_column(loc)), message);
}

void expression_driver::context_error(location const& loc, std::string const& message) {
    error(loc, message);
}

void expression_driver::context_warning(location const& loc, std::string const& message) {
    // error_ stays as it was, so a text with only warnings still parses successfully.
    granite::expression_impl::channels::parser_warn().do_named_packet(
        "EXPRESSION-98", text_, static_cast<std::uint64_t>(loc.begin.column),
        static_cast<std::uint64_t>(last_column(loc)), message);
}

void expression_driver::error(std::string const& message) {
    error_ = true;
    granite::expression_impl::channels::parser_error().do_named_packet("EXPRESSION-97", text_,
                                                                       message);
}

std::string expression_driver::location_to_string(location const& loc) const {
    std::ostringstream os;
    os << '"' << text_ << "\" : [" << loc.begin.column << '-' << last_column(loc) << ']';
    return os.str();
}

} // namespace granite_expression_impl
