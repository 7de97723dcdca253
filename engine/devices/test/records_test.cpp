// The device input and output records: the merge rules of crossings, discontinuities and step
// bounds (ties and NaNs), the fold of a group's record into the circuit's, the printed forms and
// the global options.
#include "voltaic/base/device_input.h"
#include "voltaic/devices/device_output.h"

#include "voltaic/simulation/option_table.h"

#include "voltaic_test/capture.h"

#include <granite/circuit/flattened/names.h>
#include <osprey/options.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

using granite::circuit::id;
using voltaic::devices::device_input;
using voltaic::devices::device_output;

namespace {

// Stands for "none" in times and step bounds. As no finite number is larger, the first real report
// is always earlier and needs no special case.
constexpr double csLargest = std::numeric_limits<double>::max();

// Options are registered first because device_input reads its global values from the registry when
// it is constructed.
class records : public ::testing::Test {
protected:
    void SetUp() override { voltaic::register_options(osprey::options::instance()); }

    // The tests call this again with the same text in their expectations and rely on getting an
    // equal id back.
    id name(std::string const& text) { return names.get_map(id::evDevice).add_name(text); }
    std::string text(device_output const& r) {
        std::ostringstream os;
        os << r;
        return os.str();
    }

    granite::circuit::names names;
};

// At time 2, A is reported first, B replaces it with a higher type, C joins B at the same type,
// and D is dropped as lower. E then wins with 1.5 alone, although its type is the lower one: time
// is compared before type, and an earlier time discards the ids gathered so far.
TEST_F(records, crossing_reports_keep_the_earliest_time_and_at_ties_the_highest_type) {
    struct report {
        double time;
        device_output::et_cross_type type;
        char const* device;
    };
    report const with_e[] = {{2, device_output::evCrossContinuous, "A"},
                             {2, device_output::evCrossTransition, "B"},
                             {2, device_output::evCrossTransition, "C"},
                             {2, device_output::evCrossContinuous, "D"},
                             {1.5, device_output::evCrossContinuous, "E"}};
    device_output all;
    device_output without_e;
    for (report const& r : with_e) {
        all.set_cross_time(r.time, r.type, name(r.device));
        // The second record gets every report but E, so the rule for ties can be seen on its own
        // before an earlier time wipes it out.
        if (std::string(r.device) != "E") {
            without_e.set_cross_time(r.time, r.type, name(r.device));
        }
    }
    EXPECT_EQ(all.crossing_time, 1.5);
    EXPECT_EQ(all.crossing_type, device_output::evCrossContinuous);
    EXPECT_EQ(all.crossing_ids, (device_output::id_set{name("E")}));
    EXPECT_EQ(without_e.crossing_time, 2.0);
    EXPECT_EQ(without_e.crossing_type, device_output::evCrossTransition);
    EXPECT_EQ(without_e.crossing_ids, (device_output::id_set{name("B"), name("C")}));
    EXPECT_TRUE(all.valid);
    EXPECT_NE(all.flags & device_output::evCrossViolation, 0U);
}

// A report without content must change neither the values nor valid, since merging skips invalid
// records and would otherwise pick up an empty one.
TEST_F(records, reports_that_say_nothing_leave_the_record_invalid) {
    struct row {
        double time;
        device_output::et_cross_type type;
        char const* why;
    };
    row const rows[] = {
        {0.0, device_output::evCrossContinuous, "a time of 0 is no crossing"},
        {-1.0, device_output::evCrossContinuous, "a negative time is no crossing"},
        {1.0, device_output::evCrossNone, "type 0 is no crossing"},
        {std::nan(""), device_output::evCrossTransition, "a time that is not a number"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // A fresh record for each row, so that one accepted report cannot hide behind another.
        device_output out;
        out.set_cross_time(r.time, r.type, name("A"));
        EXPECT_FALSE(out.valid);
        EXPECT_EQ(out.crossing_time, csLargest);
        EXPECT_TRUE(out.crossing_ids.empty());
    }
    // Here one record takes all the empty reports in turn: a bound that is NaN, 0 or of type none,
    // and a discontinuity at the "none" time or at NaN. As the flags stay 0, not one of them was
    // accepted.
    device_output out;
    out.set_boundstep(std::nan(""), device_output::evBoundStep);
    out.set_boundstep(0.0, device_output::evBoundStep);
    out.set_boundstep(1e-9, device_output::evBoundNone);
    out.set_discontinuity_time(csLargest, name("A"));
    out.set_discontinuity_time(std::nan(""), name("A"));
    EXPECT_FALSE(out.valid);
    EXPECT_EQ(out.flags, 0U);
}

// Discontinuities have no type, so reports at the same time simply share the record: A and B both
// stay at 3. C brings the "none" time and D a later one, and neither adds its id.
TEST_F(records, discontinuities_and_step_bounds) {
    device_output out;
    out.set_discontinuity_time(3.0, name("A"));
    out.set_discontinuity_time(3.0, name("B"));
    out.set_discontinuity_time(csLargest, name("C"));
    out.set_discontinuity_time(4.0, name("D"));
    EXPECT_EQ(out.discontinuity_time, 3.0);
    EXPECT_EQ(out.discontinuity_ids, (device_output::id_set{name("A"), name("B")}));
    EXPECT_NE(out.flags & device_output::evDiscontinuous, 0U);

    // The smaller step wins first, and the type decides only between equal steps. The second call
    // therefore raises the type at 1e-9, while the third loses with 2e-9 in spite of its higher
    // type.
    out.set_boundstep(1e-9, device_output::evBoundStep);
    out.set_boundstep(1e-9, device_output::evBoundTranEnd);
    out.set_boundstep(2e-9, device_output::evBoundTranEnd);
    EXPECT_EQ(out.bound_step, 1e-9);
    EXPECT_EQ(out.bound_type, device_output::evBoundTranEnd);
    out.set_boundstep(1e-9, device_output::evBoundStep);
    EXPECT_EQ(out.bound_type, device_output::evBoundTranEnd)
        << "a lower type at the same step loses";
    EXPECT_NE(out.flags & device_output::evBounded, 0U);
}

// Each merge adds to what the circuit record already holds, so the last checks cover the sum of
// the group and limited records.
TEST_F(records, merging_takes_only_valid_records_and_limited_ids_only_with_their_flag) {
    device_output circuit;
    device_output invalid;
    // Setting finish and flags by hand does not make a record valid; the reporting methods do
    // that. The finish request is therefore lost in the merge.
    invalid.finish = true;
    invalid.flags = device_output::evNonConvergence;
    circuit += invalid;
    EXPECT_FALSE(circuit.finish) << "an invalid record is not merged at all";
    EXPECT_EQ(circuit.flags, 0U);

    device_output group;
    // This accepted bound is what makes the group valid, and so lets its finish request through.
    group.set_boundstep(5e-9, device_output::evBoundStep);
    group.limited_ids.insert(name("Q1"));
    group.finish = true;
    circuit += group;
    EXPECT_TRUE(circuit.finish);
    EXPECT_TRUE(circuit.valid);
    EXPECT_EQ(circuit.bound_step, 5e-9);
    EXPECT_TRUE(circuit.limited_ids.empty()) << "evLimited was clear";

    device_output limited;
    limited.valid = true;
    // Assigned before the two reports below, because a plain assignment after them would wipe out
    // the flags they set.
    limited.flags = device_output::evLimited;
    limited.limited_ids.insert(name("Q2"));
    limited.set_cross_time(2e-9, device_output::evCrossDiscontinuous, name("S1"));
    limited.set_discontinuity_time(3e-9, name("S2"));
    circuit += limited;
    EXPECT_EQ(circuit.limited_ids, (device_output::id_set{name("Q2")}));
    EXPECT_EQ(circuit.crossing_time, 2e-9);
    EXPECT_EQ(circuit.discontinuity_ids, (device_output::id_set{name("S2")}));
    // evBounded comes from the earlier merge of the group, the other three from the last record.
    // This shows that flags are joined and not replaced. The cast makes both sides of the
    // comparison unsigned.
    EXPECT_EQ(circuit.flags, static_cast<std::uint32_t>(
                                 device_output::evLimited | device_output::evBounded |
                                 device_output::evCrossViolation | device_output::evDiscontinuous));
}

// The reset takes back what an event check found, so that the check can be run again, but keeps
// what still applies to the step as a whole.
TEST_F(records, an_event_check_reset_keeps_the_bound_and_the_finish_request) {
    device_output out;
    out.set_cross_time(1e-9, device_output::evCrossContinuous, name("A"));
    out.set_boundstep(1e-10, device_output::evBoundStep);
    out.flags |= device_output::evLimited | device_output::evCrossed;
    out.limited_ids.insert(name("A"));
    out.finish = true;
    out.reset_check_event_status();
    EXPECT_EQ(out.crossing_time, csLargest);
    EXPECT_EQ(out.crossing_type, device_output::evCrossNone);
    // evCrossViolation and evCrossed are gone, while evLimited stays even though the list of
    // limited ids is emptied below. After a reset, the flag alone does not mean that ids are
    // present.
    EXPECT_EQ(out.flags,
              static_cast<std::uint32_t>(device_output::evLimited | device_output::evBounded));
    EXPECT_EQ(out.bound_step, 1e-10);
    EXPECT_TRUE(out.finish);
    EXPECT_TRUE(out.valid);
    EXPECT_TRUE(out.limited_ids.empty());
}

TEST_F(records, printed_forms) {
    device_output fresh;
    // The largest double appears as 1.79769e+308 because a stream writes six significant digits by
    // default.
    EXPECT_EQ(text(fresh),
              "device_output(flags=[],crs_typ=evCrossNone,crs_tim=1.79769e+308,crs_ids=[],"
              "bnd_typ=evBoundNone,bnd_stp=1.79769e+308,dis_tim=1.79769e+308,dis_ids=[],"
              "lim_ids=[],finish=0,valid=0)");
    device_output busy;
    busy.set_discontinuity_time(3, name("d2"));
    busy.set_discontinuity_time(3, name("d1"));
    busy.flags |= device_output::evBeenLimited;
    std::string const t = text(busy);
    // Each flag name is followed by a blank, also the last one, hence the blank before the
    // bracket. The ids are separated by commas with none at the end.
    EXPECT_NE(t.find("flags=[evDiscontinuous evBeenLimited ]"), std::string::npos) << t;
    // Both orders are accepted, so the test does not depend on how the id set arranges its
    // members.
    EXPECT_TRUE(t.find("dis_ids=[d1,d2]") != std::string::npos ||
                t.find("dis_ids=[d2,d1]") != std::string::npos)
        << t;
    EXPECT_NE(t.find("valid=1)"), std::string::npos) << t;
}

// The record takes its values when constructed and again in update_global_options. At first only
// gmin is set, so both fields read 1e-11. Once device_gmin has a value of its own, 1e-15, it no
// longer follows.
TEST_F(records, device_gmin_follows_gmin_unless_someone_set_it) {
    auto& registry = osprey::options::instance();
    registry.set_option_as<double>("gmin", 1e-11);
    device_input in;
    EXPECT_EQ(in.gmin, 1e-11);
    EXPECT_EQ(in.device_gmin, 1e-11) << "device_gmin still holds its application default";
    EXPECT_EQ(in.rmin, registry.get_option_as<double>("rmin"));
    registry.set_option_as<double>("device_gmin", 1e-15);
    in.update_global_options();
    EXPECT_EQ(in.device_gmin, 1e-15);
    // Both options get back their default value and their appdef source, so that later tests do
    // not find device_gmin marked as set, which would stop it from following gmin.
    registry.find("device_gmin")->restore_default();
    registry.find("device_gmin")->set_source(osprey::option::appdef);
    registry.find("gmin")->restore_default();
    registry.find("gmin")->set_source(osprey::option::appdef);
}

// The second half fills in a state whose printed lines differ from the defaults, so a line that
// ignored its field would show.
TEST_F(records, input_defaults_and_status_print) {
    device_input in;
    EXPECT_EQ(in.analysis_kind, device_input::evNoAnalysis);
    EXPECT_EQ(in.phase, device_input::evNoPhase);
    EXPECT_EQ(in.time, -1.0);
    EXPECT_EQ(in.print_step, 1e-9);
    EXPECT_EQ(in.mode_flags, 0U);
    in.phase = device_input::evFinishing;
    in.analysis_kind = device_input::evTran;
    // One value stands for both ends of the analysis: the first and last step lines must say yes
    // and the middle one no.
    in.step_position = device_input::evFirstAndLastStep;
    // evInitMatrix alone is enough for the general "Init" line, while "Init device" stays no.
    // evSelfHeatingOff is a negative flag, so setting it prints "no" for self-heating.
    in.mode_flags = device_input::evLimiting | device_input::evNewFetLimiting |
                    device_input::evSelfHeatingOff | device_input::evInitMatrix;
    voltaic_test::stdout_capture out;
    in.print_status();
    std::string const t = out.text();
    // Every line is searched for on its own, so their order is not checked. The line break at the
    // end of each text keeps "Time: -1" from matching a longer number such as -1.5.
    for (char const* line :
         {"DEVICE INPUT STATUS\n", "Current analysis: TRAN\n", "Current phase: Finishing\n",
          "Limitling: yes FET limiting: new\n", "First step: yes\n", "Middle step: no\n",
          "Last step: yes\n", "Init: yes\n", "Init device: no\n", "Init matrix: yes\n",
          "Self-heating: no\n", "Time: -1\n", "Iteration: 0\n"}) {
        EXPECT_NE(t.find(line), std::string::npos) << line << " missing in\n" << t;
    }
}

} // namespace
