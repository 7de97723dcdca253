#include "granite/parser/driver_base.h"

#include "granite/parser/ibis_pins.h"

#include <granite/ast/node.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace granite::parser {

namespace {

// The program never leaves the "C" locale, where only A to Z have a lower case: the loop does
// what std::tolower does there without a call per character (each expression of a netlist
// passes here).
void to_lower(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

// In place: a copy of the middle cost an allocation for every quoted value longer than the
// short-string buffer.
void strip_first_and_last(std::string& text) {
    if (text.size() < 2) {
        text.clear();
        return;
    }
    text.pop_back();
    text.erase(0, 1);
}

// The few characters are compared in place: a search of the list per character cost a call
// each.
void remove_chars(std::string& text, std::string_view chars) {
    std::erase_if(text, [chars](char c) {
        return std::any_of(chars.begin(), chars.end(), [c](char r) { return r == c; });
    });
}

void replace_all(std::string& text, char from, std::string const& to) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == from) {
            out += to;
        } else {
            out += c;
        }
    }
    text = std::move(out);
}

bool starts_with_quote(std::string const& text) {
    return !text.empty() && (text.front() == '"' || text.front() == '\'');
}

// A character of a number: a digit, a point or a sign, and the exponent letter where it counts.
bool is_number_char(char c, bool with_exponent) {
    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' ||
           (with_exponent && c == 'e');
}

// Steps shared by both number forms: cut after "mil", "meg" or the first scale letter, else
// after the leading run of number characters.
// Cuts text after the first "mil", else after the first "meg", else after the first scale
// letter, else before the first character that is not a number's; true when one of the
// first three cut (a scale letter is then the text's last). The characters of a number hold
// none of those letters, so everything the searches could find lies at or after the first
// character that is not a number's: they start there, and a plain number ends the work.
bool cut_number(std::string& text, bool with_exponent) {
    std::string_view const view = text;
    std::size_t first_other = 0;
    while (first_other < view.size() && is_number_char(view[first_other], with_exponent)) {
        ++first_other;
    }
    if (first_other == view.size()) {
        return false;
    }
    // One letter after the number, the common "1k": neither "mil" nor "meg" fits in it.
    if (first_other + 1 == view.size()) {
        if (std::string_view(driver_base::csScaleLetters).find(view[first_other]) !=
            std::string_view::npos) {
            return true;
        }
        text.erase(first_other);
        return false;
    }
    if (auto p = view.find("mil", first_other); p != std::string_view::npos) {
        text.erase(p + 3);
    } else if (auto q = view.find("meg", first_other); q != std::string_view::npos) {
        text.erase(q + 3);
    } else if (auto s = view.find_first_of(driver_base::csScaleLetters, first_other);
               s != std::string_view::npos) {
        text.erase(s + 1);
    } else {
        text.erase(first_other);
        return false;
    }
    return true;
}

} // namespace

driver_base::sweep_analysis_param::sweep_analysis_param() = default;

driver_base::sweep_analysis_param::~sweep_analysis_param() = default;

driver_base::~driver_base() = default;

void driver_base::merge_sweep_analysis_param(sweep_analysis_params& params,
                                             sweep_analysis_param& param) {
    ast::node* target = nullptr;
    switch (param.kind) {
    case sweep_analysis_param::evOption:
        if (params.options == nullptr) {
            params.options = new ast::node();
        }
        target = params.options;
        break;
    case sweep_analysis_param::evSweepSetting:
        if (params.sweep == nullptr) {
            params.sweep = new ast::node(ast::evSweep, "");
        }
        target = params.sweep;
        break;
    case sweep_analysis_param::evSweepVariable:
        if (params.sweep == nullptr) {
            params.sweep = new ast::node(ast::evSweep, "");
        }
        params.has_variable = true;
        params.sweep->add_child(ast::evSweepVar, param.variable);
        target = params.sweep;
        break;
    case sweep_analysis_param::evSecondSweep:
        if (params.second_sweep == nullptr) {
            params.second_sweep = new ast::node(ast::evSweep, "");
            params.second_sweep->add_child(ast::evSweepVar, param.variable);
        }
        target = params.second_sweep;
        break;
    default:
        return;
    }
    if (param.node != nullptr) {
        target->take_children(*param.node);
        delete param.node;
        param.node = nullptr;
    }
}

void driver_base::prepare_expression(std::string& text) {
    // Lower case without the blanks, in one pass over the text.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char const c = text[i];
        if (c == ' ')
            continue;
        text[kept++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    text.resize(kept);
    if (text.empty()) {
        return;
    }
    char const first = text.front();
    if (first == '#' || first == '%' || first == '"' || first == '\'') {
        strip_first_and_last(text);
    } else if (first == '{') {
        if (text.back() == '}') {
            strip_first_and_last(text);
        } else if (text.back() == '\'') {
            text.pop_back();
            return;
        }
    }
    if (!text.empty() && text.back() == '\'') {
        text.pop_back();
    }
}

void driver_base::prepare_quoted_string(std::string& text) {
    if (starts_with_quote(text)) {
        strip_first_and_last(text);
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
            continue; // the quote that follows is kept
        }
        out += text[i];
    }
    text = std::move(out);
}

void driver_base::prepare_regex(std::string& text) {
    if (!text.empty() && text.front() == '=') {
        text.erase(0, 1);
    }
    if (starts_with_quote(text)) {
        strip_first_and_last(text);
    }
}

void driver_base::prepare_model_alias(std::string& text) {
    if (!text.empty() && text.front() == '%') {
        strip_first_and_last(text);
    }
}

void driver_base::prepare_measure_name(std::string& text) {
    to_lower(text);
    remove_chars(text, " ()");
    replace_all(text, ',', "_");
    replace_all(text, '+', "_plus_");
    replace_all(text, '-', "_minus_");
    replace_all(text, '/', "_div_");
    replace_all(text, '*', "_mult_");
}

bool driver_base::prepare_number(std::string& text) {
    return cut_number(text, false);
}

void driver_base::prepare_exp_number(std::string& text) {
    (void)cut_number(text, true);
}

void driver_base::prepare_analysis_type(std::string& text) {
    static std::unordered_map<std::string, std::string> const full_names = [] {
        std::unordered_map<std::string, std::string> table;
        for (char const* a :
             {"tr", "tra", "tran", "trans", "transi", "transie", "transien", "transient"}) {
            table.emplace(a, "transient");
        }
        for (char const* a : {"di", "dis", "dist", "disto", "distor", "distort", "distorti",
                              "distortio", "distortion"}) {
            table.emplace(a, "distortion");
        }
        for (char const* a : {"no", "noi", "nois", "noise"}) {
            table.emplace(a, "noise");
        }
        return table;
    }();
    to_lower(text);
    if (auto found = full_names.find(text); found != full_names.end()) {
        text = found->second;
    }
}

void driver_base::fix_ibis_buffer_pins(std::string const& kind, ast::node* pins) {
    if (pins == nullptr || !pins->has_children()) {
        return;
    }
    auto const& functions = get_ibis_buffer_pins(kind);
    auto const& children = pins->get_children();
    std::size_t const count = std::min(children.size(), functions.size());
    for (std::size_t i = 0; i < count; ++i) {
        ast::node* pin = children[i];
        if (pin->get_type() != ast::evPin) {
            continue; // still uses up its position
        }
        ast::node* first = (*pin)[0];
        if (first->get_type() == ast::evNamedValue) {
            continue;
        }
        auto positional = std::make_unique<ast::node>(ast::evStringValue, first->get_value());
        first->set_type(ast::evNamedValue);
        first->set_value(functions[i]);
        first->create_meta_children(1).push_back(positional.release());
    }
}

void driver_base::extract_model_type(ast::node* model) {
    if (model == nullptr || !model->has_children()) {
        return;
    }
    std::string found;
    bool typed = false;
    for (ast::node const* child : model->get_children()) {
        if (child->get_type() == ast::evModelType) {
            typed = true;
        } else if (child->get_type() == ast::evNamedValue && child->get_value() == "type") {
            std::string const& value = (*child)[0]->get_value();
            if (value == "p" || value == "-1") {
                found = "p";
            } else if (value == "n" || value == "1") {
                found = "n";
            }
        }
    }
    if (!typed && !found.empty()) {
        model->add_child(ast::evModelType, found);
    }
}

} // namespace granite::parser
