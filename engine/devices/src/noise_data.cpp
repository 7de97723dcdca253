/*
 * Accumulates one device's noise from indexed white and flicker sources, in the mode tran_mode
 * selects. In small signal, the calls with a weight add densities per source, and weighted ones
 * per source and in total. In transient, the calls without a weight draw random samples, and
 * flicker_out holds filter states instead of outputs. setup starts a new point by clearing the
 * sources, and must come before the noise calls.
 */
#include "voltaic/devices/noise_data.h"

#include <granite/util/math.h>

#include <algorithm>
#include <cmath>

namespace voltaic::devices {

// Pole k belongs with gain k in seven one-pole filters. A state fades over about 1 / (1 - pole)
// draws: some 1.6 million for the first, about 2 for the last.
double const noise_data::csPinkPole[7] = {0.999999371681, 0.999993716837, 0.999937170117,
                                          0.999371878774, 0.993736471541, 0.939062505821,
                                          0.509525449495};
double const noise_data::csPinkGain[7] = {0.0014491579, 0.0032542235, 0.010390639, 0.032615981,
                                          0.1012448,    0.34645883,   0.93488996};

noise_data::noise_data(std::uint64_t white_count, std::uint64_t flicker_count, bool transient)
    : tran_mode(transient), n_white(white_count), n_flicker(flicker_count) {
    allocate();
}

noise_data::~noise_data() = default;

void noise_data::allocate() {
    white.assign(n_white, 0.0);
    flicker.assign(n_flicker, 0.0);
    if (tran_mode) {
        white_out.clear();
        // Source i owns the seven states from 7 * i to 7 * i + 6.
        flicker_out.assign(7 * n_flicker, 0.0);
        pairs.reserve(n_white + n_flicker);
    } else {
        white_out.assign(n_white, 0.0);
        flicker_out.assign(n_flicker, 0.0);
    }
}

namespace {

// Most devices have a source or two of each kind, cleared at every noise point: plain stores
// then, instead of a call of memset per list.
void clear_sources(std::vector<double>& v) {
    switch (v.size()) {
    case 0:
        return;
    case 1:
        v[0] = 0.0;
        return;
    case 2:
        v[0] = 0.0;
        v[1] = 0.0;
        return;
    default:
        std::fill(v.begin(), v.end(), 0.0);
    }
}

} // namespace

void noise_data::setup(double x) {
    clear_sources(white);
    clear_sources(flicker);
    if (tran_mode) {
        // In transient `total` is no sum but the divisor in sample(), so x must be positive.
        // flicker_out is left alone, as the filters need their states from point to point.
        total = x;
    } else {
        total = 0.0;
        clear_sources(white_out);
        clear_sources(flicker_out);
    }
}

void noise_data::push_rhs_pair(solver::rhs_pair* pair) {
    if (pair != nullptr) {
        pairs.push_back(pair);
    }
}

// ---- small signal -----------------------------------------------------------------------------

void noise_data::add_white(double density, double weight, std::uint64_t index) {
    double const s = std::fabs(density) * multiplicity;
    // at() throws on a bad index before any sum has changed.
    white.at(index) += s;
    white_out.at(index) += s * weight;
    total += s * weight;
}

void noise_data::add_flicker(double density, double weight, std::uint64_t index) {
    double const s = density * multiplicity;
    flicker.at(index) += s;
    flicker_out.at(index) += s * weight;
    total += s * weight;
}

void noise_data::white_noise(double density, double weight, std::uint64_t index) {
    add_white(density, weight, index);
}

void noise_data::thermal_noise(double g, double temperature, double weight, std::uint64_t index) {
    // A conductance that is not positive counts as no noise, but the index is still checked.
    add_white(g > 0.0 ? csFourK * temperature * g : 0.0, weight, index);
}

void noise_data::shot_noise(double current, double weight, std::uint64_t index) {
    add_white(csTwoQ * std::fabs(current), weight, index);
}

double noise_data::flicker_noise(double current, double kf, double af, double frequency, double ef,
                                 double weight, std::uint64_t index) {
    double const s = kf * std::pow(std::fabs(current), af) * std::pow(frequency, -ef);
    add_flicker(s, weight, index);
    // The same amount that add_flicker has just added to total.
    return s * multiplicity * weight;
}

void noise_data::flicker_noise(double current, double frequency, double ef, double weight,
                               std::uint64_t index) {
    add_flicker(std::fabs(current) * std::pow(frequency, -ef), weight, index);
}

// ---- transient --------------------------------------------------------------------------------

double noise_data::sample(double density) const {
    // One normal number per call, also for a zero density, so that the sequence of draws does
    // not depend on the bias.
    double const n = granite::util::math::rnormal(0.0, 1.0);
    // Density 8, total 1 and multiplicity 4 give sqrt(8 / 2) * 2 = 4 times the normal number. The
    // multiplicity enters as a root because the powers of independent parallel devices add, not
    // their amplitudes.
    return std::sqrt(std::fabs(density) / (2.0 * total)) * n * std::sqrt(multiplicity);
}

double noise_data::advance_pink(std::uint64_t index, double n) {
    double* const s = &flicker_out.at(7 * index);
    // Checks the last of the seven states, since the loop writes through a raw pointer.
    static_cast<void>(flicker_out.at(7 * index + 6));
    double p = 0.0;
    for (int k = 0; k < 7; ++k) {
        // Every call moves the filters one draw on, so a second call for the same source in a step
        // would advance its sequence twice.
        s[k] = csPinkPole[k] * s[k] + csPinkGain[k] * n;
        p += s[k];
    }
    return p;
}

double noise_data::white_noise(double density, std::uint64_t index) {
    double const s = sample(density);
    white.at(index) += s;
    return s;
}

double noise_data::thermal_noise(double g, double temperature, std::uint64_t index) {
    // A zero density still goes through sample(), which keeps the sequence of draws the same.
    return white_noise(g > 0.0 ? csFourK * temperature * g : 0.0, index);
}

double noise_data::shot_noise(double current, std::uint64_t index) {
    return white_noise(csTwoQ * std::fabs(current), index);
}

double noise_data::flicker_factor(std::uint64_t index) {
    return advance_pink(index, granite::util::math::rnormal(0.0, 1.0));
}

double noise_data::flicker_noise(double current, double kf, double af, std::uint64_t index) {
    double const p = flicker_factor(index);
    // No frequency appears here: the spectrum's shape comes from p, and the bias only scales it.
    // With kf 1, af 1 and a current of 4 the factor is 2.
    double const s = std::sqrt(std::pow(std::fabs(current), af) * kf) * p * std::sqrt(multiplicity);
    flicker.at(index) += s;
    return s;
}

void noise_data::flicker_noise(double current, std::uint64_t index) {
    double const p = flicker_factor(index);
    flicker.at(index) += std::sqrt(std::fabs(current)) * p * std::sqrt(multiplicity);
}

std::uint64_t noise_data::get_mem_usage() const {
    // Transient has one sum and seven states per flicker source: 2 white and 1 flicker make 10
    // doubles, against 6 in small signal. The pair list is not counted.
    std::uint64_t const doubles = tran_mode ? n_white + 8 * n_flicker : 2 * (n_white + n_flicker);
    return sizeof(*this) + doubles * sizeof(double);
}

} // namespace voltaic::devices
