// The transient run around its time loop: the start (header, clients, initial operating point,
// ordering, tolerances, breakpoints), the matrix set-up, the initial point from the initial
// conditions, and the end (statistics and the completion banner).
#include "voltaic/transient/analysis_tran.h"

#include "voltaic/analyses/subtol.h"
#include "voltaic/base/device_input.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/base/sim_interface_server.h"
#include "voltaic/circuit/initial_values.h"
#include "voltaic/circuit/stamp.h"
#include "voltaic/matrix/asmp.h"
#include "voltaic/newton/node_checker.h"
#include "voltaic/output/header.h"
#include "voltaic/solver/circuit.h"

#include "osprey/exception/signal_stack.h"
#include "osprey/os/os.h"
#include "osprey/os/stats.h"

#include "tran_options.h"

#include <algorithm>
#include <boost/format.hpp>
#include <cmath>
#include <string>
#include <vector>

namespace voltaic::analysis {

using namespace tran_detail;
using devices::device_input;

namespace {

// Constant-step runs of more time points than this are warned about before they start.
constexpr double csManyConstantSteps = 1e8;

// Handles, not references: the registry is made anew after a shutdown (a second job in one
// process), and a reference would outlive the profile it names.
osprey::os::stat_profile& tranop_profile() {
    static osprey::os::profile_handle p("Tran: TranOP");
    return p.get();
}

osprey::os::stat_profile& setup_profile() {
    static osprey::os::profile_handle p("Tran: Setup");
    return p.get();
}

void restart_profile(osprey::os::stat_profile& p, char const* name) {
    osprey::os::stats::instance().reset_timer(name);
    p.start_timer();
}

// Before the run's ordering. The operating point's solvers do not run again in this run:
// their vectors go, unless "dcnode_resist" asks the flow's Newton for the resistance table of
// the first output.
void release_before_ordering(dcflow& flow) {
    if (!opt_bool("dcnode_resist"))
        flow.release_work_vectors();
}

} // namespace

void analysis_tran::register_clients() {
    // A run registers its clients afresh: those of an earlier run of this analysis would
    // otherwise be polled (and advanced) twice.
    server.remove_static_clients();
    std::string const scheme = parameters.get_str(evStepctrl);
    auto add = [this](char const* n, timestep_client& c) { server.register_static_client(n, c); };
    if (scheme == "const") {
        add("const", client_const_step);
    } else if (scheme == "const_backup") {
        add("const", client_const_step);
        add("breakpoints", client_breakpoints);
        add("boundstep", client_boundstep);
        add("integration", client_integration);
        add("dvdt", client_dvdt);
        add("discontinuity", client_discontinuity);
        add("devices", client_devices);
    } else if (scheme == "lte" || scheme == "lte_conservative") {
        add("tmax", client_tmax);
        add("breakpoints", client_breakpoints);
        add("boundstep", client_boundstep);
        add("integration", client_integration);
        add("dvdt", client_dvdt);
        add("tstop", client_tstop);
        add("tstart", client_tstart);
        add("tpunch", client_tpunch);
        add("measures", client_measures);
        add("discontinuity", client_discontinuity);
        add("devices", client_devices);
    }
}

bool analysis_tran::start_run() {
    convergence_failure_reported = false;
    // 1. The analysis header.
    voltaic::output::analysis_header h("Transient");
    h.option("tstart", tstart)
        .option("tstop", tstop)
        .option("tstep", tstep)
        .option("tres", tres)
        .option("tmin", tmin)
        .option("tmax", tmax)
        .option("accuracy", static_cast<int>(parameters.get_int(evAccuracy)))
        .option("turbo", static_cast<int>(parameters.get_int(evTurbo)))
        .option("lteratio", parameters.get_dbl(evLteratio))
        .option("lterelratio", parameters.get_dbl(evLterelratio))
        .option("reltol", parameters.get_dbl(evReltol))
        .option("vabstol", parameters.get_dbl(evVabstol))
        .option("iabstol", parameters.get_dbl(evIabstol))
        .option("kcltol", parameters.get_dbl(evKcltol))
        .option("latencyratio", parameters.get_dbl(evLatencyratio))
        .option("bypass_th", parameters.get_dbl(evBypassthreshold))
        .option("dmu_th", parameters.get_dbl(evDmuthreshold))
        .option("multirateratio", parameters.get_dbl(evMultirateratio))
        .option("maxiters", static_cast<int>(parameters.get_int(evMaxiters)))
        .option("uic", static_cast<int>(parameters.get_int(evUic)))
        .option("save", static_cast<int>(parameters.get_int(evSave)))
        .option("lteref", parameters.get_str(evLteref))
        .option("updref", parameters.get_str(evUpdref))
        .option("stepctrl", parameters.get_str(evStepctrl))
        .option("method", parameters.get_str(evMethod))
        .option("lte_check", parameters.get_str(evLteCheck))
        .option("optstep", parameters.get_str(evOptstep))
        .option("ltemin", parameters.get_dbl(evLtemin))
        .option("ltemax", parameters.get_dbl(evLtemax));
    h.print();

    krylov_enabled = opt_bool("cml::krylov_enable");
    matrix_testing = opt_bool("cml::matrix_testing");

    // 2.-3. The server and its clients.
    server.min_step = tmin;
    server.set_debug_level(debug_level);
    client_tstop.approach.next = tstop;
    client_tstart.approach.next = tstart;
    client_tstart.passed = tstart == 0.0;
    client_measures.tstop = tstop;
    client_tmax.tmax = tmax;
    client_const_step.tstep = tstep;
    client_const_step.tstart = tstart;
    client_const_step.tstop = tstop;
    register_clients();

    // 4. The limiting machine's limits.
    state_machine.limiting.normal_limit =
        static_cast<std::uint64_t>(std::max(1, parameters.get_int(evMaxiters)));
    state_machine.limiting.limiting_limit =
        static_cast<std::uint64_t>(std::max(10, parameters.get_int(evMaxLimitingIters)));
    state_machine.limiting.countdown_start = 10;

    // 5. The outputs.
    start_cut = false;
    output_open();
    if (status.state == granite::status::evError || status.state == granite::status::evFatal)
        return false;
    // The outputs of a large circuit take a second and more to open: an interrupt meanwhile
    // ends the run here, its files closed by the final outputs, without an operating point.
    if (osprey::exception::stop_requested()) {
        start_cut = true;
        return true;
    }

    // 6. The initial point's device input.
    restart_profile(tranop_profile(), "Tran: TranOP");
    solver::circuit& c = circuit();
    device_input& in = c.get_device_input();
    in.analysis_kind = device_input::evTran;
    in.step_position = device_input::evFirstStep;
    in.stop_time = tstop;
    in.print_step = tstep;
    in.tres = tres;
    // The sources add the shift to the time themselves, from the initial point on.
    in.time_shift = tshift;

    // 7. A statement's "parallel_gmin" overrides the option for this run.
    if (parameters.is_given_int(evParallelGmin)) {
        saved_parallel_gmin = opt_bool("parallel_gmin");
        osprey::options::instance().set_option_as<bool>("parallel_gmin",
                                                        parameters.get_int(evParallelGmin) == 1);
    }

    // 8. The initial point.
    if (is_restarting()) {
        if (!restore_a_point(opt_str("cml::restart"))) {
            tranop_profile().stop_timer();
            return false;
        }
    } else {
        if (ramp_time >= min_step_floor && ramp_time > 0.0) {
            in.mode_flags |= device_input::evSourceRamp;
            in.source_ramp_ratio = 0.0;
            c.update_sources();
            std::fill(results.solutions[0], results.solutions[0] + results.size, 0.0);
            c.evaluate_all(results.solutions[0], false);
        }
        if (!solve_init_op()) {
            tranop_profile().stop_timer();
            return false;
        }
    }

    // 9.-11. Ordering and the solver's settings.
    tranop_profile().stop_timer();
    restart_profile(setup_profile(), "Tran: Setup");
    std::string const pms_option = opt_str("cml::pms", "auto");
    if (pms_option != "auto")
        set_flag(evUsePms, pms_option == "on");
    else if (!parameters.is_given_str(evPms))
        optimize_pms();
    release_before_ordering(flow);
    if (!setup()) {
        setup_profile().stop_timer();
        return false;
    }

    // 12. Transient noise.
    if (parameters.get_int(evTrnoise) == 1) {
        in.mode_flags |= device_input::evTranNoise;
        c.init_tran_noise();
    } else {
        in.mode_flags &= ~device_input::evTranNoise;
    }

    // 13.-14.
    setup_profile().stop_timer();
    in.phase = device_input::evRunning;
    if (!c.start_stepping())
        return false;
    c.mark_lte_nodes(parameters.get_str(evLteCheck) == "selective");

    // 15. Newton tolerances.
    double const vabstol = parameters.get_dbl(evVabstol);
    double const iabstol = parameters.get_dbl(evIabstol);
    double const reltol = parameters.get_dbl(evReltol);
    double const lteratio = parameters.get_dbl(evLteratio);
    newton.vntol = vabstol;
    newton.abstol = iabstol;
    newton.kcl_abstol = parameters.get_dbl(evKcltol);
    newton.reltol = reltol;
    newton.saved_reltol = reltol;
    newton.lte_tolerance_ratio = lteratio;
    newton.lte_vabstol = vabstol * lteratio;
    newton.lte_reltol = reltol * lteratio;
    newton.setup_node_tolerance_source(parameters.get_str(evLteref), parameters.get_str(evUpdref));

    // 16. The truncation-error tolerances of the nodes.
    if (solver::node_checker* lte = c.lte_checker) {
        lte->own_values();
        for (std::uint64_t i = 1; i < lte->abstol.size(); ++i) {
            lte->abstol[i] = vabstol;
            lte->reltol[i] = reltol;
        }
        subtol& sub = c.get_subtol();
        if (!sub.empty()) {
            if (c.node_upd_checker != nullptr)
                sub.apply_subtol(*c.node_upd_checker, subtol::evVoltage);
            if (c.branch_upd_checker != nullptr)
                sub.apply_subtol(*c.branch_upd_checker, subtol::evCurrent);
            if (c.kcl_checker != nullptr)
                sub.apply_subtol(*c.kcl_checker, subtol::evKcl);
            sub.apply_subtol(*lte, subtol::evVoltage);
        }
        double const lterelratio = parameters.get_dbl(evLterelratio);
        for (std::uint64_t i = 1; i < lte->abstol.size(); ++i) {
            lte->abstol[i] *= lteratio;
            lte->reltol[i] *= lterelratio;
        }
        if (parameters.get_dbl(evLteMaxRelValue) >= 0.0)
            lte->tolerance_cap = parameters.get_dbl(evLteMaxRelValue);
    }

    // 17. Acceleration.
    std::int32_t turbo = parameters.get_int(evTurbo);
    if (opt_bool("cml::noturbo"))
        turbo = 0;
    else if (opt_bool("cml::dmuonly"))
        turbo = 2;
    else if (turbo > 1)
        turbo = 3;
    parameters.set_int(evTurbo, turbo, false);
    if ((turbo & 2) != 0)
        set_flag(evDmuEnabled, newton.enable_dmu(parameters.get_dbl(evLatencyratio),
                                                 parameters.get_dbl(evBypassthreshold),
                                                 parameters.get_dbl(evDmuthreshold)));

    // 18. A fresh run starts at time 0 with its history levels equal.
    if (!is_restarting()) {
        std::copy(results.solutions[0], results.solutions[0] + results.size * results.width,
                  results.solutions[1]);
        std::copy(results.solutions[0], results.solutions[0] + results.size * results.width,
                  results.solutions[2]);
        std::copy(results.charges[0], results.charges[0] + results.size, results.charges[1]);
        set_time(0.0);
    }

    // 19. The device input's transient settings.
    in.time_shift = tshift;
    in.tvs_abstol = vabstol * 27.0 * lteratio;
    in.tvs_reltol = reltol * 27.0 * lteratio;
    in.reltol = reltol;
    in.vabstol = vabstol;
    in.iabstol = iabstol;
    in.min_step = min_step_floor;
    in.bypass_tol_1 = vabstol * parameters.get_dbl(evLatencyratio);
    in.bypass_tol_2 = iabstol * parameters.get_dbl(evLatencyratio);
    in.periodic_brk = static_cast<std::uint64_t>(std::max(0, parameters.get_int(evPeriodicBrk)));
    in.periodic_bnd = static_cast<std::uint64_t>(std::max(0, parameters.get_int(evPeriodicBnd)));
    in.periodic_cross = parameters.get_int(evPeriodicCross) != 0;

    // 20. The sources' transient set-up.
    if (parameters.get_str(evStepctrl) != "const" && c.check_src_tran_init().error)
        return false;

    // 21. Breakpoints.
    if (step_control <= step_const_backup) {
        glMessage.do_named_packet("TRAN-12", tstep);
        // A step far below the span would run for hours without a word: the count is told
        // before the first step (a double: 1e-30 s steps over 1 ms overflow any integer).
        if (double const steps = tstop / tstep; steps > csManyConstantSteps)
            glWarning.do_named_packet("TRAN-53", tstep, steps, tstop);
    } else {
        if (ramp_time >= min_step_floor && ramp_time > 0.0) {
            breakpoint b;
            b.time = ramp_time;
            breakpoint_list.add_breakpoint(b);
        }
        c.create_breakpoint_list(breakpoint_list);
        if (breakpoint_list.source_error) {
            glError.do_named_packet("TRAN-16");
            return false;
        }
        breakpoint_list.merge_epsilons();
    }

    // 22.-25.
    in.breakpoint_list = &breakpoint_list;
    display_frequency = debug_level != 0 ? 1 : opt_int("dispfreq", 1);
    if (c.cosim != nullptr)
        c.cosim->set_converged();
    c.update_bias_resistors();
    if (stats_enabled) {
        c.reset_timer();
        newton.reset_timer();
    }
    in.integration_coeffs = results.time_coefs;
    alarm.start();
    return true;
}

bool analysis_tran::setup() {
    solver::circuit& c = circuit();
    if (use_pms()) {
        // A circuit that does not split to advantage goes on with the flat matrix.
        if (pms_matrix == nullptr || !c.order_partitioned_matrix(*pms_matrix)) {
            set_flag(evUsePms, false);
            glStdoutStr.output("Turning off PMS for better efficiency\n");
        } else {
            active_matrix = pms_matrix;
        }
    }
    // The operating point's ordering serves the transient as long as the pattern it was made
    // for stands: the values change at every step anyway, and a pivot the new values spoil
    // shows in the rounding check, which orders again (recondition_matrix). "auto" orders
    // afresh at every analysis, "none" never.
    std::string const reordering = opt_str("matrix_reordering", "default");
    if (!use_pms() && active_matrix != nullptr && reordering != "none" &&
        (reordering == "auto" || !c.holds_ordering(*active_matrix))) {
        // The operating point's core goes before the ordering: a successful one replaces it at
        // init anyway, and it would otherwise wait beside the ordering's arrays and the new
        // records (1.9 MB of the 10k ladder's 23.3 MB live there). Without a core the ordering
        // keeps its steps on the heap, as the set-up's first does: they take the core's room.
        // A failed ordering leaves the loaders mapped onto the system matrix (its load maps
        // them there), never onto this core, and ends the analysis.
        if (auto* solver = dynamic_cast<matrix::asmp*>(active_matrix))
            solver->free_mem();
        bool ordered = c.order_matrix(*active_matrix);
        if (!ordered && opt_bool("cml::diag_pivot")) {
            osprey::options::instance().set_option_as<bool>("cml::diag_pivot", false);
            ordered = c.order_matrix(*active_matrix);
        }
        if (!ordered) {
            glError.do_named_packet("TRAN-18");
            fail();
            return false;
        }
    }
    linear_system.jacobian = active_matrix;
    newton.init(&c, &linear_system);
    newton.round_reltol = opt_dbl("round_reltol", newton.round_reltol);
    newton.round_abstol = opt_dbl("round_abstol", newton.round_abstol);
    // The largest Newton update a point may take (V): the solver's own default of 10 V would
    // fail every point where a node moves further than that.
    newton.max_update_limit = opt_bool("check_dcmax", true) ? 10.0 * opt_dbl("voltmax", 50.0) : 1e9;
    if (!parameters.is_given_dbl(evRelaxratio)) {
        double ratio = std::max(10.0, parameters.get_dbl(evRelaxratio));
        if (parameters.get_dbl(evReltol) > 0.0)
            ratio = std::max(ratio, 0.01 / parameters.get_dbl(evReltol));
        if (parameters.get_dbl(evVabstol) > 0.0)
            ratio = std::max(ratio, 0.0005 / parameters.get_dbl(evVabstol));
        parameters.set_dbl(evRelaxratio, ratio, false);
    }
    if (parameters.is_given_dbl(evVsectol) && parameters.get_dbl(evVsectol) > 0.0)
        newton.vsectol = parameters.get_dbl(evVsectol);
    // Predicted changes below xtraptol (V) are left out of a point's first guess.
    newton.prediction_threshold = parameters.get_dbl(evXtraptol);
    return true;
}

void analysis_tran::optimize_pms() {
    auto const n = circuit().equation_count;
    set_flag(evUsePms, osprey::os::get_num_cpus() > 1 && n > 0 && n - 1 > 1000);
}

bool analysis_tran::solve_init_op() {
    solver::circuit& c = circuit();
    flow.set_tols(parameters.get_dbl(evVabstol), parameters.get_dbl(evIabstol),
                  parameters.get_dbl(evKcltol), parameters.get_dbl(evReltol));
    device_input& in = c.get_device_input();
    in.phase = device_input::evInitOp;
    // Analysis time 0: the sources add tshift to the time themselves.
    in.time = 0.0;
    c.update_sources();
    if (parameters.is_given_dbl(evCmin) && parameters.get_dbl(evCmin) > 0.0)
        c.fix_cl_diag(parameters.get_dbl(evCmin));
    bool const uic = parameters.get_int(evUic) == 1;
    if (opt_bool("skip_tranop") && uic) {
        set_initop_with_uic();
        return true;
    }
    glStdoutStr.output("Computing an operating point ...\n");
    if (active_matrix != nullptr)
        c.map_jacobian(*active_matrix);
    if (flow.run_all(false)) {
        c.mark_kcl_nodes(true);
        return true;
    }
    if (uic) {
        set_initop_with_uic();
        return true;
    }
    exit_code = 32; // "Failed to get initial transient convergence."
    glError.do_named_packet("SOLVER-4");
    return false;
}

void analysis_tran::set_initop_with_uic() {
    glStdoutStr.output("UIC enabled. Skipping bias point...");
    solver::circuit& c = circuit();
    std::uint64_t const n = results.size;
    double* x = results.solutions[0];
    std::fill(x, x + n * results.width, 0.0);
    std::fill(results.charges[0], results.charges[0] + n, 0.0);

    solver::initial_values nodesets;
    solver::initial_values ics;
    c.build_device_nodeset_list(nodesets);
    c.build_device_ic_list(ics);
    c.build_initial_value_stamps(nodesets);
    c.build_initial_value_stamps(ics);
    c.setup_norton_ckts(nodesets.entries, ics.entries);

    // The sources' values through the linear conductances give the starting solution.
    std::vector<double> sources(n, 0.0);
    nodesets.entries.load_source_solution(sources.data());
    ics.entries.load_source_solution(sources.data());
    if (c.linear_conductance != nullptr)
        c.linear_conductance->vector_product(sources.data(), x);

    // Every forced pair carries its voltage: its current over its own conductance.
    auto conductance_of = [](solver::initial_values const& set, std::uint64_t a, std::uint64_t b,
                             double& g) {
        solver::node_pair key;
        key.high = std::max(a, b);
        key.low = std::min(a, b);
        auto const it = set.voltages.find(key);
        if (it == set.voltages.end())
            return false;
        g = set.conductance[static_cast<std::size_t>(it->second.source)];
        return true;
    };
    for (solver::rhs_pair* pair : c.norton_pairs) {
        double g = 1.0;
        bool const found = conductance_of(nodesets, pair->row1, pair->row2, g) ||
                           conductance_of(ics, pair->row1, pair->row2, g);
        pair->load_solution(x, found && g != 0.0 ? 1.0 / g : 1.0);
    }
    if (c.linear_capacitance != nullptr)
        c.linear_capacitance->vector_product(x, results.charges[0]);
    c.evaluate_uic(x);
    c.clear_norton_ckts();
}

void analysis_tran::stop_run() {
    glStdoutStr.output("\n");
    output_close();
    if (parameters.is_given_int(evParallelGmin))
        osprey::options::instance().set_option_as<bool>("parallel_gmin", saved_parallel_gmin);
    statistics.write_integration_control_table(
        static_cast<std::uint64_t>(control_node_count < 1 ? 10 : control_node_count));
    if (stats_enabled) {
        auto& st = osprey::os::stats::instance();
        for (char const* p : {"Tran: TranOP", "Tran: Setup", "Solver: Output", "Solver: Accept"})
            st.output_time_summary(p);
        st.reset_timer("Solver: Output");
        st.reset_timer("Solver: Accept");
        newton.print_timer();
        circuit().print_timer();
        glStdoutStr.output("\n");
        statistics.extract_newton_failure_history(newton.status);
        statistics.write_stats();
        glStdoutStr.output("\n");
    }
    glStdoutStr.output("******************************************\n");
    glStdoutStr.output("**    Transient simulation completed    **\n");
    glStdoutStr.output("******************************************\n");
    glStdoutStr.output("\n");
    glStdoutStr.output(
        (boost::format("   # of accepted time points = %1% \n") % statistics.accep).str());
    glStdoutStr.output(
        (boost::format("   # of rejected time points = %1% \n") % statistics.back).str());
    glStdoutStr.output(
        (boost::format("      # of newton iterations = %1% \n") % statistics.iters).str());
    glStdoutStr.output("******************************************\n\n");
}

} // namespace voltaic::analysis
