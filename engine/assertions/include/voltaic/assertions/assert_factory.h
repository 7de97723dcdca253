// Assertion and ageing statements as the collections keep them: the statement's name and its
// parameter scopes. An assert statement's factory builds one assertion per request, of the
// kind its parameters ask for: "expr" alone an expression assertion, "expr" with limits the
// limits on the expression's value, "param" with limits a min/max assertion. Every problem
// is a message on "vlt/error" and a null answer; nothing is thrown.
//
//   assert_factory f("vhigh");
//   f.statement_scope.set_param("param", "out", false);
//   f.statement_scope.set_param("trigger_max", 0.9, false);
//   f.statement_scope.set_param("trigger_message", "out above 0.9", false);
//   std::unique_ptr<measure> a(f.create_assert(record, top, circuit_scope, reports));
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/output/selector_records.h"

#include <granite/params/scope.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace voltaic::output {

class assertion;
class assert_base;
class assert_expr;
class age_measure;
class assert_integral;
class assert_minmax;
class measure;
class report;

class VOLTAIC_SOLVER_API assert_factory {
public:
    using report_table = std::map<std::string, report*>;

    // The factors that widen a limit outward by one part in 2^52.
    static constexpr double csShrink = 0.9999999999999998; // 1 - 2^-52
    static constexpr double csGrow = 1.0000000000000002;   // 1 + 2^-52

    assert_factory() = default;
    explicit assert_factory(std::string statement_name) : name(std::move(statement_name)) {}

    // A new assertion owned by the caller, or null after a message. The context is the
    // parameter scope around the statement; constant settings are resolved in a copy of it.
    [[nodiscard]] measure* create_assert(assertion const& record, measure_scope const& where,
                                         granite::scope const& context,
                                         report_table const& reports) const;
    // The statement's parameters resolved in the context once, for a walk that makes the
    // statement's assertion at many places (every device of a primitive); null when resolving
    // fails (each place then takes the whole path above and says why). The context must
    // outlive the copy and stay unchanged while it is used.
    [[nodiscard]] std::unique_ptr<granite::scope>
    resolve_statement(granite::scope const& context) const;
    // create_assert from parameters resolve_statement gave for the same context: the same
    // assertion and messages, without resolving the statement again.
    [[nodiscard]] measure* create_assert(assertion const& record, measure_scope const& where,
                                         granite::scope const& context,
                                         granite::scope const& resolved,
                                         report_table const& reports) const;
    // The assertion this statement makes at another device, from what create_assert made at
    // an earlier one from the same resolved parameters (before that one was set up for its
    // device): a copy renamed and placed at `where`, the same object create_assert would make
    // there, without reading the parameters again. Null for anything but a plain min/max
    // assertion of a device value, or a made one that was refused; the caller then creates
    // the assertion in full.
    [[nodiscard]] measure* place_like(measure const& made, measure_scope const& where) const;
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    // A lower limit moved outward (down) by one part in 2^52, whatever its sign; 0 stays 0.
    [[nodiscard]] static double widen_lower(double limit);
    // An upper limit moved outward (up) likewise.
    [[nodiscard]] static double widen_upper(double limit);

    std::string name;
    granite::scope statement_scope;
    // Integrand parameters the statement gave more than once (the scope keeps the last):
    // the assertion is refused, naming the first.
    std::set<std::string> repeated_integrands;

private:
    // The statement's own entries of the keys the kinds read, null where it does not give
    // one, found in one pass over its entries: most keys are absent from a statement, and a
    // look-up each cost more than the pass.
    class own_entries {
    public:
        enum et_key : std::uint8_t {
            evExpr,
            evParam,
            evTriggerMin,
            evTriggerMax,
            evTriggerDuration,
            evTriggerMessage,
            evTriggerLevel,
            evUnits,
            evIntegrateFinal,
            evIntegrateCheck,
            evIntegrateMessage,
            evIntegrateLevel,
            evReport,
            evKeyCount
        };
        explicit own_entries(granite::scope const& params);
        [[nodiscard]] granite::scope_impl::param const* operator[](et_key key) const {
            return found_[key];
        }
        // An entry "integrate[...]" is given.
        [[nodiscard]] bool has_integrands() const { return integrands_; }

    private:
        std::array<granite::scope_impl::param const*, evKeyCount> found_{};
        bool integrands_ = false;
    };

    // The kind the resolved parameters ask for, made; every problem a message and null.
    [[nodiscard]] measure* create_from(granite::scope const& params, assertion const& record,
                                       measure_scope const& where,
                                       report_table const& reports) const;
    // The messages of a statement refused for an integrand given twice, or for a value of a
    // form it cannot use.
    void refuse_duplicate(std::string const& integrand) const;
    void refuse(std::string const& why) const;

    // The context of the call in progress: constant settings are resolved in it.
    mutable granite::scope const* context_ = nullptr;

    [[nodiscard]] measure* create_assert_minmax(granite::scope const& params,
                                                own_entries const& own, assertion const& record,
                                                measure_scope const& where) const;
    [[nodiscard]] measure* create_assert_minmax_expr(granite::scope const& params,
                                                     own_entries const& own,
                                                     assertion const& record,
                                                     measure_scope const& where) const;
    [[nodiscard]] measure* create_assert_expr(granite::scope const& params, own_entries const& own,
                                              assertion const& record,
                                              measure_scope const& where) const;
    // The integral kinds; each needs "integrate_check" or "report".
    [[nodiscard]] measure* create_assert_minmax_integral(granite::scope const& params,
                                                         own_entries const& own,
                                                         assertion const& record,
                                                         measure_scope const& where,
                                                         report_table const& reports) const;
    [[nodiscard]] measure* create_assert_minmax_expr_integral(granite::scope const& params,
                                                              own_entries const& own,
                                                              assertion const& record,
                                                              measure_scope const& where,
                                                              report_table const& reports) const;
    [[nodiscard]] measure* create_assert_expr_integral(granite::scope const& params,
                                                       own_entries const& own,
                                                       assertion const& record,
                                                       measure_scope const& where,
                                                       report_table const& reports) const;
    // False when "integrate_check" and "report" are both absent (after ASSERT-1).
    [[nodiscard]] bool has_integral_target(own_entries const& own) const;
    // The final and check expressions, the report, the message and level, the integrands.
    // A duplicate integrand throws duplicate_integral.
    [[nodiscard]] bool populate_integrate(granite::scope const& params, own_entries const& own,
                                          assertion const& record, assert_integral* a,
                                          report_table const& reports) const;
    void populate_param(granite::scope const& params, own_entries const& own,
                        measure_scope const& where, assert_minmax* a) const;
    [[nodiscard]] bool populate_trigger_min_max(granite::scope const& params,
                                                own_entries const& own, assert_minmax* a) const;
    void populate_expr(granite::scope const& params, own_entries const& own, assert_expr* a) const;
    [[nodiscard]] bool populate_assert_base(granite::scope const& params, own_entries const& own,
                                            assertion const& record, measure_scope const& where,
                                            assert_base* a) const;
    // A setting that must be constant: absent leaves value as it is; a number is taken; a
    // text or an expression is resolved in the context scope and evaluated. False after
    // ASSERT-13.
    [[nodiscard]] bool read_constant(granite::scope const& params,
                                     granite::scope_impl::param const* own, std::string const& key,
                                     assert_base* a, double& value) const;
    // The name and identity every kind starts with.
    void name_assert(assert_base* a, measure_scope const& where) const;
};

// An ageing-measure statement: its parameters ("expr", "integrate_final", "integrate[...]"
// and any other, kept) and target names. Each place it applies to gets its own measure.
class VOLTAIC_SOLVER_API age_measure_factory {
public:
    age_measure_factory() = default;
    explicit age_measure_factory(std::string statement_name) : name(std::move(statement_name)) {}

    // A new ageing measure owned by the caller, fed to the report; null after ASSERT-31 (the
    // statement, the parameter and why) when a parameter cannot be used: "expr",
    // "integrate_final" or an integrand that is not an expression, or an integrand given twice.
    [[nodiscard]] measure* create_age_measure(measure_scope const& where,
                                              granite::scope const& context,
                                              report* age_report) const;
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::string name;
    granite::scope statement_scope;
    std::set<std::string> targets; // passed on to the report with the value
    // Integrand parameters the statement gave more than once (the scope keeps the last).
    std::set<std::string> repeated_integrands;

private:
    // The inner steps; `reading` names the parameter being read when one throws.
    [[nodiscard]] age_measure* create_age_measure(granite::scope const& params,
                                                  measure_scope const& where, report* age_report,
                                                  std::string& reading) const;
    void populate_expr(granite::scope const& params, age_measure* m, std::string& reading) const;
    void populate_integrate(granite::scope const& params, age_measure* m,
                            std::string& reading) const;
};

} // namespace voltaic::output
