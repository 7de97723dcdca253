// The current into a pin of a subcircuit instance, or the power an instance dissipates: no
// device output but a sum over what lies inside. The measurement store makes one such measure
// per pin or instance (named in ":" form, x1:in for the pin in of x1), summing the cells of the
// device pin currents or powers below it and the results of the same measures of inner
// instances, which it evaluates first. Readers get its result cell like any measure's; an
// output request switches it to writing a column.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/measures/measure.h"
#include "voltaic/output/types.h"

#include <vector>

namespace granite {
class expression_value;
}

namespace voltaic::output {

class VOLTAIC_SOLVER_API measure_hier_pin_current : public virtual measure {
public:
    // kind: evHierPinCurrent or evHierPower.
    measure_hier_pin_current(std::string const& measure_name, et_signal_type kind);
    measure_hier_pin_current(measure_hier_pin_current const& other);
    measure_hier_pin_current& operator=(measure_hier_pin_current const&) = delete;
    ~measure_hier_pin_current() override;

    // Numbers an unnumbered measure, takes the cell of its own name and sums once.
    void resolve_storage(measurements& store) override;
    // The components' sum into the result cell: real while every term is, complex from the
    // first complex term on; a cell without a number counts 0.
    void evaluate();
    [[nodiscard]] granite::status evaluate(sweep_point const& point) override;
    // One column per call when the measure is output: a pin current under its name in ","
    // form in amps, a power under its own name in watts.
    void get_headers(header& h, osprey::id const& run) override;
    void get_values(measure_values& values) override;
    // The column's identifier, not the measure's.
    [[nodiscard]] result_id const& get_result_id() const override { return header_result_id; }
    // The copy sums the same cells into the same result cell; owned by the caller.
    [[nodiscard]] measure* copy() const override;
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    std::vector<granite::expression_value*> components; // the store's cells
    granite::expression_value* result_cell = nullptr;   // the store's; null until resolved
    result_id header_result_id{0, 0};
    et_signal_type signal_type = evUnknownSignal;
};

} // namespace voltaic::output
