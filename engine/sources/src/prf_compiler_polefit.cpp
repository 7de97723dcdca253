/*
 * Turns the fit settings into a program call in two forms, a single printable line and a list of
 * separate arguments. Both draw on options(), so they carry the same settings in the same order.
 * An integer or real setting still at its unset marker is left out.
 */
#include "voltaic/sources/prf_compiler_polefit.h"

#include <cmath>
#include <cstdio>

namespace voltaic {

std::string prf_compiler_polefit::number_text(double v) {
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v < 0 ? "-inf" : "inf";
    char buffer[40];
    // 17 significant digits let a double read back unchanged, so 0.1 is written as
    // 0.10000000000000001. The longest result takes 24 characters and fits the buffer.
    std::snprintf(buffer, sizeof buffer, "%.*g", 17, v);
    return buffer;
}

std::string prf_compiler_polefit::quoted(std::string const& text) {
    std::string out = "\"";
    for (char c : text) {
        // These four characters keep a special meaning between double quotes in a POSIX shell, so
        // each gets a backslash: a$b is written as "a\$b".
        if (c == '"' || c == '\\' || c == '$' || c == '`')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::vector<std::pair<std::string, std::string>> prf_compiler_polefit::options() const {
    std::vector<std::pair<std::string, std::string>> out;
    // An input file takes precedence: the expression and the --parameter list are then not passed,
    // while the settings further down still are.
    if (!input_file.empty()) {
        out.emplace_back("--input", input_file);
    } else {
        out.emplace_back("--expression", expression);
        for (auto const& [name, value] : entries)
            out.emplace_back("--parameter", name + "=" + number_text(value));
    }
    auto integer = [&out](char const* option, std::int32_t v) {
        if (v != csUnsetInt)
            out.emplace_back(option, std::to_string(v));
    };
    auto real = [&out](char const* option, double v) {
        if (v != csUnsetReal)
            out.emplace_back(option, number_text(v));
    };
    integer("--poles", poles);
    integer("--minpoles", min_poles);
    integer("--maxpoles", max_poles);
    real("--rmsfmin", rms_fmin);
    real("--rmsfmax", rms_fmax);
    integer("--maxiters", max_iterations);
    integer("--lvlpsv", passivity_level);
    auto entry = [this](char const* name) -> double const* {
        auto it = entries.find(name);
        return it == entries.end() ? nullptr : &it->second;
    };
    // delay acts as a switch only at exactly 1.0, and fdelay is passed only along with it. Without
    // an input file the same entries also appear as --parameter.
    if (auto const* d = entry("delay"); d != nullptr && *d == 1.0) {
        out.emplace_back("--delay", "1");
        if (auto const* fd = entry("fdelay"))
            out.emplace_back("--fdelay", number_text(*fd));
    }
    if (auto const* s = entry("skip_fitting"); s != nullptr && *s == 1.0)
        out.emplace_back("--skip_fitting", "1");
    if (auto const* p = entry("prefactor"); p != nullptr && *p != 0.0)
        out.emplace_back("--prefactor", number_text(*p));
    return out;
}

std::string prf_compiler_polefit::get_command_line() const {
    std::string text = "\"" + program + "\"";
    for (auto const& [option, value] : options()) {
        // The file name and the expression come from the netlist: written quoted, so that the
        // printed line and the cache identity show them as one argument.
        bool const from_netlist = option == "--input" || option == "--expression";
        text += " " + option + " " + (from_netlist ? quoted(value) : value);
    }
    return text;
}

std::string prf_compiler_polefit::get_command_line(std::string const& output) const {
    return get_command_line() + " --output prf://" + output;
}

std::vector<std::string> prf_compiler_polefit::get_arguments(std::string const& output) const {
    std::vector<std::string> args{program};
    // Values go in unquoted, one element each, since quotes added here would become part of the
    // argument.
    for (auto const& [option, value] : options()) {
        args.push_back(option);
        args.push_back(value);
    }
    args.emplace_back("--output");
    args.push_back("prf://" + output);
    return args;
}

} // namespace voltaic
