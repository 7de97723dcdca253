// The answer of a check tree (one-scope form) when the instance's own plain values settle it
// without evaluating an expression or reading a registered default.
//
//   std::optional<bool> const settled = settle_by_instance(tree, instance);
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
#pragma once

#include "granite/circuit/devices_impl/scope_check.h"

#include <optional>

namespace granite::circuit::devices_impl {

[[nodiscard]] std::optional<bool> settle_by_instance(scope_check const& tree, granite::scope const& instance);

} // namespace granite::circuit::devices_impl
