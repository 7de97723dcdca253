// voltaic::output::pz_results: the poles and zeros of one pole-zero run as the output
// controller publishes them ("output::pole_zero_results"). The analysis owns the record and
// refills it for each send; a subscriber copies what it keeps.
//
// Every root of a list carries the list's base serial and its own running index 1, 2, ...
// with the root (rad/s) and its quality factor Q = -|p| / (2 Re p) (0 when Re p is 0).
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/output/output_id.h"

#include <complex>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace voltaic::output {

class VOLTAIC_SOLVER_API pz_results {
public:
    using root = std::pair<std::complex<double>, double>; // the root and its Q
    using entry = std::pair<result_id, root>;
    using roots = std::vector<std::complex<double>>;

    // Q of a root: 0 on the imaginary axis.
    [[nodiscard]] static double quality(std::complex<double> p);

    // Each appends the roots in order, numbering them after the list's base identifier.
    void add_poles(roots const& list) { add(list, poles, pole_id); }
    void add_zeros(roots const& list) { add(list, zeros, zero_id); }
    void add_cancelled_poles(roots const& list) { add(list, cancelled_poles, cancelled_pole_id); }
    void add_cancelled_zeros(roots const& list) { add(list, cancelled_zeros, cancelled_zero_id); }
    // Empties the four lists and sets their running indices back to 0 (serials stay).
    void clear_roots();

    std::string input_pos;
    std::string input_neg;
    std::string output_pos;
    std::string output_neg;
    std::int32_t function_type = 1; // 1 voltage gain, 2 impedance
    std::int32_t pzsort = 0;
    output_id id;
    double temperature = 0.0; // degrees Celsius
    double reltol = 0.0;
    double iabstol = 0.0;
    double vabstol = 0.0;
    double scale_factor = 1.0;
    std::vector<entry> poles;
    std::vector<entry> zeros;
    std::vector<entry> cancelled_poles;
    std::vector<entry> cancelled_zeros;
    result_id pole_id;
    result_id zero_id;
    result_id cancelled_pole_id;
    result_id cancelled_zero_id;

private:
    static void add(roots const& list, std::vector<entry>& to, result_id& base);
};

} // namespace voltaic::output
