// Generic netlist items and control containers: location texts, repeated parameters, the
// printed parameter list, command creation and scope resolution.
#include "voltaic/base/generic.h"
#include "voltaic_test/capture.h"

#include <gtest/gtest.h>

namespace {

TEST(generic_item, location_texts) {
    struct row {
        std::int32_t first, last;
        char const* expected;
    };
    row const rows[] = {
        {12, 14, "lines 12-14 in file a.cir"},
        {7, 7, "line 7 in file a.cir"},
        {0, 0, "line 0 in file a.cir"},
        {9, 3, "line 9 in file a.cir"}, // a last line before the first counts as one line
    };
    for (auto const& r : rows) {
        voltaic::generic item("m1", "a.cir");
        item.first_line = r.first;
        item.last_line = r.last;
        EXPECT_EQ(item.get_location_str(), r.expected);
    }
    EXPECT_EQ(voltaic::generic().get_container_type(), 0);
    EXPECT_EQ(voltaic::generic_control().get_container_type(), 3);
}

TEST(generic_item, a_repeated_parameter_keeps_the_first_and_prints_both_lines) {
    voltaic::generic item("M1");
    // Capturing starts before the first call, so the expected text also shows that adding a new
    // name prints nothing.
    voltaic_test::stdout_capture out;
    item.add_parameter("w", 1e-6);
    item.add_parameter("w", 2e-6);
    EXPECT_EQ(out.text(), "!ERROR! parameter repeted: w\n        for instance: M1\n");
    // at() throws if the name is missing, and any_cast throws if the held type is not double.
    // Exact equality holds because the literal 1e-6 is stored without arithmetic.
    EXPECT_EQ(boost::any_cast<double>(item.parameters.at("w")), 1e-6);
}

TEST(generic_item, parameters_print_four_to_a_line) {
    voltaic::generic item("x");
    item.add_parameter("a", 1);
    item.add_parameter("b", 2.5);
    item.add_parameter("c", std::string("text"));
    item.add_parameter("d", 4);
    item.add_parameter("e", 5);
    voltaic_test::stdout_capture out;
    item.print_parameters();
    // The line break replaces the comma after the fourth entry. The fifth is indented by four
    // spaces and keeps its trailing ", ".
    EXPECT_EQ(out.text(), "a = 1, b = 2.5, c = , d = 4\n    e = 5, \n");
    voltaic::generic none;
    voltaic_test::stdout_capture empty;
    none.print_parameters();
    EXPECT_EQ(empty.text(), "\n");
}

TEST(control_container, commands_by_kind) {
    voltaic::generic_control job("job", "a.cir");
    auto* a1 = job.new_anal_command("tran", voltaic::anal_id::evTran);
    auto* a2 = job.new_anal_command("tran", voltaic::anal_id::evTran);
    EXPECT_NE(a1, a2) << "several analyses of one kind";
    EXPECT_EQ(a1->analysis_kind, voltaic::anal_id::evTran);
    EXPECT_EQ(a1->control_kind, voltaic::control_id::evNone);

    auto const kind = [](int k) { return static_cast<voltaic::control_id::et_control>(k); };
    auto* c2 = job.new_ctrl_command("opt", kind(2));
    // A second request for kind 2 hands back the command made first, neither null nor a new one.
    EXPECT_EQ(job.new_ctrl_command("other", kind(2)), c2)
        << "kind 2 at most once, the name not compared";
    EXPECT_EQ(c2->name, "opt");
    auto* c5 = job.new_ctrl_command("p", kind(5));
    EXPECT_NE(job.new_ctrl_command("p", kind(5)), c5) << "kinds 4 to 6 as often as asked";
    // Kind k sets bit k, here 4 + 32 = 36. The second command of kind 5 finds its bit already set,
    // so the mask tells which kinds are present, not how many.
    EXPECT_EQ(job.control_mask, (1U << 2) | (1U << 5));
    EXPECT_EQ(job.control_commands.size(), 3U);
    EXPECT_EQ(job.analysis_commands.size(), 2U);
}

TEST(control_container, resolve_scope_against_a_parent) {
    granite::scope globals;
    globals.set_param("vdd", 1.8, false);
    voltaic::generic_control good("tran", voltaic::anal_id::evTran);
    // vdd is known only to globals, so half needs the parent scope: 1.8 / 2 = 0.9.
    good.scope.set_param("half", granite::expression("vdd/2"), false);
    EXPECT_TRUE(good.resolve_scope(globals));
    EXPECT_DOUBLE_EQ(good.scope.get_double("half"), 0.9);
    EXPECT_EQ(good.scope.get_parent(), &globals);

    voltaic::generic_control bad("ac1", voltaic::anal_id::evAc);
    bad.scope.set_param("x", granite::expression("nosuch*2"), false);
    voltaic_test::stdout_capture out;
    EXPECT_FALSE(bad.resolve_scope(globals));
    EXPECT_EQ(out.text(), "Error! Unresolved expression in ac1\n");
    // The parent is linked even when an expression stays unresolved, so globals must outlive both
    // controls.
    EXPECT_EQ(bad.scope.get_parent(), &globals);
}

} // namespace
