// An expression measure: a named expression over other results (node voltages and charges,
// device outputs, other measures, parameters) that an output statement asks for, such as
// v(out,in) for a voltage between two nodes or an expression written in the statement. The
// output collection keeps one as its prototype and registers a copy per analysis; the copy is
// evaluated at every point into the store's cell of its own name (so that other measures and
// expressions read it) and publishes that value in an output column of its own.
//
//   auto* m = new measure_expr("vout_in");
//   m->expression.set_expstr("v(out,in)");
//   requests.expression_measures.push_back(m);
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/measures/measure.h"

#include <granite/params/expression.h>

namespace granite {
class expression_value;
}

namespace voltaic::output {

class VOLTAIC_SOLVER_API measure_expr : public virtual measure {
public:
    explicit measure_expr(std::string const& measure_name) : measure(measure_name) {}
    measure_expr(measure_expr const& other);
    measure_expr& operator=(measure_expr const&) = delete;
    ~measure_expr() override;

    // Numbers an unnumbered measure, binds the expression and evaluates it once, so that the
    // cell holds the value over the storage as it is before the first point.
    void resolve_storage(measurements& store) override;
    // The expression's variables to their cells (a measure named there becomes a
    // dependency), its result to the cell of this measure's own name.
    virtual void resolve_expr_storage(measurements& store);
    // The expression into the result cell; a constant one latched after one more evaluation.
    [[nodiscard]] granite::status evaluate(sweep_point const& point) override;
    // One column per call (a new sub-number each time), when the measure is output.
    void get_headers(header& h, osprey::id const& run) override;
    void get_values(measure_values& values) override;
    // Every member of the measure copied and the expression cloned; the copy shares the
    // result cell until its own storage is resolved. Owned by the caller.
    [[nodiscard]] measure* copy() const override;
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    granite::expression expression;
    granite::expression_value* result_cell = nullptr; // the store's; null until resolved
    result_id header_result_id{0, 0}; // the output column, unassigned until headers are built

private:
    void get_expr_headers(header& h);
};

} // namespace voltaic::output
