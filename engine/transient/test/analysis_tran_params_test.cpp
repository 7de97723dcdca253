// The transient statement's clean-up: derived times and step control, the accuracy presets and
// the options they yield to, Fourier limits, modes, punch times, alarms, file names, and the
// checks that refuse a run.
#include "voltaic/transient/analysis_tran_params.h"

#include "analysis_fixtures.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/option_guard.h"

#include "voltaic/sources/device_cross.h"

#include "osprey/options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using voltaic::analysis::analysis_tran_params;
using voltaic::analysis::statement_view;
using P = analysis_tran_params;

// This is the process-wide option set, not a copy. A value set through it is seen by each later
// make() in the same test, even after the statement has been replaced by an empty one.
osprey::options& opts() {
    return osprey::options::instance();
}

// The parameter set with the three hooks recorded and no run.
class probe_tran : public analysis_tran_params {
public:
    // The clean-up runs from this body and not from the base constructor. Only here do the virtual
    // hooks reach the overrides below, and only here are the recording members already
    // initialised, so their defaults cannot overwrite what the hooks record.
    probe_tran(statement_view const& s, voltaic::analysis::task_link& t)
        : analysis_tran_params(s, t) {
        init_parameters();
    }
    [[nodiscard]] bool is_last_point() override { return true; }
    [[nodiscard]] bool is_finished() override { return true; }
    bool solve_system() override { return false; }
    // Refusing the start makes run() end at once, so a test can call it for what it does before
    // any time step is taken.
    bool start_run() override { return false; }

    bool trapezoidal = false;
    // The value -1 marks a window that was never set, which is how a test sees that optimal
    // stepping stayed off.
    std::pair<double, double> window{-1.0, -1.0};
    // Being a set, this hides the order of the calls and any repeated time.
    std::set<double> punch_times;

protected:
    void set_trapezoidal(bool on) override { trapezoidal = on; }
    void set_optimal_step_window(double low, double high) override { window = {low, high}; }
    void add_punch_time(double t) override { punch_times.insert(t); }
};

class tran_params : public ::testing::Test {
protected:
    // The view points at the fixture's statement, and the clean-up runs inside the constructor.
    // Parameters therefore have to be set before this call; setting one afterwards does not redo
    // the derived values.
    std::unique_ptr<probe_tran> make() {
        statement_view const s{&statement, "transient", "transient", "", 7};
        return std::make_unique<probe_tran>(s, task);
    }
    // Numbers go in as doubles even for integer parameters such as accuracy. A bare literal 0
    // would fit this overload and the text one equally well and not compile, so write 0.0.
    void set(char const* name, double v) { statement.set_param(name, v, false); }
    void set(char const* name, char const* v) { statement.set_param(name, std::string(v), false); }
    // "id arg1|arg2" of every message with this identifier.
    std::vector<std::string> sent(std::string const& id) const {
        // Each entry starts with the channel, as in "vlt/error TRAN-14 results_sim|& 0", so a
        // comparison covers the severity along with the arguments.
        std::vector<std::string> out;
        for (auto const& m : messages.with_id(id))
            out.push_back(m.text(true, "|"));
        return out;
    }

    voltaic_test::option_guard guard;
    analyses_test::fixture_task task;
    granite::scope statement;
    voltaic_test::message_capture messages;
};

} // namespace

// The reference case for the rest of the file: a plain statement with nothing to correct. The
// derived tmax is a twentieth of tstop, 1e-6 / 20 = 5e-8, and many later expectations build on
// that number.
TEST_F(tran_params, one_microsecond_at_the_default_level) {
    set("tstop", 1e-6);
    set("tstep", 1e-9);
    auto a = make();
    EXPECT_EQ(a->tmin, 1e-15);
    EXPECT_DOUBLE_EQ(a->tmax, 5e-8);
    EXPECT_EQ(a->tstep, 1e-9);
    EXPECT_EQ(a->tres, 1e-9);
    EXPECT_EQ(a->parameters.get_dbl(P::evTres), 1e-9) << "tres is written back";
    EXPECT_EQ(a->step_control, P::step_lte);
    // Under error control the floor is tmin; the method and step control test covers the modes
    // where it is the print step instead.
    EXPECT_EQ(a->min_step_floor, 1e-15);
    EXPECT_FALSE(a->trapezoidal);
    // Level 4 presets.
    EXPECT_EQ(a->parameters.get_dbl(P::evReltol), 0.001);
    EXPECT_EQ(a->parameters.get_dbl(P::evVabstol), 1e-6);
    EXPECT_EQ(a->parameters.get_dbl(P::evIabstol), 1e-11);
    EXPECT_EQ(a->parameters.get_dbl(P::evKcltol), 1e-12);
    EXPECT_EQ(a->parameters.get_dbl(P::evLteratio), 1000.0);
    EXPECT_EQ(a->parameters.get_dbl(P::evLterelratio), 0.0);
    EXPECT_EQ(a->parameters.get_int(P::evTurbo), 2);
    EXPECT_EQ(a->parameters.get_int(P::evMaxiters), 10);
    EXPECT_EQ(a->parameters.get_str(P::evOptstep), "on");
    EXPECT_TRUE(a->optimal_step());
    EXPECT_EQ(a->window, (std::pair<double, double>{0.4, 4.0}));
    // Because a derived value is not marked as given, it stays distinguishable from one that the
    // user wrote in the statement.
    EXPECT_FALSE(a->parameters.is_given_dbl(P::evReltol)) << "derived values keep their mark";
    // No alarm lists: one wall-clock alarm every four hours.
    EXPECT_TRUE(a->alarm.sim_events.empty());
    ASSERT_EQ(a->alarm.wall_events.size(), 1U);
    EXPECT_EQ(a->alarm.wall_events.front()->get_wall_duration(), boost::posix_time::hours(4));
    EXPECT_EQ(a->parameters.get_str(P::evWrinit), "spice.init.transient");
    EXPECT_EQ(a->parameters.get_str(P::evWrforce), "spice.force.transient");
    EXPECT_TRUE(a->check());
    // A statement that needs no correction must stay silent, so a new warning on the default path
    // fails here.
    EXPECT_TRUE(messages.seen.empty());
}

TEST_F(tran_params, smallest_step_is_resolvable_against_the_stop_time) {
    set("tstop", 1.0);
    set("tmin", 1e-30);
    set("tstep", 1e-3);
    auto a = make();
    // From 1e-30 the value is raised tenfold until it can be told apart from the stop time. At
    // tstop 1 that limit is the double epsilon, about 2.2e-16: 1e-16 is still too small and 1e-15
    // is enough. Repeated rounding is why the comparison allows a tolerance.
    EXPECT_NEAR(a->tmin, 1e-15, 1e-27) << "fifteen multiplications by 10";
    EXPECT_GT(a->tmin, 2.220446049250313e-16);
}

TEST_F(tran_params, a_smallest_step_not_above_zero_takes_the_default) {
    // NaN is in the list because any ordered comparison with it is false. A test written as "tmin
    // <= 0" would let it through, while "not above zero" catches it.
    for (double const bad : {0.0, -1e-12, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(bad);
        // The rows share one fixture, so both the statement and the captured messages have to be
        // emptied. Otherwise the last row's parameters would leak in and the counts would add up.
        statement = granite::scope();
        messages.clear();
        set("tstop", 1e-6);
        set("tmin", bad);
        auto a = make(); // must return: the scaling loop cannot raise 0
        EXPECT_EQ(a->tmin, 1e-15);
        EXPECT_EQ(messages.count("TRAN-47"), 1U);
        EXPECT_EQ(messages.with_id("TRAN-47").front().channel, "vlt/warning");
    }
}

TEST_F(tran_params, method_and_step_control) {
    struct row {
        char const* method;
        char const* stepctrl;
        std::int32_t step_control;
        char const* method_after;
        bool warned;
        bool trapezoidal;
        char const* why;
    };
    // Euler is kept only together with "const", which then becomes its own mode, step_const_euler.
    // With any other control the method is replaced by gear and a warning names that control. The
    // trapezoidal hook follows the method alone.
    row const rows[] = {
        {"euler", "lte", P::step_lte, "gear", true, false, "euler needs constant steps"},
        {"euler", "const", P::step_const_euler, "euler", false, false, "euler with constant steps"},
        {"trap", "const", P::step_const, "trap", false, true, "trapezoidal charges"},
        {"gear", "const_backup", P::step_const_backup, "gear", false, false,
         "constant with backups"},
        {"gear", "lte_conservative", P::step_lte_conservative, "gear", false, false,
         "conservative"},
        {"trap", "lte", P::step_lte, "trap", false, true, "trap under LTE control"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        statement = granite::scope();
        messages.clear();
        set("tstop", 1e-6);
        set("method", r.method);
        set("stepctrl", r.stepctrl);
        auto a = make();
        EXPECT_EQ(a->step_control, r.step_control);
        EXPECT_EQ(a->parameters.get_str(P::evMethod), r.method_after);
        EXPECT_EQ(a->trapezoidal, r.trapezoidal);
        if (r.warned)
            EXPECT_EQ(sent("TRAN-13"),
                      (std::vector<std::string>{std::string("vlt/warning TRAN-13 ") + r.stepctrl}));
        else
            EXPECT_EQ(messages.count("TRAN-13"), 0U);
        // Constant steps never go below the print step.
        EXPECT_EQ(a->min_step_floor, r.step_control <= P::step_const ? a->tstep : a->tmin);
    }
}

TEST_F(tran_params, transient_noise_forces_euler_which_falls_back_to_gear) {
    set("tstop", 1e-6);
    set("trnoise", 1.0);
    set("pms", "on");
    // The warning's argument, const_backup, shows that noise sets the step control before the
    // method is checked. Euler is then refused because that control is not plain "const". The pms
    // request is dropped even though the statement says "on".
    auto a = make();
    EXPECT_EQ(sent("TRAN-13"), (std::vector<std::string>{"vlt/warning TRAN-13 const_backup"}));
    EXPECT_EQ(a->step_control, P::step_const_backup);
    EXPECT_EQ(a->parameters.get_str(P::evMethod), "gear");
    EXPECT_FALSE(a->use_pms());
}

TEST_F(tran_params, largest_step) {
    set("tstop", 1e-6);
    set("tmax", 1e-20);
    auto a = make();
    // The given 1e-20 lies below tmin, 1e-15, so it is reported and replaced by the derived
    // twentieth of tstop.
    ASSERT_EQ(messages.count("TRAN-3"), 1U);
    EXPECT_EQ(messages.with_id("TRAN-3").front().channel, "vlt/warning");
    EXPECT_DOUBLE_EQ(a->tmax, 5e-8);

    statement = granite::scope();
    set("tstop", 1e-6);
    set("tmax", 1e-8);
    auto b = make();
    EXPECT_EQ(b->tmax, 1e-8) << "a usable given tmax stays";
}

TEST_F(tran_params, fourier_coefficients_limit_the_step) {
    set("tstop", 1e-3);
    set("four_ncoeff", 9.0);
    auto a = make();
    // No frequency is given, so it is the one whose period fills the run: 1 / 1e-3 s = 1000 Hz.
    EXPECT_DOUBLE_EQ(a->parameters.get_dbl(P::evFourFreq), 1000.0);
    EXPECT_EQ(a->parameters.get_int(P::evFourPoints), 20);
    // min(0.05 / (9 * 1000), 1 / (20 * 1000)) = 5.555...e-6
    EXPECT_NEAR(a->tmax, 0.05 / 9000.0, 1e-18);
    ASSERT_EQ(messages.count("TRAN-8"), 1U);
    // The same message changes its channel with the origin of tmax: lowering a derived value is
    // only a note, while overriding a value the user wrote is a warning.
    EXPECT_EQ(messages.with_id("TRAN-8").front().channel, "vlt/message") << "tmax was not given";
    EXPECT_EQ(messages.count("TRAN-7"), 0U);

    statement = granite::scope();
    messages.clear();
    set("tstop", 1e-3);
    set("four_freq", 10.0);
    set("tmax", 1e-3);
    auto b = make();
    // One period at 10 Hz takes 0.1 s, a hundred times the run.
    EXPECT_EQ(messages.count("TRAN-7"), 1U) << "10 Hz does not fit one period into 1 ms";
    ASSERT_EQ(messages.count("TRAN-8"), 1U);
    EXPECT_EQ(messages.with_id("TRAN-8").front().channel, "vlt/warning") << "tmax was given";
}

TEST_F(tran_params, print_step_bounds) {
    struct row {
        double tstep;
        double tmax; // 0: not given
        double expected;
        char const* message;
        char const* why;
    };
    // The largest double below 2e-15, used to show that the limit itself is allowed. The result
    // alone could not show this, since EXPECT_DOUBLE_EQ accepts neighbouring values; the TRAN-1
    // message tells the two rows apart.
    double const below = std::nextafter(2e-15, 0.0);
    // The print step is held between twice tmin, 2 * 1e-15, and half of tmax. The third row gives
    // tmax as 1e-7, so the upper limit is 5e-8; the last one uses the derived 5e-8 and ends at
    // 2.5e-8.
    row const rows[] = {
        {2e-15, 0.0, 2e-15, nullptr, "twice tmin stays"},
        {below, 0.0, 2e-15, "TRAN-1", "just below twice tmin is raised"},
        {1e-6, 1e-7, 5e-8, "TRAN-2", "above half tmax is lowered"},
        {2e-6, 0.0, 2.5e-8, "TRAN-2", "above tstop: lowered to half the derived tmax, and runs"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        statement = granite::scope();
        messages.clear();
        set("tstop", 1e-6);
        set("tstep", r.tstep);
        if (r.tmax > 0.0)
            set("tmax", r.tmax);
        auto a = make();
        EXPECT_DOUBLE_EQ(a->tstep, r.expected);
        EXPECT_EQ(a->parameters.get_dbl(P::evTstep), a->tstep) << "written back";
        if (r.message != nullptr) {
            ASSERT_EQ(messages.count(r.message), 1U);
            // The first argument names the parameter, because the time resolution reports its
            // limits through the same two messages.
            EXPECT_EQ(messages.with_id(r.message).front().args.front(), "TSTEP");
        } else {
            EXPECT_TRUE(messages.seen.empty());
        }
        // Moving the print step into range is a correction and not an error, so the run is still
        // allowed.
        EXPECT_TRUE(a->check());
    }
}

TEST_F(tran_params, time_resolution) {
    set("tstop", 1e-6);
    set("tres", 1e-20);
    auto a = make();
    // The resolution obeys the same limits as the print step: at least twice tmin here, and at
    // most half of tmax, 2.5e-8, in the last case.
    EXPECT_EQ(a->tres, 2e-15);
    ASSERT_EQ(messages.count("TRAN-1"), 1U);
    EXPECT_EQ(messages.with_id("TRAN-1").front().args.front(), "TRES");

    statement = granite::scope();
    messages.clear();
    set("tstop", 1e-6);
    set("tres", 1e-20);
    set("stepctrl", "const");
    auto b = make();
    EXPECT_EQ(b->tres, b->tstep) << "constant steps resolve to the print step";
    // With constant steps the given resolution is replaced outright and never compared with the
    // limits, so even 1e-20 brings no message.
    EXPECT_TRUE(messages.seen.empty());

    statement = granite::scope();
    set("tstop", 1e-6);
    set("tres", 1e-6);
    auto c = make();
    EXPECT_DOUBLE_EQ(c->tres, 2.5e-8);
    // The messages were not cleared after the second case, but that case left none, so the one
    // counted here belongs to this statement.
    EXPECT_EQ(messages.count("TRAN-2"), 1U);
}

TEST_F(tran_params, pms_and_initial_condition_modes) {
    struct row {
        char const* pms;
        char const* ic;
        bool use_pms;
        bool skip_node;
        bool skip_device;
        bool warning_line;
    };
    // The ic word names the conditions that are kept: "dev" skips those of the nodes, "node" those
    // of the devices, and "none" skips both. An unknown ic acts like "all" without a word, whereas
    // an unknown pms prints a line.
    row const rows[] = {
        {"on", "all", true, false, false, false},      {"off", "dev", false, true, false, false},
        {"auto", "node", false, false, true, false},   {"maybe", "none", false, true, true, true},
        {"auto", "bogus", false, false, false, false},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string(r.pms) + " " + r.ic);
        statement = granite::scope();
        set("tstop", 1e-6);
        set("pms", r.pms);
        set("ic", r.ic);
        // The capture has to exist before make(), since the line is printed during construction.
        // It is local to the loop, so each row starts with an empty one.
        voltaic_test::message_capture out({"vlt/stdout_string"});
        auto a = make();
        EXPECT_EQ(a->use_pms(), r.use_pms);
        EXPECT_EQ(a->skip_node_ic(), r.skip_node);
        EXPECT_EQ(a->skip_device_ic(), r.skip_device);
        if (r.warning_line) {
            // This warning is plain text on the output channel, with no message identifier, so it
            // has to be compared in full.
            ASSERT_EQ(out.seen.size(), 1U);
            EXPECT_EQ(out.seen.front().args.front(),
                      "Warning: Unknown pms parameter value maybe in .tran statement! Using "
                      "default instead!\n");
        } else {
            EXPECT_TRUE(out.seen.empty());
        }
    }
}

TEST_F(tran_params, punch_times_from_the_numbered_list) {
    set("tstop", 1e-6);
    set("tpunch_np", 3.0);
    set("tpunch1", 1e-7);
    set("tpunch3", 3e-7);
    // The count says how far the numbered names are read, and a gap is allowed: tpunch2 is
    // missing, yet tpunch3 still arrives.
    auto a = make();
    EXPECT_EQ(a->punch_times, (std::set<double>{1e-7, 3e-7}));

    statement = granite::scope();
    set("tstop", 1e-6);
    set("tpunch1", 1e-7);
    EXPECT_TRUE(make()->punch_times.empty()) << "without the count nothing is read";
}

TEST_F(tran_params, alarm_lists) {
    set("tstop", 1e-6);
    set("results_sim_np", 2.0);
    set("results_sim1", "& 1u");
    set("results_sim2", "@ 5n");
    auto a = make();
    EXPECT_EQ(a->alarm.sim_events.size(), 2U);
    EXPECT_TRUE(a->alarm.wall_events.empty()) << "a list given: no default alarm";
    EXPECT_TRUE(a->check());

    struct row {
        char const* list;
        char const* text;
    };
    // Each of these texts has to be refused on its own: the compound wall time, the zero, and the
    // time followed by extra text.
    row const rows[] = {
        {"results_wall", "@ 1h30m"}, {"results_sim", "& 0"}, {"results_sim", "@ 1n x"}};
    for (auto const& r : rows) {
        SCOPED_TRACE(r.text);
        statement = granite::scope();
        messages.clear();
        set("tstop", 1e-6);
        set((std::string(r.list) + "_np").c_str(), 1.0);
        set((std::string(r.list) + "1").c_str(), r.text);
        auto b = make();
        // The error is sent while the analysis is built. The constructor cannot refuse the run, so
        // alarm_error keeps the failure until check() turns it down.
        EXPECT_EQ(sent("TRAN-14"), (std::vector<std::string>{std::string("vlt/error TRAN-14 ") +
                                                             r.list + "|" + r.text}));
        EXPECT_TRUE(b->alarm_error);
        EXPECT_FALSE(b->check());
    }
}

TEST_F(tran_params, solution_file_names) {
    opts().set_option_as<std::string>("cml::id", "run1");
    set("tstop", 1e-6);
    set("wrforce", "mine.force");
    auto a = make();
    // The run's id takes the place of the "spice" prefix that the default names carry.
    EXPECT_EQ(a->get_wrinit(), "run1.init.transient");
    EXPECT_EQ(a->parameters.get_str(P::evWrforce), "mine.force") << "a given name stays";
    EXPECT_EQ(a->get_initerror(), "warn");

    statement = granite::scope();
    set("tstop", 1e-6);
    set("wrfinal", "alias.force");
    // The id option is still set at this point, so this also shows that a name given through the
    // alias is not replaced by the derived one.
    EXPECT_EQ(make()->parameters.get_str(P::evWrforce), "alias.force") << "wrfinal names wrforce";
}

TEST_F(tran_params, error_references) {
    set("tstop", 1e-6);
    set("relref", "sigglobal");
    // The relref value is handed on to the two other references as long as the statement does not
    // give them.
    auto a = make();
    EXPECT_EQ(a->parameters.get_str(P::evLteref), "sigglobal");
    EXPECT_EQ(a->parameters.get_str(P::evUpdref), "sigglobal");

    statement = granite::scope();
    set("tstop", 1e-6);
    set("relref", "xyz");
    set("updref", "alllocal");
    auto b = make();
    // An unknown word is replaced by pointlocal before it is handed on, so lteref receives the
    // corrected value and not "xyz". The given updref is left alone.
    EXPECT_EQ(b->parameters.get_str(P::evRelref), "pointlocal");
    EXPECT_EQ(b->parameters.get_str(P::evLteref), "pointlocal");
    EXPECT_EQ(b->parameters.get_str(P::evUpdref), "alllocal");
}

// Taken together, the three cases fix the order of precedence for a tolerance: the statement's own
// value, then the preset of a level given in the statement, then an option the user set, and last
// the preset of the default level.
TEST_F(tran_params, a_given_level_outweighs_the_options_the_default_level_does_not) {
    opts().set_option_as<double>("reltol", 1e-5);
    set("tstop", 1e-6);
    set("accuracy", 2.0);
    auto a = make();
    EXPECT_EQ(a->parameters.get_dbl(P::evReltol), 1e-6) << "level 2 preset";
    EXPECT_EQ(a->parameters.get_str(P::evOptstep), "off");
    EXPECT_EQ(a->window.first, -1.0) << "no optimal stepping at level 2";

    statement = granite::scope();
    set("tstop", 1e-6);
    auto b = make();
    // The option set at the top still holds. With no level in the statement it displaces the level
    // 4 preset of 0.001.
    EXPECT_EQ(b->parameters.get_dbl(P::evReltol), 1e-5) << "the user's option";
    EXPECT_EQ(b->parameters.get_dbl(P::evVabstol), 1e-6)
        << "options left at their default do not count";

    statement = granite::scope();
    set("tstop", 1e-6);
    set("reltol", 1e-3);
    set("accuracy", 1.0);
    auto c = make();
    EXPECT_EQ(c->parameters.get_dbl(P::evReltol), 1e-3) << "the statement's own value wins";
    // Only reltol was given, so the other tolerances still come from the level 1 preset.
    EXPECT_EQ(c->parameters.get_dbl(P::evVabstol), 1e-8);
}

TEST_F(tran_params, ramp_time) {
    set("tstop", 1e-6);
    set("ramptime", 1e-7);
    EXPECT_EQ(make()->ramp_time, 1e-7);
    statement = granite::scope();
    set("tstop", 1e-6);
    set("ramptime", 1e-16);
    // The limit is the tmin of 1e-15, ten times the ramp asked for.
    EXPECT_EQ(make()->ramp_time, 0.0) << "a ramp not above tmin is none";
}

TEST_F(tran_params, checks_that_refuse_a_run) {
    struct row {
        std::vector<std::pair<char const*, double>> values;
        std::vector<std::string> expected;
        char const* why;
    };
    // Each row breaks one rule, and the whole list of messages is compared, so a check that
    // reported a second error would fail too. The arguments of TRAN-5 read as a comparison: the
    // name, the value, the relation it violates and the limit.
    std::vector<row> const rows = {
        {{}, {"vlt/error TRAN-22"}, "no tstop"},
        {{{"tstop", 0.0}}, {"vlt/error TRAN-22"}, "tstop 0"},
        {{{"tstop", 1.0}, {"tstart", 2.0}, {"tstep", 1e-3}},
         {"vlt/error TRAN-23"},
         "start after stop"},
        {{{"tstop", 1e-6}, {"accuracy", 0.0}},
         {"vlt/error TRAN-5 accuracy|0|<|1"},
         "levels start at 1"},
        {{{"tstop", 1e-6}, {"accuracy", 8.0}},
         {"vlt/error TRAN-5 accuracy|8|>|7"},
         "levels end at 7"},
        {{{"tstop", std::numeric_limits<double>::quiet_NaN()}},
         {"vlt/error TRAN-22"},
         "stop time no number"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        statement = granite::scope();
        for (auto const& [n, v] : r.values)
            set(n, v);
        auto a = make();
        // Cleared after construction, so that only what check() itself sends is compared and
        // corrections made by the clean-up do not count.
        messages.clear();
        EXPECT_FALSE(a->check());
        EXPECT_EQ(messages.lines(), r.expected);
    }
}

// A force file is never read: the run must not go on as if it held nothing. Would catch:
// rdforce accepted and ignored.
TEST_F(tran_params, a_force_file_to_read_refuses_the_run) {
    set("tstop", 1e-6);
    set("rdforce", "hold.force");
    auto a = make();
    messages.clear();
    EXPECT_FALSE(a->check());
    // The message carries the file name, so the user can see which request stopped the run.
    EXPECT_EQ(messages.lines(), std::vector<std::string>{"vlt/error TRAN-24 hold.force"});
    statement = granite::scope();
    set("tstop", 1e-6);
    set("wrforce", "keep.force");
    auto b = make();
    messages.clear();
    EXPECT_TRUE(b->check()) << "writing one is fine";
}

TEST_F(tran_params, table_shape_and_aliases) {
    set("tstop", 1e-6);
    set("skipbp", 1.0);
    auto a = make();
    auto const& table = P::csParamTable;
    // The enum counts and the table sizes have to agree, because the enum values are used to look
    // up the parameters. A new parameter therefore needs both an enum entry and a table row.
    EXPECT_EQ(table.get_num_real(), P::csNumberCount);
    EXPECT_EQ(table.get_num_integer(), P::csIntegerCount);
    EXPECT_EQ(table.get_num_text(), P::csTextCount);
    EXPECT_EQ(a->parameters.get_int(P::evUic), 1) << "skipbp names uic";
    // A value that arrives through the alias is marked as given, just as if the statement had used
    // the main name.
    EXPECT_TRUE(a->parameters.is_given_int(P::evUic));
    EXPECT_EQ(a->parameters.get_int(P::evBrkptCheck), -1);
    EXPECT_EQ(a->parameters.get_dbl(P::evLteMaxRelValue), std::numeric_limits<double>::max());
    EXPECT_EQ(a->parameters.get_str(P::evPms), "auto");
}

TEST_F(tran_params, lte_check_follows_a_set_option_over_the_preset) {
    set("tstop", 1e-6);
    EXPECT_EQ(make()->parameters.get_str(P::evLteCheck), "selective") << "level 4 preset";
    opts().set_option_as<std::string>("lte_check", "full");
    statement = granite::scope();
    set("tstop", 1e-6);
    // The same statement as before now yields "full", so the option alone made the difference. It
    // stays set for the last case, where the statement's word has to beat it.
    EXPECT_EQ(make()->parameters.get_str(P::evLteCheck), "full");
    statement = granite::scope();
    set("tstop", 1e-6);
    set("lte_check", "none");
    EXPECT_EQ(make()->parameters.get_str(P::evLteCheck), "none") << "the statement's own word";
}

TEST_F(tran_params, each_run_sets_the_crossing_resolution_to_its_own_tres) {
    // The resolution is a static shared by the whole process, so the old value is kept here and
    // put back by hand at the end. The checks in between are EXPECT and not ASSERT, so a failed
    // one does not skip that last line.
    double const saved = voltaic::devices::device_cross::csCross_Ttol;
    set("tstop", 1e-6);
    set("tstep", 1e-9);
    auto a = make();
    statement = granite::scope();
    set("tstop", 1e-6);
    set("tstep", 2e-9);
    // Both analyses exist before either runs. Their tres follows the print step, 1e-9 for a and
    // 2e-9 for b, so the static tells which of them wrote it last.
    auto b = make();
    EXPECT_EQ(voltaic::devices::device_cross::csCross_Ttol, saved)
        << "building an analysis changes nothing";
    (void)a->run(); // the probe's start fails at once
    // The value is in place although start_run returned false, so run() sets it whether or not the
    // start succeeds.
    EXPECT_EQ(voltaic::devices::device_cross::csCross_Ttol, 1e-9)
        << "the run, not the last construction, decides";
    (void)b->run();
    EXPECT_EQ(voltaic::devices::device_cross::csCross_Ttol, 2e-9);
    voltaic::devices::device_cross::csCross_Ttol = saved;
}
