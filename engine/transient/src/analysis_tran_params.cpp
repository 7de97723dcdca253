/*
 * Turns the parameters of a transient statement into the settings the run works with. A static
 * table, filled on first use, gives each parameter its name, default and range; cleanup_parameters
 * then copies the times into members, bounds them against each other and settles modes, lists,
 * file names and tolerances. Its steps build on one another: the largest step is fixed before the
 * output step, that before the time resolution, and the accuracy presets before whatever reads
 * tolerances or references. Many corrected values are also written back to the parameters, because
 * other code reads them there. Check comes last and refuses combinations that the cleanup could
 * not settle.
 */
#include "voltaic/transient/analysis_tran_params.h"

#include "voltaic/analyses/accuracy_settings.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/sources/device_cross.h"

#include "granite/circuit/flattened/parameter_table_easy_init.h"
#include "osprey/exceptions.h"
#include "osprey/options.h"

#include <cmath>
#include <iostream>
#include <limits>

namespace voltaic::analysis {

// One table shared by all transient statements; init_param_table fills it the first time it is
// needed.
granite::circuit::parameter_table analysis_tran_params::csParamTable;

namespace {

osprey::options& opts() {
    return osprey::options::instance();
}

// The gap between 1.0 and the next double. A step smaller than this fraction of the end time would
// vanish when added to it.
double const csEpsilon = 2.220446049250313e-16;
double const csTminFloor = 1e-15; // s, the default smallest step

// The three words accepted for relref, lteref and updref; cleanup_references replaces other given
// words with pointlocal.
bool is_reference(std::string const& word) {
    return word == "pointlocal" || word == "alllocal" || word == "sigglobal";
}

} // namespace

// The early return makes repeated calls harmless: a second transient statement finds the table
// filled and does not define the parameters twice.
void analysis_tran_params::init_param_table() {
    if (!csParamTable.get_parameters().empty())
        return;
    // Serves as the default of lte_max_rel_value, which in effect leaves the relative part of the
    // error without a cap.
    double const largest = std::numeric_limits<double>::max();
    std::string const none;
    // The chain reads with an offset: the parentheses after a description open the next parameter,
    // and the def, range, unit and description calls that follow belong to that one. To insert a
    // parameter, split the chain between a description and the name behind it. Range_lower sets
    // only a lower bound, so the upper side stays open.
    granite::circuit::parameter_table_easy_init(&csParamTable, "transient")("pms", evPms)
        .def(std::string("auto"))
        .description("Flag for partitioned matrix solving")("relref", evRelref)
        .def(std::string("pointlocal"))
        .description("the reference value used to compute both lte and update error")("lteref",
                                                                                      evLteref)
        .def(std::string("pointlocal"))
        .description("the reference value used to compute lte error")("updref", evUpdref)
        .def(std::string("pointlocal"))
        .description("the reference value used to compute update error")("ic", evIc)
        .def(std::string("all"))
        .description("the initial condition mode")("stepctrl", evStepctrl)
        .def(std::string("lte"))
        .description("selection of time step control scheme")("method", evMethod)
        .def(std::string("gear"))
        .description("selection of time integration method")("lte_check", evLteCheck)
        .def(std::string("selective"))
        .description("selection of node for lte check")("rdinit", evRdinit)
        .def(none)
        .description("file name for reading init values")("rdforce", evRdforce)
        .def(none)
        .description("file name for reading force values")("initerror", evInitError)
        .def(std::string("warn"))
        .description("warning flag for rdinit")("wrinit", evWrinit)
        .def(none)
        .description("file name for init op values")("wrforce", evWrforce)
        .def(none)
        .description("file name for final force values")("optstep", evOptstep)
        .def(std::string("off"))
        .description("enable optimal time stepping algorithm")("tstart", evTstart)
        .def(0.0)
        .range_lower('[', 0.0)
        .unit("second")
        .description("start time of transient response")("tstop", evTstop)
        .def(0.0)
        .range_lower('[', 0.0)
        .unit("second")
        .description("end of transient evaluation time")("tstep", evTstep)
        .def(1e-9)
        .range_lower('[', 0.0)
        .unit("second")
        .description("time increment of transient response")("tshift", evTshift)
        .def(0.0)
        .range_lower('[', 0.0)
        .unit("second")
        .description("time at which time-dependent sources begin evaluation")("tmax", evTmax)
        .def(1.0)
        .range_lower('[', 0.0)
        .unit("second")
        .description("maximum time-step")("tmin", evTmin)
        .def(1e-15)
        .range_lower('[', 0.0)
        .unit("second")
        .description("minimum time-step")("tres", evTres)
        .def(1e-12)
        .range_lower('[', 0.0)
        .unit("second")
        .description("minimum time resolution for discontinuous event")("ramptime", evRamptime)
        .def(0.0)
        .range_lower('[', 0.0)
        .unit("second")
        .description("initial ramp time for independent sources")("cmin", evCmin)
        .def(0.0)
        .range_lower('[', 0.0)
        .unit("farad")
        .description("mininum node capacitance to ground")("reltol", evReltol)
        .def(1e-4)
        .range_lower('[', 0.0)
        .description("relative tolerance")("vsectol", evVsectol)
        .def(0.0)
        .range_lower('[', 0.0)
        .unit("volt-sec")
        .description("volt-sec tolerance")("vabstol", evVabstol)
        .def(1e-6)
        .range_lower('[', 0.0)
        .unit("volt")
        .description("absolute voltage tolerance")("xtraptol", evXtraptol)
        .def(0.0)
        .range_lower('[', 0.0)
        .unit("volt")
        .description("extrapolation voltage tolerance")("iabstol", evIabstol)
        .def(1e-12)
        .range_lower('[', 0.0)
        .unit("ampere")
        .description("absolute current tolerance")("kcltol", evKcltol)
        .def(1e-12)
        .range_lower('[', 0.0)
        .unit("ampere")
        .description("kcl absolute current tolerance")("ltemin", evLtemin)
        .def(0.7)
        .range(0.0, 1.0)
        .description("lower bound of lte to tolerance ratio for lte_optimal")("ltemax", evLtemax)
        .def(3.5)
        .range(1.0, 4.6)
        .description("upper bound of lte to tolerance ratio for lte_optimal")("lte_max_rel_value",
                                                                              evLteMaxRelValue)
        .def(largest)
        .range_lower('[', 0.0)
        .description("maximum value that the relative portion of the lte error can have")(
            "lteratio", evLteratio)
        .def(3.5)
        .range_lower('[', 1.0)
        .description("ratio of lte tolerance to newton tolerance")("lterelratio", evLterelratio)
        .def(3.5)
        .range_lower('[', 0.0)
        .description("ratio of lte relative tolerance to newton relative tolerance")("latencyratio",
                                                                                     evLatencyratio)
        .def(0.1)
        .range(0.0, 1.0)
        .description("ratio of iteration latency tolerance to newton tolerance")("multirateratio",
                                                                                 evMultirateratio)
        .def(0.1)
        .range(0.0, 1.0)
        .description("ratio of multirate latency tolerance to newton tolerance")("bypassthreshold",
                                                                                 evBypassthreshold)
        .def(0.1)
        .range(0.0, 1.0)
        .description("threshold ratio to activate bypass")("dmuthreshold", evDmuthreshold)
        .def(0.3)
        .range(0.0, 1.0)
        .description("threshold ratio to activate dmu")("relaxratio", evRelaxratio)
        .def(10.0)
        .range(0.0, 1000000.0)
        .description("ratio for relaxing tolerences during difficult time")("four_freq", evFourFreq)
        .def(0.0)
        .range_lower('[', 0.0)
        .unit("Hz")
        .description("fundamental frequency used for fourier analysis")("cycle_time", evCycleTime)
        .def(0.0)
        .range_lower('[', 0.0)
        .unit("second")
        .description("cycle time of the analysis (used for reliability simulation asserts)")(
            "life_time", evLifeTime)
        .def(0.0)
        .range_lower('[', 0.0)
        .unit("hour")
        .description("life time of the circuit (used for reliability simulation asserts)")("uic",
                                                                                           evUic)
        .def(0)
        .range(0, 1)
        .description("use initial conditions")("save", evSave)
        .def(0)
        .range(0, 1)
        .description("save transient states in restart files")("brkpt_check", evBrkptCheck)
        .def(-1)
        .range(-1, 32767)
        .description("breakpoint approaching range")("parallel_gmin", evParallelGmin)
        .def(0)
        .range(0, 1)
        .description("add gmin cross the outputs of nonliear devices")("maxiters", evMaxiters)
        .def(10)
        .range_lower('[', 1)
        .description("maximum number of iterations per time point")("turbo", evTurbo)
        .def(2)
        .range(0, 5)
        .description("transient acceleration level")("accuracy", evAccuracy)
        .def(4)
        .range(1, 7)
        .description("transient accuracy level")("four_ncoeff", evFourNcoeff)
        .def(9)
        .range_lower('[', 0)
        .description("number of coefficients generated from fourier analysis")("four_points",
                                                                               evFourPoints)
        .def(0)
        .range_lower('[', 0)
        .description("minimum number of points used for fourier analysis")("updateq", evUpdateq)
        .def(0)
        .range(0, 2)
        .description("option for update charge")("projection", evProjection)
        .def(0)
        .range(0, 2)
        .description("option for projecting the solution at the next timepoint")(
            "max_limiting_iters", evMaxLimitingIters)
        .def(40)
        .range_lower('[', 10)
        .description("max number of iteration under device limiting")("device_bypass",
                                                                      evDeviceBypass)
        .def(0)
        .range(0, 1)
        .description("enable control source bypass")("trnoise", evTrnoise)
        .def(0)
        .range(0, 1)
        .description("enable transient noise")("periodic_brk", evPeriodicBrk)
        .def(0)
        .range_lower('[', 0)
        .description("number of breakpoints to schedule for periodic sources")("periodic_bnd",
                                                                               evPeriodicBnd)
        .def(16)
        .range_lower('[', 0)
        .description("number of boundsteps to schedule for periodic sources")("periodic_cross",
                                                                              evPeriodicCross)
        .def(0)
        .range(0, 1)
        .description("schedule breakpoints for all crossing points on periodic sources")
        .finish();
    // Aliases are second names for the same entry: skipbp sets uic, and wrfinal sets wrforce.
    csParamTable.add_alias("skipbp", "uic");
    csParamTable.add_alias("wrfinal", "wrforce");
}

analysis_tran_params::analysis_tran_params(statement_view const& statement, task_link& owner)
    : analysis_sweep(statement, owner) {}

analysis_tran_params::~analysis_tran_params() = default;

void analysis_tran_params::init_parameters() {
    // The filling function is handed over with the table, so the table can be set up before the
    // statement's values are read against it.
    take_parameters(csParamTable, init_param_table);
}

std::pair<bool, bool> analysis_tran_params::run() {
    // There is a single crossing tolerance outside this object, so it is set at the start of the
    // run; otherwise the resolution of an earlier transient would remain in force. Tres must
    // already have been settled by cleanup_tres.
    devices::device_cross::csCross_Ttol = tres;
    return analysis_sweep::run();
}

std::string analysis_tran_params::get_initerror() const {
    return parameters.get_str(evInitError);
}
// Gives the name as cleanup_file_names left it, with default and extension applied;
// write_init_outputs passes it on.
std::string analysis_tran_params::get_wrinit() const {
    return parameters.get_str(evWrinit);
}

// The order of the steps matters, since each bounds its value by earlier ones. The smallest step
// is raised tenfold until it exceeds epsilon times tstop: with tstop at 100 s that product is
// about 2.2e-14, so 1e-15 goes to 1e-14 and then to 1e-13. An infinite tstop drives tmin to
// infinity, where the isfinite test ends the loop.
void analysis_tran_params::cleanup_parameters() {
    tstart = parameters.get_dbl(evTstart);
    tstop = parameters.get_dbl(evTstop);
    tstep = parameters.get_dbl(evTstep);
    tres = parameters.get_dbl(evTres);
    tshift = parameters.get_dbl(evTshift);
    tmax = parameters.get_dbl(evTmax);
    tmin = parameters.get_dbl(evTmin);

    // A smallest step of 0 (or not a number) cannot be raised by the scaling below, which
    // would then never end; it takes the default.
    if (!(tmin > 0.0)) {
        glWarning.do_named_packet("TRAN-47", tmin, csTminFloor);
        tmin = csTminFloor;
    }
    // The step must stay resolvable against the end time in double precision.
    while (tmin <= csEpsilon * tstop && std::isfinite(tmin))
        tmin *= 10.0;

    if (parameters.get_int(evTrnoise) == 1) {
        parameters.set_str(evMethod, "euler", false);
        parameters.set_str(evStepctrl, "const_backup", false);
        parameters.set_str(evPms, "off", false);
    }
    if (opts().get_option_as<bool>("cml::opt_step"))
        parameters.set_str(evOptstep, "on", false);

    // A copy, taken once the overrides above are in place; the choices of step control below all
    // compare against it.
    std::string const stepctrl = parameters.get_str(evStepctrl);
    // Euler is kept only together with constant steps. With another step control the method goes
    // back to gear, with a warning that names the control.
    if (parameters.get_str(evMethod) == "euler") {
        if (stepctrl == "const") {
            step_control = step_const_euler;
        } else {
            parameters.set_str(evMethod, "gear", false);
            glWarning.do_named_packet("TRAN-13", stepctrl);
        }
    } else if (stepctrl == "const") {
        step_control = step_const;
    }
    // Asked after the euler branch, which may have changed the method.
    set_trapezoidal(parameters.get_str(evMethod) == "trap");
    // A word that matches none of the cases leaves step_control at the value it had.
    if (stepctrl == "const_backup")
        step_control = step_const_backup;
    else if (stepctrl == "lte")
        step_control = step_lte;
    else if (stepctrl == "lte_conservative")
        step_control = step_lte_conservative;

    // A given tmax stands unless it is below twice tmin; then, as when none is given, 5 percent of
    // the stop time is used. For tstop at 1 us that is 50 ns. The default in the table is
    // therefore not used as a step limit.
    if (parameters.is_given_dbl(evTmax)) {
        if (tmax < 2.0 * tmin) {
            glWarning.do_named_packet("TRAN-3", tmax, tmin, 0.05 * tstop);
            tmax = 0.05 * tstop;
        }
    } else {
        tmax = 0.05 * tstop;
    }
    // May lower tmax further, so it runs before tstep and tres are bounded by tmax.
    cleanup_fourier();
    // The corrected step goes into the member first, because cleanup_tres takes tstep as its
    // starting value.
    tstep = cleanup_tstep();
    cleanup_tres();
    cleanup_modes();
    cleanup_lists();
    cleanup_file_names();
    set_accuracy();

    // Follows set_accuracy because optstep, ltemin and ltemax can come from the preset of the
    // accuracy level. The flag is cleared first, so a value left from an earlier cleanup does not
    // persist.
    set_flag(evOptimalStep, false);
    if (parameters.get_str(evOptstep) == "on") {
        set_flag(evOptimalStep, true);
        set_optimal_step_window(parameters.get_dbl(evLtemin), parameters.get_dbl(evLtemax));
    }
    // The comparison relies on the order of the step control values: those up to step_const take
    // the output step as their floor, the later ones the smallest step. By now set_accuracy may
    // have scaled tmin.
    min_step_floor = step_control <= step_const ? tstep : tmin;

    // A ramp no longer than the smallest step is ignored and ramp_time keeps its value.
    if (parameters.is_given_dbl(evRamptime) && parameters.get_dbl(evRamptime) > tmin)
        ramp_time = parameters.get_dbl(evRamptime);
    // Must follow set_accuracy, which can supply relref from the preset; lteref and updref copy it
    // here if they are not given.
    cleanup_references();
}

// Limits the largest step so that the Fourier analysis gets enough points. It does nothing unless
// the frequency, the number of coefficients or the number of points was given.
void analysis_tran_params::cleanup_fourier() {
    bool const freq_given = parameters.is_given_dbl(evFourFreq);
    if (!freq_given && !parameters.is_given_int(evFourNcoeff) &&
        !parameters.is_given_int(evFourPoints))
        return;
    // A frequency below 1 / tstop would not complete one period within the run, which is reported
    // as an error. The small addend keeps the division finite when tstop is 0.
    if (freq_given && parameters.get_dbl(evFourFreq) < 1.0 / (tstop + 1e-16))
        glError.do_named_packet("TRAN-7", tstop, parameters.get_dbl(evFourFreq));
    // Without a frequency the whole run counts as one period, so a stop time of 1 us gives 1 MHz.
    if (!freq_given && parameters.get_dbl(evFourFreq) == 0.0)
        parameters.set_dbl(evFourFreq, 1.0 / tstop, false);
    // Zero points means that the number is left to the program, which takes 20.
    if (parameters.get_int(evFourPoints) == 0)
        parameters.set_int(evFourPoints, 20, false);
    double const freq = parameters.get_dbl(evFourFreq);
    // The first term asks for 20 steps in a period of the highest harmonic, the second for the
    // wanted points in a fundamental period. With 1 MHz, 9 coefficients and 20 points they are
    // 5.56 ns and 50 ns, so tmax becomes 5.56 ns. With 0 coefficients the first term is infinite
    // and the second decides.
    double const limit = std::min(0.05 / (parameters.get_int(evFourNcoeff) * freq),
                                  1.0 / (parameters.get_int(evFourPoints) * freq));
    if (tmax > limit) {
        // Lowering a limit that the user gave is a warning; lowering the derived one is only a
        // message.
        if (parameters.is_given_dbl(evTmax))
            glWarning.do_named_packet("TRAN-8", tmax, limit);
        else
            glMessage.do_named_packet("TRAN-8", tmax, limit);
        tmax = limit;
    }
}

// Keeps the output step between twice the smallest and half the largest step. With tmax at 50 ns a
// step of 40 ns becomes 25 ns, while 1 ns stays. The lower bound is tested first, and the upper
// one is skipped when tmax is 0.
double analysis_tran_params::cleanup_tstep() {
    double step = tstep;
    if (step < 2.0 * tmin) {
        glWarning.do_named_packet("TRAN-1", std::string("TSTEP"), step, tmin, 2.0 * tmin);
        step = 2.0 * tmin;
    } else if (tmax > 0.0 && step > tmax / 2.0) {
        glWarning.do_named_packet("TRAN-2", std::string("TSTEP"), step, tmax, tmax / 2.0);
        step = tmax / 2.0;
    }
    // In the table tstep is the third number, after tstart and tstop, and it is written back only
    // when more than two are counted.
    if (parameters.get_number_count() > 2)
        parameters.set_dbl(evTstep, step, false);
    return step;
}

// Settles the time resolution for events. It has to run after cleanup_tstep and after the step
// control is chosen, since it depends on both.
void analysis_tran_params::cleanup_tres() {
    bool const given = parameters.is_given_dbl(evTres);
    double const given_value = parameters.get_dbl(evTres);
    // With the step controls up to step_const a given tres is replaced by the output step. If none
    // is given the output step is also used, so tstep at 1 ns yields 1 ns and not the 1e-12 of the
    // table; that value serves only when tstep is not positive.
    if (given)
        tres = step_control <= step_const ? tstep : given_value;
    else
        tres = tstep > 0.0 ? tstep : 1e-12;
    // The same bounds as for tstep, but a warning appears only if the user gave a value, and it
    // shows that value instead of the replacement taken from tstep.
    if (tres < 2.0 * tmin) {
        tres = 2.0 * tmin;
        if (given)
            glWarning.do_named_packet("TRAN-1", std::string("TRES"), given_value, tmin, tres);
    } else if (tmax > 0.0 && tres > tmax / 2.0) {
        tres = tmax / 2.0;
        if (given)
            glWarning.do_named_packet("TRAN-2", std::string("TRES"), given_value, tmax, tres);
    }
    // Written back so that readers of the parameter see the same resolution as the member that run
    // passes on.
    parameters.set_dbl(evTres, tres, false);
}

// Turns two mode words into flags. For pms, auto leaves the flag as it was, and an unknown word
// does the same after a warning.
void analysis_tran_params::cleanup_modes() {
    std::string const& pms = parameters.get_str(evPms);
    if (pms == "on") {
        set_flag(evUsePms, true);
    } else if (pms == "off") {
        set_flag(evUsePms, false);
    } else if (pms != "auto") {
        glStdoutStr.output("Warning: Unknown pms parameter value " + pms +
                           " in .tran statement! Using default instead!\n");
    }
    // The word names which initial conditions are kept: dev skips those of the nodes, node skips
    // those of the devices, and none skips both. Other words, such as the default all, set neither
    // flag.
    std::string const& ic = parameters.get_str(evIc);
    if (ic == "dev" || ic == "none")
        set_flag(evSkipNodeIc, true);
    if (ic == "node" || ic == "none")
        set_flag(evSkipDeviceIc, true);
}

// Reads the punch times and the two alarm lists from the scope. Entries count from 1, so tpunch_np
// at 2 reads tpunch1 and tpunch2, and a missing number in between is passed over.
void analysis_tran_params::cleanup_lists() {
    // The parser files each list as a count and numbered entries; a count that is no
    // positive number reads nothing.
    auto count_of = [this](std::string const& count_name) -> std::uint64_t {
        double const n = scope.get_double(count_name);
        // Written as a negated comparison so that a value that is not a number also counts as 0.
        if (!(n >= 1.0))
            return 0;
        // The cap comes before the conversion, because casting a double beyond the range of the
        // integer type is undefined.
        return n >= 4294967295.0 ? 4294967295ULL : static_cast<std::uint64_t>(n);
    };
    if (scope.find_entry("tpunch_np") != nullptr) {
        std::uint64_t const n = count_of("tpunch_np");
        for (std::uint64_t i = 1; i <= n; ++i) {
            std::string const entry = "tpunch" + std::to_string(i);
            if (scope.find_entry(entry) != nullptr)
                add_punch_time(scope.get_double(entry));
        }
    }
    bool const sim_list = scope.find_entry("results_sim_np") != nullptr;
    bool const wall_list = scope.find_entry("results_wall_np") != nullptr;
    struct list {
        bool present;
        char const* title;
        // A pointer to the member function that takes the entry, so one loop serves both kinds of
        // alarm.
        bool (transient_alarm::*add)(std::string const&);
    };
    for (list const l : {list{sim_list, "results_sim", &transient_alarm::add_sim_time_event},
                         list{wall_list, "results_wall", &transient_alarm::add_wall_clock_event}}) {
        if (!l.present)
            continue;
        std::uint64_t const n = count_of(std::string(l.title) + "_np");
        for (std::uint64_t i = 1; i <= n; ++i) {
            std::string const entry = l.title + std::to_string(i);
            if (scope.find_entry(entry) == nullptr)
                continue;
            std::string const text = scope.get_string(entry);
            // The add functions return false for text they do not accept. The loop goes on after
            // the error, so that every bad entry is reported, and alarm_error later makes check
            // refuse the run.
            if (!(alarm.*l.add)(text)) {
                glError.do_named_packet("TRAN-14", std::string(l.title), text);
                alarm_error = true;
            }
        }
    }
    // The four-hour wall alarm applies only when neither list is present. A list that is present
    // but has a count of 0 is enough to switch it off.
    if (!sim_list && !wall_list)
        alarm.add_wall_every(boost::posix_time::hours(4)); // "&4h"
}

// Completes the names of the initial and final value files. With id amp and an analysis named
// tran1 the defaults begin as amp.init.tran1 and amp.force.tran1; given names are kept, and both
// kinds pass through add_change_extension.
void analysis_tran_params::cleanup_file_names() {
    std::string base = "spice";
    if (auto const* id = opts().find("cml::id"))
        base = id->get_value_as<std::string>();
    struct file {
        std::uint64_t index;
        char const* middle;
    };
    for (file const f : {file{evWrinit, ".init."}, file{evWrforce, ".force."}}) {
        std::string file_name = parameters.get_str(f.index);
        if (!parameters.is_given_str(f.index))
            file_name = base + f.middle + name;
        add_change_extension(file_name);
        // The finished name replaces the parameter, which get_wrinit and the force file outputs
        // read later.
        parameters.set_str(f.index, file_name, false);
    }
}

// Relref is checked first because the other two fall back on it. With relref at alllocal, lteref
// left out and updref misspelt, lteref becomes alllocal and updref pointlocal; the replacement
// gives no message.
void analysis_tran_params::cleanup_references() {
    if (parameters.is_given_str(evRelref) && !is_reference(parameters.get_str(evRelref)))
        parameters.set_str(evRelref, "pointlocal", false);
    for (std::uint64_t const i :
         {static_cast<std::uint64_t>(evLteref), static_cast<std::uint64_t>(evUpdref)}) {
        if (!parameters.is_given_str(i))
            parameters.set_str(i, parameters.get_str(evRelref), false);
        else if (!is_reference(parameters.get_str(i)))
            parameters.set_str(i, "pointlocal", false);
    }
}

// Fills the settings the statement leaves open. A value given in the statement comes first. Next,
// if no accuracy was given, come the reltol, vabstol and iabstol options set by the user, and then
// the preset of the level.
void analysis_tran_params::set_accuracy() {
    using a_s = accuracy_settings;
    a_s const* presets = a_s::instance();
    std::int32_t const level_value = parameters.get_int(evAccuracy);
    bool const accuracy_given = parameters.is_given_int(evAccuracy);
    // The sign is tested before the cast, since a negative level would turn into a huge key. A
    // level without presets skips the block; check reports levels outside 1 to 7.
    if (level_value >= 0 &&
        presets->tran_doubles.values.count(static_cast<std::uint64_t>(level_value)) != 0) {
        auto const level = static_cast<std::uint64_t>(level_value);
        // The three helpers share one rule: a parameter given in the statement is left alone, and
        // otherwise the preset is stored.
        auto number = [&](std::uint64_t index, a_s::et_tran_double_opt s) {
            if (!parameters.is_given_dbl(index))
                parameters.set_dbl(index, presets->get_transient_opt(level, s), false);
        };
        auto integer = [&](std::uint64_t index, a_s::et_tran_int_opt s) {
            if (parameters.is_given_int(index))
                return;
            std::int32_t v = 0;
            // The preset lookup throws a plain int when the level lacks the setting, hence the
            // unusual catch type. Other exceptions pass through.
            try {
                v = presets->get_transient_int_opt(level, s);
            } catch (int) {
                v = 0; // a level without the setting
            }
            parameters.set_int(index, v, false);
        };
        auto text = [&](std::uint64_t index, std::string const& value) {
            if (!parameters.is_given_str(index))
                parameters.set_str(index, value, false);
        };
        number(evReltol, a_s::evTranReltol);
        number(evVabstol, a_s::evTranVabstol);
        number(evIabstol, a_s::evTranIabstol);
        number(evKcltol, a_s::evTranKcltol);
        number(evLteratio, a_s::evTranLteratio);
        // Must follow the line that settles lteratio, because it scales the value in force,
        // whether given or preset. For example, a ratio of 3.5 and a scale of 0.5 would give 1.75.
        if (!parameters.is_given_dbl(evLterelratio))
            parameters.set_dbl(evLterelratio,
                               parameters.get_dbl(evLteratio) *
                                   presets->get_transient_opt(level, a_s::evTranLterelratioScale),
                               false);
        integer(evTurbo, a_s::evTranTurbo);
        number(evLatencyratio, a_s::evTranLatencyratio);
        number(evMultirateratio, a_s::evTranMultirateratio);
        integer(evMaxiters, a_s::evTranMaxiters);
        // Only the member is scaled and the parameter keeps its old value, so code that needs the
        // effective smallest step has to read tmin.
        if (!parameters.is_given_dbl(evTmin))
            tmin *= presets->get_transient_opt(level, a_s::evTranTminscale);
        text(evRelref, presets->get_transient_opt(level, a_s::evTranRelref));
        auto const* lte_check = opts().find("lte_check");
        // The option has to be registered even if the user did not set it, because its source is
        // asked next.
        if (lte_check == nullptr)
            throw osprey::invalid_option("lte_check");
        // While the option still has the application's default, the preset of the level decides; a
        // value from another source outweighs the preset.
        text(evLteCheck, lte_check->get_source() == osprey::option::appdef
                             ? presets->get_transient_opt(level, a_s::evTranLtecheck)
                             : lte_check->get_value_as<std::string>());
        text(evOptstep, presets->get_transient_opt(level, a_s::evTranOptstep));
        number(evLtemin, a_s::evTranLtemin);
        number(evLtemax, a_s::evTranLtemax);
    }
    // So a reltol option of 1e-3 takes effect under the default level 4, but not when the
    // statement itself asks for accuracy 4.
    if (accuracy_given)
        return;
    // Options set by the user outweigh the default level's tolerances, not a given level's.
    struct tolerance {
        std::uint64_t index;
        char const* option;
    };
    for (tolerance const t : {tolerance{evReltol, "reltol"}, tolerance{evVabstol, "vabstol"},
                              tolerance{evIabstol, "iabstol"}}) {
        if (parameters.is_given_dbl(t.index))
            continue;
        auto const* o = opts().find(t.option);
        if (o == nullptr)
            throw osprey::invalid_option(t.option);
        // The source is what tells a user's setting from the built-in one; the value alone could
        // not, since a user may set the default explicitly.
        if (o->get_source() != osprey::option::appdef)
            parameters.set_dbl(t.index, o->get_value_as<double>(), false);
    }
}

// Collects all errors before returning, so that one attempt shows them together. It needs the
// cleaned values: with tstop left at 0, tmax is 0 too, cleanup_tstep leaves the step at 1 ns, and
// the first test refuses the run.
bool analysis_tran_params::check() {
    bool ok = true;
    // Also for an end time that is not a number.
    if (!(tstep <= tstop)) {
        glError.do_named_packet("TRAN-22");
        ok = false;
    }
    // Equal start and stop times pass this test; only a start after the stop is refused.
    if (tstart > tstop) {
        glError.do_named_packet("TRAN-23");
        ok = false;
    }
    std::int32_t const accuracy = parameters.get_int(evAccuracy);
    if (accuracy < 1) {
        glError.do_named_packet("TRAN-5", std::string("accuracy"), accuracy, std::string("<"), 1);
        ok = false;
    } else if (accuracy > 7) {
        glError.do_named_packet("TRAN-5", std::string("accuracy"), accuracy, std::string(">"), 7);
        ok = false;
    }
    // Holding node voltages from a force file is not built: a run that names one would go on
    // as if the file said nothing, so it is refused.
    if (parameters.is_given_str(evRdforce)) {
        glError.do_named_packet("TRAN-24", parameters.get_str(evRdforce));
        ok = false;
    }
    // The message was already given in cleanup_lists when the entry was read, so only the result
    // changes here.
    if (alarm_error)
        ok = false;
    return ok;
}

} // namespace voltaic::analysis
