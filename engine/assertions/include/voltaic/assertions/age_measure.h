// An ageing measure: over a transient, one stress number per place (the circuit, a subcircuit
// instance or a device) built from time integrals of stress expressions and a final
// expression over them, handed at the end to the collection's ageing report, which stores it
// in the ageing data store under the statement's name. It is an expression-triggered integral
// assertion whose condition defaults to the constant "1" (integrate over the whole transient)
// and which passes its target names to the report.
//
//   age_measure_factory f("pstress");
//   f.statement_scope.set_param("integrate[p]", granite::expression("v(out)*v(out)/1k"), false);
//   f.statement_scope.set_param("integrate_final", granite::expression("p"), false);
//   std::unique_ptr<measure> m(f.create_age_measure(top, context, age_report));
#pragma once

#include "voltaic/assertions/assert_integral_kinds.h"
#include "voltaic/base/export.h"

#include <set>
#include <string>

namespace voltaic::output {

class VOLTAIC_SOLVER_API age_measure : public assert_expr_integral {
public:
    age_measure() : assert_base() {}
    age_measure(age_measure const& other)
        : assert_base(other), assert_expr_integral(other), targets(other.targets) {}
    age_measure& operator=(age_measure const&) = delete;
    ~age_measure() override;

    // The integral part's columns only.
    void get_headers(header& h, osprey::id const& run) override;
    void get_values(measure_values& values) override;
    [[nodiscard]] measure* copy() const override;
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override { return 0; }
    // The targets join the record's names, then the integral part finalises.
    void finalize_integrals(sweep_point const& point) override;

    std::set<std::string> targets;
};

} // namespace voltaic::output
