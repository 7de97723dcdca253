/*
 * Solves the adjoint system once per frequency and reads the transfer function of every source
 * from that one solution. get_analysis_results matches the sources with the declared results by
 * name and takes each value from the rows stored in the table it was given.
 */
#include "voltaic/smallsignal/analysis_xf_sweep.h"

#include "voltaic/output/result_records.h"
#include "voltaic/output_control/collection.h"

namespace voltaic::analysis {

granite::circuit::parameter_table analysis_xf_sweep::csParamTable;

analysis_xf_sweep::~analysis_xf_sweep() = default;

void analysis_xf_sweep::solve_ac_system() {
    // The right-hand side is +1 at outp and −1 at outn, so x[k] carries its sign.
    ac_flow->solve_adjoint(solution, output_negative, output_positive, frequency);
}

std::complex<double> analysis_xf_sweep::get_output_value(std::uint64_t first,
                                                         std::uint64_t second) const {
    // Row n is stored as real part at 2n and imaginary part at 2n + 1. Rows 5 and 3 give the
    // complex value at 10 and 11 minus the one at 6 and 7; a second row of 0 subtracts nothing.
    double const* x = ac_results.solutions[0];
    std::complex<double> value(x[2 * first], x[2 * first + 1]);
    if (second != 0)
        value -= std::complex<double>(x[2 * second], x[2 * second + 1]);
    return value;
}

void analysis_xf_sweep::get_analysis_results(output_port& out, output::analysis_results& r) {
    output::collection const* c = out.get_collection(task_id, output);
    if (c == nullptr || transfer_outputs == nullptr)
        return;
    for (auto const& [source, rows] : *transfer_outputs) {
        auto const found = c->analysis_outputs.find(source);
        // A source without a declared result is skipped, and the others are still reported.
        if (found == c->analysis_outputs.end())
            continue;
        r.complex_values.emplace_back(found->second.id, get_output_value(rows.first, rows.second),
                                      true);
    }
}

} // namespace voltaic::analysis
