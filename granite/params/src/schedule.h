// The order of evaluation of a graph: one flat array of instructions over numbered registers,
// each node computed once on every path through the array. The operations that choose (if,
// select, limit_select) jump to the code of the chosen operand only, as the term evaluator
// evaluates only the chosen operand: what one alternative alone needs is computed inside it,
// so a history term or a random draw there runs only when that alternative is taken, and a
// value kind an unchosen operand would refuse raises nothing. All choices on the same
// condition at one place share their alternatives, so the value and its derivatives take one
// jump and share what they need inside it.
//
//   stream s = schedule(g, outputs);
//   registers: constants (s.constants) and variables (s.variables) loaded first; run s.code
//   from the start to the end instruction; the results are in registers s.outputs.
#pragma once

#include "granite/params/export.h"
#include "graph.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace granite::expression_impl {

enum et_instruction : std::uint16_t {
    evInsFunc = 0,    // dst := operation code on a, b, c (as many as it takes)
    evInsHistory = 1, // dst := history state b (kind code) of operand a
    evInsWrap = 2,    // dst := a, its branch path prefixed with path b
    evInsMove = 3,    // dst := a
    // The jumps of the choices. Their table at t holds the start of each alternative, the end
    // of the block, the number of choices the block gives and their registers.
    evInsIf = 4,     // t = c: to targets[t] when a is true, else to targets[t + 1]
    evInsSelect = 5, // t = c: to targets[t + slot - 1] for the slot selector b picks among dst
    evInsLimit = 6,  // t = dst: to targets[t + region] of x, p, q in a, b, c; none: targets[t + 3]
    evInsGoto = 7,   // to a
    evInsEnd = 8,
};

struct GRANITE_PARAMS_API instruction {
    std::uint16_t op = evInsEnd;
    std::uint16_t code = 0;
    std::uint32_t dst = 0;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::uint32_t c = 0;
};

struct GRANITE_PARAMS_API stream {
    std::vector<instruction> code;
    std::vector<std::uint32_t> targets;
    std::uint32_t registers = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>>
        constants; // register, constant of the graph
    std::vector<std::pair<std::uint32_t, std::uint64_t>> variables; // register, variable index
    std::vector<std::uint32_t> outputs;                             // register of each output

    [[nodiscard]] std::uint64_t get_mem_usage() const;
};

// How choices are scheduled: lazily (alternatives hold what only they need, within a size
// budget, else ahead), or with every pure node computed ahead of the choices (always linear).
enum et_order : std::uint8_t { evOrderLazy = 0, evOrderAhead = 1 };

// Schedules every node that outputs need. Throws std::length_error when the array would exceed
// the 32-bit register or instruction numbering.
[[nodiscard]] GRANITE_PARAMS_API stream schedule(graph const& g, std::span<graph::id const> outputs,
                                                 et_order order = evOrderLazy);

} // namespace granite::expression_impl
