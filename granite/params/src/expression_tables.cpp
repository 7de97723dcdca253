/*
 * Answers which differentiation rule an operator or function name stands for in a given dialect,
 * and what value a named constant has. Constant arrays hold the data; the two init functions load
 * them into function-local static maps, which the class pointers then publish. Lookups go through
 * those pointers, or call the init function directly when they run before the pointers are set. A
 * failed lookup gives null and leaves the decision to the caller, except in find_const, which ends
 * in report_error and thus in an exception.
 */
#include "granite/params/expression_tables.h"

#include "channels.h"
#include "granite/params/expression_impl/exceptions.h"

#include "osprey/output/proxy.h"

#include <cstddef>

namespace granite {

namespace {

using AD = expression_impl::auto_deriv_double;
using rule = expression_tables::rule;

// One name and its rule in each dialect (null: not in that dialect), in the order
// voltaic4, voltaic3, pspice, isspice, spectre.
struct entry {
    // Becomes the key in every dialect whose rule is not null, so one spelling may carry different
    // rules.
    char const* name;
    // Indexed directly by the et_language value, so the enumerators must run from 0 to 4 in the
    // column order. Reordering either side alone would silently give dialects each other's rules.
    rule rules[5];
};

// The same symbol can differ in meaning: "^" is ADxor in voltaic4 and pspice but ADpwr in isspice,
// and voltaic3 and spectre lack it. Logical operators are spelled "&&" and "||" in some dialects
// and "&" and "|" in others. The isspice column takes the _thresh variants for its comparisons and
// logic, so it must not be evened out with its neighbours.
entry const fsOperators[] = {
    {"+", {AD::ADadd, AD::ADadd, AD::ADadd, AD::ADadd, AD::ADadd}},
    {"-", {AD::ADsub, AD::ADsub, AD::ADsub, AD::ADsub, AD::ADsub}},
    {"*", {AD::ADmul, AD::ADmul, AD::ADmul, AD::ADmul, AD::ADmul}},
    // Implicit multiplication; the grammar builds juxtaposition as "*", so no node uses it.
    {"",
     {AD::ADmul_implicit, AD::ADmul_implicit, AD::ADmul_implicit, AD::ADmul_implicit,
      AD::ADmul_implicit}},
    {"/", {AD::ADdiv, AD::ADdiv, AD::ADdiv, AD::ADdiv, AD::ADdiv}},
    {"%", {AD::ADmod, AD::ADmod, nullptr, nullptr, nullptr}},
    {"&&", {AD::ADand, AD::ADand, nullptr, nullptr, AD::ADand}},
    {"||", {AD::ADor, AD::ADor, nullptr, nullptr, AD::ADor}},
    {"!", {AD::ADnot, AD::ADnot, nullptr, nullptr, nullptr}},
    {">=", {AD::ADge, AD::ADge, AD::ADge, AD::ADge_thresh, AD::ADge}},
    {">", {AD::ADgt, AD::ADgt, AD::ADgt, AD::ADgt_thresh, AD::ADgt}},
    {"<=", {AD::ADle, AD::ADle, AD::ADle, AD::ADle_thresh, AD::ADle}},
    {"<", {AD::ADlt, AD::ADlt, AD::ADlt, AD::ADlt_thresh, AD::ADlt}},
    {"==", {AD::ADequ, AD::ADequ, AD::ADequ, nullptr, AD::ADequ}},
    {"!=", {AD::ADneq, AD::ADneq, AD::ADneq, nullptr, AD::ADneq}},
    {"**", {AD::ADpower, AD::ADpower, AD::ADpwr, AD::ADpwr, AD::ADpower}},
    {"^", {AD::ADxor, nullptr, AD::ADxor, AD::ADpwr, nullptr}},
    {"?", {AD::ADif, nullptr, nullptr, AD::ADif_thresh, AD::ADif}},
    {"&", {nullptr, nullptr, AD::ADand, AD::ADand_thresh, nullptr}},
    {"|", {nullptr, nullptr, AD::ADor, AD::ADor_thresh, nullptr}},
    {"~", {nullptr, nullptr, AD::ADnot, AD::ADnot_thresh, nullptr}},
};

// Equal names do not promise equal rules here either. "log" is ADlog, the rule also used for "ln",
// in four dialects but ADlog10 in isspice, which has no "log10" entry; "pwr" is ADpwrs in voltaic3
// and ADpwr elsewhere; "pow" is ADpower only in spectre. Several names may share a rule, as "m"
// and "mag" do with ADconv_mag.
entry const fsFunctions[] = {
    {"abs", {AD::ADabs, AD::ADabs, AD::ADabs, AD::ADabs, AD::ADabs}},
    {"acos", {AD::ADacos, AD::ADacos, AD::ADacos, AD::ADacos, AD::ADacos}},
    {"acosh", {AD::ADacosh, nullptr, AD::ADacosh, AD::ADacosh, AD::ADacosh}},
    {"arctan", {nullptr, nullptr, AD::ADatan, nullptr, nullptr}},
    {"asin", {AD::ADasin, AD::ADasin, AD::ADasin, AD::ADasin, AD::ADasin}},
    {"asinh", {AD::ADasinh, nullptr, AD::ADasinh, AD::ADasinh, AD::ADasinh}},
    {"atan", {AD::ADatan, AD::ADatan, AD::ADatan, AD::ADatan, AD::ADatan}},
    {"atan2", {AD::ADatan2, AD::ADatan2, AD::ADatan2, AD::ADatan2, AD::ADatan2}},
    {"atanh", {AD::ADatanh, nullptr, AD::ADatanh, AD::ADatanh, AD::ADatanh}},
    {"ceil", {AD::ADceil, AD::ADceil, AD::ADceil, AD::ADceil, AD::ADceil}},
    {"cos", {AD::ADcos, AD::ADcos, AD::ADcos, AD::ADcos, AD::ADcos}},
    {"cosh", {AD::ADcosh, AD::ADcosh, AD::ADcosh, AD::ADcosh, AD::ADcosh}},
    {"db", {AD::ADdb, AD::ADdb, nullptr, nullptr, nullptr}},
    {"ddt", {AD::ADddt, nullptr, AD::ADddt, nullptr, nullptr}},
    {"exp", {AD::ADexp, AD::ADexp, AD::ADexp, AD::ADexp, AD::ADexp}},
    {"floor", {AD::ADfloor, AD::ADfloor, AD::ADfloor, AD::ADfloor, AD::ADfloor}},
    {"fmod", {AD::ADmod, AD::ADmod, nullptr, nullptr, AD::ADmod}},
    {"if", {AD::ADif, AD::ADif, AD::ADif, nullptr, nullptr}},
    {"imag", {AD::ADconv_imag, nullptr, nullptr, AD::ADconv_imag, nullptr}},
    {"img", {nullptr, nullptr, AD::ADconv_imag, AD::ADconv_imag, nullptr}},
    {"int", {AD::ADint, AD::ADint, nullptr, AD::ADint, AD::ADint}},
    {"limit", {AD::ADlimit, AD::ADlimit, AD::ADlimit, AD::ADlimit, nullptr}},
    {"ln", {AD::ADlog, AD::ADlog, nullptr, AD::ADlog, AD::ADlog}},
    {"log", {AD::ADlog, AD::ADlog, AD::ADlog, AD::ADlog10, AD::ADlog}},
    {"log10", {AD::ADlog10, AD::ADlog10, AD::ADlog10, nullptr, AD::ADlog10}},
    {"m", {nullptr, nullptr, AD::ADconv_mag, AD::ADconv_mag, nullptr}},
    {"mag", {AD::ADconv_mag, nullptr, nullptr, AD::ADconv_mag, nullptr}},
    {"magdb", {AD::ADconv_mag_db, nullptr, nullptr, nullptr, nullptr}},
    {"max", {AD::ADmax, AD::ADmax, AD::ADmax, AD::ADmax, AD::ADmax}},
    {"min", {AD::ADmin, AD::ADmin, AD::ADmin, AD::ADmin, AD::ADmin}},
    {"p", {nullptr, nullptr, AD::ADconv_phase, AD::ADconv_phase, nullptr}},
    {"phase", {AD::ADconv_phase, nullptr, nullptr, nullptr, nullptr}},
    {"phs", {nullptr, nullptr, nullptr, AD::ADconv_phase, nullptr}},
    {"pow", {AD::ADpowint, AD::ADpowint, nullptr, nullptr, AD::ADpower}},
    {"pwr", {AD::ADpwr, AD::ADpwrs, AD::ADpwr, AD::ADpwr, nullptr}},
    {"pwrs", {AD::ADpwrs, nullptr, AD::ADpwrs, AD::ADpwrs, nullptr}},
    {"r", {nullptr, nullptr, AD::ADconv_real, AD::ADconv_real, nullptr}},
    {"rand", {nullptr, nullptr, nullptr, AD::ADuniform, nullptr}},
    {"real", {AD::ADconv_real, nullptr, nullptr, AD::ADconv_real, nullptr}},
    {"rnorm", {AD::ADnormal, AD::ADnormal, nullptr, nullptr, nullptr}},
    {"round", {AD::ADround, AD::ADround, nullptr, nullptr, nullptr}},
    {"runif", {AD::ADuniform, AD::ADuniform, nullptr, nullptr, nullptr}},
    {"sdt", {AD::ADsdt, nullptr, AD::ADsdt, nullptr, nullptr}},
    {"select", {AD::ADselect, AD::ADselect, nullptr, nullptr, nullptr}},
    {"sgn", {AD::ADsgn, AD::ADsgn, AD::ADsgn, AD::ADsgn, AD::ADsgn}},
    {"sign", {AD::ADsign, AD::ADsign, nullptr, nullptr, AD::ADsign}},
    {"sin", {AD::ADsin, AD::ADsin, AD::ADsin, AD::ADsin, AD::ADsin}},
    {"sinh", {AD::ADsinh, AD::ADsinh, AD::ADsinh, AD::ADsinh, AD::ADsinh}},
    {"snap", {AD::ADsnap, AD::ADsnap, nullptr, nullptr, nullptr}},
    {"sqrt", {AD::ADsqrt, AD::ADsqrt, AD::ADsqrt, AD::ADsqrt, AD::ADsqrt}},
    {"tan", {AD::ADtan, AD::ADtan, AD::ADtan, AD::ADtan, AD::ADtan}},
    {"tanh", {AD::ADtanh, AD::ADtanh, AD::ADtanh, AD::ADtanh, AD::ADtanh}},
};

// Names that look alike need care: M_PI_2 is pi divided by 2, M_2_PI is 2 divided by pi (0.6366),
// and M_TWO_PI is 2 times pi (6.2832). Some values depend on each other: P_KBQ is P_K divided by
// P_Q, 1.3806226e-23 / 1.6021918e-19 = 8.61709e-05, so changing one means changing the others.
struct constant {
    char const* upper;
    char const* lower;
    double value;
};

// The physical constants are fixed numbers that netlists written for this system rely on
// (the speed of light is 299792456.2, not 299792458), not current reference values.
constant const fsConstants[] = {
    {"M_E", "m_e", 2.718281828459045},
    {"M_LOG2E", "m_log2e", 1.4426950408889634},
    {"M_LOG10E", "m_log10e", 0.4342944819032518},
    {"M_LN2", "m_ln2", 0.6931471805599453},
    {"M_LN10", "m_ln10", 2.302585092994046},
    {"M_PI", "m_pi", 3.141592653589793},
    {"M_PI_2", "m_pi_2", 1.5707963267948966},
    {"M_TWO_PI", "m_two_pi", 6.283185307179586},
    {"M_PI_4", "m_pi_4", 0.7853981633974483},
    {"M_1_PI", "m_1_pi", 0.3183098861837907},
    {"M_2_PI", "m_2_pi", 0.6366197723675814},
    {"M_2_SQRTPI", "m_2_sqrtpi", 1.1283791670955126},
    {"M_SQRT2", "m_sqrt2", 1.4142135623730951},
    {"M_SQRT1_2", "m_sqrt1_2", 0.7071067811865476},
    {"M_DEGPERRAD", "m_degperrad", 57.29577951308232},
    {"P_Q", "p_q", 1.6021918e-19},
    {"P_C", "p_c", 299792456.2},
    {"P_K", "p_k", 1.3806226e-23},
    {"P_H", "p_h", 6.6260755e-34},
    {"P_EPS0", "p_eps0", 8.8541879239442e-12},
    {"P_U0", "p_u0", 1.2566370614359173e-06},
    {"P_CELSIUS0", "p_celsius0", 273.15},
    {"P_KBQ", "p_kbq", 8.6170869e-05},
};

} // namespace

// Both pointers are null until the initialisers of this unit run, and the find functions rely on
// that null to detect an early call. Their initialisers also fill the maps, so later lookups only
// read.
expression_tables::lang_func_ptr_map const* expression_tables::csLangFuncPtrMap =
    &expression_tables::init_lang_func_ptr_map();
expression_tables::constant_map const* expression_tables::csConstantMap =
    &expression_tables::init_constant_map();

// The switch has no default label, so a compiler can warn about an enumerator without a name. A
// value outside the enumeration falls through to "error", which keeps the function usable while an
// error is being reported.
char const* expression_tables::language_name(et_language language) {
    switch (language) {
    case evLangVoltaic4:
        return "voltaic4";
    case evLangVoltaic3:
        return "voltaic3";
    case evLangPspice:
        return "pspice";
    case evLangIsSpice:
        return "isspice";
    case evLangSpectre:
        return "spectre";
    }
    return "error";
}

// May run more than once: an early lookup fills the map and the pointer's initialiser fills it
// again. Each run assigns the same rules to the same keys, so the repetition changes nothing.
expression_tables::lang_func_ptr_map const& expression_tables::init_lang_func_ptr_map() {
    // Being local, the map is constructed on the first call, whatever order the units are
    // initialised in.
    static lang_func_ptr_map fsLangFuncPtrMap;
    for (std::uint32_t lang = evLangVoltaic4; lang <= evLangSpectre; ++lang) {
        func_ptr_map& names = fsLangFuncPtrMap[lang];
        for (entry const& e : fsOperators) {
            if (e.rules[lang] != nullptr) {
                // Null rules are left out rather than stored, so a name foreign to the dialect is
                // simply not found. Operators and functions share this map; a name present in both
                // arrays would end up with its function rule, as that loop runs second.
                names[e.name] = e.rules[lang];
            }
        }
        for (entry const& e : fsFunctions) {
            if (e.rules[lang] != nullptr) {
                names[e.name] = e.rules[lang];
            }
        }
    }
    return fsLangFuncPtrMap;
}

// Follows the same pattern as the rule map: built on first call and harmless to repeat.
expression_tables::constant_map const& expression_tables::init_constant_map() {
    static constant_map fsConstantMap;
    for (constant const& c : fsConstants) {
        // Each constant gets two entries, so M_PI and m_pi both lead to 3.141592653589793 without
        // converting the name that is looked up.
        fsConstantMap[c.upper] = c.value;
        fsConstantMap[c.lower] = c.value;
    }
    return fsConstantMap;
}

// Looks up the dialect first and the name within it. For "log", evLangIsSpice gives ADlog10 and
// evLangPspice gives ADlog.
expression_tables::rule expression_tables::find_function(et_language language,
                                                         std::string const& name) {
    // Static initialisers of other units may ask before this unit has set the pointer.
    lang_func_ptr_map const& table =
        csLangFuncPtrMap != nullptr ? *csLangFuncPtrMap : init_lang_func_ptr_map();
    auto const dialect = table.find(language);
    // An unlisted dialect gives the same null as an unknown name, so callers cannot tell the two
    // apart.
    if (dialect == table.end()) {
        return nullptr;
    }
    auto const found = dialect->second.find(name);
    return found == dialect->second.end() ? nullptr : found->second;
}

// Returns the address of the value inside the static map, so the caller must not free it; null
// means that the name is no constant.
double const* expression_tables::find_constant(std::string const& name) {
    constant_map const& table = csConstantMap != nullptr ? *csConstantMap : init_constant_map();
    auto const found = table.find(name);
    return found == table.end() ? nullptr : &found->second;
}

// Never returns normally. The packet goes out before the exception is thrown, so the message is
// reported even where a caller catches invalid_expression.
void expression_tables::report_error(std::string const& message, std::string const& expression_text,
                                     et_language language) {
    expression_impl::channels::packet_error().do_named_packet(
        "EXPRESSION-99", message, expression_text, std::string(language_name(language)));
    // The exception is given only the expression text; the message and the dialect name travel in
    // the packet alone.
    throw invalid_expression(expression_text);
}

// For callers that cannot go on without the value; find_constant serves those that merely want to
// test a name. The text and language are used only for the error.
double expression_tables::find_const(std::string const& name, std::string const& expression_text,
                                     et_language language) {
    // The pointer is tested, not the number, so a constant of value 0 would count as found.
    if (double const* value = find_constant(name)) {
        return *value;
    }
    // No return follows, because report_error leaves by an exception.
    report_error("Invalid constant requested: " + name, expression_text, language);
}

} // namespace granite
