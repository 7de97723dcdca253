#include "spectre_driver.h"

#include "spectre_scanner.h"

#include <array>
#include <fstream>
#include <string_view>

namespace granite_parser_implementation {

namespace {

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The scale letters of a number.
constexpr std::string_view csScaleLetters = "afpnumc_%KkMmGgTt";

// Cuts the number text after its first scale letter (true) or after the leading run of the
// characters allowed in `run` (false).
bool cut_number(std::string& text, std::string_view run) {
    std::size_t const scale = text.find_first_of(csScaleLetters);
    if (scale != std::string::npos) {
        text.resize(scale + 1);
        return true;
    }
    std::size_t end = 0;
    while (end < text.size() && run.find(text[end]) != std::string_view::npos)
        ++end;
    text.resize(end);
    return false;
}

} // namespace

spectre_driver::spectre_driver() = default;

spectre_driver::spectre_driver(granite::ast::node* node,
                               granite::parser::parser_base* framework_parser)
    : dialect_driver(node, framework_parser) {}

spectre_driver::~spectre_driver() = default;

bool spectre_driver::parse_stream(std::istream& in, std::string const& name) {
    errors_at_statement_ = errors_;
    return run_parse<spectre_scanner, spectre_parser>(*this, scanner_, in, name);
}

bool spectre_driver::parse_file(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Read as an empty netlist it would pass for a circuit without elements.
        std::string const name = path;
        location const where{position(&name)};
        context_error(where, "cannot read the netlist file: " + path);
        return false;
    }
    return parse_stream(in, path);
}

void spectre_driver::error(location const& where, std::string const& message) {
    ++errors_;
    dialect_driver::error(where, message);
}

void spectre_driver::context_error(location const& where, std::string const& message) {
    ++errors_;
    dialect_driver::context_error(where, message);
}

bool spectre_driver::take_pending_text(granite::ast::node const* value, std::string& text) {
    auto const found = pending_.find(value);
    if (found == pending_.end())
        return false;
    text = std::move(found->second);
    pending_.erase(found);
    return true;
}

void spectre_driver::prepare_expression(std::string& text) {
    expression_work_ += text.size();
    std::erase(text, ' ');
    if (!text.empty()) {
        char const first = text.front();
        bool const braced = first == '{' && text.size() > 1 && text.back() == '}';
        if (first == '#' || first == '%' || first == '"' || first == '\'' || braced) {
            text.erase(0, 1);
            if (!text.empty())
                text.pop_back();
        }
    }
    if (!text.empty() && text.back() == '\'')
        text.pop_back();
    // A "w" after a non-letter and before ":" is the operand of a conditional, not the unit
    // prefix of the expression language: c?w:d reads c?(w):d. Matches do not overlap.
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = 0; at + 2 < text.size();) {
        if (!is_letter(text[at]) && text[at + 1] == 'w' && text[at + 2] == ':') {
            out.append(text, copied, at + 1 - copied);
            out += "(w)";
            copied = at + 2;
            at += 3;
        } else {
            ++at;
        }
    }
    if (copied != 0) {
        out.append(text, copied, std::string::npos);
        text.swap(out);
    }
}

bool spectre_driver::prepare_number(std::string& text) {
    return cut_number(text, "0123456789.-+");
}

void spectre_driver::prepare_exp_number(std::string& text) {
    (void)cut_number(text, "0123456789.-+eE");
}

std::string spectre_driver::check_for_master_variant(std::string const& word) {
    static constexpr std::array<std::string_view, 33> csAnalyses = {
        "tran",    "ac",      "dc",      "alter",    "xf",     "pz",         "noise",
        "fourier", "dcmatch", "stb",     "sp",       "tdr",    "pss",        "pac",
        "pxf",     "pnoise",  "envlp",   "shell",    "check",  "checklimit", "cosim",
        "hb",      "hbac",    "hpnoise", "loadpull", "pdisto", "pstb",       "qpac",
        "qpnoise", "qpsp",    "qpss",    "qpxf",     "sweep"};
    static constexpr std::array<std::string_view, 5> csControls = {"options", "info", "set",
                                                                   "assert", "save"};
    for (auto const analysis : csAnalyses)
        if (word == analysis)
            return "analysis";
    for (auto const control : csControls)
        if (word == control)
            return "control";
    if (word == "analogmodel")
        return "analogmodel";
    return "discover";
}

void spectre_driver::prepare_instance(granite::ast::node* /*instance*/, location const& /*where*/) {
    // The instance keeps the master and parameters it was written with: the native builders
    // find its master (a subcircuit, a model or a device) by name.
}

} // namespace granite_parser_implementation
