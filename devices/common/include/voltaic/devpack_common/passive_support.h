// What the passive elements share: their parameter storage (one value array per type with a
// given bit per id), the device temperature rule, the model-card checks every passive kind
// runs, the output readers' types and the way a kind declares an output variable.
#pragma once

#include "voltaic/devpack_common/export.h"

#include <voltaic/devices/device.h>

#include <granite/circuit/flattened/device_info/table_builders.h>

#include <array>
#include <bit>
#include <complex>
#include <cstdint>
#include <memory>
#include <string>

namespace granite::circuit {
class id;
class model;
} // namespace granite::circuit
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
DEVPACK_COMMON_API inline constexpr double csKelvinOffset = 273.15;
DEVPACK_COMMON_API inline constexpr double csAbsoluteZero = -273.15;
// k/q: the thermal voltage per kelvin.
DEVPACK_COMMON_API inline constexpr double csBoltzmannOverQ = 8.6170869e-5;
// The semiconductor models' temperature laws: k/q to full precision (V/K), 2k (J/K), q (C), and
// the square root of 2 of the critical voltage vt ln(vt / (sqrt(2) is)).
DEVPACK_COMMON_API inline constexpr double csBoltzmannVolts = 8.617086918058125e-5;
DEVPACK_COMMON_API inline constexpr double csTwoBoltzmann = 2.7612452e-23;
DEVPACK_COMMON_API inline constexpr double csCharge = 1.6021918e-19;
DEVPACK_COMMON_API inline constexpr double csSqrt2 = 1.4142135623730951;

// The text std::bitset gives for a position beyond it (where: "bitset::set", "bitset::test").
[[noreturn]] DEVPACK_COMMON_API void
throw_bit_out_of_range(char const* where, std::uint64_t position, std::size_t bits);

// N values of one type indexed by their table ids, each with a given bit. An id beyond the
// array raises std::out_of_range ("bitset::set" when marking, "bitset::test" when asking,
// worded as std::bitset words it). The given bits are one 32-bit word: a kind's integer
// values and the flags after them share the word its 64-bit bitset took.
template <std::size_t N, typename T = double> class DEVPACK_COMMON_API param_values {
    static_assert(N <= 32, "the given bits are one 32-bit word");

public:
    [[nodiscard]] T get(std::uint64_t id) const { return values_.at(id); }
    [[nodiscard]] T& operator[](std::uint64_t id) { return values_[id]; }
    [[nodiscard]] T operator[](std::uint64_t id) const { return values_[id]; }
    void set(std::uint64_t id, T value, bool given) {
        if (given) {
            given_ |= bit(id, "bitset::set");
        }
        values_.at(id) = value;
    }
    [[nodiscard]] bool is_given(std::uint64_t id) const {
        return (given_ & bit(id, "bitset::test")) != 0;
    }
    // The values in id order (set-up writes the defaults there).
    [[nodiscard]] T* data() { return values_.data(); }

private:
    static std::uint32_t bit(std::uint64_t id, char const* where) {
        if (id >= N) {
            throw_bit_out_of_range(where, id, N);
        }
        return std::uint32_t{1} << id;
    }

    std::array<T, N> values_{};
    std::uint32_t given_ = 0;
};

// The text std::array gives for a place beyond it ("array::at").
[[noreturn]] DEVPACK_COMMON_API void throw_place_out_of_range(std::uint64_t place,
                                                              std::size_t size);

// N real values indexed by their table ids, each with a given bit, as param_values holds them,
// but only the ids marked in `Kept` (bit k for id k) lie in the object: the others are values
// that only some variants read (a model's geometry, temperature coefficients, self-heating,
// an initial condition) and lie in a block made the first time one of them takes anything but
// its table default (compared bit for bit, so -0 and NaNs read back as stored). Without the
// block each of them reads as its default in `Defaults`, the kind's table defaults; a plain
// element set up from the table therefore never makes the block. Copies copy the block.
//
// The block may also carry `Extra` working slots of the kind (0 when made) that only the same
// rare variants use: a kind reaches them through extras(), which makes the block, so that a
// plain element keeps no room for them.
template <std::size_t N, std::uint32_t Kept, std::array<double, N> const& Defaults,
          std::size_t Extra = 0>
class DEVPACK_COMMON_API split_values {
    static_assert(N <= 32, "the given bits are one 32-bit word");

public:
    [[nodiscard]] static constexpr bool is_kept(std::uint64_t id) {
        return id < N && ((Kept >> id) & 1U) != 0;
    }

    static constexpr std::size_t csKept = static_cast<std::size_t>(std::popcount(Kept));
    static constexpr std::size_t csMoved = N - csKept;
    static constexpr std::int8_t csNotKept = -1;
    // The place of each id among the kept values, or csNotKept.
    static constexpr std::array<std::int8_t, N> csKeptPlaces = [] {
        std::array<std::int8_t, N> places{};
        std::int8_t next = 0;
        for (std::size_t id = 0; id < N; ++id) {
            places[id] = ((Kept >> id) & 1U) != 0 ? next++ : csNotKept;
        }
        return places;
    }();

    split_values() = default;
    split_values(split_values const& other)
        : moved_(other.moved_ != nullptr ? std::make_unique<moved_block>(*other.moved_) : nullptr),
          kept_(other.kept_), given_(other.given_) {}
    split_values& operator=(split_values const& other) {
        if (this != &other) {
            kept_ = other.kept_;
            given_ = other.given_;
            moved_ =
                other.moved_ != nullptr ? std::make_unique<moved_block>(*other.moved_) : nullptr;
        }
        return *this;
    }
    split_values(split_values&&) noexcept = default;
    split_values& operator=(split_values&&) noexcept = default;
    ~split_values() = default;

    // An id beyond the values raises std::out_of_range as std::array::at words it.
    [[nodiscard]] double get(std::uint64_t id) const {
        if (id >= N) {
            throw_place_out_of_range(id, N);
        }
        return (*this)[id];
    }
    [[nodiscard]] double operator[](std::uint64_t id) const {
        if (is_kept(id)) {
            return kept_[place(id)];
        }
        return moved_ != nullptr ? (*moved_)[place(id)] : Defaults[id];
    }
    // Writes a value without marking it given.
    void put(std::uint64_t id, double value) {
        if (is_kept(id)) {
            kept_[place(id)] = value;
            return;
        }
        if (moved_ == nullptr) {
            if (std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(Defaults[id])) {
                return;
            }
            moved_ = std::make_unique<moved_block>(moved_defaults());
        }
        (*moved_)[place(id)] = value;
    }
    void set(std::uint64_t id, double value, bool given) {
        if (given) {
            given_ |= bit(id, "bitset::set");
        }
        if (id >= N) {
            throw_place_out_of_range(id, N);
        }
        put(id, value);
    }
    [[nodiscard]] bool is_given(std::uint64_t id) const {
        return (given_ & bit(id, "bitset::test")) != 0;
    }
    // The value of a kept id in place (a stamp's value slot).
    [[nodiscard]] double& kept(std::uint64_t id) { return kept_[place(id)]; }
    // The kept values in id order; csKeptPlaces says where each id lies.
    [[nodiscard]] double* kept_data() { return kept_.data(); }
    [[nodiscard]] bool holds_moved() const { return moved_ != nullptr; }
    // The working slots, in the block (made here when there is none yet); they stay in place
    // as long as the values do.
    [[nodiscard]] double* extras() {
        static_assert(Extra > 0, "the kind keeps no working slots");
        if (moved_ == nullptr) {
            moved_ = std::make_unique<moved_block>(moved_defaults());
        }
        return moved_->data() + csMoved;
    }
    // The working slots when the block is held, else null.
    [[nodiscard]] double const* held_extras() const {
        static_assert(Extra > 0, "the kind keeps no working slots");
        return moved_ != nullptr ? moved_->data() + csMoved : nullptr;
    }
    // The bytes of the block, when there is one.
    [[nodiscard]] std::uint64_t moved_bytes() const {
        return moved_ != nullptr ? sizeof(moved_block) : 0;
    }

private:
    using moved_block = std::array<double, csMoved + Extra>;

    // Each id's place among the kept values or in the block, looked up rather than counted.
    static constexpr std::array<std::uint8_t, N> csPlaces = [] {
        std::array<std::uint8_t, N> places{};
        std::uint8_t kept = 0;
        std::uint8_t moved = 0;
        for (std::size_t id = 0; id < N; ++id) {
            places[id] = ((Kept >> id) & 1U) != 0 ? kept++ : moved++;
        }
        return places;
    }();

    static constexpr std::size_t place(std::uint64_t id) { return csPlaces[id]; }
    static constexpr moved_block moved_defaults() {
        moved_block values{};
        for (std::size_t id = 0; id < N; ++id) {
            if (!is_kept(id)) {
                values[place(id)] = Defaults[id];
            }
        }
        return values;
    }
    static std::uint32_t bit(std::uint64_t id, char const* where) {
        if (id >= N) {
            throw_bit_out_of_range(where, id, N);
        }
        return std::uint32_t{1} << id;
    }

    std::unique_ptr<moved_block> moved_;
    std::array<double, csKept> kept_{};
    std::uint32_t given_ = 0;
};

// The temperature a device runs at, in degrees Celsius, when the instance does not give one:
// the model's t_abs when the card sets it, else the circuit temperature plus the card's
// t_rel_global when it sets that, else the circuit temperature; then trise when given.
DEVPACK_COMMON_API double device_temperature(granite::circuit::model const* card,
                                             std::uint64_t t_abs_id, std::uint64_t t_rel_id,
                                             double circuit_kelvin, bool trise_given, double trise);

// Whether the card's temperature (rounded to 6 digits, as its bounds) lies outside
// [min, max]; the three ids are the card's value and bounds of one quantity.
DEVPACK_COMMON_API bool outside_model_bounds(granite::circuit::model const& card, double value,
                                             std::uint64_t min_id, std::uint64_t max_id);

// The first steps of every passive model card's preprocessing: the option "tempmax" (unless
// it still holds its application default) replaces the card's tempmax; a card without tnom
// takes the option's with "DEVICE-23" (kind, card) on "vlt/warning"; a tnom at or below
// absolute zero is "DEVICE-26" (card, "TNOM", value, "less than", "absolute zero") on
// "vlt/error" and gives false.
DEVPACK_COMMON_API bool preprocess_model_temperatures(granite::circuit::model& card,
                                                      std::string const& kind,
                                                      std::uint64_t tempmax_id,
                                                      std::uint64_t tnom_id);
// Its two steps for a kind that checks in an order of its own: the option "tempmax" onto the
// card; and, for a card without tnom, the option's tnom, with "DEVICE-23" (kind, card) on
// "vlt/warning" the first time for the card (true when the card took it).
DEVPACK_COMMON_API void override_model_tempmax(granite::circuit::model& card,
                                               std::uint64_t tempmax_id);
DEVPACK_COMMON_API bool take_option_tnom(granite::circuit::model& card, std::string const& kind,
                                         std::uint64_t tnom_id);

// The option "tnom" in degrees Celsius.
DEVPACK_COMMON_API double option_tnom();
// ((tc2 ΔT + tc1) ΔT + 1) pparam, or pparam when the two temperatures are equal.
DEVPACK_COMMON_API double temperature_factor(double device_kelvin, double nominal_kelvin,
                                             double tc1, double tc2, double pparam);

// Declares one output variable on a builder: out_with_init follows a given second name.
DEVPACK_COMMON_API void
add_output(granite::circuit::device_info::output_parameter_table_easy_init& builder,
           std::string const& name, real_output reader, std::string const& unit,
           std::string const& description, std::string const& op_name = {},
           bool out_with_all = true);
DEVPACK_COMMON_API void
add_output(granite::circuit::device_info::output_parameter_table_easy_init& builder,
           std::string const& name, complex_output reader, std::string const& unit,
           std::string const& description, bool out_with_all = true);
// Pins "p" (terminal "n+") and "n" (terminal "n-"), the device current meaning pin p's.
DEVPACK_COMMON_API void declare_two_pins(granite::circuit::device_info::manifest& m);

// The pin currents "p" (into pin p) and "n" (its negative, left out of "all outputs") and the
// power entry, as every two-terminal kind declares them on one of its tables.
DEVPACK_COMMON_API void
add_terminal_outputs(granite::circuit::device_info::output_parameter_table& table, real_output p,
                     real_output n, real_output power, std::string const& power_description);
DEVPACK_COMMON_API void
add_terminal_outputs(granite::circuit::device_info::output_parameter_table& table, complex_output p,
                     complex_output n, complex_output power, std::string const& power_description);
// A noise entry: real-valued, optionally a flicker source.
DEVPACK_COMMON_API void
add_noise_output(granite::circuit::device_info::output_parameter_table_easy_init& builder,
                 std::string const& name, real_output reader, std::string const& unit,
                 std::string const& description, bool flicker = false);

// Two nets joined by a branch that conducts at DC, as a resistor joins them: each enters the
// other's set in the DC-path and the connection tables. One net joins nothing.
DEVPACK_COMMON_API void add_conducting_pair(granite::circuit::topology::check& check,
                                            granite::circuit::id const& a,
                                            granite::circuit::id const& b);

// Node values of the present results: the real solution (DC, transient) and the complex one
// (small-signal analyses, real and imaginary parts side by side), by matrix index.
DEVPACK_COMMON_API double real_node(voltaic::solver::results const& results, std::uint64_t index);
DEVPACK_COMMON_API std::complex<double> complex_node(voltaic::solver::results const& results,
                                                     std::uint64_t index);

} // namespace voltaic::plugin::device
