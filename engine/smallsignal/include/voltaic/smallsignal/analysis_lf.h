// voltaic::analysis::analysis_lf: the loop finder ("lf"). It linearises the circuit at its
// operating point, looks for the weakly damped complex poles in the band freqmin..freqmax
// (damping ratio below dampmax) and reports every group of nearly coinciding poles with the
// nodes whose driving-point impedance it dominates as a "risky return loop": in the loops
// file ("cml::loops_path") and as a count on the engine's standard output.
//
// Circuits of at most romsize nodes (ground included) take the dense path: the eigenvalues
// and eigenvectors of G^-1 C by the DC flow's linear system. Larger ones take the
// reduced-order path (lf_mor): a rational Krylov pole search and projected models per node.
// Both feed one report.
//
// Run: header; the operating point (unless one was handed in); the output opened with the
// initial header and results; poles; residues and loops (or "LF-1" when there are none); the
// footer; the output closed.
#pragma once

#include "voltaic/analyses/analysis.h"
#include "voltaic/analyses/dcflow.h"
#include "voltaic/base/export.h"
#include "voltaic/circuit/results.h"
#include "voltaic/output/header.h"
#include "voltaic/smallsignal/crt_random.h"
#include "voltaic/smallsignal/lf_mor.h"

#include "granite/circuit/flattened/parameter_table.h"

#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace voltaic::solver {
class circuit;
}

namespace voltaic::analysis {

class VOLTAIC_SOLVER_API analysis_lf : public analysis {
public:
    enum et_integer : std::uint64_t { evOrder = 0, evSensitivity = 1, evRomsize = 2 };
    enum et_number : std::uint64_t {
        evZmin = 0,
        evDampmax = 1,
        evFreqtol = 2,
        evFreqmin = 3,
        evFreqmax = 4,
        evVabstol = 5,
        evIabstol = 6,
        evReltol = 7
    };
    enum et_text : std::uint64_t { evRdinit = 0, evInitError = 1, evWrinit = 2 };

    static analysis* create_analysis(statement_view const& statement, task_link& owner);

    analysis_lf(statement_view const& statement, task_link& owner);
    ~analysis_lf() override;

    [[nodiscard]] std::string get_initerror() const override;
    [[nodiscard]] std::string get_wrinit() const override;
    void set_dc_op_result(solver::results const& r) override;
    [[nodiscard]] bool is_small_signal() const override { return true; }
    bool check() override { return true; }
    bool prepare_run() override;
    std::pair<bool, bool> run() override;
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    void get_analysis_size(osprey::mem_info& report) const override;
    void cleanup_parameters() override;
    granite::circuit::parameter_table& get_parameter_table() override { return csParamTable; }

    static void init_param_table();
    static granite::circuit::parameter_table csParamTable;

    void output_header();
    void output_open();
    void write_init_outputs();
    void output_footer();
    void compute_poles();
    void compute_residues();
    void compute_loops();
    void print_node_map();

    // Whether the reduced-order path is taken (a flattened circuit of more than romsize nodes).
    [[nodiscard]] bool is_reduced_order() const;
    // The selected nodes: 1 .. n - 1 whose node names nets of the topology graph (an index
    // without a node record throws granite::circuit::invalid_id).
    [[nodiscard]] std::vector<std::int32_t> selected_nodes() const;
    // The poles of the active path as it stores them (s reduced-order, -s dense).
    [[nodiscard]] std::vector<std::complex<double>> pole_source() const;
    // The loops file's path: "cml::loops_path", with the punch point and change extension.
    [[nodiscard]] std::string loops_path() const;
    // The bytes the dense path would hold for n nodes.
    [[nodiscard]] static double dense_bytes(std::uint64_t n);

    std::vector<std::int32_t> node_list;
    solver::results dc_results{1, 1};
    std::unique_ptr<dcflow> dc_flow;
    output::header header;
    crt_random random;
    lf_mor mor{random};
    bool dc_result_given = false;

private:
    [[nodiscard]] solver::circuit& solver_circuit() const;
    [[nodiscard]] lf_pencil pencil() const;
};

} // namespace voltaic::analysis
