// voltaic::newton::pst: the DC operating point by pseudo-transient continuation: backward
// Euler steps in an artificial time t from an anchor point, the independent sources ramped up
// with t until the ramp end (lambda_max), then an ordinary Newton solve at full strength once
// t passes the stop time.
#pragma once

// Pseudo capacitance: with capacitance_factor 1 a unit capacitance from every node of the
// circuit's damping matrix to its anchor value (and, while the sources ramp, ramp_gmin on the
// parallel-gmin pattern towards the anchor values); with any other factor the circuit's own
// capacitance matrices times the factor. A failed step returns to the last converged solution
// and shrinks the step; a step below lambda_min moves the anchor to the last point that
// converged within 4 iterations (at most resets_left times).
//
// The final Newton run: when it fails, the best iterate (the one with the smallest worst-node
// error) is retried once with the relative tolerance loosened to fit it, with "SOLVER-13" (the
// worst node, the tolerance) and, when that iterate did not pass KCL, "SOLVER-14"; it counts
// only when that run converges with the KCL test on. When no iterate came within 0.01, both
// warnings are sent (node 0, 0.01) and the run ends not converged: a continuation point is
// never reported as an operating point.

#include "voltaic/base/export.h"
#include "voltaic/newton/homotopy.h"

#include <fstream>
#include <vector>

namespace voltaic::newton {

class VOLTAIC_SOLVER_API pst : public src_stepping {
public:
    explicit pst(solver::results& r);
    ~pst() override;

    void init(solver::newton_circuit* c, solver::linsys* l) override;
    void initialize() override;
    void evaluate_nl_dev() override;
    void form_rhs() override;
    void form_jac() override;
    void check_update() override;
    [[nodiscard]] std::uint64_t get_self_size() const override;
    [[nodiscard]] std::uint64_t get_newton_size() const override;
    // "PST: ramp_time = <option pst_ramp_time>, stop_time = <stop_time>, pst_time=<lambda>".
    [[nodiscard]] std::string current_settings() override;
    void initialize_lvl2() override;
    void finalize_lvl2() override;
    [[nodiscard]] bool is_finished_lvl2() override;
    void save_lambda() override;
    void update_lambda() override;

    [[nodiscard]] bool is_pst_abandoned() const;
    void move_anchor_point();
    // The trace file "pst_debug_ramp_<ramp>_stop_<stop>_<minutes>:<seconds>.txt" in the
    // working directory, with a header of the node names.
    void open_debug_output();
    void write_debug_output();
    void free_mem();
    // The four arrays only (the trace file stays open): init allocates them again.
    void release_arrays();

    std::int32_t resets_left = 30;
    double time_step = 0.001;
    double anchor_time = 0.0;
    double candidate_time = 0.0;
    double stop_time = 1e14;
    double capacitance_factor = 1.0;
    double ramp_gmin = 1e-10;
    double best_error = 0.01;
    std::vector<double> anchor_solution;
    std::vector<double> last_solution;
    std::vector<double> candidate_solution;
    std::vector<double> anchor_offset;
    std::uint64_t worst_node = 0;
    matrix::ija* damping_matrix = nullptr;       // not owned
    matrix::ija* parallel_gmin_matrix = nullptr; // not owned
    bool ramp_sources = true;
    bool debug = false;
    bool best_kcl_passed = true;
    std::ofstream debug_file;

private:
    [[nodiscard]] bool ramp_active() const { return lambda_max > 0.0 && ramp_sources; }
    void set_damping(double value);
    void copy_solution(std::vector<double>& to) const;
    void restore_solution(std::vector<double> const& from);
};

} // namespace voltaic::newton
