// The listings byte for byte: numbers, banners, the parameter listings, the node table, the
// DC node voltages, the device operating points, the capacitance and resistance tables, and
// when a block is written at all.
#include "parameter_output.h"

#include <voltaic/output/events.h>

#include <osprey/mem_info.h>
#include <osprey/options.h>
#include <osprey/plugin_manager.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace vo = voltaic::output;
namespace ev = voltaic::output::events;
using voltaic::plugin::output::parameter_output;

namespace {

// Expected frames are built by length, so a rule that is one character too short or too long in a
// listing shows up as a mismatch.
std::string const csStars60(60, '*');
std::string const csEq60(60, '=');
std::string const csEq80(80, '=');

// Gives each test its own empty directory and a full set of options. The tests build
// parameter_output themselves, because its constructor already needs the base name that SetUp
// stores.
class Listings : public ::testing::Test {
protected:
    // Runs before the test body, so options are in place when the listing writer is built. A test
    // that wants another setting changes it afterwards.
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's files.
        dir_ =
            std::filesystem::temp_directory_path() / ("outp_param_" + std::to_string(::getpid()));
        // Listings are appended to, so files left by an earlier process with the same id would
        // spoil the byte-for-byte comparisons.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        auto& o = osprey::options::instance();
        o.set_option_as<std::string>("cml::misc_base", (dir_ / "run").string());
        // Eight digits give numbers 15 columns wide (8 + 7) with 7 decimals, and the expected
        // texts are laid out for that. The value is read once per process, so a test that sets
        // another number cannot count on it taking effect.
        o.set_option_as<int>("numdgt", 8);
        o.set_option_as<bool>("op", true);
        o.set_option_as<bool>("dcnode", true);
        o.set_option_as<bool>("dcnode_resist", true);
    }
    void TearDown() override {
        // The options object is shared by the whole process, so it is emptied here to keep a
        // switch turned off by one test from reaching the next.
        osprey::options::instance().clear();
        std::filesystem::remove_all(dir_);
    }
    // A file that does not exist reads as an empty string, so comparing with "" covers both a
    // listing never created and one created without text.
    [[nodiscard]] std::string read(char const* suffix) const {
        std::ifstream in((dir_ / "run").string() + suffix);
        std::ostringstream os;
        os << in.rdbuf();
        return os.str();
    }
    static void set(char const* name, bool value) {
        osprey::options::instance().set_option_as<bool>(name, value);
    }

    std::filesystem::path dir_;
};

// Expects three lines: a rule, the title between two fill characters, and the rule again. The
// caller works out the padding by hand, left + right = width - 2 - title length when the title
// fits. For DC NODE VOLTAGES, 60 - 2 - 16 = 42, hence 21 and 21.
std::string banner(std::string const& upper_title, int width, char fill, int left, int right) {
    std::string const line(static_cast<std::size_t>(width), fill);
    return line + "\n" + fill + std::string(static_cast<std::size_t>(left), ' ') + upper_title +
           std::string(static_cast<std::size_t>(right), ' ') + fill + "\n" + line + "\n";
}

// A text left-aligned in n columns.
std::string pad(std::string s, std::size_t n) {
    // The test also guards the subtraction: for a text longer than n the unsigned difference would
    // wrap to a huge count. Such a text comes back whole, not cut.
    if (s.size() < n)
        s += std::string(n - s.size(), ' ');
    return s;
}

vo::result_header column(std::uint64_t serial, char const* name, std::uint32_t flags,
                         char const* type = "", char const* device = "", char const* label = "") {
    vo::result_header r;
    r.serial = serial;
    // The value maps in these tests use {serial, 1} as their key, so a column meets its value only
    // while sub stays 1.
    r.sub = 1;
    r.name = name;
    r.flags = flags;
    r.device_type = type;
    r.instance = device;
    r.label = label;
    return r;
}

// The operating point of a divider: in = 10 V, out = 7.5 V, the source's branch current and an
// internal node of a device, and two device values.
struct divider {
    osprey::id run{"outp_param_run"};
    vo::output_id oid{0, "op", "", voltaic::anal_id::evOp};
    vo::header h;
    // Built from oid, which must stay declared above it, since members are initialised in the
    // order of their declaration.
    vo::sweep_point point{oid, 0};
    vo::node_results nodes;
    vo::device_results r1;

    divider() {
        // Serials 1 to 4 are nodes and 5 to 7 belong to resistor r1. Column 5 has no label and is
        // listed by its name, i; the other two are listed under words that differ from their
        // labels, region_str as region and region as regioncode.
        h.results = {column(1, "in", 0),
                     column(2, "out", 0),
                     column(3, "v1#branch", vo::result_header::csBranchNode),
                     column(4, "m1#d", vo::result_header::csInitNode),
                     column(5, "i", 0, "resistor", "r1", ""),
                     column(6, "region_str", 0, "resistor", "r1", "region_str"),
                     column(7, "region", 0, "resistor", "r1", "region")};
        // The branch and internal nodes get values too, so the listing itself has to leave them
        // out. Both values lie below 7.5, so letting either through would also change the expected
        // minimum.
        nodes.voltages = {{{1, 1}, 10.0}, {{2, 1}, 7.5}, {{3, 1}, -2.5e-3}, {{4, 1}, 3.0}};
        r1.values.real_currents[{5, 1}] = 2.5e-3;
        r1.values.string_values[{6, 1}] = "lin";
        r1.values.int_values[{7, 1}] = 2;
        r1.has_values = true;
    }
    // Plays one whole operating point in event order. Headers go first because the values carry
    // only {serial, sub} keys, and names and devices are found through the headers. The listings
    // expected from this block show nothing of the text passed to results_begin.
    void fire_block(vo::op_point_events const& kind = ev::nsInit) {
        ev::nsOpPointHeaders.fire(run, oid, &h);
        kind.results_begin.fire(run, oid, &point, std::string("ignored"));
        kind.node_values.fire(run, oid, &point, &nodes);
        kind.device_values.fire(run, oid, &r1);
        kind.results_end.fire(run, oid);
    }
};

} // namespace

// Both limits belong to the fixed form: 0.01 and 99.9 stay fixed, while 0.00999 and 100.0 turn
// scientific. Zero is fixed although it is below 0.01, and the sign plays no part, as -150 shows.
TEST(listing_numbers, print_double_chooses_fixed_or_scientific_by_magnitude) {
    struct row {
        double value;
        char const* text;
    } const rows[] = {
        {0.0, "      0.0000000"},     {0.01, "      0.0100000"},  {99.9, "     99.9000000"},
        {0.00999, "  9.9900000e-03"}, {100.0, "  1.0000000e+02"}, {-150.0, " -1.5000000e+02"},
        {-0.5, "     -0.5000000"},
    };
    for (auto const& r : rows) {
        std::ostringstream os;
        parameter_output::print_double(r.value, os, 8);
        EXPECT_EQ(os.str(), r.text) << r.value;
    }
    // Comparisons with NaN are false, so neither limit selects the scientific form. Only the width
    // is checked, 4 + 7 = 11.
    std::ostringstream nan;
    parameter_output::print_double(std::nan(""), nan, 4); // fixed, width 11
    EXPECT_EQ(nan.str().size(), 11u);
}

// A double, an int and a string each fill 15 columns. A float is not taken for a double, and like
// an empty any it yields the fixed message without padding.
TEST(listing_numbers, print_any_by_content) {
    struct row {
        boost::any value;
        char const* text;
    } const rows[] = {
        {boost::any(1.5), "      1.5000000"},
        {boost::any(42), "             42"},
        {boost::any(std::string("lin")), "            lin"},
        {boost::any(3.0f), "Rivadedir problem in print_any() function"},
        {boost::any(), "Rivadedir problem in print_any() function"},
    };
    for (auto const& r : rows) {
        std::ostringstream os;
        parameter_output::print_any(r.value, os, 8);
        EXPECT_EQ(os.str(), r.text);
    }
}

// When the space left over is odd, the extra blank goes right: abc leaves 55, split 27 and 28. At
// least one blank stays on each side, so 57 letters get 1 and 1 although only one column is left,
// and 70 letters make a middle line of 74 columns, wider than its rules.
TEST(listing_banners, titles_are_centred_and_never_touch_the_frame) {
    struct row {
        std::string title;
        int left, right;
    } const rows[] = {{"dc node voltages", 21, 21},
                      {std::string(57, 'a'), 1, 1},
                      {std::string(58, 'b'), 1, 1},
                      {std::string(70, 'c'), 1, 1},
                      {"abc", 27, 28}};
    for (auto const& r : rows) {
        std::ostringstream os;
        parameter_output::print_header(os, r.title, 60, '=');
        std::string upper = r.title;
        for (auto& c : upper)
            c = static_cast<char>(std::toupper(c));
        EXPECT_EQ(os.str(), banner(upper, 60, '=', r.left, r.right)) << r.title;
    }
    std::ostringstream change;
    // Changes are counted from 0 but shown from 1, so change 0 is printed as 1.
    parameter_output::print_change_header(change, 0);
    std::string const hashes(79, '#');
    EXPECT_EQ(change.str(), hashes + "\n#\n#   Running change : 1\n#\n" + hashes + "\n\n");
}

TEST_F(Listings, the_parameter_listings) {
    parameter_output out;
    vo::parameter_listing p;
    // The nesting is device type, device, parameter. r is given before m but m is listed first,
    // because the parameters come out in name order; 1000 is over 99.9 and therefore appears in
    // scientific form.
    p["resistor"]["r1"] = {{"r", boost::any(1000.0)}, {"m", boost::any(1)}};
    ev::nsDeviceParameters.fire(&p, false, std::uint64_t{0});
    // With is_change true the block opens with the running change banner, and change 2 is shown as
    // 3. The call above passes false and its file begins directly with the summary.
    ev::nsModelParameters.fire(&p, true, std::uint64_t{2});
    std::string const body = banner("RESISTOR PARAMETERS", 60, '=', 19, 20) +
                             "---------------\nDEVICE NAME:  r1\n" + "  " + pad("m", 10) + " " +
                             "              1\n" + "  " + pad("r", 10) + " " +
                             "  1.0000000e+03\n\n" + csStars60 + "\n\n";
    EXPECT_EQ(read(".element_listing"),
              banner("CIRCUIT ELEMENT SUMMARY", 60, '*', 17, 18) + "\n" + body);
    auto const model = read(".model_listing");
    EXPECT_EQ(model.find(std::string(79, '#') + "\n#\n#   Running change : 3\n"), 0u);
    EXPECT_NE(model.find("RESISTOR MODEL PARAMETERS"), std::string::npos);
    EXPECT_NE(model.find("MODEL NAME:  r1\n"), std::string::npos);
    // Appended per event.
    auto const once = read(".element_listing");
    // The same event again must add a second identical block after the first, neither replacing it
    // nor skipping the summary banner.
    ev::nsDeviceParameters.fire(&p, false, std::uint64_t{0});
    EXPECT_EQ(read(".element_listing"), once + once);
}

TEST_F(Listings, the_element_node_table) {
    parameter_output out;
    vo::node_table_listing t{{"in", {"r1", "v1"}}, {"out", {"r1"}}};
    ev::nsNodeTable.fire(&t, false, std::uint64_t{0});
    EXPECT_EQ(read(".node_table"), banner("ELEMENT NODE TABLE", 60, '*', 20, 20) + "\n" +
                                       " NODE      in\n  DEVICE   r1\n  DEVICE   v1\n\n" +
                                       " NODE      out\n  DEVICE   r1\n\n" + csStars60 + "\n\n");
}

TEST_F(Listings, the_dc_node_voltages_leave_out_internal_and_branch_nodes) {
    parameter_output out;
    divider d;
    d.fire_block();
    EXPECT_EQ(read(".dcnode_table"),
              "\n" + banner("OPERATING POINT SOLUTION (OP)", 80, '*', 24, 25) + "\n" +
                  banner("DC NODE VOLTAGES", 60, '=', 21, 21) + " NODE NAME         VOLTAGE\n" +
                  " " + pad("in", 12) + "  " + "     10.0000000\n" + " " + pad("out", 12) + "  " +
                  "      7.5000000\n" + "\n MINIMUM AND MAXIMUM NODE VOLTAGES\n" +
                  " MINIMUM VOLTAGE =      7.5000000    AT NODE  out\n" +
                  " MAXIMUM VOLTAGE =     10.0000000    AT NODE  in\n" + csEq60 + "\n\n");
}

// Between NODE NAME and VOLTAGE the heading has 47 blanks instead of 9, so the name column has
// grown by 38, from 12 to 50. The 70-letter name is longer still: it is printed whole and its
// value follows after two blanks.
TEST_F(Listings, equal_extremes_are_all_named_and_long_names_widen_the_column) {
    parameter_output out;
    divider d;
    std::string const long_name(70, 'n');
    d.h.results = {column(1, "a", 0), column(2, "b", 0), column(3, long_name.c_str(), 0)};
    d.nodes.voltages = {{{1, 1}, 1.0}, {{2, 1}, 1.0}, {{3, 1}, 2.0}};
    d.fire_block();
    auto const text = read(".dcnode_table");
    EXPECT_NE(text.find(" NODE NAME" + std::string(47, ' ') + "VOLTAGE\n"), std::string::npos);
    // AND NODE starts one column before AT NODE in the line above, so that the node names line up.
    // Every further node that shares the extreme needs such a line.
    EXPECT_NE(text.find(" MINIMUM VOLTAGE =      1.0000000    AT NODE  a\n" + std::string(36, ' ') +
                        "AND NODE  b\n"),
              std::string::npos);
    EXPECT_NE(text.find(" " + long_name + "        2.0000000\n"), std::string::npos);
}

// Without voltages the headings and the closing rule are still written; only the two extreme lines
// drop out, as there is no value to name.
TEST_F(Listings, an_empty_node_set_has_no_extreme_lines) {
    parameter_output out;
    divider d;
    d.nodes.voltages.clear();
    d.fire_block();
    auto const text = read(".dcnode_table");
    EXPECT_NE(text.find(" NODE NAME         VOLTAGE\n\n MINIMUM AND MAXIMUM NODE VOLTAGES\n" +
                        csEq60 + "\n\n"),
              std::string::npos);
}

TEST_F(Listings, the_device_operating_points) {
    parameter_output out;
    divider d;
    vo::device_results stray; // a value whose column has no header
    // No header has serial 99, so neither type nor names are known. The value is still listed,
    // under an empty title and empty names, and that block comes before RESISTOR because an empty
    // string sorts first.
    stray.values.real_values[{99, 1}] = 1.0;
    ev::nsOpPointHeaders.fire(d.run, d.oid, &d.h);
    ev::nsInit.results_begin.fire(d.run, d.oid, &d.point, std::string("x"));
    ev::nsInit.device_values.fire(d.run, d.oid, &d.r1);
    // A second device_values event for the same point adds to the first, and both show in the one
    // listing that results_end leaves.
    ev::nsInit.device_values.fire(d.run, d.oid, &stray);
    ev::nsInit.results_end.fire(d.run, d.oid);
    std::string const title = "DEVICE OPERATING POINT INFORMATION (OP)";
    EXPECT_EQ(read(".device_op"),
              "\n" + banner(title, 80, '*', 19, 20) + "\n" + banner("", 60, '=', 29, 29) +
                  " NAME      \n" + " " + pad("", 10) + "  " + "      1.0000000\n\n" +
                  banner("RESISTOR", 60, '=', 25, 25) + " NAME      r1\n" + " " + pad("i", 10) +
                  "  " + "  2.5000000e-03\n" + " " + pad("regioncode", 10) + "  " +
                  "              2\n" + " " + pad("region", 10) + "  " + "            lin\n\n" +
                  csEq60 + "\n\n");
}

// An operating point whose device values an interrupt cut short is not listed, and its values
// do not reach the next one's listing. Would catch: a cut listing written as whole.
TEST_F(Listings, a_cut_operating_point_is_not_listed) {
    parameter_output out;
    divider d;
    ev::nsOpPointHeaders.fire(d.run, d.oid, &d.h);
    ev::nsInit.results_begin.fire(d.run, d.oid, &d.point, std::string("x"));
    ev::nsInit.device_values.fire(d.run, d.oid, &d.r1);
    ev::nsInit.results_cut.fire(d.run, d.oid);
    EXPECT_EQ(read(".device_op"), "");
    // The run and output id are the same as for the cut point, so values still stored under them
    // would turn up in this listing. No device values are sent this time, which leaves only the
    // title to be found.
    ev::nsInit.results_begin.fire(d.run, d.oid, &d.point, std::string("x"));
    ev::nsInit.results_end.fire(d.run, d.oid);
    auto const listing = read(".device_op");
    EXPECT_NE(listing.find("DEVICE OPERATING POINT INFORMATION (OP)"), std::string::npos);
    EXPECT_EQ(listing.find("r1"), std::string::npos) << listing;
}

// The title follows the time value and not the kind of event: nsInit at 2.5e-6 gives the TPUNCH
// title, and nsTpunch at 0 gives the initial transient one. The points carry the transient's own
// output id and are listed although op is set.
TEST_F(Listings, transient_points_and_their_titles) {
    parameter_output out;
    osprey::id const run("outp_param_run");
    vo::output_id const tran(1, "transient", "", voltaic::anal_id::evTran);
    vo::sweep_point at(tran, 1);
    at.values[0] = {"time", "seconds", "", 2.5e-6};
    vo::node_results nodes;
    ev::nsAnalysisBegin.fire(run, tran);
    for (auto const* kind : {&ev::nsInit, &ev::nsTpunch}) {
        kind->results_begin.fire(run, tran, &at, std::string("/dev/null"));
        kind->node_values.fire(run, tran, &at, &nodes);
        kind->results_end.fire(run, tran);
        // The second pass runs at time zero.
        at.values[0].value = 0.0;
    }
    auto const op = read(".device_op");
    EXPECT_NE(op.find("DEVICE OPERATING POINT INFORMATION (TPUNCH = 2.5E-06 SEC)"),
              std::string::npos);
    EXPECT_NE(op.find("DEVICE OPERATING POINT INFORMATION (INITIAL TRANSIENT)"), std::string::npos);
    auto const dc = read(".dcnode_table");
    EXPECT_NE(dc.find("TRANSIENT SOLUTION AT TPUNCH = 2.5E-06 SEC"), std::string::npos);
    EXPECT_NE(dc.find("INITIAL TRANSIENT SOLUTION"), std::string::npos);
}

// A transient is open while a block with the operating point's own id arrives. With op set nothing
// is written until the transient ends; with op off the node voltages are written at once, but the
// device listing stays empty.
TEST_F(Listings, operating_points_inside_a_transient_are_suppressed_while_op_is_set) {
    divider d;
    vo::output_id const tran(1, "transient", "", voltaic::anal_id::evTran);
    {
        // The inner scope destroys this writer before the second one is made, so that a single
        // writer answers the later events.
        parameter_output out;
        ev::nsAnalysisBegin.fire(d.run, tran);
        d.fire_block();
        EXPECT_EQ(read(".dcnode_table"), "");
        EXPECT_EQ(read(".device_op"), "");
        ev::nsAnalysisEnd.fire(d.run, tran);
        d.fire_block(); // the transient is over
        EXPECT_NE(read(".dcnode_table"), "");
    }
    // The check further down asks only for a table that is not empty, so text from the first half
    // must not remain.
    std::filesystem::remove(dir_ / "run.dcnode_table");
    set("op", false);
    parameter_output out;
    ev::nsAnalysisBegin.fire(d.run, tran);
    d.fire_block(); // never suppressed without "op"
    EXPECT_NE(read(".dcnode_table"), "");
    EXPECT_EQ(read(".device_op"), "");
}

// dcnode is turned off after the writer is built and must still take effect, so the switch cannot
// be fixed at construction. The two files are independent: the device listing goes on growing.
TEST_F(Listings, op_and_dcnode_choose_the_files_that_grow) {
    parameter_output out;
    divider d;
    set("dcnode", false);
    d.fire_block();
    EXPECT_EQ(read(".dcnode_table"), "");
    EXPECT_NE(read(".device_op"), "");
}

TEST_F(Listings, the_capacitance_table_marks_values_over_capmax) {
    parameter_output out;
    // With the limit at 0.001 only out is over it. Its asterisk takes the place of the leading
    // blank, so the columns do not move.
    vo::capacitance_listing c{{"in", 1e-12}, {"out", 2e-3}};
    std::string const label = "OPERATING POINT";
    ev::nsNodeCapacitance.fire(&c, &label, 0.001);
    EXPECT_EQ(read(".node_capacitance"),
              banner("NODE CAPACITANCE TABLE AT OPERATING POINT", 80, '=', 18, 19) + "\n" +
                  " NODE NAME     in\n CAPACITANCE     1.0000000e-12\n" +
                  " NODE NAME     out\n*CAPACITANCE     2.0000000e-03\n" +
                  " Node Capacitance marked with an asterisk(*) exceed CAPMAX (0.001)\n" + "\n" +
                  csEq80 + "\n\n");
}

// The nodes are listed as in, n3, out and not in the order given. Only out, 2e6 against a limit of
// 1e6, gets the asterisk, and its presence brings the warning lines.
TEST_F(Listings, the_resistance_table_only_with_dcnode_resist) {
    parameter_output out;
    vo::td_node_resist_struct r;
    r.label = "OPERATING POINT";
    r.resmax = 1e6;
    r.max_name_length = 3;
    r.resistances = {{"in", 50.0}, {"out", 2e6}, {"n3", 50.0}};
    // The record carries its extremes and the nodes that share them separately from the
    // resistances, so these fields must be changed together with the values above.
    r.min_resistance = 50.0;
    r.min_nodes = {"in", "n3"};
    r.max_resistance = 2e6;
    r.max_nodes = {"out"};
    ev::nsNodeResistance.fire(&r);
    EXPECT_EQ(read(".node_resistance"),
              "\n" + banner("EQUIVALENT NODE RESISTANCE AT OPERATING POINT", 80, '=', 16, 17) +
                  "\n" + "  NODE NAME        RESISTANCE\n" + "  " + pad("in", 12) + "  " +
                  "     50.0000000\n" + "  " + pad("n3", 12) + "  " + "     50.0000000\n" + " *" +
                  pad("out", 12) + "  " + "  2.0000000e+06\n" + "\n" +
                  "* WARNING * Node resistance(s) marked with asterisk(*) exceed RESMAX\n" +
                  " RESMAX =   1.0000000e+06\n\n" +
                  " MINIMUM AND MAXIMUM NODE RESISTANCE AT DC SOLUTION\n" +
                  " MINIMUM RESISTANCE =     50.0000000    AT NODE  in\n" + std::string(39, ' ') +
                  "AND NODE  n3\n" + " MAXIMUM RESISTANCE =  2.0000000e+06    AT NODE  out\n" +
                  csEq80 + "\n\n");
    auto const once = read(".node_resistance");
    set("dcnode_resist", false);
    // The switch is looked at for each event: the same record that was written above must now
    // leave the file as it was.
    ev::nsNodeResistance.fire(&r);
    EXPECT_EQ(read(".node_resistance"), once);
}

TEST_F(Listings, old_listings_are_removed_and_tables_shrink_at_the_end) {
    // Planted before the writer exists, because the constructor is what removes old listings.
    std::ofstream(dir_ / "run.device_op") << "old";
    parameter_output out;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "run.device_op"));
    EXPECT_EQ(out.file_name(6), (dir_ / "run").string() + ".dcnode_table");
    divider d;
    ev::nsOpPointHeaders.fire(d.run, d.oid, &d.h);
    osprey::mem_info with;
    ev::nsParamMemUsage.fire(&with);
    // The headers kept for the divider's seven columns must report more than 64 bytes each, 448 in
    // all. This shows that there is something to release before the next step.
    EXPECT_GT(with.find_member("header")->get_size(), 7u * 64);
    // The end of the task drops what is kept for this run, so the next report has to show zero.
    ev::nsTaskEnd.fire(d.run);
    osprey::mem_info without;
    ev::nsParamMemUsage.fire(&without);
    EXPECT_EQ(without.find_member("header")->get_size(), 0u);
}

TEST_F(Listings, without_the_base_name_setting_nothing_is_made) {
    // Undoes what SetUp stored, so the constructor finds no base name and throws before there is
    // an object.
    osprey::options::instance().clear();
    EXPECT_THROW(parameter_output(), osprey::invalid_option);
}

// No parameter_output is made here, since the plug-in brings its own. A local one would write to
// the same file and go on doing so after the unload.
TEST_F(Listings, the_plug_in_writes_while_it_is_loaded) {
    auto& manager = osprey::plugin_manager::instance();
    manager.set_search_path({std::string(OSPREY_BUILD_ROOT) + "/plugins"});
    // Stops the test at once on failure, as the checks below mean nothing without the plug-in.
    ASSERT_TRUE(manager.load_plugin("voltaic_parameter_output"));
    vo::node_table_listing t{{"in", {"r1"}}};
    ev::nsNodeTable.fire(&t, false, std::uint64_t{0});
    manager.unload_plugin("voltaic_parameter_output");
    auto const once = read(".node_table");
    // Fired with the plug-in gone: the file must keep exactly the text it had, which shows that
    // unloading also ended the listening.
    ev::nsNodeTable.fire(&t, false, std::uint64_t{0});
    EXPECT_FALSE(once.empty());
    EXPECT_EQ(read(".node_table"), once);
}
