// The connect-rule writer: discipline names, remote references, the rules file, and its
// errors.
#include "expander_testing/listener.h"

#include <granite/circuit/expander/ams_wrappers.h>
#include <granite/circuit/expander/exceptions.h>
#include <granite/circuit/hierarchical/hdl_records.h>
#include <osprey/info.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

using granite::circuit::expansion::ams_wrappers;
namespace hierarchy = granite::circuit::hierarchy;

// Gives each test a private tool root whose only template suffix is "std"; any other suffix stands
// for a missing template. The osprey root is process-wide, so it has to be put back for the tests
// that follow.
class wrappers : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart; tests within one process
        // reuse the path and rely on TearDown having emptied it.
        root = std::filesystem::temp_directory_path() /
               ("expander_wrappers_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "etc" / "ams_templates");
        // The stream is a temporary, so the file is closed and on disk before the root is
        // switched.
        std::ofstream(root / "etc" / "ams_templates" / "voltaicams_cm_ss_std.vams") << "\n";
        old_root = osprey::info::instance().get_root();
        osprey::info::instance().set_root(root.string());
    }
    void TearDown() override {
        // Restored before the directory goes, so the process-wide root never names a deleted path.
        osprey::info::instance().set_root(old_root);
        std::filesystem::remove_all(root);
    }
    static std::vector<std::string> lines_of(std::string const& path) {
        std::ifstream in(path);
        std::vector<std::string> out;
        // getline drops the line ends, so the comparison cannot tell whether the last line had
        // one.
        for (std::string line; std::getline(in, line);) {
            out.push_back(line);
        }
        return out;
    }
    std::filesystem::path root;
    std::string old_root;
};

TEST(wrapper_names, disciplines_and_remote_references) {
    // A character that an identifier cannot hold becomes three underscores: "VDD!" gives "VDD___",
    // and the "_vss_" that follows makes four in a row.
    EXPECT_EQ(ams_wrappers::discipline_name("VDD!", "0"), "voltaic_logic_vdd_VDD____vss_0");
    EXPECT_EQ(ams_wrappers::discipline_name("x1.vdd", "gnd"), "voltaic_logic_vdd_x1___vdd_vss_gnd");
    // "d[3]" is no plain Verilog identifier, so it is written escaped: the backslash opens it and
    // the blank ends it, which makes the trailing blank part of the name's syntax. "d4" needs
    // neither.
    EXPECT_EQ(ams_wrappers::remote_reference("x1.u2", "d[3]"), "x1.u2.\\d[3] ");
    EXPECT_EQ(ams_wrappers::remote_reference("x1.u2", "d4"), "x1.u2.d4");
}

TEST_F(wrappers, the_default_supplies_file_line_by_line) {
    ams_wrappers w;
    w.set_default_supplies("vdd", "0", "std");
    hierarchy::hdl_connect_module module;
    module.parameters.set_param("vth", 0.5, false);
    std::string const path = w.create_connect_rules(module);
    EXPECT_EQ(path, w.output_dir + "/voltaicams_connect_rules.vams");
    // Supplies are written as quoted texts with a leading dot, while the module's own parameter
    // follows as a bare number.
    std::string const params =
        " #( .VOLTAIC_SUPPLY_VDD(\".vdd\"), .VOLTAIC_SUPPLY_VSS(\".0\"), .vth(0.5) )";
    EXPECT_EQ(
        lines_of(path),
        (std::vector<std::string>{
            "",
            "`include \"constants.h\"",
            "`include \"discipline.h\"",
            "",
            "connectrules voltaicams_connect_rules;",
            "    connect voltaicams_e2l_std" + params + "    input electrical, output logic;",
            "    connect voltaicams_l2e_std" + params + "    input logic, output electrical;",
            "    connect voltaicams_bidir_std" + params + "    inout electrical, inout logic;",
            "endconnectrules",
        }));
    EXPECT_EQ(w.get_template("voltaicams_e2l_std"),
              (root / "etc" / "ams_templates" / "voltaicams_cm_ss_std.vams").generic_string());
    EXPECT_THROW((void)w.get_template("voltaicams_e2l_other"),
                 granite::circuit::expansion::invalid_ams_wrapper);
}

TEST_F(wrappers, remote_nets_get_their_disciplines) {
    ams_wrappers w;
    granite::status status;
    w.status_sink = &status;
    std::vector<hierarchy::pin> const ports{{"d4", ""}, {"vdd", ""}};
    // The key "VDD" has to answer the "vdd" of the high map, since the discipline expected below
    // is built from "x1.vdd".
    ams_wrappers::supply_pin_map const supplies{{"VDD", {false, "x1.vdd"}}, {"vss", {true, "0"}}};
    ams_wrappers::supply_map const high{{"d4", "vdd"}};
    ams_wrappers::supply_map const low{{"d4", "vss"}};
    expander_testing::message_capture messages;
    // For d4, high gives vdd and so "x1.vdd", low gives vss and so "0". The port vdd is itself a
    // supply and goes to the power discipline; its missing template is reported, yet the call
    // still returns true.
    EXPECT_TRUE(w.add_remote_disciplines("x1.u2", ports, supplies, "std", high, low));
    EXPECT_EQ(messages.ids(), (std::vector<std::string>{"EXPANDER-26"}))
        << "the supply-tied port needs the bogus template, which is missing";
    std::string const discipline = "voltaic_logic_vdd_x1___vdd_vss_0";
    EXPECT_EQ(w.remote_disciplines.at(discipline), (std::vector<std::string>{"x1.u2.d4"}));
    EXPECT_EQ(w.remote_disciplines.at(w.power_discipline), (std::vector<std::string>{"x1.u2.vdd"}));
    EXPECT_EQ(w.connect_rules.at(discipline).high, "x1.vdd");
    // A net with no low supply is reported and ends the module.
    messages.clear();
    ams_wrappers::supply_map const none;
    // The high map holds only d4, so q lacks both supplies; both sides are reported, high first,
    // before the call gives up.
    EXPECT_FALSE(w.add_remote_disciplines("x2", {{"q", ""}}, supplies, "std", high, none));
    EXPECT_EQ(messages.lines(),
              (std::vector<std::string>{"EXPANDER-55 high | q | x2", "EXPANDER-55 low | q | x2"}));
    EXPECT_EQ(status.state, granite::status::evError);
}

TEST_F(wrappers, missing_templates_and_unwritable_files_are_reported) {
    ams_wrappers w;
    granite::status status;
    w.status_sink = &status;
    expander_testing::message_capture messages;
    EXPECT_FALSE(w.register_connect_rule("d", "nosuch", "a", "b"));
    // A rule whose template is missing must leave no entry behind.
    EXPECT_TRUE(w.connect_rules.empty());
    ASSERT_EQ(messages.ids(), (std::vector<std::string>{"EXPANDER-26"}));
    EXPECT_EQ(messages.seen[0].args[0],
              (root / "etc" / "ams_templates" / "voltaicams_cm_ss_nosuch.vams").generic_string());
    // SetUp creates only etc/ams_templates under the root, so the rules file cannot be opened here
    // and the returned path is empty.
    w.output_dir = (root / "no" / "such" / "dir").string();
    EXPECT_EQ(w.create_connect_rules(hierarchy::hdl_connect_module()), "");
    // Counted by id because the capture still holds the EXPANDER-26 from above.
    EXPECT_EQ(messages.count("EXPANDER-61"), 1U);
    EXPECT_EQ(status.state, granite::status::evError);
}

} // namespace
