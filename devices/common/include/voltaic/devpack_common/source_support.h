// What the two independent sources share: their instance parameters (one table layout, the
// voltage source adding ids 9 to 12 for the port element), their element temperature, and
// the parameter store with a given bit per id whose accessors refuse an id beyond the store
// whatever the given flag says.
#pragma once

#include "voltaic/devpack_common/export.h"
#include "voltaic/devpack_common/passive_support.h"

#include <voltaic/devices/device.h>

#include <granite/language/id.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace voltaic::devices {
class device_input;
class function;
} // namespace voltaic::devices

namespace voltaic::plugin::device {

// Instance ids of both sources.
enum et_source_param : std::uint64_t {
    evSrcDc = 0,
    evSrcAcmag,
    evSrcAcphase,
    evSrcTc1,
    evSrcTc2,
    evSrcTemp,
    evSrcTrise,
    evSrcTnom,
    evSrcM,
    evSrcParamCount
};

DEVPACK_COMMON_API inline constexpr double csDegreesToRadians = 0.017453292519943295;

// N doubles by id with their given bits. Every accessor checks the id first, so a bad id
// stores nothing: std::out_of_range "bitset::set" when storing, "bitset::test" when asking.
template <std::size_t N> class DEVPACK_COMMON_API checked_values {
public:
    [[nodiscard]] double get(std::uint64_t id) const {
        if (id >= N) {
            throw std::out_of_range("bitset::test");
        }
        return values_[id];
    }
    [[nodiscard]] double& operator[](std::uint64_t id) { return values_[id]; }
    [[nodiscard]] double operator[](std::uint64_t id) const { return values_[id]; }
    void set(std::uint64_t id, double value, bool given) {
        if (id >= N) {
            throw std::out_of_range("bitset::set");
        }
        values_[id] = value;
        if (given) {
            given_.set(id);
        }
    }
    [[nodiscard]] bool is_given(std::uint64_t id) const {
        if (id >= N) {
            throw std::out_of_range("bitset::test");
        }
        return given_.test(id);
    }

private:
    std::array<double, N> values_{};
    std::bitset<N> given_;
};

// The texts that differ between the two sources' instance tables.
struct DEVPACK_COMMON_API source_table_texts {
    char const* dc;
    char const* acmag;
    char const* acphase;
    char const* tc1_unit;
    char const* tc2_unit;
    char const* tnom;
    char const* quantity_unit; // "volt" or "amps"
};
// The output getters of a source kind and the texts of its variables.
struct DEVPACK_COMMON_API source_outputs {
    real_output voltage;
    real_output current;
    real_output reverse_current;
    real_output power;
    real_output temperature;
    real_output tk;
    real_output vt;
    complex_output complex_voltage;
    complex_output complex_current;
    complex_output complex_reverse_current;
    complex_output complex_power;
    char const* power_text;
    char const* voltage_text;
    char const* current_text;
    bool current_first; // "i" before "v" (the current source)
};
// Both output tables: pin currents, power, then "v" and "i" (in the kind's order), "p", and
// in the real table "t", "tk", "vt"; "v" and "i" belong to the operating-point output.
DEVPACK_COMMON_API void declare_source_outputs(granite::circuit::device_info::manifest& m,
                                               source_outputs const& o);

// Declares dc, acmag, acphase, m, tc1, tc2, temp, trise, tnom with their aliases.
DEVPACK_COMMON_API void declare_source_parameters(std::string const& type,
                                                  source_table_texts const& texts);

// The element temperature in °C: "temp" when given, else the circuit's plus "trise" when
// given. The nominal one: "tnom" when given, else the option "tnom".
template <std::size_t N>
double source_temperature(checked_values<N> const& p, double circuit_kelvin) {
    if (p.is_given(evSrcTemp)) {
        return p[evSrcTemp];
    }
    double t = circuit_kelvin - csKelvinOffset;
    if (p.is_given(evSrcTrise)) {
        t += p[evSrcTrise];
    }
    return t;
}
// The PSpice and IsSpice dialects: a source without "dc" takes its waveform's value at 0.
DEVPACK_COMMON_API bool pspice_dialect(granite::language::et_id dialect);
DEVPACK_COMMON_API double source_nominal_temperature(bool tnom_given, double tnom);
// 1 at the nominal temperature exactly, else (tc2·dT + tc1)·dT + 1.
DEVPACK_COMMON_API double source_temperature_factor(double t, double nominal, double tc1,
                                                    double tc2);

// The waveform's name becomes the element's (csBadName when the element has none).
DEVPACK_COMMON_API void name_waveform(voltaic::devices::function& f,
                                      voltaic::devices::device const& owner);
// "PWLFUN-16" when the waveform flags its start; the pair as the waveform gave it.
DEVPACK_COMMON_API voltaic::devices::check_src_tran_init_return
check_waveform_start(voltaic::devices::function* f, voltaic::devices::device const& owner,
                     voltaic::devices::device_input const& input);
// "vsource defined by pwl function" and the like for the waveforms a removal warns about.
DEVPACK_COMMON_API bool waveform_remove_warning(voltaic::devices::function const* f,
                                                std::string const& kind, std::string& text);
// The source-only preview: terminal n goes to ground, terminal p to a new node named after
// the source (its own alias), whose index is returned. A circuit whose ground node is not in
// its node map throws granite::circuit::invalid_id.
DEVPACK_COMMON_API std::uint64_t rewire_for_preview(voltaic::devices::device& source,
                                                    granite::circuit::flattened* circuit);
// The waveform's time at the input: its time plus the transient's source time shift.
DEVPACK_COMMON_API double waveform_time(voltaic::devices::device_input const& input);
// The step bound of a waveform: unbounded (the largest double) without one or when it has none.
DEVPACK_COMMON_API voltaic::devices::boundstep_return
waveform_boundstep(voltaic::devices::function* f, voltaic::devices::device const& owner,
                   voltaic::devices::device_input const& input);
// |slope now − slope one minimum step earlier| × factor; 0 without a waveform.
DEVPACK_COMMON_API double waveform_slope_change(voltaic::devices::function* f,
                                                voltaic::devices::device_input const& input,
                                                double factor);
// The value with the source stepping and transient ramp ratios of the input applied.
DEVPACK_COMMON_API double scaled_source_value(double value,
                                              voltaic::devices::device_input const& input);

} // namespace voltaic::plugin::device
