/*
 * Rebuilds the needed part of a graph as one that works on plain doubles. lower_to_real marks the
 * nodes the outputs depend on, then walks the source in id order and hands functions and choices
 * to the lowering class, which folds, simplifies or adds them and returns the target id. The map
 * from source to target ids carries each result to its users, so operands must come before the
 * nodes that use them. Sines and cosines are paired last, when the target is complete.
 */
#include "lower.h"

#include "operations.h"
#include "real_ops.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <unordered_map>

namespace granite::expression_impl {

namespace {

using F = term;

class lowering {
public:
    lowering(graph& target, bool fused) : g_(target), fused_(fused) {}

    graph::id function(std::uint16_t code, std::vector<graph::id> const& ops) {
        if (code == F::evFunctionRnorm || code == F::evFunctionRunif) {
            return g_.unique(evGraphFunc, code, 0, ops); // each draw is its own
        }
        // real_operation takes three operands, so unused places stay 0. This test comes before the
        // identities below; past it, at least one operand is not constant.
        if (std::all_of(ops.begin(), ops.end(),
                        [&](graph::id o) { return g_.is_real_constant(o); })) {
            double v[3] = {0.0, 0.0, 0.0};
            for (std::size_t k = 0; k < ops.size() && k < 3; ++k) {
                v[k] = g_.real_value(ops[k]);
            }
            return g_.real(real_operation(code, v[0], v[1], v[2]));
        }
        switch (code) {
        case F::evOpMultiply:
            if (is(ops[1], 1.0)) {
                return ops[0];
            }
            if (is(ops[0], 1.0)) {
                return ops[1];
            }
            break;
        case F::evOpDivide:
            if (is(ops[1], 1.0)) {
                return ops[0];
            }
            break;
        case F::evOpSubtract:
            if (is(ops[1], 0.0)) {
                return ops[0]; // x - (+0) is x, -0 included
            }
            break;
        case F::evOpAdd:
            // -0 is the neutral element of addition: -0 + (-0) stays -0, while -0 + (+0) is +0.
            // Adding +0 is therefore kept as an operation.
            if (is(ops[1], -0.0)) {
                return ops[0];
            }
            if (is(ops[0], -0.0)) {
                return ops[1];
            }
            break;
        case F::evOpNegate:
            // The inner node's operand is already a target id, so it can be returned directly; the
            // inner negation stays in the target and may go unused.
            if (g_.node(ops[0]).kind == evGraphFunc && g_.node(ops[0]).code == F::evOpNegate) {
                return g_.operands(ops[0])[0];
            }
            break;
        case F::evFunctionConvReal:
            return ops[0];
        case F::evFunctionPow:
            if (fused_ && g_.is_real_constant(ops[1])) {
                if (graph::id const p = power(ops[0], g_.real_value(ops[1])); p != no_node) {
                    return p;
                }
            }
            break;
        default:
            break;
        }
        return g_.function(code, ops);
    }

    graph::id choice(std::uint16_t which, std::uint64_t aux, std::vector<graph::id> const& ops) {
        auto known = [&](graph::id o) { return g_.is_real_constant(o); };
        switch (which) {
        case evChoiceIf:
            if (known(ops[0])) {
                // A NaN condition differs from 0 and so picks the true value, as value_math::truth
                // does. The other alternative has been lowered already but gains no user here.
                return g_.real_value(ops[0]) != 0.0 ? ops[1] : ops[2];
            }
            break;
        case evChoiceSelect: {
            // ops[0] is the count, so with n = 3 the selector is ops[3]. An unknown count gives n
            // = 0, and ops[0], not being constant, then fails the test below. select_slot numbers
            // the count as slot 1, hence the -1: slot 2 is ops[1].
            std::uint64_t const n =
                known(ops[0]) ? std::min<std::uint64_t>(select_count(g_.real_value(ops[0])), aux)
                              : 0;
            if (known(ops[n])) {
                return ops[select_slot(g_.real_value(ops[n]), n) - 1];
            }
            break;
        }
        default:
            // ops[3] to ops[5] hold the results for x, p and q, so region 1 picks ops[4].
            if (known(ops[0]) && known(ops[1]) && known(ops[2])) {
                return ops[3 + limit_region(g_.real_value(ops[0]), g_.real_value(ops[1]),
                                            g_.real_value(ops[2]))];
            }
            break;
        }
        return g_.choice(static_cast<et_choice>(which), aux, ops);
    }

    // Pairs each sine with the cosine of the same operand.
    void pair_sines_and_cosines() {
        std::unordered_map<graph::id, std::pair<graph::id, graph::id>> by_operand;
        for (std::size_t i = 0; i < g_.size(); ++i) {
            auto const n = static_cast<graph::id>(i);
            graph_node const& node = g_.node(n);
            if (node.kind != evGraphFunc ||
                (node.code != F::evFunctionSin && node.code != F::evFunctionCos)) {
                continue;
            }
            // Equal function nodes are merged, so an operand has at most one sine and one cosine,
            // and a single place for each is enough.
            auto& pair = by_operand.try_emplace(g_.operands(n)[0], no_node, no_node).first->second;
            (node.code == F::evFunctionSin ? pair.first : pair.second) = n;
        }
        for (auto const& [operand, pair] : by_operand) {
            if (pair.first != no_node && pair.second != no_node) {
                g_.partners[pair.first] = pair.second;
                g_.partners[pair.second] = pair.first;
            }
        }
    }

private:
    // Compares bit patterns because == takes -0 and +0 as equal, while the additive identities
    // depend on the sign of zero.
    [[nodiscard]] bool is(graph::id o, double value) const {
        return g_.is_real_constant(o) && std::bit_cast<std::uint64_t>(g_.real_value(o)) ==
                                             std::bit_cast<std::uint64_t>(value);
    }

    // u**e by a cheaper operation for the exponents it has one; no_node otherwise.
    graph::id power(graph::id u, double e) {
        // u is not constant here, since function() has already folded a power of two constants;
        // the nodes can go straight to the graph.
        if (e == 2.0) {
            graph::id const twice[2] = {u, u};
            return g_.function(F::evOpMultiply, twice);
        }
        if (e == 1.0) {
            graph::id const plus_zero[2] = {
                u, g_.real(0.0)}; // a zero base gives +0, as the power does
            return g_.function(F::evOpAdd, plus_zero);
        }
        if (e == 0.5 || e == -0.5) {
            graph::id const root =
                g_.function(F::evFunctionSqrt, std::span<graph::id const>(&u, 1));
            graph::id const with_root[2] = {u, root};
            return g_.function(e > 0.0 ? evFusedSqrtPower : evFusedRsqrtPower, with_root);
        }
        return no_node;
    }

    graph& g_;
    bool fused_;
};

} // namespace

bool lower_to_real(graph const& source, std::span<graph::id const> outputs, bool fused,
                   graph& target, std::vector<graph::id>& outputs_in_target) {
    std::size_t const n = source.size();
    std::vector<char> needed(n, 0);
    for (graph::id o : outputs) {
        needed[o] = 1;
    }
    // Users have larger ids than their operands, so one pass from the top settles each node before
    // its own operands are visited.
    for (std::size_t i = n; i-- > 0;) {
        if (needed[i] != 0) {
            for (graph::id o : source.operands(static_cast<graph::id>(i))) {
                needed[o] = 1;
            }
        }
    }
    lowering lower(target, fused);
    std::vector<graph::id> map(n, no_node);
    std::vector<graph::id> ops;
    for (std::size_t i = 0; i < n; ++i) {
        if (needed[i] == 0) {
            continue;
        }
        auto const id = static_cast<graph::id>(i);
        graph_node const& node = source.node(id);
        ops.clear();
        for (graph::id o : source.operands(id)) {
            ops.push_back(map[o]);
        }
        switch (node.kind) {
        case evGraphConst:
            // Only needed constants are tested: a text constant that no output reaches does not
            // stop the lowering.
            if (!source.constants[node.aux].is_real()) {
                return false;
            }
            map[i] = target.real(source.real_value(id));
            break;
        case evGraphVar:
            map[i] = target.variable(node.aux);
            break;
        case evGraphNothing:
            map[i] = target.nothing();
            break;
        case evGraphWrap:
            map[i] = ops[0];
            break;
        case evGraphHistory:
            map[i] = target.unique(evGraphHistory, node.code, node.aux, ops);
            break;
        case evGraphFunc:
            map[i] = lower.function(node.code, ops);
            break;
        case evGraphChoice:
            map[i] = lower.choice(node.code, node.aux, ops);
            break;
        }
    }
    outputs_in_target.clear();
    for (graph::id o : outputs) {
        outputs_in_target.push_back(map[o]);
    }
    if (fused) {
        // Needs the finished graph, since a sine and its cosine may be added far apart.
        lower.pair_sines_and_cosines();
    }
    return true;
}

} // namespace granite::expression_impl
