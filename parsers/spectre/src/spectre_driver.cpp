/*
 * Drives a parse and reshapes what it reads: raw number and expression texts are trimmed before
 * the grammar stores them, and Spectre instances are rewritten toward the native tree. parse_file
 * opens the input and hands it to parse_stream, which runs scanner and parser with this driver.
 * prepare_instance finds the master, and instance_translation passes the instance to that master's
 * function, where port and resistor parameters are looked up with translate_param. The error count
 * is shared state: error and context_error raise it, nothing here resets it, and saw_error
 * compares it with the mark of the last statement start.
 */
#include "spectre_driver.h"

#include "spectre_scanner.h"

#include <array>
#include <fstream>
#include <memory>
#include <string_view>

namespace granite_parser_implementation {

namespace {

// Compares ranges instead of calling isalpha, so neither the locale nor a char with a negative
// value changes the answer. A digit, an operator or an underscore counts as a non-letter.
bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The scale letters of a number.
constexpr std::string_view csScaleLetters = "afpnumc_%KkMmGgTt";

// Cuts the number text after its first scale letter (true) or after the leading run of the
// characters allowed in `run` (false).
bool cut_number(std::string& text, std::string_view run) {
    // The scale letter is looked for first and the run of allowed characters matters only without
    // one: "4.7uF" is cut to "4.7u", while "12V" has no scale letter and is cut to "12".
    std::size_t const scale = text.find_first_of(csScaleLetters);
    if (scale != std::string::npos) {
        text.resize(scale + 1);
        return true;
    }
    // Text that starts with a character outside the run, or is empty, ends up empty.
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
    // Moves the mark up to the count so far, so that errors of an earlier parse do not make the
    // first statement of this one look failed. The count itself is kept.
    errors_at_statement_ = errors_;
    return run_parse<spectre_scanner, spectre_parser>(*this, scanner_, in, name);
}

bool spectre_driver::parse_file(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Read as an empty netlist it would pass for a circuit without elements.
        std::string const name = path;
        // The position stores a pointer to the name, not a copy, so the string has to stay alive
        // until context_error has returned.
        location const where{position(&name)};
        context_error(where, "cannot read the netlist file: " + path);
        return false;
    }
    return parse_stream(in, path);
}

// The base still does the reporting; only the count is added. context_warning has no such wrapper,
// so a rewrite that merely warns leaves saw_error unchanged.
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
    // The entry is erased once its text is moved out. The map is keyed by node address, and a
    // stale entry could be taken for the text of a later node allocated at the same address.
    text = std::move(found->second);
    pending_.erase(found);
    return true;
}

void spectre_driver::prepare_expression(std::string& text) {
    // Counts the length as it arrives, before blanks and delimiters are removed.
    expression_work_ += text.size();
    std::erase(text, ' ');
    if (!text.empty()) {
        char const first = text.front();
        // A brace is stripped only together with its closing partner, so a lone "{" stays. The
        // other openers take the last character with them whatever it is, and the emptiness check
        // covers text that was just the opener.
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
    // For "c?w:d" the match is at 1: "c?" and "(w)" go to out, copied becomes 3 and at becomes 4,
    // which ends the loop; the rest ":d" is appended below. A "w" at the very start is not
    // wrapped, since a character must precede it.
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
    // A match sets copied to at least 2, so zero means nothing was found and the text is left
    // untouched.
    if (copied != 0) {
        out.append(text, copied, std::string::npos);
        text.swap(out);
    }
}

// An exponent is not part of this run: "1e-3" becomes "1". Such numbers need prepare_exp_number,
// which keeps the text whole.
bool spectre_driver::prepare_number(std::string& text) {
    return cut_number(text, "0123456789.-+");
}

void spectre_driver::prepare_exp_number(std::string& text) {
    (void)cut_number(text, "0123456789.-+eE");
}

// The match is exact and case-sensitive, and the lists are tried in turn. A word in none of them,
// such as "resistor", gives "discover".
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

void spectre_driver::prepare_instance(granite::ast::node* instance, location const& where) {
    if (instance == nullptr || !instance->has_children())
        return;
    // Stays empty when there is no master child; it then matches no branch of instance_translation
    // and the instance is left alone. With several master children the first one counts.
    std::string master;
    for (granite::ast::node const* child : instance->get_children())
        if (child->get_type() == granite::ast::evInstanceMaster) {
            master = child->get_value();
            break;
        }
    instance_translation(where, master, instance);
}

void spectre_driver::instance_translation(location const& where, std::string const& master,
                                          granite::ast::node* instance) {
    // Any other master (a subcircuit, a model, a device without Spectre names of its own)
    // stays as written.
    if (master == "vsource" || master == "isource")
        prepare_independent_source(where, instance);
    else if (master == "port")
        prepare_port(where, instance);
    else if (master == "resistor")
        prepare_resistor(where, instance);
    else if (master == "vcvs" || master == "vccs")
        prepare_vcs(where, master, instance);
    else if (master == "ccvs" || master == "cccs")
        prepare_ccs(where, master, instance);
    else if (master == "pvcvs" || master == "pvccs")
        prepare_pvcs(where, master, instance);
    else if (master == "pccvs" || master == "pcccs")
        prepare_pccs(where, master, instance);
    else if (master == "nport")
        prepare_nport(instance);
}

void spectre_driver::prepare_nport(granite::ast::node* instance) {
    std::size_t count = 0;
    for (granite::ast::node const* child : instance->get_children())
        if (child->get_type() == granite::ast::evPin)
            ++count;
    // Added after the loop, so that the child list does not change while it is being walked. An
    // instance with four pins gets the text "4".
    instance->add_named_value("granite::nport_num_pins", granite::ast::evIntegerValue,
                              std::to_string(count));
}

namespace {

// The value text of a named value (its first child's), empty without one.
std::string value_of(granite::ast::node const* parameter) {
    return parameter->has_children() ? (*parameter)[0]->get_value() : std::string();
}

} // namespace

void spectre_driver::prepare_port(location const& where, granite::ast::node* instance) {
    using granite::ast::node;
    // Rebuilt: the parameters that leave are freed with their values.
    node kept;
    // Empties the instance first, so that the loop below can put back just the children that stay,
    // in their old order.
    kept.take_children(*instance);
    std::vector<std::unique_ptr<node>> owned;
    // With the room reserved up front, emplace_back does not reallocate while ownership is half
    // handed over.
    owned.reserve(kept.get_children().size());
    for (node* child : kept.get_children())
        owned.emplace_back(child);
    // The children now belong to the unique_ptrs. Without this, kept would still list them at its
    // own destruction and they would be freed twice.
    kept.get_children().clear();
    for (auto& child : owned) {
        if (child->get_type() != granite::ast::evNamedValue) {
            instance->add_child(child.release());
            continue;
        }
        std::string const name = child->get_value();
        // The name is copied above because set_value may overwrite it before the last use.
        auto const [found, target] = translate_param("port", name);
        if (!found) {
            // A type is dropped in either case; a type without a value reads as empty and is
            // warned about too. A child that is not released here is freed when owned goes out of
            // scope.
            if (name == "type") {
                std::string const type = value_of(child.get());
                if (type != "dc")
                    context_warning(where, "port type " + type + " is not supported yet!");
            } else if (name == "granite::unit") {
                instance->add_child(child.release());
            }
            continue;
        }
        if (target == "voltaic::not_support") {
            context_warning(where, "parameter " + name + " is not supported yet!");
        } else if (target == "voltaic::ignore") {
            context_warning(where, "parameter " + name + " is ignored!");
        } else {
            // Only the name changes, the value below it is kept: mag=1 becomes acmag=1.
            child->set_value(target);
            instance->add_child(child.release());
        }
    }
}

void spectre_driver::prepare_resistor(location const& where, granite::ast::node* instance) {
    // Renames in place instead of rebuilding as prepare_port does, so parameters without an entry,
    // and those only warned about, remain in the tree.
    for (granite::ast::node* child : instance->get_children()) {
        if (child->get_type() != granite::ast::evNamedValue)
            continue;
        std::string const name = child->get_value();
        auto const [found, target] = translate_param("resistor", name);
        if (!found)
            continue;
        if (target == "voltaic::not_support")
            context_warning(where, "parameter " + name + " is not supported yet!");
        else if (target == "voltaic::ignore")
            context_warning(where, "parameter " + name + " is ignored!");
        else
            child->set_value(target);
    }
}

bool spectre_driver::has_child_params(granite::ast::node const* node,
                                      std::vector<std::string> const& names) {
    if (node == nullptr || !node->has_children())
        return false;
    for (granite::ast::node const* child : node->get_children())
        if (child->get_type() == granite::ast::evNamedValue)
            for (std::string const& name : names)
                if (child->get_value() == name)
                    return true;
    return false;
}

// An empty result can mean a missing parameter or one without a value; has_child_params tells the
// two apart.
std::string spectre_driver::get_child_param(granite::ast::node const* node,
                                            std::string const& name) {
    if (node == nullptr || !node->has_children())
        return std::string();
    for (granite::ast::node const* child : node->get_children())
        if (child->get_type() == granite::ast::evNamedValue && child->get_value() == name)
            return value_of(child);
    return std::string();
}

void spectre_driver::extract_vector_data(granite::ast::node const* source,
                                         granite::ast::node* target, std::string const& first,
                                         std::string const& second, std::uint64_t start) {
    // A parameter without a vector (a malformed tree) gives nothing.
    if (source == nullptr || target == nullptr || !source->has_children() ||
        !(*source)[0]->has_children())
        return;
    auto const& elements = (*source)[0]->get_children();
    std::uint64_t k = start;
    // With prefixes "t" and "v", start 0 and the elements 0, 1, 5, 2 this adds t0=0, v0=1, t1=5,
    // v1=2. An odd last element gives just its first name.
    for (std::size_t i = 0; i < elements.size(); i += 2) {
        std::string const a = first + std::to_string(k);
        // Equal prefixes need a number for each element, or both halves of a pair would bear the
        // same name: with "c" and start 0 a pair becomes c0 and c1, and the next starts at c2.
        if (first == second)
            ++k;
        std::string const b = second + std::to_string(k);
        // Passes on an element's type and text only; children below an element are not carried
        // over.
        target->add_named_value(a, elements[i]->get_type(), elements[i]->get_value());
        if (i + 1 < elements.size())
            target->add_named_value(b, elements[i + 1]->get_type(), elements[i + 1]->get_value());
        ++k;
    }
}

} // namespace granite_parser_implementation
