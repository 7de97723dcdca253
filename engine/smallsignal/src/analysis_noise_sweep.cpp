/*
 * Adds noise figures to an AC sweep: for a frequency point it derives the output noise, the gain,
 * the input-referred noise and a running total. solve_ac_system runs the adjoint solution, then
 * the noise evaluation, and extends the total last. The total relies on previous_frequency from
 * the point before, so points must be solved in sweep order. get_analysis_results hands over the
 * figures last computed.
 */
#include "voltaic/smallsignal/analysis_noise_sweep.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/output/result_records.h"
#include "voltaic/output_control/collection.h"
#include "voltaic/solver/circuit.h"

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/flattened.h>

#include <cmath>
#include <complex>

namespace voltaic::analysis {

granite::circuit::parameter_table analysis_noise_sweep::csParamTable;

analysis_noise_sweep::~analysis_noise_sweep() = default;

void analysis_noise_sweep::solve_ac_system() {
    ac_flow->solve_adjoint(solution, output_positive, output_negative, frequency);
    solver::circuit* c = solver_circuit();
    calculate_input_noise(c->evaluate_total_noise(ac_results));
    // Each point's density stands for the band back to the previous point; the band's width
    // counts whichever way the sweep runs.
    double const band = std::abs(frequency - previous_frequency);
    // Powers add, not amplitudes, so the old root is squared again: a total of 3 and an output
    // noise of 2 over a band of 4 give sqrt(9 + 16) = 5.
    total_noise = std::sqrt(total_noise * total_noise + output_noise * output_noise * band);
    previous_frequency = frequency;
}

std::uint64_t analysis_noise_sweep::point_work() const {
    std::uint64_t work = analysis_ac_sweep::point_work();
    solver::circuit const* c = solver_circuit();
    if (c == nullptr || c->fc == nullptr)
        return work;
    if (auto const* noisy = c->fc->get_devices().find_group("noisy"))
        for (auto const& entry : *noisy)
            work += entry.second->size();
    return work;
}

void analysis_noise_sweep::calculate_input_noise(double density) {
    // A NaN density fails this test too and is handled like a negative one.
    if (density >= 0.0) {
        output_noise = std::sqrt(density);
    } else {
        glError.do_named_packet("NOISE-1", frequency);
        output_noise = 0.0;
        fail();
    }
    double const* x = ac_results.solutions[0];
    // Solutions interleave real and imaginary parts: node 3 lies at 6 and 7.
    std::complex<double> const in(x[2 * input_positive] - x[2 * input_negative],
                                  x[2 * input_positive + 1] - x[2 * input_negative + 1]);
    gain = std::abs(in);
    // Zero gain yields zero input noise instead of a division by zero.
    input_noise = gain > 0.0 ? output_noise / gain : 0.0;
}

void analysis_noise_sweep::get_analysis_results(output_port& out, output::analysis_results& r) {
    output::collection const* c = out.get_collection(task_id, output);
    if (c == nullptr)
        return;
    struct value {
        char const* name;
        double number;
    };
    for (value const v : {value{"onoise", output_noise}, value{"total_noise", total_noise},
                          value{"inoise", input_noise}, value{"gain", gain}}) {
        if (!c->needs_analysis_output(v.name))
            continue;
        auto const found = c->analysis_outputs.find(v.name);
        if (found == c->analysis_outputs.end())
            continue;
        // An unselected value is still recorded, with the flag false.
        bool const selected = c->analysis_output_requests.count(v.name) != 0;
        r.real_values.emplace_back(found->second.id, v.number, selected);
    }
}

} // namespace voltaic::analysis
