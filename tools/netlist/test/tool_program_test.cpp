// The netlist tool end to end: its stages, stop switches, memory reports, expansion report,
// reduction and failures, through the launcher on small netlists.
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using netlist_testing::lines_of;
using netlist_testing::result;
using netlist_testing::tool_program;

std::string const csRule = "+" + std::string(79, '-');

std::string header(std::string const& title) {
    return csRule + "\n| " + title + "\n" + csRule + "\n";
}

// The stage summaries on standard output, in order.
std::vector<std::string> stages(std::string const& out) {
    std::vector<std::string> seen;
    std::regex const summary(R"(^(.*\S)  cpu\(\d{3}:\d\d:\d\d\.\d{3}\) wall\(.*\)$)");
    for (std::string const& line : lines_of(out)) {
        std::smatch m;
        if (std::regex_match(line, m, summary)) {
            seen.push_back(m[1]);
        }
    }
    return seen;
}

std::vector<std::string> const csAllStages = {"File -> AST", "AST -> HCO", "HCO -> FCO"};

// The first words of the lines of a section of the circuit's report ("Devices", "Net
// Connections"), lower case.
std::set<std::string> names_in(std::string const& report, std::string const& section) {
    std::set<std::string> names;
    auto const start = report.find("\n" + section + "\n");
    if (start == std::string::npos) {
        ADD_FAILURE() << "no section " << section << " in\n" << report;
        return names;
    }
    std::vector<std::string> const lines = lines_of(report.substr(start + 1));
    for (std::size_t i = 2; i < lines.size() && !lines[i].empty(); ++i) {
        std::string name = lines[i].substr(0, lines[i].find(' '));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        names.insert(name);
    }
    return names;
}

// The line of a device in the report's device list.
std::string device_line(std::string const& report, std::string const& name) {
    for (std::string const& line : lines_of(report)) {
        if (line.rfind(name + " ", 0) == 0) {
            return line;
        }
    }
    ADD_FAILURE() << "no device " << name << " in\n" << report;
    return {};
}

// Would catch: a stage left out or out of order, a report section missing or misplaced, the
// default global parameters not set, devices not kept as fallback devices, or models printed
// for a circuit without any.
TEST_F(tool_program, divider_report) {
    result const r = run("-i divider.vlt -o divider.rpt");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(stages(r.out), csAllStages) << r.out;
    EXPECT_EQ(r.out.find("Expansion Report"), std::string::npos) << "no digital files";

    std::string const report = file("divider.rpt");
    std::vector<std::string> const order = {header("Top Level Parameter Scope"),
                                            header("Flattened Circuit Object Memory"),
                                            header("Flattened Circuit Object"), header("Models")};
    std::size_t at = 0;
    for (std::string const& h : order) {
        std::size_t const found = report.find(h, at);
        ASSERT_NE(found, std::string::npos) << h << " after " << at << " in\n" << report;
        at = found + h.size();
    }
    EXPECT_EQ(report.rfind(header("Top Level Parameter Scope"), 0), 0U);
    EXPECT_EQ(report.find("Instance Override"), std::string::npos) << "no dotted parameters";
    std::string const globals = lines_of(report)[3];
    for (char const* p : {"granite::temp=27", "global_temp=", "temper=", "temp=", "pi=3.14159"}) {
        EXPECT_NE(globals.find(p), std::string::npos) << p << " in " << globals;
    }
    EXPECT_NE(report.find("granite::circuit::flattened\n"), std::string::npos);
    EXPECT_EQ(device_line(report, "r1").rfind("r1 fallback - resistor  {params[r=1000]", 0), 0U);
    EXPECT_EQ(device_line(report, "r2").rfind("r2 fallback - resistor  {params[r=3000]", 0), 0U);
    EXPECT_EQ(report.substr(report.size() - header("Models").size() - 1), header("Models") + "\n")
        << "nothing under the models banner";
}

// Would catch: an option of the group missing or misnamed, the help topic not shipped beside
// the plug-in, or the tool's name and version not set.
TEST_F(tool_program, options_help_and_version) {
    result const help = run("--help");
    std::size_t const group = help.out.find("Test Options:\n");
    ASSERT_NE(group, std::string::npos) << help.out;
    std::vector<std::string> const lines = lines_of(help.out.substr(group));
    std::vector<std::string> options;
    for (std::size_t i = 1; i < lines.size() && !lines[i].empty(); ++i) {
        std::smatch m;
        if (std::regex_search(lines[i], m, std::regex(R"(^  (?:-\w \[ )?--(\w+))"))) {
            options.push_back(m[1]);
        }
    }
    EXPECT_EQ(options, (std::vector<std::string>{"input", "output", "incdir", "dumpreducergraph",
                                                 "ast", "partial", "stopafterparse", "stopafterhco",
                                                 "stopafterfco", "simulator", "memory", "reduce"}))
        << help.out;

    result const topic = run("--helptopic granite_netlist");
    EXPECT_EQ(topic.code, 0) << topic.out << topic.err;
    EXPECT_NE(topic.out.find("--dumpreducergraph FILE"), std::string::npos) << topic.out;

    EXPECT_EQ(run("--version").out, "granite_netlist version 1.1.0\n");
}

// Would catch: SIMULATOR not set for the parse, or set to something else than "simulator"
// (voltaic without it). The netlist's include path names it.
TEST_F(tool_program, simulator_setting_reaches_the_parse) {
    for (char const* sim : {"voltaic", "other"}) {
        std::filesystem::create_directories(dir / sim);
        std::ofstream(dir / sim / "r.inc") << "r_" << sim << " in 0 1k\n";
    }
    std::ofstream(dir / "sim.vlt") << "simulator switch\nv1 in 0 dc 1\n.inc \"$SIMULATOR/r.inc\"\n"
                                      ".op\n.end\n";
    struct row {
        char const* args;
        char const* device;
    };
    for (row const& r : {row{"", "r_voltaic"}, row{"--simulator other", "r_other"}}) {
        SCOPED_TRACE(r.args);
        result const got = run(std::string("-i sim.vlt -o r.rpt ") + r.args);
        ASSERT_EQ(got.code, 0) << got.out << got.err;
        EXPECT_EQ(names_in(file("r.rpt"), "Devices"), (std::set<std::string>{r.device, "v1"}));
    }
}

// Would catch: a stop switch that goes on, writes a report it should not, or stops too early.
TEST_F(tool_program, stop_switches) {
    struct row {
        char const* args;
        std::size_t stages;
        char const* written;   // a file that must exist afterwards, or ""
        char const* unwritten; // one that must not, or ""
    };
    row const rows[] = {
        {"--stopafterhco -o r.rpt", 2, "", "r.rpt"},
        {"--stopafterfco -o r.rpt", 3, "", "r.rpt"},
        {"--stopafterparse -a t.ast -o r.rpt", 1, "t.ast", "r.rpt"},
        {"-a t.ast", 3, "t.ast", ""},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.args);
        std::filesystem::remove(dir / "r.rpt");
        std::filesystem::remove(dir / "t.ast");
        result const got = run(std::string("-i divider.vlt ") + r.args);
        ASSERT_EQ(got.code, 0) << got.out << got.err;
        std::vector<std::string> const expected(csAllStages.begin(),
                                                csAllStages.begin() + static_cast<long>(r.stages));
        EXPECT_EQ(stages(got.out), expected) << got.out;
        if (*r.written != '\0') {
            EXPECT_TRUE(std::filesystem::exists(dir / r.written));
        }
        if (*r.unwritten != '\0') {
            EXPECT_FALSE(std::filesystem::exists(dir / r.unwritten));
        }
    }
}

// Would catch: the profiler's report missing after a parse-only run, printed after the tree
// file, or the tree written partly.
TEST_F(tool_program, parse_only_prints_the_tree_statistics) {
    result const r = run("-i divider.vlt --stopafterparse -a t.ast");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::size_t at = 0;
    for (char const* part :
         {"Child Count\n===========\n", "Capacity Count\n==============\n",
          "Type Count\n==============\n", "Summary\n=======\n", "Total nodes: ", "Total size:  "}) {
        std::size_t const found = r.out.find(part, at);
        ASSERT_NE(found, std::string::npos) << part << "\n" << r.out;
        at = found;
    }
    EXPECT_NE(r.out.find("evInstance                                   3\n"), std::string::npos)
        << r.out;
    std::string const tree = file("t.ast");
    EXPECT_EQ(tree.rfind("evRootContainer \"AST_ROOT\"\n", 0), 0U) << tree;
    for (char const* statement : {"\"v1\"", "\"r1\"", "\"r2\"", "evAnalysis"}) {
        EXPECT_NE(tree.find(statement), std::string::npos) << statement;
    }
}

// Would catch: the tree written after the conversion (which deletes it), so that a netlist
// the conversion rejects leaves no tree to look at.
TEST_F(tool_program, tree_is_whole_when_the_conversion_fails) {
    result const r = run("-i duplicate_subcircuit.vlt -a t.ast");
    EXPECT_EQ(r.code, 22) << r.out << r.err;
    std::string const tree = file("t.ast");
    EXPECT_NE(tree.find("\"x1\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("\"v1\""), std::string::npos) << tree;
}

// Would catch: memory reports printed without the option, to the wrong depth, or a report
// file without its full-depth memory section.
TEST_F(tool_program, memory_reports) {
    std::vector<std::string> const records = {"granite::ast", "granite::circuit::hierarchical",
                                              "granite::circuit::flattened"};
    auto record_line = [](std::string const& name) {
        return std::regex("\n\n *\\d+  " + name + "\n");
    };
    std::regex const child("\n +\\d+  names\n");         // depth 2 of the flattened circuit
    std::regex const grandchild("\n +\\d+  resistor\n"); // depth 3: a device container

    result const one = run("-i divider.vlt --memory -o r.rpt");
    ASSERT_EQ(one.code, 0) << one.out << one.err;
    for (std::string const& name : records) {
        EXPECT_TRUE(std::regex_search(one.out, record_line(name))) << name << "\n" << one.out;
    }
    EXPECT_FALSE(std::regex_search(one.out, child)) << one.out;

    result const three = run("-i divider.vlt --memory 3");
    ASSERT_EQ(three.code, 0) << three.out << three.err;
    EXPECT_TRUE(std::regex_search(three.out, child)) << three.out;
    EXPECT_TRUE(std::regex_search(three.out, grandchild)) << three.out;

    result const none = run("-i divider.vlt -o r.rpt");
    ASSERT_EQ(none.code, 0) << none.out << none.err;
    for (std::string const& name : records) {
        EXPECT_EQ(none.out.find(name), std::string::npos) << name;
    }
    EXPECT_TRUE(std::regex_search(file("r.rpt"), grandchild)) << "the report has every level";
}

// Would catch: a failure that goes on, ends with the wrong code, or says nothing the user
// can act on; a report file that destroys an input netlist.
TEST_F(tool_program, bad_input) {
    std::filesystem::create_symlink(dir / "divider.vlt", dir / "link.vlt");
    struct row {
        char const* args;
        int code;
        std::vector<char const*> lines; // in order on standard output
        char const* why;
    };
    row const rows[] = {
        {"", 20, {"ERROR: You must specify an input netlist."}, "no input"},
        {"--memory -o r.rpt", 20, {"ERROR: You must specify an input netlist."}, "no input"},
        {"-i divider.vlt -i nosuch.vlt",
         20,
         {"* ERROR * ", "(PARSER-18)", "ERROR:  Error with netlist: nosuch.vlt"},
         "unreadable"},
        {"-i syntax_error.vlt",
         21,
         {"* ERROR * ", "(PARSER-2)", "ERROR:  Error in parsing... bailing"},
         "syntax"},
        {"-i duplicate_subcircuit.vlt",
         22,
         {"* ERROR * ", "(HCO-4.2)", "ERROR:  Error in HCO... bailing"},
         "hierarchy state 2"},
        {"-i unknown_master.vlt",
         23,
         {"* ERROR * ", "(EXPANDER-27)", "ERROR:  Error in expansion... bailing"},
         "expander state 2"},
        {"-i divider.vlt -o divider.vlt",
         20,
         {"ERROR: Report file divider.vlt is an input netlist."},
         "report on the input"},
        {"-i divider.vlt -a link.vlt",
         20,
         {"ERROR: Report file link.vlt is an input netlist."},
         "report on a link to the input"},
        {"-i divider.vlt --dumpreducergraph /nonexistent/g.txt",
         0,
         {"WARNING: Reducer graph file /nonexistent/g.txt could not be written; it is not read "
          "back."},
         "graph file that cannot be written"},
        {"-i divider.vlt -o /nonexistent/r.rpt",
         0,
         {"WARNING: Report file /nonexistent/r.rpt cannot be opened for writing."},
         "report that cannot be opened"},
    };
    std::string const divider = file("divider.vlt");
    for (row const& r : rows) {
        SCOPED_TRACE(r.why + std::string(": ") + r.args);
        result const got = run(r.args);
        EXPECT_EQ(got.code, r.code) << got.out << got.err;
        std::size_t at = 0;
        for (char const* part : r.lines) {
            std::size_t const found = got.out.find(part, at);
            EXPECT_NE(found, std::string::npos) << part << "\n" << got.out;
            at = found == std::string::npos ? at : found;
        }
        EXPECT_EQ(file("divider.vlt"), divider) << "the input is unchanged";
    }
    EXPECT_EQ(run("").out, "ERROR: You must specify an input netlist.\n") << "nothing else";
}

// Would catch: the tool's kinds registered over a device plug-in's (two factories for one
// kind) instead of refusing to start.
TEST_F(tool_program, refuses_to_load_after_a_device_plugin) {
    result const r = run("-i divider.vlt -o r.rpt", "--plugin devpack_common");
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("granite::circuit::duplicate_device_type: Duplicate device type found: "
                         "resistor"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "r.rpt"));
}

// Would catch: a kind nobody registered dropped, or reported without its model or parameters;
// partial expansion that still resolves instance parameters.
TEST_F(tool_program, unregistered_kinds_are_fallback_devices) {
    ASSERT_EQ(run("-i inductor.vlt -o r.rpt").code, 0);
    std::string const full = device_line(file("r.rpt"), "l1");
    EXPECT_EQ(full.rfind("l1 fallback - inductor mod(lmod) {params[", 0), 0U) << full;
    EXPECT_NE(full.find("ic=0.5"), std::string::npos) << full;
    EXPECT_NE(full.find("l=1e-06"), std::string::npos) << full;

    ASSERT_EQ(run("-i inductor.vlt --partial -o r.rpt").code, 0);
    EXPECT_EQ(device_line(file("r.rpt"), "l1"),
              "l1 fallback - inductor mod(lmod) {params[],funcs[],parent[]}");
}

// Would catch: models of a kind missing from the report, or the override models of a
// subcircuit's instances not listed apart from the base model.
TEST_F(tool_program, models_section) {
    ASSERT_EQ(run("-i models.vlt -o r.rpt").code, 0);
    std::string const report = file("r.rpt");
    std::string const models =
        report.substr(report.find(header("Models")) + header("Models").size());
    EXPECT_EQ(models, "Full Models\n===========\n"
                      "mod(nch) mos1 n {params[vto=0.7],funcs[],parent[]}\n\n\n"
                      "Base Models\n===========\n"
                      "sub(amp)mod(pch) mos1 p {params[],funcs[],parent[]}\n\n\n"
                      "Override Models\n===============\n"
                      "inst(x1)sub(amp)mod(pch) mos1 p {params[vto=-0.3],funcs[],parent[]}\n\n\n"
                      "\n");
}

// The resistance between two nets summed over the report's resistors that join exactly them
// (parallel ones would need more; the chain has none).
double series_value(std::string const& report) {
    std::regex const value(R"(fallback - resistor  \{params\[r=([0-9.e+-]+)\])");
    double total = 0;
    for (std::string const& line : lines_of(report)) {
        std::smatch m;
        if (std::regex_search(line, m, value)) {
            total += std::stod(m[1]);
        }
    }
    return total;
}

// Would catch: the reducer not run, devices the reduction replaced left in the circuit (they
// are removed through the device groups), new devices made of another kind, or a merge that
// changes the resistance between the fixed nets.
TEST_F(tool_program, reduction_merges_the_chain) {
    ASSERT_EQ(run("-i chain.vlt -o kept.rpt").code, 0);
    std::string const kept = file("kept.rpt");
    EXPECT_EQ(names_in(kept, "Devices"), (std::set<std::string>{"r1", "r2", "r3", "v1"}));
    EXPECT_EQ(names_in(kept, "Net Connections"), (std::set<std::string>{"0", "in", "mid", "out"}));

    result const r = run("-i chain.vlt --reduce -o reduced.rpt");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::string const reduced = file("reduced.rpt");
    std::set<std::string> const nets = names_in(reduced, "Net Connections");
    EXPECT_EQ(nets.count("mid"), 0U) << reduced;
    EXPECT_EQ(nets, (std::set<std::string>{"0", "in"})) << "out goes too: 1k+2k+3k in series";
    std::set<std::string> const devices = names_in(reduced, "Devices");
    EXPECT_EQ(devices, (std::set<std::string>{"reducer_generated_device_0", "v1"}));
    EXPECT_NE(device_line(reduced, "reducer_generated_device_0").find("fallback - resistor "),
              std::string::npos);
    EXPECT_DOUBLE_EQ(series_value(reduced), 6000.0);
    EXPECT_NE(reduced.find("reducer_generated_device_0 .n(in) .p(0)"), std::string::npos)
        << reduced;
}

// Would catch: a graph dump that leaves out devices, values or pins, or a round trip that
// breaks the run.
TEST_F(tool_program, reducer_graph_round_trip) {
    result const r = run("-i chain.vlt --dumpreducergraph g.txt -o r.rpt");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::vector<std::string> lines = lines_of(file("g.txt"));
    std::multiset<std::string> const got(lines.begin(), lines.end());
    std::multiset<std::string> const expected = {"net 0",
                                                 "net in",
                                                 "net mid",
                                                 "net out",
                                                 "device r1 res 1000",
                                                 "edge r1 in p",
                                                 "edge r1 mid n",
                                                 "edge r1 0 b",
                                                 "device r2 res 2000",
                                                 "edge r2 mid p",
                                                 "edge r2 out n",
                                                 "edge r2 0 b",
                                                 "device r3 res 3000",
                                                 "edge r3 out p",
                                                 "edge r3 0 n",
                                                 "edge r3 0 b",
                                                 "device v1 other",
                                                 "edge v1 in p",
                                                 "edge v1 0 n"};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(names_in(file("r.rpt"), "Devices"), (std::set<std::string>{"r1", "r2", "r3", "v1"}))
        << "reading the graph back changes nothing";
}

// One front end per dialect: the same divider written in each gives the same devices and
// nets in the flattened circuit. A dialect joins with its row.
TEST_F(tool_program, same_divider_in_each_dialect) {
    struct row {
        char const* dialect;
        char const* input; // as given to -i
        char const* text;  // written to the file first, or "" for a file of the scratch directory
    };
    char const* const pspice = "divider\nV1 in 0 DC 10\nR1 in out 1k\nR2 out 0 3k\n.OP\n.END\n";
    row const rows[] = {
        {"native", "divider.vlt", ""},
        {"pspice, by its extension", "divider.pspice", pspice},
        {"pspice, named", "pspice://divider.cir", pspice},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.dialect);
        if (*r.text != '\0') {
            std::string const input = r.input;
            std::ofstream(dir / input.substr(input.find("://") == std::string::npos
                                                 ? 0
                                                 : input.find("://") + 3))
                << r.text;
        }
        std::filesystem::remove(dir / "r.rpt");
        result const got = run(std::string("-i ") + r.input + " -o r.rpt");
        ASSERT_EQ(got.code, 0) << got.out << got.err;
        std::string const report = file("r.rpt");
        EXPECT_EQ(names_in(report, "Devices"), (std::set<std::string>{"r1", "r2", "v1"}));
        EXPECT_EQ(names_in(report, "Net Connections"), (std::set<std::string>{"0", "in", "out"}));
    }
}

} // namespace
