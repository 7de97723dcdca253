// One wave of an SDF chart, and the colour cycle of a chart's waves.
#pragma once

#include "sgdfapi/export.h"

#include <array>
#include <cfloat>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace sgdfapi {

class SGDF_API color {
public:
    static std::array<std::uint32_t, 15> const csColors;
    // The colour at the cycle position, which then advances (after the last colour comes the
    // first again).
    std::uint32_t next();
    std::uint64_t position = 0;
};

class SGDF_API signal {
public:
    signal();
    signal(signal const& other) = default;
    signal& operator=(signal const& other) = default;

    // Appends a Y value and widens y_min and y_max to it.
    void add_real_value(float y);
    std::uint64_t get_total_points() const;
    // The wave's lines of a chart set-up, taking its colour from the cycle.
    void write_chart_setup(std::ostream& out, color& cycle) const;
    // The wave's data block; throws std::out_of_range when Y (or imaginary Y) values are missing.
    void write_data(std::ostream& out) const;
    // Thins the points in place: "abstol" (a absolute, b relative tolerance) or "deviation"
    // (a the tolerance). Complex waves and other methods are left unchanged.
    void filter_data(std::string const& method, double a, double b);

    std::string name;
    std::string y_unit;
    std::vector<float> x_values;
    std::vector<float> y_values;
    std::vector<float> y_imag_values;
    bool is_complex = false;
    float y_min = FLT_MAX;
    float y_max = -FLT_MAX;
    float x_min = FLT_MAX;
    float x_max = -FLT_MAX;
};

} // namespace sgdfapi
