// The extremum kinds: the smallest ("min"), largest ("max") and largest magnitude ("absmax")
// value of the signal over the window, and its peak to peak ("pp"). The window's edges count
// with the signal interpolated at the trigger times; between them only the computed points.
// The running value sits in the store's cell of the measure's own name, so that later
// measures and expressions read the extremum so far; one real result at the end.
//
//   .MEASURE vmax function=max args={sig=v(out)} trigger_on={at=1m}
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/measures/measure_func.h"

#include <limits>

namespace granite {
class expression_value;
class scope;
} // namespace granite

namespace voltaic::output {

// min, max and absmax: one rule with the kind's comparison and transform; the kinds below
// choose them.
class VOLTAIC_SOLVER_API measure_extremum : public measure_func {
public:
    enum et_kind : std::int32_t { evMin = 0, evMax = 1, evAbsMax = 2 };

    measure_extremum& operator=(measure_extremum const&) = delete;
    ~measure_extremum() override;

    void resolve_storage(measurements& store) override;
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;
    [[nodiscard]] granite::status evaluate_standby_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;
    // Between the window's edges the evaluate phase runs without the general dispatch.
    [[nodiscard]] granite::status evaluate(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_func(sweep_point const& point) final;
    [[nodiscard]] granite::status evaluate_end_func(sweep_point const& point) override;

    granite::expression_value* result_cell = nullptr; // the store's; null until resolved
    double previous_value = 0.0;
    double previous_time = -1e308; // no point seen yet
    et_kind kind;

protected:
    measure_extremum(std::string measure_name, et_kind which);
    measure_extremum(measure_extremum const&) = default;
    // Constructs the kind and reads its signal, units and window from the statement.
    template <class kind_type>
    static measure* create_kind(std::string const& name, measure_scope const& where,
                                granite::scope const& parameters) {
        auto* m = new kind_type(name);
        m->populate_measure_func(where, parameters);
        return m;
    }

private:
    [[nodiscard]] double transformed(double v) const;
    // Whether the candidate c (transformed) beats the value held (transformed).
    [[nodiscard]] bool beats(double c, double held) const;
    void take(double candidate);
};

// "min": the smallest value.
class VOLTAIC_SOLVER_API measure_min : public measure_extremum {
public:
    explicit measure_min(std::string measure_name = {})
        : measure_extremum(std::move(measure_name), evMin) {}
    [[nodiscard]] measure* copy() const override { return new measure_min(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters) {
        return create_kind<measure_min>(name, where, parameters);
    }
};

// "max": the largest value.
class VOLTAIC_SOLVER_API measure_max : public measure_extremum {
public:
    explicit measure_max(std::string measure_name = {})
        : measure_extremum(std::move(measure_name), evMax) {}
    [[nodiscard]] measure* copy() const override { return new measure_max(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters) {
        return create_kind<measure_max>(name, where, parameters);
    }
};

// "absmax": the largest magnitude; the edges are interpolated on the signed signal.
class VOLTAIC_SOLVER_API measure_absmax : public measure_extremum {
public:
    explicit measure_absmax(std::string measure_name = {})
        : measure_extremum(std::move(measure_name), evAbsMax) {}
    [[nodiscard]] measure* copy() const override { return new measure_absmax(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters) {
        return create_kind<measure_absmax>(name, where, parameters);
    }
};

class VOLTAIC_SOLVER_API measure_pp : public measure_func {
public:
    explicit measure_pp(std::string measure_name = {});
    measure_pp(measure_pp const&) = default;
    measure_pp& operator=(measure_pp const&) = delete;
    ~measure_pp() override;

    void resolve_storage(measurements& store) override;
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    [[nodiscard]] measure* copy() const override { return new measure_pp(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;
    [[nodiscard]] granite::status evaluate_standby_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_end_func(sweep_point const& point) override;

    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    granite::expression_value* result_cell = nullptr;
    double previous_time = -1e308;
    double previous_value = 0.0;
    double running_max = std::numeric_limits<double>::lowest();
    double running_min = std::numeric_limits<double>::max();

private:
    void take(double candidate);
};

} // namespace voltaic::output
