/*
 * Collects the waves of one chart and prints them as two stretches of text, the set-up and the
 * data. Both writers first derive the X axis afresh from the signals' stored limits, so nothing
 * about the axis is cached and later changes to a signal or to the scale settings show in the next
 * writing. The setters choose the chart type and scale, which must be in place before writing.
 * Both writers then walk the signals in key order and let each one print its own part, so set-up
 * and data list the waves in the same order.
 */
#include "sgdfapi/analysis.h"

#include <cmath>
#include <ostream>
#include <sstream>

namespace sgdfapi {

namespace {

// On a linear scale minimum and maximum are X values; on a logarithmic scale they are exponents of
// the log base.
struct x_axis {
    std::int64_t divisions = 10;
    float division_size = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
};

// Powers of the log base are counted up to this many; more cannot be a float's exponent.
constexpr int csMaxExponent = 1100;

// Counts how many whole powers of the base fit in the value: 1500 with base 10 passes 10, 100 and
// 1000 but not 10000, giving 3. Any value below the base gives 0, including zero and negative
// ones.
int exponent_below(float value, double base) {
    int k = 0;
    // The power is rounded to float because the value already is: 1e11 stored as a float is
    // 99999997952, which would miss an unrounded 1e11 and count one too few. The limit ends the
    // loop for an infinite value, which passes every comparison.
    while (k < csMaxExponent && value >= static_cast<float>(std::pow(base, k + 1))) {
        ++k;
    }
    return k;
}

x_axis axis_of(analysis const& a) {
    float lo = FLT_MAX;
    float hi = -FLT_MAX;
    // Only x_min and x_max are read, not x_values, so whoever fills the points must keep these
    // limits current.
    for (auto const& [key, s] : a.signals) {
        lo = std::min(lo, s.x_min);
        hi = std::max(hi, s.x_max);
    }
    x_axis axis;
    if (a.scale_mode != 1) {
        axis.divisions = 10;
        // The difference is taken in double because the span of two floats can exceed the float
        // range: from -3e38 to 3e38 it is 6e38, while a tenth of it, 6e37, fits again.
        axis.division_size =
            static_cast<float>((static_cast<double>(hi) - static_cast<double>(lo)) * 0.1);
        axis.minimum = lo;
        axis.maximum = hi;
        return axis;
    }
    double const base = a.log_base;
    int const low = exponent_below(lo, base);
    int const high = exponent_below(hi, base);
    // Limits within the same power would leave an axis of no width, so the top moves up by one.
    // From 20 to 50 in base 10 both exponents are 1, and the axis runs from 1 to 2 with one
    // division.
    int const top = high == low ? high + 1 : high;
    axis.minimum = static_cast<float>(low);
    axis.maximum = static_cast<float>(top);
    axis.divisions = top - low;
    // Each division spans one power of the base, so 10 to 1e6 in base 10 gives exponents 1 to 6
    // and five divisions.
    axis.division_size = 1.0f;
    return axis;
}

// Formats in a stream of its own, leaving the flags and precision of the output stream untouched.
// The 15 decimals show the float's own rounding: 0.1f comes out as 1.000000014901161e-01.
std::string real(float v) {
    std::ostringstream s;
    s.setf(std::ios::scientific, std::ios::floatfield);
    s.precision(15);
    s << static_cast<double>(v);
    return s.str();
}

} // namespace

void analysis::set_anal_type(et_anal_type type) {
    if (type == ea_op) {
        chart_type = "Table";
        // The type and the view must change together: the type sets the ChartTable line, while a
        // view other than 4 leaves out the cell lines around each wave.
        chart_view = -1;
    } else {
        chart_type = "XY Scatter";
        chart_view = 4;
    }
}

void analysis::set_sweep_type(et_sweep_type type) {
    if (type == es_octave) {
        scale_mode = 1;
        log_base = 8;
    } else if (type == es_decade) {
        scale_mode = 1;
        log_base = 10;
    } else {
        // Mode 0 alone makes the axis linear; the base is still printed in the set-up, so it
        // returns to 10.
        scale_mode = 0;
        log_base = 10;
    }
}

sgdfapi::signal& analysis::get_signal(std::string const& key) {
    // The reference stays valid while further signals are added, as map insertion moves no
    // element. The key is not copied into the signal's name.
    return signals[key];
}

std::uint64_t analysis::get_total_points() const {
    std::uint64_t total = 0;
    for (auto const& [key, s] : signals) {
        total += s.get_total_points();
    }
    return total;
}

void analysis::write_chart_setup(std::ostream& out) const {
    x_axis const axis = axis_of(*this);
    out << "Chart: " << name << '\n'
        << "ChartView: " << chart_view << '\n'
        << "ChartTitle: " << '\n'
        << "ChartBackgroundColor: 15269887" << '\n'
        << "ChartForegroundColor: 0" << '\n'
        << "ChartGridColor: 10066329" << '\n'
        << "ChartXDivisions: " << axis.divisions << '\n'
        << "ChartXOffset: 0.00000000000000E+000" << '\n'
        << "ChartXDivSize: " << real(axis.division_size) << '\n'
        << "ChartXMin: " << real(axis.minimum) << '\n'
        << "ChartXMax: " << real(axis.maximum) << '\n'
        << "ChartAutoXMin: TRUE" << '\n'
        << "ChartAutoXMax: TRUE" << '\n'
        << "ChartAutoXDiv TRUE" << '\n'
        << "ChartUseXDefaults: FALSE" << '\n'
        << "ChartXDataType: 0" << '\n'
        << "ChartPrimaryYDataType: 0" << '\n'
        << "ChartXScaleMode: " << scale_mode << '\n'
        << "ChartXScaleLogBase: " << log_base << '\n'
        << "ChartYScaleMode: 0" << '\n'
        << "ChartBoldWaves: FALSE" << '\n'
        << "ChartHighlightSimilarWaves: TRUE" << '\n'
        << "ChartShowDataPoints: FALSE" << '\n'
        << "ChartShowWaveSymbols: FALSE" << '\n'
        << "ChartShowChartTitle: TRUE" << '\n'
        << "ChartShowPlotTitle: TRUE" << '\n'
        << "ChartShowAxisLabels: TRUE" << '\n'
        << "ChartSimDataPanel: FALSE" << '\n'
        << "ChartFFTLength: 128" << '\n'
        << "ChartDisplayMeasurements: FALSE" << '\n'
        << "ChartCursorDisplay_AcRms: FALSE" << '\n'
        << "ChartCursorDisplay_RMS: FALSE" << '\n'
        << "ChartCursorDisplay_Average: FALSE" << '\n'
        << "ChartCursorDisplay_BminusA: FALSE" << '\n'
        << "ChartCursorDisplay_Frequency: FALSE" << '\n'
        << "ChartCursorDisplay_Maximum: FALSE" << '\n'
        << "ChartCursorDisplay_Minimum: FALSE" << '\n'
        << "ChartCursorDisplay_RMS: FALSE" << '\n'
        << "ChartCursorDisplay_XY: TRUE" << '\n'
        << "ChartFourier: FALSE" << '\n'
        << "ChartTable: " << (chart_type == "Table" ? "TRUE" : "FALSE") << '\n'
        << "ChartType: " << chart_type << '\n'
        << "ChartXUnitStr: " << x_unit << '\n'
        << "ChartXLabel: " << x_label << '\n'
        << "ChartDeltaItem: 0" << '\n';
    // The signals advance this copy, so one wave's colour depends on those before it in key order.
    color cycle = colors;
    std::uint64_t cell = 0;
    for (auto const& [key, s] : signals) {
        if (chart_view == 4) {
            out << "Cell: " << cell << '\n'
                << "CellHeight: 520" << '\n'
                << "CellIsScaled: TRUE" << '\n'
                << "CellTitle: " << '\n'
                << "CellXGrid: TRUE" << '\n'
                << "CellYGrid: TRUE" << '\n'
                << "CellMinorGrid: TRUE" << '\n'
                << "CellGridStyle: 0" << '\n'
                << "CellAxisDivisions: 6" << '\n'
                << "CellAxisLabel: " << '\n'
                << "CellAxisUnits: " << '\n'
                << "CellAxisAutoMin: TRUE" << '\n'
                << "CellAxisAutoMax: TRUE" << '\n'
                << "CellAxisAutoDiv: TRUE" << '\n'
                << "CellAxisAutoUnits: TRUE" << '\n'
                << "CellAxisDivSize: 1.00000000000000E+000" << '\n'
                << "CellAxisOffset: 0.00000000000000E+000" << '\n';
        }
        // The wave's lines must fall between the cell's opening lines and its CellSelectedAxis
        // line.
        s.write_chart_setup(out, cycle);
        if (chart_view == 4) {
            out << "CellSelectedAxis: 0" << '\n';
        }
        ++cell;
    }
    out << "ChartCursorAXPos: 0" << '\n'
        << "ChartCursorAYPos: 0" << '\n'
        << "ChartCursorAXVal: 0.00000000000000E+000" << '\n'
        << "ChartCursorAYVal: 0.00000000000000E+000" << '\n'
        << "ChartCursorBXPos: 0" << '\n'
        << "ChartCursorBYPos: 0" << '\n'
        << "ChartCursorBXVal: 0.00000000000000E+000" << '\n'
        << "ChartCursorBYVal: 0.00000000000000E+000" << '\n'
        << "ChartActiveCellIndex: 0" << '\n'
        << "ChartTopCellIndex: 0" << '\n';
}

void analysis::write_data(std::ostream& out) const {
    x_axis const axis = axis_of(*this);
    out << "Chart: " << name << '\n'
        << "ChartXMinReal: " << real(axis.minimum) << '\n'
        << "ChartXMaxReal: " << real(axis.maximum) << '\n';
    for (auto const& [key, s] : signals) {
        // An exception for missing values passes through here, leaving the heading and any earlier
        // waves already in the stream.
        s.write_data(out);
    }
}

} // namespace sgdfapi
