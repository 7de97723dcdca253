// voltaic::newton::newton_tran: the Newton solver of one transient time point.
#pragma once

// Per point the transient analysis fills a newton_input and calls loop (or loop_krylov) and
// reads the newton_result. Around the base loop this class adds: the predictor as the initial
// guess, the time-integration currents a0 q_n + a1 q_{n-1} (+ a2 q_{n-2}) in the right-hand
// side and a0 C in the Jacobian, KCL tolerances from the node currents and charges, the
// truncation-error estimate from the distance between solution and predictor (the margin
// tol / |x - p| at the worst node), a bound on the size of the first update ("delta maxed
// out: "), the vsectol test, longer iteration limits while devices limit, and in coupled mode
// a change of the time step inside the run ("check step size").
//
// Restart data: the section "_newton_tran_": lte_ratio (8-byte double) and worst_lte_node
// (8-byte signed integer), little-endian; then, each as an 8-byte length and its bytes, the
// running states of the KCL, node update, branch update and truncation-error tests in this
// order, and the latency state (the last update, which the next point's first latency
// marking adds to, and each partial-update node's accumulated change and latency). An older
// file ends after the first 16 bytes. The states are put back by restore_running_state,
// once the continued run's set-up has made the tests and the nodes. The store keeps the
// section as its pieces (the head, each length and each state), as they were made.

#include "voltaic/base/export.h"
#include "voltaic/newton/newton.h"
#include "voltaic/newton/newton_io.h"
#include "voltaic/newton/node_checker.h"

#include <array>
#include <set>
#include <string>
#include <vector>

namespace voltaic {
class save_restore;
}

namespace voltaic::matrix {
class asmp;
}

namespace voltaic::newton {

namespace detail {
class jacobian_repeat;
}

class VOLTAIC_SOLVER_API newton_tran : public newton {
public:
    // The margin reported when no node has a prediction error (1 / 0.729).
    static constexpr double csFreeMargin = 1.371742112;
    // Margins below this fail the point; smaller ones are reported as csMarginFloor.
    static constexpr double csFailMargin = 0.008;
    static constexpr double csMarginFloor = 0.0005787037;

    explicit newton_tran(solver::results& r);
    ~newton_tran() override;

    using newton::loop;
    using newton::loop_krylov;

    void init(solver::newton_circuit* c, solver::linsys* l) override;
    void initialize() override;
    void finalize() override;
    void evaluate_nl_dev() override;
    void form_rhs() override;
    void form_jac() override;
    // The Jacobian's loads (load_jac_matrix's and the charge stores' at a0) in one parallel
    // pass by rows; false, with nothing loaded, where the stores do not allow it or are short.
    bool load_jac_by_rows(double a0);
    void check_kcl() override;
    void check_update() override;
    void check_solution() override;
    [[nodiscard]] bool wants_update_norm() const override;
    [[nodiscard]] solver::node_checker* wants_update_trial(double const*& w) override;
    [[nodiscard]] solver::node_checker* wants_worst_trial(double const*& v, double const*& w,
                                                          double const*& p) override;
    void compute_residue() override;
    void form_ef_jac() override;
    void form_krylov_jac() override;
    [[nodiscard]] bool is_limiting() override;
    // Whether check_kcl, next after form_rhs in the iteration, renews the KCL tolerances from
    // the right-hand side as form_rhs leaves it; form_rhs then renews them in its own pass.
    [[nodiscard]] virtual bool renews_kcl_after_rhs();
    [[nodiscard]] std::uint64_t get_self_size() const override;
    [[nodiscard]] std::uint64_t get_newton_size() const override;
    void print_timer() override;
    // The predictor as the initial guess (changes below prediction_threshold dropped).
    virtual void compute_initial_guess();
    // At the start of a point: the prediction, the sources at the new time and the initial
    // guess from the prediction.
    virtual void predict_and_guess();

    // One time point.
    newton_result loop(newton_input const& in);
    newton_result loop_krylov(newton_input const& in);
    // After a failed point: the failed tests again with the tolerances times factor.
    void check_with_looser_tols(double factor);
    // false with "RESTART-2" ("newton data") on "vlt/error" when the section exists already.
    bool save(save_restore& store) const;
    // A missing section, or one shorter than 16 bytes, restores nothing.
    bool restore(save_restore& store);
    // Puts the states read by restore into the circuit's tests and nodes; false when one does
    // not fit.
    bool restore_running_state();
    // The same states at an accepted point, and back to them from a point not accepted.
    void keep_running_state();
    void return_running_state();

    // Renews the KCL tolerances (the conductance and charge terms, then the checker's
    // reference). True when the same pass made the KCL test as well, with the node found to
    // fail (0 for none) in failing; false when the test is still to be made.
    bool update_kcl_tolerance(std::uint64_t& failing);
    void check_vsectol(double error);
    void check_stepsize();
    void discon_nodes_projection();

    std::uint64_t worst_lte_node = 0;
    double lte_ratio = 0.0;
    double lte_margin = csFreeMargin;
    double max_prediction_error = 0.0;
    double max_update = 0.0;
    double max_update_limit = 10.0;
    double step_change = 0.0;
    double vsectol = 0.0;
    double prediction_threshold = 0.0;
    double step_ratio_low = 0.7;
    double step_ratio_high = 3.5;
    double lte_target = 1.0;
    double min_step = 0.0;
    double max_step = 0.0;
    double initial_step = 0.0;
    double last_time = 0.0;
    double forward_change_sum = 0.0;
    double backward_change_sum = 0.0;
    double* charge_rhs = nullptr;
    double* charge_abs_sum = nullptr;
    std::vector<double> integration_vector;
    // The linear conductances' row sums of |g_ij x_j|, made by form_rhs beside G x when the
    // KCL tolerances are to be renewed at the same x; ready until update_kcl_tolerance takes them.
    std::vector<double> conductance_magnitudes;
    bool conductance_magnitudes_ready = false;
    // form_rhs renewed the KCL tolerances for the check that follows; tested says whether it
    // made the test as well, with the failing node (0 for none) in failing.
    struct renewed_kcl {
        bool renewed = false;
        bool tested = false;
        std::uint64_t failing = 0;
    };
    renewed_kcl kcl_from_rhs;
    std::vector<double> saved_solution;
    // load_jac_by_rows' home ranges in a region, weighed by the rows' entries: made again when
    // the rows, the parts or the entries in all change. Any ranges covering the rows load the
    // same values; these only even the parts' work.
    struct weighed_rows {
        std::size_t rows = 0;
        std::size_t parts = 0;
        std::size_t entries = 0;
        std::vector<std::size_t> starts;
    };
    weighed_rows jac_row_ranges;
    matrix::ija* capacitance_matrix_1 = nullptr;
    matrix::ija* capacitance_matrix_2 = nullptr;
    std::uint32_t limiting_state = 0; // 0 none, 1 limiting, 2 limiting stopped
    std::uint64_t limiting_iteration_limit = 100;
    std::uint64_t limiting_extra_iterations = 10;
    std::uint64_t forward_change_count = 0;
    std::uint64_t backward_change_count = 0;
    newton_input input;
    newton_result result;
    std::set<std::uint64_t>* discontinuous_nodes = nullptr;
    std::string message;
    // Settings the transient hands over for every run that no step of this solver reads
    // (its matrix test does nothing): the truncation-error ratio and its products with the
    // voltage tolerance (V) and the relative tolerance; whether the present point lies in the
    // matrix-test window of "cml::matrix_dump_format", and the point's step count.
    double lte_tolerance_ratio = 0.0;
    double lte_vabstol = 0.0;
    double lte_reltol = 0.0;
    bool matrix_test_on = false;
    std::uint64_t matrix_test_point = 0;

protected:
    // update_kcl_tolerance's pass, with before(begin, end) at the start of each piece of the
    // unknowns' rows and after() once the pieces are done, ahead of the rows past them;
    // summed says whether conductance_magnitudes hold |G| |x| at this x.
    template <class Before, class After>
    bool renew_kcl_tolerance(std::uint64_t& failing, bool summed, Before const& before,
                             After const& after);
    // The circuit's four convergence tests (null where it has none), in the restart order.
    [[nodiscard]] std::array<solver::node_checker*, 4> checkers() const;
    [[nodiscard]] std::string latency_state() const;
    bool restore_latency_state(std::string const& bytes);
    // The values of the nonlinear capacitance matrix as the last Jacobian load left them: the
    // first iteration of a point with fresh KCL tolerances weighs its step by them before the
    // point loads its own, so a continued run needs the ones the run had.
    [[nodiscard]] std::string capacitance_state() const;
    bool restore_capacitance_state(std::string const& bytes);
    // What restore read of the four tests' states, the latency state and the capacitance
    // values, until restore_running_state puts them back.
    std::array<std::string, 6> restored_states;
    // The states at the last accepted point (the checkers keep their own).
    std::vector<double> accepted_dx;
    std::vector<double> accepted_changes;
    std::vector<std::uint8_t> accepted_latent;
    std::vector<double> accepted_capacitance;
    bool accepted_kept = false;

    // a0, a1, a2 of the present step (the stored charge coefficients when the results use
    // them).
    [[nodiscard]] double const* integration_coefficients() const;
    // Estimates the truncation error over the LTE checker's nodes: lte_ratio, worst node,
    // largest prediction error, and (with `dis`) the nodes that raised the maximum; with
    // renew_reference, after lte_reference.
    void estimate_lte(bool renew_reference);
    // Sets the LTE checker's reference from the predictor (coupled: previous and predictor).
    void lte_reference();
    // The result fields from the status bits of the run.
    newton_result finish_point();
    void start_point(newton_input const& in);
    [[nodiscard]] bool first_iteration() const { return iterations == 1; }
    bool fresh_kcl() const;

    void jacobian_factored() override;
    std::unique_ptr<detail::jacobian_repeat> repeat;

    // The copies kept by form_ef_jac from the previous point.
    std::unique_ptr<matrix::ija> previous_c1, previous_c2;
    std::unique_ptr<matrix::dmp_matrix> previous_e;
};

} // namespace voltaic::newton
