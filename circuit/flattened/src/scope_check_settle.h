// The answer of a check tree (one-scope form) when the instance's own plain values settle it
// without evaluating an expression or reading a registered default.
//
//   settle_plan const plan(tree);                          // made once, with the registry's record
//   std::optional<bool> const settled = plan.settle(instance);
//   bool const holds = settled ? *settled : tree.check(instance);
//
// Every device instance of a type with a nonlinear check is asked: the full evaluation reads
// the registry's defaults (several hashed look-ups) where the instance's own values decide
// anyway. A registered default counts as unknown; the tree is walked in its own order and
// stopped as its groups stop, so a settled answer is the one check() gives, and the members
// check() would evaluate are among those looked at here. Nothing is settled (nullopt) when
// the walk meets a compared parameter holding an expression (evaluating it may report), a
// p-type default (its read may throw), a check of a class not known here, or when a default
// decides. Whether an expression names circuit quantities is read off it, as check() does.
// The plan is the tree flattened in its order, with the names it reads found in one walk over
// the instance's parameters; it holds no reference to the tree. Where no present parameter is
// a compared real or an expression that a parameter step reads or that names circuit
// quantities, only which names are present matters: those answers are worked out once, for
// every such set, when the plan is made.
#pragma once

#include "granite/circuit/flattened/devices_impl/scope_check.h"
#include "granite/circuit/flattened/export.h"

#include <granite/params/scope.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace granite::circuit::devices_impl {

class GRANITE_CIRCUIT_FLATTENED_API settle_plan {
public:
    explicit settle_plan(scope_check const& tree);

    [[nodiscard]] std::optional<bool> settle(granite::scope const& instance) const;

private:
    enum et_kind : std::uint8_t {
        evNo,     // false, whatever the defaults hold
        evYes,    // true, whatever the defaults hold
        evOpen,   // a default would decide
        evGiveUp, // the full evaluation must run
        evAnd,    // groups: their members follow, up to `end`
        evOr,
        evOtherGroup, // neither AND nor OR: false after every member
        evParam,      // an instance parameter compared by `test` with `value`
        evControls,   // whether an instance parameter is an expression of circuit quantities
    };
    struct step {
        et_kind kind = evGiveUp;
        scope_check_param::et_test test = scope_check_param::evNotEqual;
        std::uint16_t slot = 0; // the name's place in names_
        std::uint32_t end = 0;  // a group's end: the step after its last member
        double value = 0.0;
    };
    // More names than this and nothing is settled.
    static constexpr std::size_t csNames = 8;

    void add(scope_check const& check);
    [[nodiscard]] std::uint16_t slot_of(std::string const& name);
    // The answer of the step at `at` (a group with its members), with `leaf` answering the
    // parameter steps.
    template <class Leaf> [[nodiscard]] et_kind run(std::size_t at, Leaf const& leaf) const;

    std::vector<step> steps_;
    std::vector<std::string> names_;
    std::uint32_t compared_ = 0;      // the names some step compares with a value, one bit each
    std::uint32_t by_param_ = 0;      // the names some parameter step reads (compared or n/a)
    std::vector<et_kind> by_present_; // the answer for each set of present names (bit k: names_[k])
};

// The same with a plan made for the one question.
[[nodiscard]] GRANITE_CIRCUIT_FLATTENED_API std::optional<bool>
settle_by_instance(scope_check const& tree, granite::scope const& instance);

} // namespace granite::circuit::devices_impl
