// The measures of one analysis output by name, and who uses whose value: a directed graph
// (an edge from a measure to a name it uses) from which the evaluation order comes, as one
// list or as levels whose members can be evaluated at once. A dependency cycle is an error
// for the user ("MEASUREMENTS-7" with the chain of measures); the orders are then empty.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/output/exceptions.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace voltaic::output {

class measure;

// A name that has no measure.
class VOLTAIC_SOLVER_API invalid_measure_name : public invalid_measure {
public:
    // "voltaic::output::invalid_measure: Invalid measure requested (measure=<name>)".
    explicit invalid_measure_name(std::string const& name);
    ~invalid_measure_name() override;
};

class VOLTAIC_SOLVER_API measure_tree {
public:
    using level_list = std::vector<std::vector<measure*>>;

    // The name's vertex, made when absent (numbers from 0 in order of creation).
    std::uint64_t add_measure_to_graph(std::string const& name);
    // name uses dependency; ignored when either is empty or both are equal.
    void add_measure_dependency(std::string const& name, std::string const& dependency);
    // invalid_measure for a name without a measure.
    [[nodiscard]] measure* get_measure(std::string const& name) const;
    [[nodiscard]] std::vector<measure*> get_dependencies(std::string const& name) const;
    [[nodiscard]] std::vector<measure*> get_dependencies(measure const* m) const;
    void remove_measure_from_map(measure const* m);
    // Forgets what the name uses (its out-edges), so that a registration that failed leaves
    // no edge behind; the vertex stays.
    void remove_measure_dependencies(std::string const& name);
    // The names some measure uses that no measure holds, in vertex order.
    [[nodiscard]] std::vector<std::string> get_unknown_dependencies() const;
    // One (user, used) pair per back edge of a depth-first search.
    [[nodiscard]] std::vector<std::pair<measure*, measure*>> get_cycles() const;
    [[nodiscard]] std::vector<measure*> get_shortest_path(measure const* first,
                                                          measure const* second) const;
    [[nodiscard]] std::vector<measure*>
    get_shortest_path(std::pair<measure*, measure*> const& cycle) const;
    void handle_cycle_errors(std::vector<std::pair<measure*, measure*>> const& cycles) const;
    // Used measures before their users; empty after reporting cycles.
    [[nodiscard]] std::vector<measure*> get_evaluate_order() const;
    // Level 0 uses nothing; every other measure stands one above the highest it uses.
    [[nodiscard]] level_list get_parallel_evaluate_order() const;
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    // The measures by name; the engine inserts and erases directly. Not owned.
    std::unordered_map<std::string, measure*> measures;

private:
    // Vertices in the finishing order of a depth-first search from vertex 0, then from every
    // vertex not yet reached, in vertex order; out-edges in insertion order.
    [[nodiscard]] std::vector<std::uint64_t> finishing_order() const;

    std::vector<std::string> vertex_names_;
    std::vector<std::vector<std::uint64_t>> out_edges_;
    std::unordered_map<std::string, std::uint64_t> vertices_;
};

} // namespace voltaic::output
