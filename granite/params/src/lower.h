// The real form of a graph: the graph as it computes when every variable holds a real, so
// that the fast evaluator works on plain doubles. Branch paths are dropped; operations on
// constants are folded and choices on constants decided, by the same arithmetic evaluation
// uses; operations that leave a real unchanged (x*1, x/1, x-0, x+(-0), -(-x), real(x)) are
// dropped. All of these give the same bits for every real. With fused operations allowed, the
// powers 2, 1, 0.5 and -0.5 become a product, a sum, a square root and its reciprocal (sharing
// the square root the value computes), and a sine and a cosine of the same operand one call:
// results within 1 ulp of the plain ones.
#pragma once

#include "graph.h"

#include <span>
#include <vector>

namespace granite::expression_impl {

// Lowers the nodes outputs need into target, which refers to source's history states and
// branch paths by index; the nodes of the outputs go to outputs_in_target. Returns false, and
// leaves target unusable, when a constant the outputs need is not real (the real form would
// not compute what the graph computes).
[[nodiscard]] bool lower_to_real(graph const& source, std::span<graph::id const> outputs,
                                 bool fused, graph& target,
                                 std::vector<graph::id>& outputs_in_target);

} // namespace granite::expression_impl
