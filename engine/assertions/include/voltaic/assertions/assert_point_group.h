// The assertions of one evaluation level, advanced together from states held side by side in
// the batched evaluation of the measurement store. At most points an assertion's evaluation
// only moves a few numbers on: outside a violation it reads its trigger and remembers the
// value (a min/max integral kind also moves its integrands on); inside a confirmed violation of
// an integral kind that reports nothing per point, it adds one trapezoid to each integral. The
// states do exactly that, with the same arithmetic in the same order, from the cells the
// assertions read; reading each assertion object at every point cost more than the arithmetic.
//
// Any other point goes through the assertion's own evaluation, after its numbers are written
// back: the point at which its trigger changes, a point whose cell holds no real number, a
// point of another analysis than a transient, and every point of an assertion whose kind,
// level or state the states do not cover (a check evaluated at every point, level exit or
// fatal, a pending violation, an output request, a trigger or integrand not of one cell offset
// or compared with one constant). So reports, their order, statuses and results are those of
// the assertions' own evaluation at every point.
//
//   assert_point_group g;               // made by assert_base::make_point_group
//   g.adopt(a) ...;                     // the level's assertions in level order
//   g.evaluate(point, own, status);     // then each of own evaluates itself, then
//   g.take_back();
//   g.write_back();                     // before anything else reads the assertions
#pragma once

#include "voltaic/assertions/direct_value.h"
#include "voltaic/base/export.h"
#include "voltaic/measures/measure_point_group.h"

#include <cstdint>
#include <vector>

namespace granite {
class expression_value;
}

namespace voltaic::output {

class assert_base;
class assert_expr;
class assert_integral;
class assert_minmax;
class integral_expr;

class VOLTAIC_SOLVER_API assert_point_group : public measure_point_group {
public:
    // Takes every assertion (its kind decides whether states advance it).
    bool adopt(measure* m) override;
    void evaluate(sweep_point const& point, std::vector<measure*>& own,
                  granite::status& status) override;
    void take_back() override;
    void write_back() const override;
    [[nodiscard]] std::size_t state_count() const override;

private:
    enum et_kind : std::uint8_t {
        evOther = 0, // always evaluates itself
        evMinmax = 1,
        evExpr = 2,
        evMinmaxIntegral = 3,
        evExprIntegral = 4,
    };
    enum et_mode : std::uint8_t {
        evOwn = 0,   // evaluates itself at the next point
        evQuiet = 1, // no violation open
        evSteady = 2 // inside a confirmed violation of an integral kind
    };
    // What a point reads and moves, side by side; the objects in the parallel lists.
    struct integrand {
        granite::expression_value const* cell;
        double constant;
        double current;
        double previous;
        double integral;
        direct_value::et_form form;
        bool constant_first;
    };
    struct state {
        granite::expression_value const* cell; // the trigger's (the min/max signal's) cell
        double constant;
        double low;
        double high;
        double value;         // the min/max value, or the trigger's, at the last point
        double previous_time; // the sweep value of the last point
        std::uint32_t first;  // the integrands: [first, first + count)
        std::uint32_t count;
        direct_value::et_form form; // the min/max kinds: the cell itself
        bool constant_first;
        bool minmax;
        bool integrates_outside; // the min/max integral kind evaluates its integrands always
        et_mode mode;
        bool raises_error; // a confirmed violation of level error
        bool moved;        // the state moved since the numbers were the assertion's
    };
    struct entry {
        assert_base* owner;
        assert_minmax* minmax;     // the min/max kinds
        assert_expr* expr;         // the expression kinds
        assert_integral* integral; // the integral kinds
        et_kind kind;
    };

    // The mode the assertion's present state allows, its numbers read into the state.
    void read(std::size_t i);
    // The state's numbers into its assertion (when they moved).
    void write_back(std::size_t i) const;

    std::vector<state> states_;
    std::vector<entry> entries_;
    std::vector<integrand> integrands_;
    std::vector<integral_expr*> integrand_owners_;
    std::vector<std::size_t> handed_; // the entries out for their own evaluation
};

} // namespace voltaic::output
