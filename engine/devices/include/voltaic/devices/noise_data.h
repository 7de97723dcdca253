// A device's noise bookkeeping, owned by the device and made by its init_noise. Device models
// describe their noise as numbered white sources (thermal, shot, given density) and flicker
// sources between two of their nodes; each call adds one source's share:
//
//   small-signal  the density S at the analysis frequency, and S times the squared transfer
//                 from the source's node pair to the output (read from the complex results),
//                 per source and into the device total;
//   transient     a random sample of the source current for the time point, written into the
//                 source's value slot, which a noise right-hand-side pair (kind 9) loads.
//
// The multiplicity m of the device is applied here once: densities are multiplied by m,
// transient samples by sqrt(m) (m independent instances add their powers).
//
// Units: densities A^2/Hz, currents A, temperatures K, conductances S.
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <vector>

namespace granite::circuit::device_info {
class manifest;
}

namespace voltaic::solver {
class rhs_pair;
}

namespace voltaic::devices {

class VOLTAIC_SOLVER_API noise_data {
public:
    static constexpr double csFourK = 5.5224904e-23; // 4 k, J/K
    static constexpr double csTwoQ = 3.2043836e-19;  // 2 q, C
    // Poles and gains of the seven first-order stages whose sum approximates pink noise.
    static double const csPinkPole[7];
    static double const csPinkGain[7];

    // Small-signal, no sources.
    noise_data() = default;
    noise_data(std::uint64_t white_count, std::uint64_t flicker_count, bool transient);
    // Counts the type's noise currents (flicker-marked ones as flicker sources) in the
    // small-signal output table of the first manifest along the chain that declares outputs,
    // with the tables it falls back to.
    noise_data(granite::circuit::device_info::manifest const& m, bool transient);
    noise_data(noise_data const&) = default;
    noise_data& operator=(noise_data const&) = default;
    virtual ~noise_data();

    // Allocates the arrays for the counts, zeroed (a count of 0 allocates nothing).
    void allocate();
    // Prepares an evaluation: zeroes the densities (samples); transient: total = the sampling
    // step x (s); small-signal: total and the weighted arrays zeroed.
    void setup(double x);
    void push_rhs_pair(solver::rhs_pair* pair);

    // Small-signal accumulators (density times m; W the transfer weight).
    void white_noise(double density, double weight, std::uint64_t index);
    void thermal_noise(double g, double temperature, double weight, std::uint64_t index);
    void shot_noise(double current, double weight, std::uint64_t index);
    // KF |I|^AF / f^EF; returns the weighted contribution.
    double flicker_noise(double current, double kf, double af, double frequency, double ef,
                         double weight, std::uint64_t index);
    // |I| / f^EF.
    void flicker_noise(double current, double frequency, double ef, double weight,
                       std::uint64_t index);

    // Transient samplers: each draws one normal number from the shared generator and adds the
    // sample (times sqrt(m)) to the source's slot; the first four return it.
    double white_noise(double density, std::uint64_t index);
    double thermal_noise(double g, double temperature, std::uint64_t index);
    double shot_noise(double current, std::uint64_t index);
    double flicker_noise(double current, double kf, double af, std::uint64_t index);
    void flicker_noise(double current, std::uint64_t index);
    // Advances the source's pink sequence by one fresh normal number; returns its value.
    double flicker_factor(std::uint64_t index);

    // Bytes of the record and its arrays, by the counts and the mode.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    bool tran_mode = false;
    std::uint64_t n_white = 0;
    std::uint64_t n_flicker = 0;
    std::vector<solver::rhs_pair*> pairs; // transient noise pairs; owned by the stamps
    std::vector<double> white;            // per white source: density, or sample (value slot)
    std::vector<double> white_out;        // small-signal: density times weight
    std::vector<double> flicker;          // per flicker source: density, or sample (value slot)
    std::vector<double> flicker_out;      // small-signal: weighted; transient: 7 states a source
    double total = 0.0;                   // small-signal: output noise; transient: the step
    double multiplicity = 1.0;            // the device's m at the last setup

private:
    void add_white(double density, double weight, std::uint64_t index);
    void add_flicker(double density, double weight, std::uint64_t index);
    double sample(double density) const;
    double advance_pink(std::uint64_t index, double n);
};

} // namespace voltaic::devices
