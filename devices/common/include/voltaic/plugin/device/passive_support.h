// What the passive elements share: their parameter storage (one value array per type with a
// given bit per id), the device temperature rule, the model-card checks every passive kind
// runs, the output readers' types and the way a kind declares an output variable.
#pragma once

#include <voltaic/devices/device.h>

#include <granite/circuit/device_info/table_builders.h>

#include <array>
#include <complex>
#include <cstdint>
#include <string>

namespace granite::circuit {
class id;
class model;
}
namespace granite::circuit::topology {
class check;
}
namespace granite::circuit::device_info {
class manifest;
}

namespace voltaic::solver {
class results;
}

namespace voltaic::plugin::device {

// The readers of the output tables: a value of the device from the present results.
using real_output = double (*)(voltaic::devices::device const&, voltaic::solver::results const&);
using complex_output = std::complex<double> (*)(voltaic::devices::device const&,
                                                voltaic::solver::results const&);

// Degrees Celsius to kelvin, and the temperature below which no device may run.
inline constexpr double csKelvinOffset = 273.15;
inline constexpr double csAbsoluteZero = -273.15;
// k/q: the thermal voltage per kelvin.
inline constexpr double csBoltzmannOverQ = 8.6170869e-5;

// The text std::bitset gives for a position beyond it (where: "bitset::set", "bitset::test").
[[noreturn]] void throw_bit_out_of_range(char const* where, std::uint64_t position, std::size_t bits);

// N values of one type indexed by their table ids, each with a given bit. An id beyond the
// array raises std::out_of_range ("bitset::set" when marking, "bitset::test" when asking,
// worded as std::bitset words it). The given bits are one 32-bit word: a kind's integer
// values and the flags after them share the word its 64-bit bitset took.
template <std::size_t N, typename T = double> class param_values {
    static_assert(N <= 32, "the given bits are one 32-bit word");

public:
    [[nodiscard]] T get(std::uint64_t id) const { return values_.at(id); }
    [[nodiscard]] T& operator[](std::uint64_t id) { return values_[id]; }
    [[nodiscard]] T operator[](std::uint64_t id) const { return values_[id]; }
    void set(std::uint64_t id, T value, bool given)
    {
        if (given) {
            given_ |= bit(id, "bitset::set");
        }
        values_.at(id) = value;
    }
    [[nodiscard]] bool is_given(std::uint64_t id) const { return (given_ & bit(id, "bitset::test")) != 0; }
    // The values in id order (set-up writes the defaults there).
    [[nodiscard]] T* data() { return values_.data(); }

private:
    static std::uint32_t bit(std::uint64_t id, char const* where)
    {
        if (id >= N) {
            throw_bit_out_of_range(where, id, N);
        }
        return std::uint32_t{1} << id;
    }

    std::array<T, N> values_{};
    std::uint32_t given_ = 0;
};

// The temperature a device runs at, in degrees Celsius, when the instance does not give one:
// the model's t_abs when the card sets it, else the circuit temperature plus the card's
// t_rel_global when it sets that, else the circuit temperature; then trise when given.
double device_temperature(granite::circuit::model const* card, std::uint64_t t_abs_id,
                          std::uint64_t t_rel_id, double circuit_kelvin, bool trise_given,
                          double trise);

// Whether the card's temperature (rounded to 6 digits, as its bounds) lies outside
// [min, max]; the three ids are the card's value and bounds of one quantity.
bool outside_model_bounds(granite::circuit::model const& card, double value, std::uint64_t min_id,
                          std::uint64_t max_id);

// The first steps of every passive model card's preprocessing: the option "tempmax" (unless
// it still holds its application default) replaces the card's tempmax; a card without tnom
// takes the option's with "DEVICE-23" (kind, card) on "vlt/warning"; a tnom at or below
// absolute zero is "DEVICE-26" (card, "TNOM", value, "less than", "absolute zero") on
// "vlt/error" and gives false.
bool preprocess_model_temperatures(granite::circuit::model& card, std::string const& kind,
                                   std::uint64_t tempmax_id, std::uint64_t tnom_id);

// The option "tnom" in degrees Celsius.
double option_tnom();
// ((tc2 ΔT + tc1) ΔT + 1) pparam, or pparam when the two temperatures are equal.
double temperature_factor(double device_kelvin, double nominal_kelvin, double tc1, double tc2,
                          double pparam);

// Declares one output variable on a builder: out_with_init follows a given second name.
void add_output(granite::circuit::device_info::output_parameter_table_easy_init& builder,
                std::string const& name, real_output reader, std::string const& unit,
                std::string const& description, std::string const& op_name = {},
                bool out_with_all = true);
void add_output(granite::circuit::device_info::output_parameter_table_easy_init& builder,
                std::string const& name, complex_output reader, std::string const& unit,
                std::string const& description, bool out_with_all = true);
// Pins "p" (terminal "n+") and "n" (terminal "n-"), the device current meaning pin p's.
void declare_two_pins(granite::circuit::device_info::manifest& m);

// The pin currents "p" (into pin p) and "n" (its negative, left out of "all outputs") and the
// power entry, as every two-terminal kind declares them on one of its tables.
void add_terminal_outputs(granite::circuit::device_info::output_parameter_table& table, real_output p,
                          real_output n, real_output power, std::string const& power_description);
void add_terminal_outputs(granite::circuit::device_info::output_parameter_table& table, complex_output p,
                          complex_output n, complex_output power, std::string const& power_description);
// A noise entry: real-valued, optionally a flicker source.
void add_noise_output(granite::circuit::device_info::output_parameter_table_easy_init& builder,
                      std::string const& name, real_output reader, std::string const& unit,
                      std::string const& description, bool flicker = false);

// Two nets joined by a branch that conducts at DC, as a resistor joins them: each enters the
// other's set in the DC-path and the connection tables. One net joins nothing.
void add_conducting_pair(granite::circuit::topology::check& check, granite::circuit::id const& a,
                         granite::circuit::id const& b);

// Node values of the present results: the real solution (DC, transient) and the complex one
// (small-signal analyses, real and imaginary parts side by side), by matrix index.
double real_node(voltaic::solver::results const& results, std::uint64_t index);
std::complex<double> complex_node(voltaic::solver::results const& results, std::uint64_t index);

} // namespace voltaic::plugin::device
