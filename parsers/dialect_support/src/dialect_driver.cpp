/*
 * Connects a dialect's parser to the framework and reports its problems in words a user knows.
 * Syntax errors pass through name_the_word, which splits the parser's message, replaces token
 * names by display names and quotes the word that was read. Reports with a position convert it
 * through message_location first. The error functions also set error_, which warnings leave alone.
 * When a framework parser is served, its tree node and address are kept for later calls.
 */
#include "granite/dialect_support/dialect_driver.h"

#include <granite/parser/error_reporting.h>

#include <granite/dialect_support/text.h>
#include <osprey/utils/string.h>

#include <map>
#include <regex>
#include <sstream>

namespace granite_parser_implementation {

namespace {

// A token of the grammars as a user would call it: a keyword token ("PARAM_" and the keyword)
// by its keyword, the others by what they stand for; a name that is neither stays.
std::string display_name(std::string const& name) {
    static std::map<std::string, std::string, std::less<>> const csNames = {
        {"TITLE", "title"},
        {"RESISTOR", "resistor"},
        {"CAPACITOR", "capacitor"},
        {"INDUCTOR", "inductor"},
        {"MUTUAL_INDUCTOR", "mutual inductor"},
        {"TLINE_LOSSLESS", "transmission line"},
        {"TLINE_LOSSY", "lossy line"},
        {"MTLINE", "coupled lines"},
        {"NPORT", "n-port"},
        {"DIODE", "diode"},
        {"BJT", "bipolar transistor"},
        {"JFET", "jfet"},
        {"MOSFET", "mosfet"},
        {"IBIS", "ibis buffer"},
        {"HDL_INST", "hdl instance"},
        {"NDEVICE", "device"},
        {"UDEVICE", "digital device"},
        {"ODEVICE", "digital device"},
        {"ISOURCE", "current source"},
        {"VSOURCE", "voltage source"},
        {"VCVS", "vcvs"},
        {"VCCS", "vccs"},
        {"CCCS", "cccs"},
        {"CCVS", "ccvs"},
        {"VSWITCH", "voltage switch"},
        {"ISWITCH", "current switch"},
        {"SUBCKT_INST", "subcircuit instance"},
        {"PARAMETER", "parameter"},
        {"ARG_CALL", "argument list"},
        {"FILENAME_PIECE", "file name"},
        {"ID_FIELD_BR", "identifier["},
        {"ID_FIELD_EQ", "identifier="},
        {"ID_FIELD_PAR", "identifier("},
        {"NAME_FIELD", "name"},
        {"NAME_FIELD_BR", "name["},
        {"NAME_FIELD_PAR", "name("},
        {"CH_TERMDOT", "terminal"},
        {"BIAS", "bias"},
        {"BIAS_SCALE_FACTOR", "bias_scale_factor"},
    };
    // The size test leaves a bare "PARAM_" unchanged. PARAM_TEMP becomes "temp", and a "_par"
    // ending stands for an opening parenthesis, so PARAM_IC_PAR becomes "ic(".
    if (name.rfind("PARAM_", 0) == 0 && name.size() > 6) {
        std::string keyword = lower_copy(name.substr(6));
        if (keyword.size() > 4 && keyword.ends_with("_par"))
            return keyword.substr(0, keyword.size() - 4) + "(";
        return keyword;
    }
    // A name outside the table, such as "end-of-line", is returned as it came.
    auto const found = csNames.find(name);
    return found == csNames.end() ? name : found->second;
}

// Every upper-case token name of a list by its display name.
std::string display_names(std::string const& list) {
    static std::regex const csName("\\b[A-Z][A-Z0-9_]*\\b");
    std::string out;
    auto last = list.cbegin();
    // Copies the list while replacing the matches; last marks the end of what has been copied. A
    // skipped match does not move last, so its text goes out with the next copy: "DIODE, .END"
    // becomes "diode, .END".
    for (std::sregex_iterator it(list.begin(), list.end(), csName), end; it != end; ++it) {
        // A part of a display name such as ".END" or "end-of-line" is not a token name.
        if ((*it)[0].first != list.cbegin()) {
            char const before = *((*it)[0].first - 1);
            if (before == '.' || before == '-')
                continue;
        }
        out.append(last, (*it)[0].first);
        out += display_name(it->str());
        last = (*it)[0].second;
    }
    out.append(last, list.cend());
    return out;
}

} // namespace

dialect_driver::~dialect_driver() = default;

std::string dialect_driver::name_the_word(std::string const& message, std::string const& word) {
    // A message without an unexpected token does not have the expected form and is passed on as it
    // is.
    auto const parts = granite::parser::split_syntax_error(message);
    if (parts.unexpected.empty())
        return message;
    std::string const token = display_name(parts.unexpected);
    std::string shown = token;
    // At the end of a line or file, or when the word is blank, there is nothing worth quoting, and
    // the token name stands alone.
    bool const no_word = token == "end-of-line" || token == "end-of-file" ||
                         word.find_first_not_of(" \t\r\n") == std::string::npos;
    if (!no_word) {
        std::string const quoted = "\"" + osprey::utils::string::quote_for_message(word) + "\"";
        bool const keyword = parts.unexpected.rfind("PARAM_", 0) == 0;
        // The token name is left out where it would repeat the word. PARAM_TEMP read as temp shows
        // "temp" in quotes, while NAME_FIELD read as x1 shows name "x1".
        shown = keyword || lower_copy(token) == lower_copy(word) ? quoted : token + " " + quoted;
    }
    std::string out = "syntax error, unexpected " + shown;
    // Alternatives are translated before they are joined: "DIODE, BJT" ends the message with ",
    // expecting diode or bipolar transistor". Without alternatives the message stops after the
    // unexpected word.
    if (!parts.expected.empty()) {
        // split_syntax_error joined the alternatives with ", "; the report joins them with "or".
        std::string const expected =
            std::regex_replace(display_names(parts.expected), std::regex(", "), " or ");
        out += ", expecting " + expected;
    }
    return out;
}

void dialect_driver::syntax_error(location const& where, std::string const& message,
                                  std::string const& word) {
    // Set before the report, so the failure stays recorded even if reporting throws.
    error_ = true;
    granite::parser::bison_error(message_location(where), name_the_word(message, word));
}

bool dialect_driver::parse_string(std::string const& text, std::string const& name) {
    // The stream is local, so parse_stream must be finished with it when it returns.
    std::istringstream in(text);
    return parse_stream(in, name);
}

bool dialect_driver::serve(granite::parser::parser_base& parser) {
    // Without a tree node or a task the parser cannot be served; the driver's state is then left
    // untouched.
    if (parser.get_ast_node() == nullptr || parser.get_task() == nullptr)
        return false;
    node_ = parser.get_ast_node();
    // Just the address is kept, so the parser has to outlive the driver's use of it.
    framework_parser_ = &parser;
    // The flag is set here but not cleared, so an include setting made earlier survives.
    if (parser.file_is_include())
        include_ = true;
    return true;
}

std::string dialect_driver::location_to_string(location const& where) const {
    return message_location(where).format_info();
}

void dialect_driver::error(location const& where, std::string const& message) {
    error_ = true;
    granite::parser::bison_error(message_location(where), message);
}

void dialect_driver::context_error(location const& where, std::string const& message) {
    error_ = true;
    granite::parser::bison_context_error(message_location(where), message);
}

// Leaves error_ as it is: a warning alone does not make the parse count as failed.
void dialect_driver::context_warning(location const& where, std::string const& message) {
    granite::parser::bison_context_warning(message_location(where), message);
}

void dialect_driver::error(std::string const& message) {
    error_ = true;
    granite::parser::bison_error(message);
}

} // namespace granite_parser_implementation
