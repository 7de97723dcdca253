// The record of one name an expression uses as a value: its kind of quantity, whether a value
// is bound, the variable slot compiled terms read it through, its number as an independent
// variable, and its own value cell.
#pragma once

#include "granite/params/export.h"
#include "granite/params/expression_value.h"

#include <cstdint>
#include <iosfwd>

namespace granite::expression_impl {

class GRANITE_PARAMS_API param {
public:
    enum et_type : std::uint32_t {
        evTypeError = 0,   // the answer for a name the expression does not have; never stored
        evBranch = 1,      // i(x), registered as "bi:x"
        evHierCurrent = 2, // xi(x), "xi:x"
        evNode = 3,        // v(n), "nv:n"
        evCharge = 4,      // q(n), "nq:n"
        evMeasure = 5,     // meas(m), "ms:m"
        evAnalysis = 6,    // analysis(a), "an:a"
        evNormal = 7,      // a plain parameter or variable
        evFuncArg = 8,     // bound to a compiled value (inlined in place of a variable)
        evFixArg = 9,
    };

    static constexpr std::uint32_t resolved_flag = 0x1; // a value is bound
    static constexpr std::uint32_t runtime_flag = 0x2;  // "time" or "s"

    [[nodiscard]] bool is_resolved() const { return (flags & resolved_flag) != 0; }
    [[nodiscard]] bool is_runtime() const { return (flags & runtime_flag) != 0; }
    void set_resolved(bool on) { flags = on ? (flags | resolved_flag) : (flags & ~resolved_flag); }
    void set_runtime(bool on) { flags = on ? (flags | runtime_flag) : (flags & ~runtime_flag); }

    // A control: unresolved, and a node voltage or branch current that the engine supplies.
    [[nodiscard]] bool is_control() const {
        return !is_resolved() && (obType == evBranch || obType == evNode);
    }

    // The enumerator's name; "" above evFixArg.
    static char const* type_name(std::uint32_t type);

    std::uint32_t flags = 0;
    std::uint64_t obDerivIndex = 0;   // 0: not independent; k: independent variable k
    std::uint64_t obTermVarIndex = 0; // the variable slot of the expression
    et_type obType = evNormal;
    granite::expression_value value; // the parameter's own cell (real 0 until bound)
};

// "obDerivIndex[k] obTermVarIndex[i] value[...] obType[...] resolved[0|1],runtime[0|1]".
GRANITE_PARAMS_API std::ostream& operator<<(std::ostream& os, param const& p);

} // namespace granite::expression_impl
