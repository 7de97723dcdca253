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
// A state whose trigger is its cell against limits (the min/max kinds, or a comparison of the
// cell with a constant) and whose integrands are the cell offset by a constant goes lazy after
// one point it advanced: a point then costs nothing for it. Each cell such states read keeps one
// running trapezoid sum (two doubles, the sum and the rounding it lost) while a lazy state
// inside a violation integrates it, an integral over a window being the difference of the sums
// at its ends less the constant times its length (outside every window a point only moves the
// cell's last two values on); the lazy states' limits are kept sorted per cell, so a point
// looks only at the states whose limit lies between the cell's last and present value, and
// hands those whose trigger changed back to the per-point states. The integrals then differ
// from the per-point sums in the last bits only; the times, reports, messages and statuses stay
// the same.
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

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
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
class node_voltage_watch;

class VOLTAIC_SOLVER_API assert_point_group : public measure_point_group {
public:
    assert_point_group() = default;
    ~assert_point_group() override;
    // Takes every assertion (its kind decides whether states advance it).
    bool adopt(measure* m) override;
    void evaluate(sweep_point const& point, std::vector<measure*>& own,
                  granite::status& status) override;
    void take_back() override;
    void write_back() const override;
    [[nodiscard]] std::size_t state_count() const override;
    // The signals that are node voltages are tested in the store's fill, which writes their
    // values into the next history slot (signal 0 then takes the cells nobody watches).
    void watch_fill(std::shared_ptr<node_voltage_watch> const& fill) override;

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
        // The trigger as limits on the cell: above high or below low (or at either, when
        // inclusive) is triggered.
        bool limits; // the trigger is of that form and the limits are numbers
        bool linear; // every integrand is its cell, or the cell offset by a constant
        bool lazy;   // advanced by the sums of its cells, not at each point
        bool above;  // lazy inside a violation: the cell was above high (else below low)
        bool high_inclusive;
        bool low_inclusive;
        std::uint32_t signal; // lazy: the trigger's cell
        double base_time;     // lazy: the point it went lazy at
    };
    // A cell lazy states read, with its running trapezoid sum up to the last point (its values
    // at the last points are in history_). At or above high, or at or below low, a lazy
    // state's trigger may change: the nearest limit of the signal's limit sets that can be
    // crossed upwards (quiet high, steady below) and downwards (quiet low, steady above), +-inf
    // when none.
    struct signal {
        granite::expression_value const* cell;
        double high;
        double low;
        double sum;
        double sum_error;       // what the additions to sum rounded away
        std::uint32_t users;    // the lazy states reading it
        std::uint32_t summers;  // the lazy states inside a violation integrating it
        std::uint32_t position; // in the watched fill; node_voltage_watch::npos when not there
        bool primed;            // its history and sums hold the points since it was primed
        bool rewatch;           // in rewatch_
    };
    // What each point reads of a signal with users, in one dense list: a thousand of them
    // stay in the first-level cache.
    struct watch {
        granite::expression_value const* cell;
        double high;
        double low;
        std::uint32_t signal;
    };
    // The lazy states by the limit at which their trigger can change: quiet ones by high and
    // low, those inside a violation by the limit they would come back over (beside signals_,
    // apart from what every point reads).
    struct signal_limits {
        std::set<std::pair<double, std::uint32_t>> quiet_high;
        std::set<std::pair<double, std::uint32_t>> quiet_low;
        std::set<std::pair<double, std::uint32_t>> steady_above;
        std::set<std::pair<double, std::uint32_t>> steady_below;
    };
    // A lazy integrand: its cell and where its integral and the cell's sum stood when it went
    // lazy.
    struct lazy_integrand {
        std::uint32_t signal;
        double integral;
        double sum;
        double sum_error;
    };
    struct entry {
        assert_base* owner;
        assert_minmax* minmax;     // the min/max kinds
        assert_expr* expr;         // the expression kinds
        assert_integral* integral; // the integral kinds
        et_kind kind;
        measure const* reader = nullptr; // as the store named it while binding its cells
        std::uint32_t handle = 0;        // the reader's in the watched fill
    };

    // The mode the assertion's present state allows, its numbers read into the state.
    void read(std::size_t i);
    // The state's numbers into its assertion (when they moved).
    void write_back(std::size_t i) const;
    void write_numbers(std::size_t i, state const& s, integrand const* first) const;

    // Whether the cell's value x triggers the state's limits.
    [[nodiscard]] static bool triggers(state const& s, double x);
    // The lazy state's numbers at the last point, into s and its integrands from first.
    void settle(std::size_t i, state& s, integrand* first) const;
    // The state, advanced at this point, goes lazy when it can (false: it stays).
    bool go_lazy(std::size_t i, double t);
    // The lazy state back to the per-point states, its numbers at the last point.
    void release(std::size_t i);
    void release_all();
    // The point at sweep value t but for the quiet one that evaluate takes itself.
    void evaluate_states(sweep_point const& point, double t, std::vector<measure*>& own,
                         granite::status& status);
    // The lazy states past the point at t, every cell found inside its limits: the history's
    // last slot moves on and the summed signals add the trapezoid since the last point.
    void advance_lazy(double t, granite::status& status);
    // Its rarer parts, apart so that a point that needs neither saves no registers: the list
    // of summed signals made again, and the error state of a violation of level error.
    void list_summed();
    static void raise_error(granite::status& status);
    // The lazy states on the signal whose trigger the cell's new value x may change.
    void cross(std::uint32_t k, double x);
    std::uint32_t signal_of(granite::expression_value const* cell);
    // Files the lazy state i under its limits on signal k (or takes it out).
    void file(std::uint32_t k, std::uint32_t i, bool insert);
    // A lazy state inside a violation integrates signal k: its sum is kept from now on.
    void join_sum(std::uint32_t k);
    void refresh(std::uint32_t k);
    // The watch lists from the live signals, their limits into the watched fill.
    void rebuild_watches();
    // The signal's watch in the fill is renewed at the next rebuild (its users or limits moved).
    void mark_rewatch(std::uint32_t k);
    void leave_signal(std::uint32_t k);
    // The signal's value at the last point and at the one before it.
    [[nodiscard]] double current(std::uint32_t k) const { return history_[slot_][k]; }
    [[nodiscard]] double previous(std::uint32_t k) const { return history_[previous_slot()][k]; }
    // The slots after and before the last one, by a compare: a remainder by 3 at every point
    // cost more.
    [[nodiscard]] std::uint32_t next_slot() const { return slot_ == 2 ? 0 : slot_ + 1; }
    [[nodiscard]] std::uint32_t previous_slot() const { return slot_ == 0 ? 2 : slot_ - 1; }

    std::vector<state> states_;
    std::vector<entry> entries_;
    std::vector<integrand> integrands_;
    std::vector<integral_expr*> integrand_owners_;
    std::vector<std::size_t> handed_;             // the entries out for their own evaluation
    std::vector<lazy_integrand> lazy_integrands_; // beside integrands_
    std::vector<signal> signals_;
    std::vector<signal_limits> limits_;  // beside signals_
    std::vector<std::uint32_t> live_;    // the signals with users
    std::vector<watch> watches_;         // the same, with their limits
    std::vector<watch> own_watches_;     // those the watched fill does not test
    std::vector<std::uint32_t> summed_;  // the signals with summers
    std::vector<std::uint32_t> rewatch_; // the fill's signals whose watch may have moved
    bool live_changed_ = false;
    bool watches_changed_ = false;
    bool summed_changed_ = false;
    // Each signal's values at the last three points, by slot: a point writes its values into
    // the slot after the last one before it knows whether a trigger changes, which still
    // reads the numbers at the last point; the point's slot becomes the last one after.
    std::array<std::vector<double>, 3> history_;
    std::uint32_t slot_ = 0;
    std::unordered_map<granite::expression_value const*, std::uint32_t> signal_index_;
    std::vector<std::uint32_t> active_; // the states not lazy, in adoption order
    std::vector<std::uint32_t> crossed_;
    std::size_t lazy_count_ = 0;
    std::size_t lazy_errors_ = 0; // lazy inside a violation of level error
    double last_time_ = 0.0;      // the last point (the lazy states advanced to it)
    bool active_sorted_ = true;
    std::shared_ptr<node_voltage_watch> fill_; // held; null when the group reads every cell
    std::uint64_t fills_seen_ = 0;             // the fill's count at the last point
};

} // namespace voltaic::output
