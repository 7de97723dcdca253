// The shortcut of a trigger or integrand that reads one value of the analysis as it is, or
// offsets or compares it with one constant ("v(out)", "v(out)-0.5", "0.5<v(out)"): recognised
// once in the compiled expression, it is then computed from the bound cell with the same
// arithmetic the expression library uses, without running the library at every point. Any
// other expression, or a cell that holds no real at a point, goes through the library.
//
//   direct_value d;
//   d.compile(e);                     // the names are bound; false: not of the simple forms
//   if (!d.evaluate(result)) e.eval(0);
#pragma once

#include "voltaic/base/export.h"

#include <granite/params/expression_value.h>

#include <cstdint>

namespace granite {
class expression;
} // namespace granite

namespace voltaic::output {

class VOLTAIC_SOLVER_API direct_value {
public:
    // The operations recognised, the cell on the left unless swapped.
    enum et_form : std::uint8_t {
        evNone = 0,     // not recognised: the library evaluates
        evCell = 1,     // the cell's value
        evAdd = 2,      // cell + c
        evSubtract = 3, // cell - c (or c - cell)
        evGreater = 4,  // 1 or 0
        evGreaterEqual = 5,
        evLess = 6,
        evLessEqual = 7,
    };

    // Reads the lists of e's value (compiled, or read from the text when e is not compiled
    // yet; its names bound to the cells they read at run time); true when it is one of the
    // forms. A form of one constant alone is not taken (the callers classify constant
    // expressions themselves).
    bool compile(granite::expression const& e);
    // compile, when that needs no compile of e (a plain text checked and not compiled, a text
    // whose lists build without compiling, or e compiled): true then, recognised or not;
    // false, with nothing read, when only compiling e can tell.
    bool compile_if_readable(granite::expression const& e);
    // Writes the value into out and gives true, when the form is recognised and the cell holds
    // a real; otherwise leaves out unchanged and gives false.
    bool evaluate(granite::expression_value& out) const;
    // The same number into out, or false (out unchanged).
    bool real(double& out) const {
        if (form == evNone || !cell->is_real()) {
            return false;
        }
        out = apply(form, constant_first, constant, cell->get_double());
        return true;
    }
    // A recognised form on the cell's real x, with the library's arithmetic on reals,
    // operation by operation.
    [[nodiscard]] static double apply(et_form form, bool constant_first, double constant,
                                      double x) {
        double const a = constant_first ? constant : x;
        double const b = constant_first ? x : constant;
        switch (form) {
        case evAdd:
            return a + b;
        case evSubtract:
            return a - b;
        case evGreater:
            return a > b ? 1.0 : 0.0;
        case evGreaterEqual:
            return a >= b ? 1.0 : 0.0;
        case evLess:
            return a < b ? 1.0 : 0.0;
        case evLessEqual:
            return a <= b ? 1.0 : 0.0;
        default:
            return x;
        }
    }
    [[nodiscard]] bool recognised() const { return form != evNone; }

    granite::expression_value const* cell = nullptr; // not owned
    double constant = 0.0;
    et_form form = evNone;
    bool constant_first = false; // c op cell

private:
    // The form as e's text gives it (granite::expression::get_plain_operation); false, with
    // nothing changed, when the text does not say.
    bool read_plain_operation(granite::expression const& e);
};

} // namespace voltaic::output
