// The integral of a signal over the sweep (time in a transient) inside the window, by the
// trapezoid rule on the analysis' points with the signal interpolated at both edges: "integ"
// publishes the running integral as a column of its own, "area" reports it as one result at
// the end. A recurring window adds its area to what the earlier windows left.
//
//   .MEASURE q1 function=integ args={sig=r1:p:1}
//   .MEASURE a1 function=area args={sig=v(out)} trigger_on={at=1m} trigger_off={at=2m}
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/measures/measure_func.h"

#include <granite/params/expression_value.h>

#include <memory>

namespace granite {
class scope;
}

namespace voltaic::output {

class VOLTAIC_SOLVER_API measure_integ : public measure_func {
public:
    explicit measure_integ(std::string measure_name = {})
        : measure_integ(std::move(measure_name), 1, "integ") {}
    measure_integ(measure_integ const&) = default;
    measure_integ& operator=(measure_integ const&) = delete;
    ~measure_integ() override;

    // The function storage, then the cell of the measure's own name, set to 0.
    void resolve_storage(measurements& store) override;
    // The run identifier and, when output, one waveform column.
    void get_headers(header& h, osprey::id const& run) override;
    void get_values(measure_values& values) override;
    [[nodiscard]] measure* copy() const override { return new measure_integ(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;
    [[nodiscard]] granite::status evaluate_standby_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;
    // Between the window's edges the evaluate phase runs without the general dispatch.
    [[nodiscard]] granite::status evaluate(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_func(sweep_point const& point) final;
    [[nodiscard]] granite::status evaluate_end_func(sweep_point const& point) override;

    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    granite::expression_value* result_cell = nullptr; // the integral so far
    double previous_value = 0.0;
    double previous_time = 0.0;

protected:
    measure_integ(std::string measure_name, std::int32_t kind_result_type, char const* function)
        : measure_func(std::move(measure_name), kind_result_type, function) {}
    // Adds the trapezoid from (x0, y0) to (x1, y1) to the integral.
    void add_trapezoid(double x0, double y0, double x1, double y1);
};

class VOLTAIC_SOLVER_API measure_area : public measure_integ {
public:
    explicit measure_area(std::string measure_name = {})
        : measure_integ(std::move(measure_name), 0, "area") {}
    // The private integral cell is duplicated, the store's cell shared.
    measure_area(measure_area const& other);
    ~measure_area() override;

    // The function storage, a private integral cell and the store's cell of the measure's own
    // name, which receives the integral at the end; both set to 0.
    void resolve_storage(measurements& store) override;
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    // No column: the run identifier only.
    void get_headers(header& h, osprey::id const& run) override;
    void get_values(measure_values& values) override;
    [[nodiscard]] measure* copy() const override { return new measure_area(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    granite::expression_value* area_cell = nullptr; // the store's

private:
    std::unique_ptr<granite::expression_value> integral_; // result_cell points at it
};

} // namespace voltaic::output
