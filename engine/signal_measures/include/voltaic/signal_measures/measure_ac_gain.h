// The figures of an amplifier from the complex transfer of its signal over an AC sweep: the
// DC gain (the first sample's magnitude), every crossing of the -3 dB level, of unity and of
// the gain-bandwidth level "gbp_at_gain" (a linear gain G: the product is G times the
// crossing's frequency), the gain margin at the phase crossover and the phase margin at the
// crossing of "crossovergain" (default 1). "dcphase" (0, +-180 or +-360 degrees) says whether
// the amplifier inverts; "phasetype" 1 takes the worst phase between the peak and the
// crossover.
//
//   .MEASURE amp function=ac_gain args={sig=v(out) dcphase=0}
//
// Sends <name>.dc_gain, .dc_gain_db, .3db_bandwidth, .unity_gain_bandwidth (Hz),
// .gain_bandwidth_product, .phase_margin (Deg), .gain_margin and .gain_margin_db; without a
// phase crossover the gain margin is the largest double and 300 dB. A gain that never
// exceeds the crossover gain, or never falls back to it, prints its line, sends a phase
// margin of 0 with the other figures and fails the run (state 2, code 37).
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/measures/measure_func.h"

#include <array>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace granite {
class scope;
}

namespace voltaic::output {

class VOLTAIC_SOLVER_API measure_ac_gain : public measure_func {
public:
    enum et_record : std::size_t {
        evDcGain = 0,
        evDcGainDb,
        evBandwidth3Db,
        evUnityGainBandwidth,
        evGainBandwidthProduct,
        evPhaseMargin,
        evGainMargin,
        evGainMarginDb,
        evRecordCount
    };

    measure_ac_gain() : measure_ac_gain(std::string()) {}
    explicit measure_ac_gain(std::string measure_name);
    measure_ac_gain(measure_ac_gain const&) = default;
    measure_ac_gain& operator=(measure_ac_gain const&) = delete;
    ~measure_ac_gain() override;

    // "args_dcphase" (required, degrees), "args_gbp_at_gain", "args_crossovergain",
    // "args_phasetype" (rounded); null after its line without a phase or with one that is
    // neither 0 nor a half or whole turn.
    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    [[nodiscard]] granite::status evaluate_standby_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_end_func(sweep_point const& point) override;
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    [[nodiscard]] measure* copy() const override { return new measure_ac_gain(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    // The angle moved by whole turns into (low, high].
    [[nodiscard]] static double get_angle_in_range(double low, double high, double angle);

    double initial_phase = 0.0; // radians
    double gbp_level = 1.0;
    double crossover_gain = 1.0;
    std::int32_t phase_type = 0;
    bool inverting = false;
    double prev_x = -1e308;
    std::complex<double> prev_value{-1e308, -1e308};
    std::vector<double> frequencies;
    std::vector<std::complex<double>> values;
    std::array<measure_result, evRecordCount> records;

private:
    [[nodiscard]] std::complex<double> signal() const;
    // The phase margin into its record; false after the line when there is no gain crossover.
    bool phase_margin();
    void gain_margin(double dc_gain);
};

} // namespace voltaic::output
