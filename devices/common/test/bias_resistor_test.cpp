// The bias resistor: the resistance each analysis and phase takes, its checks and limits.
#include "passive_fixture.h"

#include <voltaic/base/device_input.h>

using namespace passive_test;
using voltaic::plugin::device::bias_resistor;

namespace {

class bias_resistors : public passive_circuit {};

TEST_F(bias_resistors, the_resistance_of_each_analysis_and_phase) {
    // All five resistances differ, so the value found tells which parameter was used.
    auto* d = create<bias_resistor>(
        instance("rb1", "bias_resistor",
                 {{"op", 1.0}, {"dc", 2.0}, {"ac", 3.0}, {"intr", 4.0}, {"tr", 5.0}}));
    ASSERT_TRUE(set_up(*d));
    struct row {
        std::int32_t analysis;
        std::int32_t phase;
        double r;
    };
    // Each row is analysis, phase and expected resistance. Analysis 7 takes intr in phase 1, tr in
    // phase 2 and op in phase 0; analysis 1 takes dc in both phases shown; analysis 0 goes from op
    // in phase 1 to ac in phase 2.
    row const rows[] = {{7, 1, 4.0}, {7, 2, 5.0}, {7, 0, 1.0}, {1, 1, 2.0},
                        {1, 2, 2.0}, {0, 1, 1.0}, {0, 2, 3.0}, {3, 2, 3.0},
                        {8, 2, 3.0}, {4, 2, 1.0}, {2, 2, 1.0}};
    for (row const& r : rows) {
        SCOPED_TRACE(std::to_string(r.analysis) + "/" + std::to_string(r.phase));
        voltaic::devices::device_input input;
        input.analysis_kind = r.analysis;
        input.phase = r.phase;
        // The null solution vector works because the resistance depends on the analysis and phase
        // only.
        d->evaluate_dc(nullptr, input);
        EXPECT_EQ(d->effective_resistance(), r.r);
        EXPECT_EQ(d->conductance_slot(), 1.0 / r.r);
        EXPECT_EQ(*d->linear_stamps[0]->value, 1.0 / r.r) << "the stamp reads the new g";
    }
}

TEST_F(bias_resistors, checks_and_limits) {
    struct row {
        char const* why;
        params values;
        bool ok;
        std::vector<std::string> messages;
    };
    // The ids are compared as an ordered list, so a repeated id stands for one message per
    // parameter: op and ac each give a RESISTOR-6. Only that row fails; the others report and
    // still pass.
    row const rows[] = {
        {"only tr", {{"tr", 10.0}}, true, {"RESISTOR-12"}},
        {"intr differs", {{"tr", 10.0}, {"intr", 20.0}}, true, {"RESISTOR-16"}},
        {"op 0 and ac 0",
         {{"op", 0.0}, {"ac", 0.0}, {"tr", 1.0}, {"intr", 1.0}},
         false,
         {"RESISTOR-6", "RESISTOR-6"}},
        {"limits",
         {{"op", 1e-9}, {"tr", 1e13}, {"intr", 1e13}},
         true,
         {"RESISTOR-17", "RESISTOR-18", "RESISTOR-18"}},
    };
    int k = 0;
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // A new capture for each row keeps the messages of one resistor out of the next
        // comparison.
        voltaic_test::message_capture messages;
        auto* d = create<bias_resistor>(
            instance("rb" + std::to_string(++k + 10), "bias_resistor", r.values));
        // preprocess is called directly because the failing row's false result is itself under
        // test.
        EXPECT_EQ(d->preprocess(300.15, circuit.get()).all_true, r.ok);
        EXPECT_EQ(ids(messages), r.messages);
    }
    auto* clamped =
        create<bias_resistor>(instance("rbc", "bias_resistor", {{"op", 1e-9}, {"tr", 1e13}}));
    ASSERT_TRUE(clamped->preprocess(300.15, circuit.get()).all_true);
    EXPECT_EQ(clamped->get_state(bias_resistor::evOp), 1e-6);
    EXPECT_EQ(clamped->get_state(bias_resistor::evTr), 1e12);
    EXPECT_EQ(clamped->get_state(bias_resistor::evIntr), 1e13)
        << "taken from tr before tr was clamped";
    EXPECT_EQ(clamped->get_state(bias_resistor::evDc), 1e12) << "a default is never limited";

    auto* probe =
        create<bias_resistor>(instance("rbp", "bias_resistor", {{"tr", 1e-13}, {"intr", 1e-13}}));
    // The dialect has to be set before set_up, as it decides whether the value is limited.
    probe->set_language(granite::language::evIdPspice);
    ASSERT_TRUE(set_up(*probe));
    EXPECT_TRUE(probe->small_resistance()) << "below rthresh, not limited in the PSpice dialect";
    EXPECT_EQ(probe->get_state(bias_resistor::evTr), 1e-13);
    // A small resistance uses three linear stamps, and the second one reads the multiplicity
    // instead of a conductance, which would be 1e13 here.
    ASSERT_EQ(probe->linear_stamps.size(), 3U);
    EXPECT_EQ(*probe->linear_stamps[1]->value, 1.0) << "m is 1";
}

} // namespace
