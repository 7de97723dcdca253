// The integral half of an assertion: named expressions (the integrands) integrated over the
// sweep variable while the assertion is in violation, by the trapezoidal rule from the entry
// crossing to the exit crossing, with the integrand interpolated linearly at both. A check
// expression over the integrals reports an integral message when it is not 0 (a NaN
// included); a final expression reduces them to one number, which goes to a report at the
// end of the sweep. Inside both expressions every integrand name is its running integral, and
// inside the check "final" is the final value.
//
// It supplies no trigger: the combined kinds (assert_expr_integral, assert_minmax_integral,
// assert_minmax_expr_integral) join it with one and route the violation events here.
//
//   a->add_integral_expr("p", granite::expression("v(out)*v(out)/1k"));
//   a->final_expr.set_expstr("p"); a->bind_final();    // as the factory does
//   a->set_check_expr(granite::expression("final>1e-3"));
//
// The restart record "measure:::<name>" holds, per integrand in name order, its name
// (8-byte little-endian length, then the bytes), the previous value and the integral (8-byte
// little-endian IEEE doubles) and the evaluated flag (8-byte word). It is outside input:
// every length is bounded by the bytes left.
#pragma once

#include "voltaic/assertions/assert_base.h"
#include "voltaic/assertions/direct_value.h"
#include "voltaic/base/export.h"
#include "voltaic/output/exceptions.h"

#include <granite/params/expression.h>
#include <granite/params/expression_value.h>

#include <map>
#include <memory>
#include <string>

namespace voltaic::output {

class report;

// One integrand.
class VOLTAIC_SOLVER_API integral_expr {
public:
    // The evaluation states: every point; constant, to be classified at its next evaluation;
    // constant non-zero; constant zero (never evaluated again).
    static constexpr std::int32_t csEveryPoint = 0;
    static constexpr std::int32_t csConstantPending = 1;
    static constexpr std::int32_t csConstantTrue = 3;
    static constexpr std::int32_t csConstantFalse = 4;

    integral_expr() { expr.set_result_ptr(&result, 0); }
    // A deep copy bound to its own result cell; the state starts again at 0.
    integral_expr(integral_expr const& other);
    integral_expr& operator=(integral_expr const&) = delete;
    virtual ~integral_expr();

    // The real the result cell holds; 0 for any other value.
    [[nodiscard]] double current() const { return result.is_real() ? result.get_double() : 0.0; }
    // Evaluates the expression unless its state says it is constant (classifying it at the
    // first evaluation of a constant one).
    void evaluate();
    // Unconditionally.
    void evaluate_now();

    granite::expression expr;
    granite::expression_value result{0.0};
    double previous_value = 0.0;
    double integral_value = 0.0;
    std::int32_t state = csEveryPoint;
    bool evaluated = false;
    // The integrand's shortcut, recognised after its first evaluation through the library;
    // dropped when the integrand is bound again (and not copied).
    direct_value direct;
    bool direct_tried = false;
};

class VOLTAIC_SOLVER_API duplicate_integral : public duplicate {
public:
    explicit duplicate_integral(std::string const& integrand)
        : duplicate("voltaic::output::duplicate_integral: Duplicate integral found: " + integrand) {
    }
    ~duplicate_integral() override;
};

class VOLTAIC_SOLVER_API assert_integral : public virtual assert_base {
public:
    struct s_integral_result_struct {
        integral_expr expr;
        result_id int_expr_id{0, 0};
        result_id integral_id{0, 0};
    };
    using integral_map = std::map<std::string, s_integral_result_struct>;

    assert_integral() : assert_base() {}
    assert_integral(assert_integral const& other);
    assert_integral& operator=(assert_integral const&) = delete;
    ~assert_integral() override;

    // Adds an integrand, bound in the final and check expressions that are installed already;
    // a name already there throws duplicate_integral and changes nothing.
    void add_integral_expr(std::string const& integrand, granite::expression const& e);
    // Installs the check expression, "final" and the integrand names bound.
    void set_check_expr(granite::expression const& e);
    // Marks final_expr (already filled) as installed and binds the integrand names in it.
    void bind_final();

    void resolve_action_storage(measurements& store) override;
    virtual void process_begin_integral_violation(sweep_point const& point, assert_data& record);
    virtual void process_continue_integral_violation(sweep_point const& point, assert_data& record);
    virtual void process_end_integral_violation(sweep_point const& point, assert_data& record);
    // Every integrand at the current point.
    virtual void evaluate_integral_expressions(sweep_point const& point);
    // A check that is not 0 fires the integral message and raises the integral level's status.
    virtual void evaluate_check(assert_data& record);
    void finalize_assert(sweep_point const& point) override;
    // The final value, its check, the final results event, and the number for the report.
    virtual void finalize_integrals(sweep_point const& point);
    // The final expression's value (0 unless real), the integrals scaled.
    [[nodiscard]] double final_of_integrals() const;
    virtual void print_integral_message(assert_data& record);
    void get_headers(header& h, osprey::id const& run) override;
    void get_values(measure_values& values) override;
    [[nodiscard]] measure* copy() const override;
    [[nodiscard]] bool can_get_units_from_trigger() const override { return false; }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;
    [[nodiscard]] bool save_measure_data(save_restore& store) const override;
    // True when the record is absent (a warning) or read whole; false, after an "ERROR: " line
    // on standard output, for an unknown integrand or a record that ends early (its complete
    // entries applied).
    [[nodiscard]] bool restore_measure_data(save_restore& store) override;

    // One column per integrand and integral, then the check and the final value, when the
    // assertion is output.
    void get_integral_headers(header& h);
    void get_integral_values(measure_values& values);
    // Copies every integral field of the other assertion and binds the expressions again.
    void clone(assert_integral const& other);
    // The record's name in the restart store.
    [[nodiscard]] std::string restart_name() const { return "measure:::" + get_name(); }

    double scale = 1.0;
    integral_map integral_table;
    granite::expression final_expr;
    // Made by set_check_expr: most assertions have no check, and an expression is large.
    std::unique_ptr<granite::expression> check_expr;
    report* target_report = nullptr; // not owned
    double final_value = 0.0;
    double check_value = 0.0;
    result_id final_id{0, 0};
    result_id check_id{0, 0};
    std::string integral_message;
    et_assert_level integral_level = evAssertInfo;
    bool has_check = false;
    bool has_final = false;

protected:
    // Evaluates the check: true when it is installed and its value is not 0 (a NaN included).
    [[nodiscard]] bool check_fails();
    // The failed check's fields into the record, the integral message, the level's status.
    void report_check_failure(assert_data& record);
    // A new result identifier under the measure's serial number.
    [[nodiscard]] result_id next_result_id();
    // Evaluates the integrand unless this point's value is there already; the previous value
    // becomes the one before.
    static void prepare(integral_expr& e);
    // The integrand names bound in the final and check expressions, "final" in the check.
    void bind_expressions();
};

} // namespace voltaic::output
