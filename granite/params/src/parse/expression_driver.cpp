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

namespace granite_expression_impl {

std::ostream& operator<<(std::ostream& os, location const& loc) {
    unsigned const e = loc.end.column == 0 ? 0U : loc.end.column - 1;
    os << loc.begin.line << '.' << loc.begin.column;
    if (loc.end.line > loc.begin.line) {
        os << '-' << loc.end.line << '.' << e;
    } else if (e > loc.begin.column) {
        os << '-' << e;
    }
    return os;
}

bool expression_driver::parse(std::string const& text) {
    text_ = text;
    std::istringstream in(text);

    // Nothing is ever written to this stream: skipped characters must not reach stdout.
    std::ostream null_out(nullptr);
    auto scanner = std::make_unique<expression_scanner>(&in, &null_out);
    scanner->start_with_voltaic3();
    scanner->set_debug(osprey::os::getenv_as<bool>("GRANITE_TRACE_LEXER"));
    scanner_ = scanner.get();

    struct reset_scanner {
        expression_scanner*& s;
        ~reset_scanner() { s = nullptr; }
    } const reset{scanner_};

    expression_parser parser(*this);
#if YYDEBUG
    parser.set_debug_level(osprey::os::getenv_as<bool>("GRANITE_TRACE_PARSER") ? 1 : 0);
#endif
    if (parser.parse() != 0) {
        error_ = true;
        return false;
    }
    return !error_;
}

unsigned expression_driver::last_column(location const& loc) {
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
