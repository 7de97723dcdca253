// The dialects of the expression language and the process-wide tables of built-in operators,
// functions and named constants. The expression object derives from expression_tables, so the
// dialects read as granite::expression::et_language and granite::expression::evLangPspice.
//
// Both tables are built during static initialisation and never change afterwards, so any
// thread may read them without a lock.
#pragma once

#include "granite/params/export.h"
#include "granite/params/expression_impl/auto_deriv_double.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace granite {

class GRANITE_PARAMS_API expression_tables {
public:
    enum et_language : std::uint32_t {
        evLangVoltaic4 = 0,
        evLangVoltaic3 = 1,
        evLangPspice = 2,
        evLangIsSpice = 3,
        evLangSpectre = 4,
    };

    using rule = expression_impl::auto_deriv_double::rule;
    using func_ptr_map = std::unordered_map<std::string, rule>;
    using lang_func_ptr_map = std::unordered_map<std::uint32_t, func_ptr_map>;
    using constant_map = std::unordered_map<std::string, double>;

    // "voltaic4", "voltaic3", "pspice", "isspice", "spectre", or "error" for anything else.
    static char const* language_name(et_language language);

    // The tables, filled on the first call (a second call leaves them unchanged).
    static lang_func_ptr_map const& init_lang_func_ptr_map();
    static constant_map const& init_constant_map();

    // The rule for an operator text or function name in a dialect; null when the dialect has
    // no such name. Exact, case-sensitive lookup without fallback to another dialect.
    static rule find_function(et_language language, std::string const& name);
    // The value of a named constant ("M_PI" or "m_pi"); null when unknown.
    static double const* find_constant(std::string const& name);

    // Sends "EXPRESSION-99" (message, expression text, dialect name) on "granite/packet/error"
    // and throws granite::invalid_expression with the expression text.
    [[noreturn]] static void report_error(std::string const& message,
                                          std::string const& expression_text, et_language language);
    // The constant's value; an unknown name is reported as "Invalid constant requested: " and
    // the name through report_error.
    static double find_const(std::string const& name, std::string const& expression_text,
                             et_language language);

    static lang_func_ptr_map const* csLangFuncPtrMap;
    static constant_map const* csConstantMap;
};

} // namespace granite
