// The Fourier components of a transient signal over the last period of its window: the DC
// component, harmonics 1 to N of a fundamental frequency (frequency, magnitude, phase against a
// cosine, both also relative to harmonic 1, and the complex coefficient) and the total
// harmonic distortion. Published as one "output::measure_fourier_results" record of eight
// values and, while "cml::print_fourier" is on, printed as the Fourier report.
//
//   .FOUR vo=v(out)                              // f and N from "four_freq" / "four_ncoeff"
//   .MEASURE vf function=fourier analysis=[transient] args={sig=v(out) frequency=1k}
//
// The signal is taken as the parabola through each sample and its two neighbours, integrated
// exactly against the harmonics' cosines and sines from the sample nearest one period before
// the window's end to the end. A window set by triggers sets the fundamental to 1/length.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/measures/measure_func.h"

#include <cstdint>
#include <string>
#include <vector>

namespace granite {
class scope;
}

namespace voltaic::output {

class VOLTAIC_SOLVER_API measure_fourier : public measure_func {
public:
    measure_fourier() : measure_fourier(std::string()) {}
    explicit measure_fourier(std::string measure_name);
    measure_fourier(measure_fourier const&) = default;
    measure_fourier& operator=(measure_fourier const&) = delete;
    ~measure_fourier() override;

    // "args_frequency" (a value above 0 is the fundamental), "args_num_coefficients" (N) and
    // "args_num_points" (samples per period asked of the time step); the first two fix f and N
    // for the run, otherwise the transient's "four_freq" and "four_ncoeff" do. A count below 1
    // is refused with a line of its own (null).
    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    void resolve_storage(measurements& store) override;
    // Chooses f and N and sizes the harmonic arrays. A period longer than the stop time sends
    // MEASUREMENT-13 and throws invalid_measure_initialization; so does a count below 1 (after
    // its line and MEASUREMENT-9).
    virtual void resolve_fourier_storage(measurements& store);

    [[nodiscard]] granite::status evaluate_standby_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_end_func(sweep_point const& point) override;
    // No column: keeps the run identifier for the record finalize fires.
    void get_headers(header& h, osprey::id const& run) override;
    // The coefficients, the event and the report; state 2 (code 37) when there are no samples.
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    // A window without triggers asks for min(1/(points f), 0.05/(N f)) over the last period;
    // a window waiting for its end trigger asks for that step while it is open.
    [[nodiscard]] measure_requirements get_static_measure_requirements() const override;
    [[nodiscard]] measure_requirements get_dynamic_measure_requirements() const override;
    [[nodiscard]] bool asks_dynamic_steps() const override;
    [[nodiscard]] measure* copy() const override { return new measure_fourier(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    // The window's frequency 1/(end - start) replaces f (MEASUREMENT-12 when f lay more than
    // 5 % below it, MEASUREMENT-12.1 always); nothing for an empty window.
    void calculate_fundamental_frequency(double t_start, double t_end);
    // The DC sum and the harmonics' sums over the samples from the one nearest t_end - 1/f.
    void compute_fourier(granite::status& status, double t_end);
    // The eight values under the measure's next eight sub-numbers; returns the first's base.
    std::uint64_t get_fourier_results(measure_results& record);
    // The report, looked up from the base get_fourier_results used.
    void print_fourier_results(measure_results const& record, std::uint64_t base) const;

    // The polynomial of degree n through the n + 1 points (x, y) (work: n + 1 doubles).
    static void compute_poly_interp_coeff(int n, double const* x, double const* y, double* cof,
                                          double* work);
    // c[m] and s[m] = the integrals of t^m cos(w t) and t^m sin(w t) over [t0, t1], m <= n.
    static void compute_poly_integral(double t0, double t1, double w, int n, double* c, double* s);

    void store_signal_value(double t, double v);
    // The samples kept: without triggers those older than one period before the newest one
    // (and two more) are dropped as the run goes on.
    [[nodiscard]] std::vector<double> const& retrieve_sweep_values() const { return times; }
    [[nodiscard]] std::vector<double> const& retrieve_signal_values() const { return values; }

    std::uint64_t num_coefficients = 9;
    std::uint64_t num_points = 20;
    double frequency = 0.0; // Hz
    double previous_time = 0.0;
    double previous_value = 0.0;
    std::vector<double> cosine_sums;
    std::vector<double> sine_sums;
    std::vector<double> harmonic_frequencies;
    double dc_component = 0.0;
    double distortion = 0.0; // a ratio, not percent
    bool parameters_given = false;
    std::vector<double> times;
    std::vector<double> values;
    // Samples dropped from the front, and the time of the very first one.
    std::uint64_t dropped = 0;
    double first_time = 0.0;
    std::uint64_t prune_at = csFirstPrune;

private:
    static constexpr std::uint64_t csFirstPrune = 256;
    // Drops the samples no end of the window at or after the newest sample can need.
    void prune_samples();
};

} // namespace voltaic::output
