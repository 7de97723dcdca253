// The derivative of a signal over the sweep (time in a transient) inside the window, published
// at every point as a column of its own and in the cell of the measure's own name: the
// backward difference quotient between the point and the one before it, with no interpolation
// at the window's edges. The first value inside the window uses the last point before it; a
// window open at the first point of the analysis starts at 0. Only the first window counts.
//
//   .MEASURE dv function=deriv args={sig=v(out)}
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/measures/measure_func.h"

namespace granite {
class expression_value;
class scope;
} // namespace granite

namespace voltaic::output {

class VOLTAIC_SOLVER_API measure_deriv : public measure_func {
public:
    explicit measure_deriv(std::string measure_name = {})
        : measure_func(std::move(measure_name), 1, "deriv") {}
    measure_deriv(measure_deriv const&) = default;
    measure_deriv& operator=(measure_deriv const&) = delete;
    ~measure_deriv() override;

    // The function storage, then the cell of the measure's own name (its value kept).
    void resolve_storage(measurements& store) override;
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    // The run identifier and, when output, one waveform column ("derivative" by default).
    void get_headers(header& h, osprey::id const& run) override;
    void get_values(measure_values& values) override;
    [[nodiscard]] measure* copy() const override { return new measure_deriv(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;
    [[nodiscard]] granite::status evaluate_standby_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_end_func(sweep_point const& point) override;
    virtual void resolve_deriv_storage(measurements& store);

    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    granite::expression_value* result_cell = nullptr; // the store's; null until resolved
    double previous_value = 0.0;
    double previous_time = -1e308; // no point seen yet

private:
    void advance(sweep_point const& point);
};

} // namespace voltaic::output
