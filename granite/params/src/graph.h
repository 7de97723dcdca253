// The operations of a compiled expression as one graph: the value and every derivative are
// nodes of the same graph, and an operation on the same operands is one node however often the
// lists name it, so a sub-result that several of them need (sin(a) in the value, cos(a) in
// every derivative) is computed once. Node ids are in dependency order: every operand has a
// smaller id than the nodes that use it.
//
//   graph g;
//   std::vector<graph::id> outputs = read_lists(g, value, count);   // one node per list
//   ... schedule the nodes the outputs need (schedule.h) ...
#pragma once

#include "granite/params/export.h"
#include "granite/params/expression_branch.h"
#include "granite/params/expression_impl/auto_deriv_double.h"
#include "granite/params/expression_impl/history_function.h"
#include "granite/params/expression_value.h"

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace granite::expression_impl {

enum et_graph_kind : std::uint8_t {
    evGraphConst = 0,   // aux: index of the constant
    evGraphVar = 1,     // aux: variable index
    evGraphFunc = 2,    // code: the operation; operands in order
    evGraphHistory = 3, // code: history_function kind; aux: index of its state; 0 or 1 operand
    evGraphWrap = 4,    // aux: index of the branch path; operand: the wrapped value
    evGraphChoice = 5,  // code: et_choice; aux: select's argument count; the chooser's operands
    evGraphNothing = 6, // an operation without computation: reads as the real 0
};

// The operations that evaluate only the operand they choose.
enum et_choice : std::uint16_t {
    evChoiceIf = 0,     // condition, true value, false value
    evChoiceSelect = 1, // count n, arguments 1 .. n (the last is the selector); aux: n
    evChoiceLimit = 2,  // x, p, q, then what to give for x, p and q
};

struct GRANITE_PARAMS_API graph_node {
    std::uint64_t aux = 0;
    std::uint32_t first = 0; // first operand in the graph's operand array
    std::uint32_t count = 0; // number of operands
    std::uint16_t code = 0;
    et_graph_kind kind = evGraphNothing;
};

class GRANITE_PARAMS_API graph {
public:
    using id = std::uint32_t;

    graph();

    // Nodes; equal requests give the same node except where noted.
    id constant(granite::expression_value const& v); // reals by bit pattern; others each new
    id real(double x);
    id variable(std::uint64_t index);
    id function(std::uint16_t code, std::span<id const> operands);
    // Never merged with another node: random draws, history states, branch paths.
    id unique(et_graph_kind kind, std::uint16_t code, std::uint64_t aux,
              std::span<id const> operands);
    id choice(et_choice which, std::uint64_t aux, std::span<id const> operands);
    id nothing();

    [[nodiscard]] std::size_t size() const { return nodes_.size(); }
    [[nodiscard]] std::size_t operand_count() const { return operands_.size(); }
    [[nodiscard]] graph_node const& node(id n) const { return nodes_[n]; }
    [[nodiscard]] std::span<id const> operands(id n) const {
        return {operands_.data() + nodes_[n].first, nodes_[n].count};
    }
    [[nodiscard]] bool is_real_constant(id n) const;
    [[nodiscard]] double real_value(id n) const { return reals_[nodes_[n].aux]; }

    // What the nodes refer to.
    std::vector<granite::expression_value> constants;
    // A sine and the cosine of the same operand (each pointing at the other): one call
    // computes both.
    std::unordered_map<id, id> partners;
    std::vector<history_function> histories;
    std::vector<granite::expression_branch> paths;

    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    id add(et_graph_kind kind, std::uint16_t code, std::uint64_t aux, std::span<id const> operands,
           bool merge);
    [[nodiscard]] std::uint64_t hash_of(et_graph_kind kind, std::uint16_t code, std::uint64_t aux,
                                        std::span<id const> operands) const;
    [[nodiscard]] bool same(id n, et_graph_kind kind, std::uint16_t code, std::uint64_t aux,
                            std::span<id const> operands) const;
    void grow();

    std::vector<graph_node> nodes_;
    std::vector<id> operands_;
    std::vector<double> reals_; // the value of each constant, 0 for those not real
    // Open addressing over node ids (empty slots hold no_node), for merging equal nodes.
    std::vector<id> table_;
    std::vector<std::uint64_t> hashes_;
    std::size_t merged_ = 0;
    std::unordered_map<std::uint64_t, id> real_constants_;
};

GRANITE_PARAMS_API inline constexpr graph::id no_node = 0xFFFFFFFFU;

// Reads lists 0 .. count-1 of value as the term evaluator lays them out (a list the value does
// not have is the constant-zero list; one that yields no value reads as the real 0), adding
// their operations to g; returns the node of each list. History terms take a copy of their
// state. Throws std::invalid_argument for a list whose operations lack operands or that leaves
// other than one value.
[[nodiscard]] GRANITE_PARAMS_API std::vector<graph::id>
read_lists(graph& g, auto_deriv_double const& value, std::uint64_t count);

} // namespace granite::expression_impl
