/*
 * Collects a complex frequency response over the measure's window and, when the sweep is over,
 * reads gain figures from it: the DC gain, the crossings of three gain levels, the gain margin and
 * the phase margin. The window steps fill two parallel lists, frequencies and values, with
 * interpolated samples at the window's edges. finalize takes the first sample as DC and works from
 * the lists alone, so they have to stay equally long and in sweep order. create_measure settles
 * beforehand whether the response inverts, and both margins take their critical angle from that
 * flag.
 */
#include "voltaic/signal_measures/measure_ac_gain.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/signal_measures/signal_frame.h"

#include <granite/params/scope.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace voltaic::output {

namespace {

constexpr double csFullTurn = 6.2831853071796;
constexpr double csHalfTurn = 3.1415926535898;
constexpr double csDegreesPerRadian = 57.295779513082195;
constexpr double csRadiansPerDegree = 0.017453292519943334;
constexpr double csHalfPowerLevel = 0.707106781186;

// Indexed by record number, as csUnits is: the constructor names records[i] from entry i and
// finalize takes the unit from the same i, so a new record needs an entry at the same place in
// both.
char const* const csSuffixes[] = {".dc_gain",
                                  ".dc_gain_db",
                                  ".3db_bandwidth",
                                  ".unity_gain_bandwidth",
                                  ".gain_bandwidth_product",
                                  ".phase_margin",
                                  ".gain_margin",
                                  ".gain_margin_db"};
char const* const csUnits[] = {"", "dB", "Hz", "Hz", "", "Deg", "", "dB"};

double interp(double x, double x1, double y1, double x2, double y2) {
    return measure_func::interpolate_double_value(x, x1, y1, x2, y2);
}

// Both ends count and the pair may rise or fall, so a level met exactly on a sample is enclosed by
// the pair before it and by the pair after it. A NaN at either end encloses nothing.
bool encloses(double a, double level, double b) {
    return (a <= level && level <= b) || (b <= level && level <= a);
}

} // namespace

measure_ac_gain::measure_ac_gain(std::string measure_name)
    : measure_func(std::move(measure_name), 0, "ac_gain") {
    if (get_name().empty())
        return;
    for (std::size_t i = 0; i < evRecordCount; ++i)
        records[i] = measure_result(get_name() + csSuffixes[i], "measure_ac_gain");
}

measure_ac_gain::~measure_ac_gain() = default;

measure* measure_ac_gain::create_measure(std::string const& name, measure_scope const& where,
                                         granite::scope const& parameters) {
    // Leaves the value untouched when the key is absent or not a number, which is how the optional
    // arguments below keep their defaults.
    auto own = [&](char const* key, double& value) {
        if (parameters.find_entry(key) == nullptr || !parameters.is_double(key))
            return false;
        value = parameters.get_double(key);
        return true;
    };
    auto* m = new measure_ac_gain(name);
    m->populate_measure_func(where, parameters);
    auto refuse = [&](std::string const& text) -> measure* {
        voltaic::glStdoutStr.output(text);
        delete m;
        return nullptr;
    };
    double degrees = 0.0;
    if (!own("args_dcphase", degrees))
        return refuse("Error: " + name + ": Initial phase not specified\n");
    m->initial_phase = degrees * csRadiansPerDegree;
    // Only the size of the phase counts: 0 and 360 degrees are non-inverting, 180 and -180
    // inverting. 90 degrees gives r = 1.5708, matches neither and is refused, because the margins
    // know only these two cases.
    double const r = std::abs(m->initial_phase);
    if (r < 1e-10 || std::abs(csFullTurn - r) < 1e-10) {
        m->inverting = false;
    } else if (std::abs(csHalfTurn - r) < 1e-10) {
        m->inverting = true;
    } else {
        std::ostringstream os;
        os << "Error: " << name
           << ": cannot compute gain margin: invalid initial phase: " << degrees << "\n";
        return refuse(os.str());
    }
    (void)own("args_gbp_at_gain", m->gbp_level);
    (void)own("args_crossovergain", m->crossover_gain);
    double value = 0.0;
    // The bound keeps the rounded number inside the int32 range before the cast; a NaN fails it
    // too, and the field then keeps its default.
    if (own("args_phasetype", value) && std::abs(value) < 2e9)
        m->phase_type = static_cast<std::int32_t>(std::round(value));
    return m;
}

std::complex<double> measure_ac_gain::signal() const {
    if (signal_cell.is_complex())
        return signal_cell.get_complex();
    return {get_signal_value(), 0.0};
}

granite::status measure_ac_gain::evaluate_standby_func(sweep_point const& point) {
    prev_x = frame::sweep_x(point);
    prev_value = signal();
    return {};
}

granite::status measure_ac_gain::evaluate_begin_func(sweep_point const& point) {
    double const x = frame::sweep_x(point);
    std::complex<double> const v = signal();
    double const p = frame::window_start(*this, x);
    if (prev_x == frame::csUnset) {
        frequencies.push_back(x);
        values.push_back(v);
    } else {
        // The real and imaginary parts are interpolated separately, which avoids the jump between
        // pi and -pi that interpolated angles would meet.
        frequencies.push_back(p);
        values.emplace_back(frame::value_at(p, prev_x, prev_value.real(), x, v.real()),
                            frame::value_at(p, prev_x, prev_value.imag(), x, v.imag()));
    }
    prev_x = x;
    prev_value = v;
    return {};
}

granite::status measure_ac_gain::evaluate_func(sweep_point const& point) {
    double const x = frame::sweep_x(point);
    std::complex<double> const v = signal();
    frequencies.push_back(x);
    values.push_back(v);
    prev_x = x;
    prev_value = v;
    return {};
}

granite::status measure_ac_gain::evaluate_end_func(sweep_point const& point) {
    double const x = frame::sweep_x(point);
    std::complex<double> const v = signal();
    double const p = frame::end_position(*this);
    // Only an end past the previous point adds a sample, so the frequencies do not step back here.
    // Without an end trigger the position is -1, below every frequency from 0 up.
    if (p > prev_x) {
        frequencies.push_back(p);
        values.emplace_back(frame::value_at(p, prev_x, prev_value.real(), x, v.real()),
                            frame::value_at(p, prev_x, prev_value.imag(), x, v.imag()));
    }
    prev_x = x;
    prev_value = v;
    finished = true;
    return {};
}

// Shifts the angle by full turns until it is above low and at most high: for 0 to a full turn,
// -1.5708 becomes 4.7124 and 0 becomes a full turn. An infinite angle is returned as it is, since
// no number of turns would bring it into range and the loop would not end.
double measure_ac_gain::get_angle_in_range(double low, double high, double angle) {
    if (!std::isfinite(angle))
        return angle;
    while (low >= angle)
        angle += csFullTurn;
    while (angle > high)
        angle -= csFullTurn;
    return angle;
}

// Records the gain where the phase first reaches the critical angle. The non-inverting phase is
// wrapped to run from 0 to a full turn, so that it passes 180 degrees smoothly where std::arg
// would jump; the inverting case needs no wrapping because std::arg is continuous at 0 for gains
// with a positive real part.
void measure_ac_gain::gain_margin(double dc_gain) {
    std::size_t const n = values.size();
    double const critical = inverting ? 0.0 : csHalfTurn;
    auto phase = [&](std::size_t k) {
        double const a = std::arg(values[k]);
        return inverting ? a : get_angle_in_range(0.0, csFullTurn, a);
    };
    auto& margin = records[evGainMargin].values;
    auto& margin_db = records[evGainMarginDb].values;
    if (phase(0) == critical) {
        margin.push_back(dc_gain);
        margin_db.push_back(-20 * std::log10(dc_gain));
        return;
    }
    for (std::size_t k = 1; k < n; ++k) {
        double const p1 = phase(k - 1);
        double const p2 = phase(k);
        if (!encloses(p1, critical, p2))
            continue;
        double const f1 = frequencies[k - 1];
        double const fx = p1 == critical ? f1 : interp(critical, p1, f1, p2, frequencies[k]);
        double const g1 = std::abs(values[k - 1]);
        double const g = f1 == fx ? g1 : interp(fx, f1, g1, frequencies[k], std::abs(values[k]));
        // The plain margin is the gain itself and the dB figure its distance below 1: a gain of
        // 0.1 gives 0.1 and 20 dB, a gain of 2 gives about -6 dB.
        margin.push_back(g);
        margin_db.push_back(-20 * std::log10(g));
        return;
    }
    // Without a crossing the margin counts as unlimited, written as the largest double and 300 dB.
    margin.push_back(std::numeric_limits<double>::max());
    margin_db.push_back(300.0);
}

// Searches from the largest gain onward, so a response that first rises through the crossover gain
// is measured where it falls again. When no such crossing exists it records a margin of 0 and
// returns false, which finalize turns into the failed status.
bool measure_ac_gain::phase_margin() {
    std::size_t const n = values.size();
    double const b = crossover_gain;
    auto& margin = records[evPhaseMargin].values;
    std::size_t peak = 0;
    for (std::size_t k = 1; k < n; ++k)
        if (std::abs(values[k]) > std::abs(values[peak]))
            peak = k;
    double worst = std::arg(values[0]);
    std::size_t t = peak;
    while (t < n && std::abs(values[t]) > b) {
        worst = std::min(worst, std::arg(values[t]));
        ++t;
    }
    // A peak at or below the crossover gain has no crossing after it, wherever it lies (a
    // pair of samples both below would give a crossing that is none).
    if (t == peak) {
        std::ostringstream os;
        os << "*** ERROR *** Gain is always below CrossoverGain (" << b << ")!\n";
        voltaic::glStdoutStr.output(os.str());
        margin.push_back(0.0);
        return false;
    }
    if (t == n) {
        std::ostringstream os;
        os << "*** ERROR *** CrossoverGain (" << b << ") not found in sweep range!\n";
        voltaic::glStdoutStr.output(os.str());
        margin.push_back(0.0);
        return false;
    }
    double const g1 = std::abs(values[t - 1]);
    double const f1 = frequencies[t - 1];
    // Sample t - 1 is above the crossover gain and sample t is not, so the pair brackets the
    // crossing. Frequency is interpolated over gain: for b = 1, a gain of 2 at 1 kHz and 0.5 at 4
    // kHz give fc = 3 kHz.
    double const fc = g1 == b ? f1 : interp(b, g1, f1, std::abs(values[t]), frequencies[t]);
    double phi = f1 == fc
                     ? std::arg(values[t - 1])
                     : interp(fc, f1, std::arg(values[t - 1]), frequencies[t], std::arg(values[t]));
    if (phase_type == 1)
        phi = std::min(worst, phi);
    double const lo = inverting ? 0.0 : -csHalfTurn;
    double const hi = inverting ? csFullTurn : csHalfTurn;
    // The distance to the nearer limit is the margin. Non-inverting with phi = -2.0944 lies 1.0472
    // from lo and 5.2360 from hi, which gives 60 degrees.
    double const m = std::abs(lo - phi) > std::abs(hi - phi) ? hi - phi : phi - lo;
    margin.push_back(m * csDegreesPerRadian);
    return true;
}

granite::status measure_ac_gain::finalize(sweep_point const& /*point*/) {
    std::size_t const n = values.size();
    if (n == 0)
        return frame::failure("\n *** ERROR *** No frequency points found in waveform!\n");
    if (!output_flag)
        return {};
    double const c = std::abs(values[0]);
    records[evDcGain].values.push_back(c);
    records[evDcGainDb].values.push_back(20 * std::log10(c));
    double const levels[] = {csHalfPowerLevel * c, 1.0, gbp_level};
    et_record const into[] = {evBandwidth3Db, evUnityGainBandwidth, evGainBandwidthProduct};
    for (std::size_t k = 1; k < n; ++k) {
        double const h = std::abs(values[k - 1]);
        double const m = std::abs(values[k]);
        for (std::size_t l = 0; l < 3; ++l) {
            // The first pair is exempt from the skip below, because no earlier pair ends on sample
            // 0.
            double const level = levels[l];
            // A level met on a sample is the crossing of the pair that ends there; the pair
            // that starts there would list it a second time.
            if (!encloses(h, level, m) || (h == level && k > 1))
                continue;
            double const f = h == level ? frequencies[k - 1]
                                        : interp(level, h, frequencies[k - 1], m, frequencies[k]);
            // The level is a linear gain: the product is that gain times its frequency.
            records[into[l]].values.push_back(into[l] == evGainBandwidthProduct ? level * f : f);
        }
    }
    gain_margin(c);
    bool const crossed = phase_margin();
    for (std::size_t i = 0; i < evRecordCount; ++i) {
        records[i].value_form = measure_result::evReal;
        records[i].result_form = measure_result::evSingle;
        set_units(csUnits[i]);
        send_measure_result(records[i], true);
    }
    // The records are already sent at this point, so a missing crossover still delivers the other
    // figures, with a phase margin of 0.
    if (!crossed)
        return {granite::status::evError, frame::csMeasureExitCode};
    return {};
}

std::uint64_t measure_ac_gain::get_child_mem_size() const {
    std::uint64_t bytes = measure_func::get_child_mem_size() +
                          frequencies.capacity() * sizeof(double) +
                          values.capacity() * sizeof(std::complex<double>);
    for (measure_result const& r : records)
        bytes += r.get_mem_usage();
    return bytes;
}

} // namespace voltaic::output
