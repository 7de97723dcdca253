// The node-voltage files byte for byte: an init file of a divider, a force file, the file
// placement, the analysis codes, the skipped branch nodes and the refused set-ups.
#include "punch_output.h"

#include <voltaic/output/events.h>
#include <voltaic/output/exit_exception.h>

#include "voltaic_test/capture.h"

#include <osprey/info.h>
#include <osprey/mem_info.h>
#include <osprey/options.h>
#include <osprey/os/os.h>
#include <osprey/plugin_manager.h>

#include <boost/format.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <unistd.h>

namespace vo = voltaic::output;
namespace ev = voltaic::output::events;
using voltaic::plugin::output::punch_output;

namespace {

// Sends a punch_output the result events of an analysis and compares the files it leaves with text
// put together here. SetUp gives a test an empty directory of its own process and points
// cml::init_dir at run.init below it; the writer makes run.init when it is constructed, so a test
// that needs another target changes the option first. A test then usually fires a header, which
// ties result serials to names, and sends begin, values and end through block(). Expected text
// comes from banner(), run_lines() and the node lines. The options are shared by the process, so
// TearDown clears them along with the files.
class Punch : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("outp_punch_" + std::to_string(::getpid()));
        // Process ids are used again in time, so a directory left behind by an aborted run is
        // emptied first. run.init is not made here, because making it is part of what the tests
        // check.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        set_init_dir((dir_ / "run.init").string());
    }
    void TearDown() override {
        osprey::options::instance().clear();
        std::filesystem::remove_all(dir_);
    }
    static void set_init_dir(std::string const& d) {
        osprey::options::instance().set_option_as<std::string>("cml::init_dir", d);
    }
    [[nodiscard]] std::string init_dir() const { return (dir_ / "run.init").string(); }
    static std::string read(std::string const& path) {
        std::ifstream in(path);
        std::ostringstream os;
        os << in.rdbuf();
        return os.str();
    }

    // The operating-point header of a divider: in, out and the source's branch node.
    static vo::header divider_header(double temperature) {
        vo::header h;
        h.temperature = temperature;
        // sub stays 1 in these results, so each one has the id {serial, 1}, the same pair
        // divider_values() uses. A name reaches the file only where the two ids agree.
        auto node = [](std::uint64_t serial, char const* name, std::uint32_t flags) {
            vo::result_header r;
            r.serial = serial;
            r.sub = 1;
            r.name = name;
            r.kind = vo::evNodeVoltage;
            r.flags = flags;
            return r;
        };
        // The third result carries the branch flag instead of the init flag. Files written under
        // this header have lines for "in" and "out" but none for "v1#branch".
        h.results = {node(1, "in", vo::result_header::csInitNode),
                     node(2, "out", vo::result_header::csInitNode),
                     node(3, "v1#branch", vo::result_header::csBranchNode)};
        return h;
    }
    static vo::node_results divider_values() {
        vo::node_results r;
        // The branch value is sent along with the two voltages, so that leaving it out is the
        // writer's work and not an effect of missing data.
        r.voltages = {{{1, 1}, 10.0}, {{2, 1}, 7.5}, {{3, 1}, -2.5e-3}};
        return r;
    }

    // One operating-point block of a kind, as the controller fires it.
    static void block(vo::op_point_events const& kind, vo::output_id const& oid,
                      std::string const& file, vo::sweep_point const& point,
                      vo::node_results& values) {
        // The id is built anew from the same name the tests use. The writer finds a header fired
        // under their own id object, since ids made from one name stand for the same run.
        osprey::id const run("outp_punch_run");
        // The order matters: begin brings the file name and the sweep point, the values event
        // opens and writes the file, and end closes the block.
        kind.results_begin.fire(run, oid, &point, file);
        kind.node_values.fire(run, oid, &point, &values);
        kind.results_end.fire(run, oid);
    }

    static std::string banner() {
        // The fields come from the same sources at run time, so the comparison holds on any
        // machine. The widths in the machine line are minimums with the text at the left: a
        // three-letter platform is followed by two padding blanks, and a longer one is not cut.
        auto const& info = osprey::info::instance();
        return "*       ORVANEX INC\n*         " + info.get_program_name() + " version \"" +
               info.get_version() + "\" - " + info.get_date() + "\n" +
               (boost::format("* Machine: %|-5|  Node: %|-22|  OS Release: %|-14|\n") %
                osprey::os::get_platform() % osprey::os::get_hostname() %
                osprey::os::get_os_release())
                   .str() +
               "*\n";
    }
    static std::string run_lines(char const* code, char const* temperature) {
        auto const& info = osprey::info::instance();
        // The temperature is passed as finished text, not as a number, so the test itself states
        // the layout: 27.0 has to come out as "  27.000", eight characters with three decimals.
        return std::string("* ANALYSIS = ") + code + ", RUN_NUMBER = 1, DATE = " + info.get_date() +
               ", TIME = " + info.get_time() +
               "\n* RERUN_NUMBER = 0, TEMPERATURE = " + temperature + ", MODIFY = 0\n";
    }

    std::filesystem::path dir_;
};

} // namespace

// Covers the plain path: a relative file name is placed below the init directory, the head names
// the analysis, and one notice goes to the standard output channel.
TEST_F(Punch, the_init_file_of_a_divider_byte_for_byte) {
    punch_output out;
    EXPECT_TRUE(std::filesystem::is_directory(init_dir()));
    // Declared before the tracker, so the list outlives the subscription whose handler holds a
    // reference to it.
    std::vector<std::string> said;
    osprey::event::tracker t;
    t.track(osprey::event::connect("vlt/stdout_string", [&](boost::any& a) {
        said.push_back(boost::any_cast<std::string>(a));
    }));
    osprey::id const run("outp_punch_run");
    vo::output_id const oid(0, "op", "", voltaic::anal_id::evOp);
    auto h = divider_header(27.0);
    ev::nsOpPointHeaders.fire(run, oid, &h);
    // The second argument is the number of sweep values. An operating point has none, and its file
    // has no time line.
    vo::sweep_point const point(oid, 0);
    auto values = divider_values();
    block(ev::nsInit, oid, "op.ic", point, values);
    auto const path = init_dir() + "/op.ic";
    // 10.0 becomes 1.0000000e+01 and 7.5 becomes 7.5000000e+00, in the order of the values.
    // Comparing the whole text also shows that nothing follows the last node line, so a stray
    // branch line would fail here.
    EXPECT_EQ(read(path), banner() + run_lines("OP", "  27.000") + ".IN OP NODE\n" +
                              "+ in  1.0000000e+01\n" + "+ out  7.5000000e+00\n");
    EXPECT_EQ(said, std::vector<std::string>{"Writing init file: " + path + "\n"});
}

TEST_F(Punch, a_force_file_at_a_transient_time_and_the_analysis_temperature) {
    punch_output out;
    osprey::id const run("outp_punch_run");
    vo::output_id const oid(2, "transient", "", voltaic::anal_id::evTran);
    // A temperature other than the 27.0 of the first test shows that the head takes it from the
    // header of the analysis and not from a constant.
    auto h = divider_header(85.5);
    ev::nsOpPointHeaders.fire(run, oid, &h);
    // One sweep value is reserved here and filled in on the next line as the time. The force file
    // prints it in its "AT TIME" line, where 5e-3 reads 5.0000E-03: four decimals and a capital E,
    // unlike the node lines.
    vo::sweep_point point(oid, 1);
    point.values[0] = {"time", "seconds", "", 5e-3};
    point.is_time_point = true;
    auto values = divider_values();
    std::string const absolute = (dir_ / "force.fc").string();
    block(ev::nsForce, oid, absolute, point, values); // a path from "/" is used unchanged
    EXPECT_EQ(read(absolute), banner() + run_lines("TR", "  85.500") + ".FORCE\n" +
                                  "* PUNCHED NODE VOLTAGES AT TIME=  5.0000E-03\n" +
                                  "+ in  1.0000000e+01\n+ out  7.5000000e+00\n");
}

TEST_F(Punch, final_results_are_init_files_and_codes_follow_the_analysis_name) {
    punch_output out;
    osprey::id const run("outp_punch_run");
    // The expected codes: "dc" gives DC, "transient" gives TR, and the other two names, "ac" among
    // them, give OP.
    struct row {
        char const* name;
        char const* code;
    } const rows[] = {{"dc", "DC"}, {"transient", "TR"}, {"ac", "OP"}, {"op", "OP"}};
    std::uint64_t serial = 0;
    for (auto const& r : rows) {
        // The analysis kind is -1 in all four rows, so the code can only come from the name. The
        // growing serial keeps the analyses apart as separate outputs.
        vo::output_id const oid(serial++, r.name, "", -1);
        vo::sweep_point const point(oid, 1);
        auto values = divider_values(); // no header: names are empty, nothing is skipped
        block(ev::nsFinal, oid, std::string(r.name) + ".final", point, values);
        auto const text = read(init_dir() + "/" + r.name + ".final");
        // With an empty name the node line is "+ ", nothing, then two blanks, hence three blanks
        // before the value. Only this part is searched for, since other tests compare the head in
        // full.
        EXPECT_NE(text.find(std::string(".IN ") + r.code + " NODE\n+   1.0000000e+01\n"),
                  std::string::npos)
            << r.name;
        // The third value belongs to the branch node, but without a header no flag says so, and it
        // is written like the others.
        EXPECT_NE(text.find("+   -2.5000000e-03\n"), std::string::npos);
    }
}

// The node lines spell each value as the C library's "%.7e" does: rounding at the seventh
// digit, two- and three-digit exponents, signed zero, subnormals and the non-finite values.
TEST_F(Punch, node_values_are_written_in_scientific_notation_with_seven_digits) {
    punch_output out;
    struct row {
        double value;
        char const* text;
    } const rows[] = {{0.0, "0.0000000e+00"},
                      {-0.0, "-0.0000000e+00"},
                      {1.0, "1.0000000e+00"},
                      {-2.5e-3, "-2.5000000e-03"},
                      {0.999999995, "1.0000000e+00"},
                      {123456789.0, "1.2345679e+08"},
                      {1e-300, "1.0000000e-300"},
                      {-1.7976931348623157e308, "-1.7976931e+308"},
                      {4.9406564584124654e-324, "4.9406565e-324"},
                      {std::numeric_limits<double>::infinity(), "inf"},
                      {-std::numeric_limits<double>::infinity(), "-inf"},
                      {std::numeric_limits<double>::quiet_NaN(), "nan"}};
    vo::output_id const oid(0, "op", "", voltaic::anal_id::evOp);
    vo::sweep_point const point(oid, 1);
    vo::node_results values;
    std::string expected;
    std::uint64_t serial = 1;
    for (auto const& r : rows) {
        // The serials count up from 1 so that no two values share an id. No header is fired, so
        // the lines have empty names and differ only in the number.
        values.voltages.emplace_back(vo::result_id{serial++, 1}, r.value);
        expected += std::string("+   ") + r.text + "\n";
    }
    block(ev::nsInit, oid, "values.ic", point, values);
    auto const text = read(init_dir() + "/values.ic");
    auto const first = text.find("NODE\n");
    ASSERT_NE(first, std::string::npos);
    // "NODE\n" is five characters long, so the comparison starts right behind the heading line.
    // The head itself, with its date and machine, stays out of it.
    EXPECT_EQ(text.substr(first + 5), expected);
}

// Follows the per-run state through both ways it can end: the end of the initial conditions for
// one analysis, and the end of the whole task.
TEST_F(Punch, states_live_from_the_header_to_the_end_of_the_analysis) {
    punch_output out;
    osprey::id const run("outp_punch_run");
    vo::output_id const oid(0, "op", "", voltaic::anal_id::evOp);
    auto h = divider_header(27.0);
    ev::nsOpPointHeaders.fire(run, oid, &h);
    // The header alone creates the state; no block has been started and no file opened yet.
    EXPECT_EQ(out.state_count(run), 1u);
    osprey::mem_info report;
    ev::nsPunchMemUsage.fire(&report);
    // The memory report lists a run under "osprey_id" followed by the run's name, and it does so
    // while the run holds state.
    EXPECT_NE(report.find_member("osprey_id" + run.get_name()), nullptr);
    ev::nsDoneWithInits.fire(run, oid);
    EXPECT_EQ(out.state_count(run), 0u);
    // The same analysis may announce itself again after its state is gone. This second state is
    // left open on purpose, so that the task's end has something to remove.
    ev::nsOpPointHeaders.fire(run, oid, &h);
    ev::nsTaskEnd.fire(run);
    EXPECT_EQ(out.state_count(run), 0u);
}

// An empty name costs only the file: a warning is given, no exception leaves the block, and the
// run goes on.
TEST_F(Punch, an_empty_file_name_is_skipped_with_a_warning) {
    punch_output out;
    voltaic_test::message_capture cap({"vlt/warning"});
    vo::output_id const oid(4, "op", "", voltaic::anal_id::evOp);
    vo::sweep_point const point(oid, 0);
    auto values = divider_values();
    block(ev::nsInit, oid, "", point, values);
    // The warning's argument is the output id as text: serial 4, name "op" and an empty last part,
    // joined by colons.
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"vlt/warning OUTPUT-24 4:op:"});
    // is_empty throws for a path that does not exist, so this line also relies on the constructor
    // having made the directory.
    EXPECT_TRUE(std::filesystem::is_empty(init_dir()));
}

TEST_F(Punch, an_entry_blocking_the_directory_is_kept_and_no_file_is_written) {
    // Puts a regular file where the init directory belongs. This has to happen before the writer
    // is constructed, as does the capture below, because the constructor reports the error.
    std::ofstream(init_dir()) << "not a directory";
    voltaic_test::message_capture cap({"vlt/error"});
    punch_output out;
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"vlt/error OUTPUT-22 " + init_dir()});
    vo::output_id const oid(0, "op", "", voltaic::anal_id::evOp);
    vo::sweep_point const point(oid, 0);
    auto values = divider_values();
    // The block must pass without an exception. With no directory to write to, the writer leaves
    // the values alone instead of ending the run as it does for a file it cannot open.
    block(ev::nsInit, oid, "op.ic", point, values);
    EXPECT_EQ(read(init_dir()), "not a directory");
}

TEST_F(Punch, a_directory_that_cannot_be_made_ends_set_up_with_code_29) {
    // SetUp's option is replaced before construction. Since "missing" does not exist, making
    // "deeper" inside it fails, and the constructor throws.
    set_init_dir((dir_ / "missing" / "deeper").string()); // one level is made, not two
    voltaic_test::message_capture cap({"vlt/error"});
    try {
        punch_output out;
        // FAIL records the failure and returns from the test, so a constructor that comes back
        // normally is not mistaken for the expected exit.
        FAIL() << "no exit";
    } catch (voltaic::exit_exception const& e) {
        EXPECT_EQ(e.exit_code(), 29);
    }
    // The size is asserted before the element is read, so a missing message ends the test here
    // instead of indexing an empty list.
    ASSERT_EQ(cap.seen.size(), 1u);
    EXPECT_EQ(cap.seen[0].id, "OUTPUT-23");
    EXPECT_EQ(cap.seen[0].args.at(0), (dir_ / "missing" / "deeper").string());
}

TEST_F(Punch, a_file_that_cannot_be_opened_ends_the_run_with_code_25) {
    punch_output out;
    voltaic_test::message_capture cap({"vlt/error"});
    vo::output_id const oid(0, "op", "", voltaic::anal_id::evOp);
    vo::sweep_point const point(oid, 0);
    auto values = divider_values();
    osprey::id const run("outp_punch_run");
    // Stands outside the try block on purpose: begin only takes note of the name, and the file is
    // opened when the values arrive. An exception at this point would fail the test.
    ev::nsInit.results_begin.fire(run, oid, &point, std::string("no/such/dir/op.ic"));
    try {
        ev::nsInit.node_values.fire(run, oid, &point, &values);
        FAIL() << "no exit";
    } catch (voltaic::exit_exception const& e) {
        EXPECT_EQ(e.exit_code(), 25);
    }
    // The message names the full path below the init directory. Missing folders inside a relative
    // name are not created, which is why the open fails.
    EXPECT_EQ(cap.lines(),
              std::vector<std::string>{"vlt/error OUTPUT-20 " + init_dir() + "/no/such/dir/op.ic"});
}

// No writer is constructed in this test, so a.ic can only come from the one the plug-in makes when
// it is loaded. That writer takes its directory from the option SetUp has set.
TEST_F(Punch, the_plug_in_writes_while_it_is_loaded) {
    auto& manager = osprey::plugin_manager::instance();
    manager.set_search_path({std::string(OSPREY_BUILD_ROOT) + "/plugins"});
    ASSERT_TRUE(manager.load_plugin("voltaic_punch"));
    vo::output_id const oid(0, "op", "", voltaic::anal_id::evOp);
    vo::sweep_point const point(oid, 0);
    auto values = divider_values();
    block(ev::nsInit, oid, "a.ic", point, values);
    manager.unload_plugin("voltaic_punch");
    // The same events now find no subscriber, and firing them leaves no b.ic behind.
    block(ev::nsInit, oid, "b.ic", point, values);
    EXPECT_TRUE(std::filesystem::is_regular_file(init_dir() + "/a.ic"));
    EXPECT_FALSE(std::filesystem::exists(init_dir() + "/b.ic"));
}

// Files of every size come out whole: empty, one line, and several blocks of lines (the
// writer gathers lines before it writes them). Each file is complete on disk as soon as its
// values are in, before the block ends, and the bytes written are reported as they stand.
TEST_F(Punch, files_of_any_length_are_whole_as_soon_as_their_values_are_in) {
    punch_output out;
    osprey::id const run("outp_punch_run");
    // The sizes run from no node at all to 9000 lines, and init and force files take turns so that
    // both heads are met.
    struct row {
        std::size_t nodes;
        bool force;
    } const rows[] = {{0, false}, {1, true}, {2000, false}, {9000, true}};
    std::uint64_t serial = 10;
    for (auto const& r : rows) {
        vo::output_id const oid(serial++, "transient", "", voltaic::anal_id::evTran);
        vo::header h;
        h.temperature = 27.0;
        vo::node_results values;
        std::string lines;
        for (std::size_t i = 0; i < r.nodes; ++i) {
            vo::result_header e;
            // Serials start at 1 while the names start at n0; the id given to the value below uses
            // the same i + 1, which pairs value and name.
            e.serial = i + 1;
            e.sub = 1;
            e.name = "n" + std::to_string(i);
            e.kind = vo::evNodeVoltage;
            h.results.push_back(e);
            // The values run from -1 at i = 0 over 1.49875 at i = 1999 to 10.24875 at i = 8999.
            // Sign and name length change along the way, so the lines differ in length and do not
            // fall on regular block borders.
            double const v = static_cast<double>(i) * 1.25e-3 - 1.0;
            values.voltages.emplace_back(vo::result_id{i + 1, 1}, v);
            lines += "+ n" + std::to_string(i) + "  " + (boost::format("%.7e") % v).str() + "\n";
        }
        ev::nsOpPointHeaders.fire(run, oid, &h);
        vo::sweep_point point(oid, 1);
        point.values[0] = {"time", "seconds", "", 2e-9};
        auto const& kind = r.force ? ev::nsForce : ev::nsInit;
        std::string const file = "block" + std::to_string(r.nodes);
        kind.results_begin.fire(run, oid, &point, file);
        kind.node_values.fire(run, oid, &point, &values);
        std::string const expected =
            banner() + run_lines("TR", "  27.000") +
            (r.force ? ".FORCE\n* PUNCHED NODE VOLTAGES AT TIME=  2.0000E-09\n" : ".IN TR NODE\n") +
            lines;
        // Read between the values and the end of the block: the lines have to be on disk by now,
        // not held back until the file is closed.
        EXPECT_EQ(read(init_dir() + "/" + file), expected)
            << r.nodes << " nodes, before the block's end";
        osprey::mem_info report;
        ev::nsPunchMemUsage.fire(&report);
        auto const* member = report.find_member("osprey_id" + run.get_name());
        ASSERT_NE(member, nullptr);
        auto const* by_output = member->find_member("ofstream");
        ASSERT_NE(by_output, nullptr);
        // The count equals this file alone, although earlier rows wrote files under the same run.
        // Each row ends its analysis at the bottom of the loop, so it starts from fresh state.
        EXPECT_EQ(by_output->get_size(), expected.size());
        kind.results_end.fire(run, oid);
        EXPECT_EQ(read(init_dir() + "/" + file), expected) << r.nodes << " nodes, after it";
        ev::nsAnalysisEnd.fire(run, oid);
    }
}

// A device that refuses the data (a full disk) ends the run as a file that cannot be opened
// does, naming the file, and nothing is counted as written.
TEST_F(Punch, a_write_the_device_refuses_ends_the_run_with_code_25) {
    // This device exists on Linux: opening it succeeds, but writing to it reports a full disk. The
    // failure therefore comes from the write and not from the open.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    punch_output out;
    voltaic_test::message_capture cap({"vlt/error", "vlt/warning"});
    osprey::id const run("outp_punch_run");
    vo::output_id const oid(0, "op", "", voltaic::anal_id::evOp);
    auto h = divider_header(27.0);
    ev::nsOpPointHeaders.fire(run, oid, &h);
    vo::sweep_point const point(oid, 0);
    auto values = divider_values();
    try {
        // The path starts with "/", so it is used as it stands. The exception leaves block() at
        // the values event, and the end event is not fired.
        block(ev::nsInit, oid, "/dev/full", point, values);
        FAIL() << "no exit";
    } catch (voltaic::exit_exception const& e) {
        EXPECT_EQ(e.exit_code(), 25);
    }
    // The identifier is FILE-4 here, where a failed open gives OUTPUT-20; the exit code is 25 for
    // both. The empty warning list shows that nothing else was said.
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"vlt/error FILE-4 /dev/full"});
    osprey::mem_info report;
    ev::nsPunchMemUsage.fire(&report);
    auto const* member = report.find_member("osprey_id" + run.get_name());
    ASSERT_NE(member, nullptr);
    // The run's state is still there after the exception, and the header accounts for part of its
    // size. Taking that part away leaves 0, so the refused bytes were not counted.
    EXPECT_EQ(member->get_size() - member->find_member("header")->get_size(), 0u);
}
