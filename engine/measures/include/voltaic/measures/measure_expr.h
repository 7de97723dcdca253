// An expression measure: a named expression over other results (node voltages and charges,
// device outputs, other measures, parameters) that an output statement asks for, such as
// v(out,in) for a voltage between two nodes or an expression written in the statement. The
// output collection keeps one as its prototype and registers a copy per analysis.
//
//   auto* m = new measure_expr("vout_in");
//   m->expression.set_expstr("v(out,in)");
//   requests.expression_measures.push_back(m);
//
// Binding the expression's variables to the measurement store's values, and with it the
// evaluation per point and the output column, comes with the store's expression binding; until
// then the measure publishes nothing.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/measures/measure.h"

#include <granite/params/expression.h>

namespace voltaic::output {

class VOLTAIC_SOLVER_API measure_expr : public virtual measure {
public:
    explicit measure_expr(std::string const& measure_name) : measure(measure_name) {}
    measure_expr(measure_expr const& other);
    measure_expr& operator=(measure_expr const&) = delete;
    ~measure_expr() override;

    // Every member of the measure copied and the expression cloned; owned by the caller.
    [[nodiscard]] measure* copy() const override;
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    granite::expression expression;
    result_id header_result_id{0, 0}; // the output column, unassigned until headers are built
};

} // namespace voltaic::output
