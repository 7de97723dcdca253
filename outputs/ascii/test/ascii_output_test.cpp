// The ASCII result files from recorded event sequences: the file header, the signal list,
// value lines in their number formats, and the file names of repeated analyses.
#include "event_script.h"

#include "voltaic/ascii_output/ascii_output.h"

#include <osprey/info.h>
#include <osprey/options.h>
#include <osprey/os/os.h>

#include <gtest/gtest.h>

#include <complex>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace writer_test;
using voltaic::plugin::output::ascii_output;

namespace {

// Gives each test its own directory, named from the process id and the test name, so that test
// processes running side by side do not overwrite each other's files. A test fires events while a
// writer lives in an inner block, and reads the result file with text() only after that block has
// destroyed the writer, so no check depends on output still held in a buffer.
class ascii : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("ascii_output_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        // The options object is shared by the whole process, so both options are set again before
        // each test body and a value from an earlier test cannot carry over. The base path ends in
        // run1, which is why the op analysis is read back as run1.ascii.op.
        osprey::options::instance().set_option_as<std::string>("cml::id_basepath",
                                                               (dir / "run1").string());
        osprey::options::instance().set_option_as<std::string>("cml::ascii_path", "");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Reads a whole file from the test directory. A file that cannot be opened gives an empty
    // string and no error, so a check that some text is absent proves something only beside a
    // check that other text is present.
    [[nodiscard]] std::string text(std::string const& name) const {
        std::ifstream in(dir / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path dir;
};

// Compares the complete file instead of searching in it, so an added, lost or reordered line fails
// here, and so does a change in the padding of the header fields.
TEST_F(ascii, an_operating_point_file) {
    {
        // The writer is never called directly: it learns of the analysis through the events the
        // script fires, so it has to exist before the first of them.
        ascii_output w;
        script s;
        voltaic::output::header h;
        h.temperature = 27.0;
        h.reltol = 0.001;
        h.abstol = 1e-12;
        h.vabstol = 1e-6;
        // The first argument selects how a signal is named and the last is its serial. Kind 0 puts
        // V before the name (Vout), kind 5 gives a (DeviceModelParam) prefix, and kind 3 joins I,
        // the device and the pin into Ir1,1. Serial 12 shows up as 12.1 in both the signal list
        // and the value line.
        h.results = {entry(0, "out", "", "volts", 12), entry(5, "rsh", "", "", 13),
                     entry(3, "1", "r1", "amps", 14)};
        s.analysis(output_id(0, "op", "", 4), h);
        // Serial 99 is not in the signal list on purpose: its value must still be written, with an
        // empty name, which leaves two spaces in "(99.1)  =".
        s.point(0.0, {{12, 7.5}, {99, 1e-3}}, {{14, -2.5e-3}});
        s.analysis_end();
    }
    // The fields that depend on the build, the host or the moment of the run are taken from the
    // framework, so the exact comparison holds wherever the test runs.
    osprey::info const& info = osprey::info::instance();
    std::string const expected =
        "Analysis          = op\n"
        "Simulator         = " +
        info.get_program_name() +
        "\n"
        "Simulator_version = " +
        info.get_version() +
        "\n"
        "Run_date          = " +
        info.get_date() +
        "\n"
        "Run_time          = " +
        info.get_time() +
        "\n"
        "Machine           = l64\n" // this build's platform (64-bit Linux), not a fixed name
        "Host              = " +
        ascii_output::host_name() +
        "\n"
        "OS_release        = " +
        osprey::os::get_os_release() +
        "\n"
        "Start_analysis  op\n"
        "Begin header information for analysis\n"
        "Analysis_temp  = 27\n"
        "Reltol         = 0.001\n"
        "Abstol         = 1e-12\n"
        "Vabstol        = 1e-06\n"
        "Signal_list_begin \n"
        "Vout  (result_id=(12.1))\n"
        "(DeviceModelParam) rsh  (result_id=(13.1))\n"
        "Ir1,1  (result_id=(14.1))\n"
        "Signal_list_end \n"
        "Xvalue = 0\n"
        "(12.1) Vout = 7.500000000000000e+00 (node voltage)\n"
        "(99.1)  = 1.000000000000000e-03 (node voltage)\n"
        "(14.1) Ir1,1 = -2.500000000000000e-03 (device pin current)\n"
        "Analysis_end  op\n";
    EXPECT_EQ(text("run1.ascii.op"), expected);
}

// Runs two analyses of the same type through one writer, so that the second must get a file of its
// own with .2 appended.
TEST_F(ascii, transient_lines_titles_and_repeated_names) {
    {
        ascii_output w;
        script s;
        voltaic::output::header h = rc_header();
        // The third id argument becomes the Analysis_name line. The second analysis passes an
        // empty one, and its file must then have no such line at all.
        s.analysis(output_id(1, "transient", "step", 7), h);
        // Two points are needed to see both number forms. The first Xvalue comes before any value
        // line and prints as 0; the value line then switches to 15-digit scientific, so the second
        // prints as 1.000000000000000e-04.
        s.point(0.0, {{1, 1.0}});
        s.point(1e-4, {{1, 0.5}});
        s.analysis_end();
        s.analysis(output_id(2, "transient", "", 7), h);
        s.analysis_end();
    }
    std::string const first = text("run1.ascii.transient");
    EXPECT_NE(first.find("Analysis_name     = step\n"), std::string::npos);
    EXPECT_NE(
        first.find(
            "Sweep_name        = time\nSweep_units       = seconds\nStart_analysis  transient\n"),
        std::string::npos);
    EXPECT_NE(first.find("Xvalue = 0\n"), std::string::npos) << "general form before any value";
    EXPECT_NE(first.find("Xvalue = 1.000000000000000e-04\n"), std::string::npos)
        << "scientific after";
    // Finding the start line also shows that the second file exists; without it the check below
    // for a missing Analysis_name would pass on an empty text.
    std::string const second = text("run1.ascii.transient.2");
    EXPECT_NE(second.find("Start_analysis  transient"), std::string::npos)
        << "the first file is kept";
    EXPECT_EQ(second.find("Analysis_name"), std::string::npos);
}

// Covers two matters: which of several nested sweeps the header names, and how charge, integer and
// string values are written.
TEST_F(ascii, the_sweep_variable_and_value_formats) {
    struct row {
        std::vector<std::uint64_t> sizes;
        std::string chosen;
    };
    // Sizes 1, 5, 3 choose b, the first sweep with more than one value and also the longest. When
    // all sizes are 1 the last name is chosen, c out of three and a when it is alone.
    row const rows[] = {{{1, 5, 3}, "b"}, {{1, 1, 1}, "c"}, {{1}, "a"}};
    for (row const& r : rows) {
        voltaic::output::header h;
        std::vector<std::string> names = {"a", "b", "c"};
        // Cuts the names to the number of sizes, since the name, type, unit and size lists are
        // parallel and must have the same length.
        names.resize(r.sizes.size());
        h.sweep_names = names;
        h.sweep_types = std::vector<std::string>(names.size(), "linear");
        h.sweep_units = std::vector<std::string>(names.size(), "volts");
        h.sweep_sizes = r.sizes;
        {
            // Each row gets a new writer, so the repeated dc analysis is found under run1.ascii.dc
            // again and not under a numbered name.
            ascii_output w;
            script s;
            s.analysis(output_id(1, "dc", "", 1), h);
            s.analysis_end();
        }
        EXPECT_NE(text("run1.ascii.dc").find("Sweep Variable = " + r.chosen + "\n"),
                  std::string::npos)
            << r.chosen;
    }
    {
        ascii_output w;
        script s;
        voltaic::output::header h;
        h.results = {entry(1, "c", "", "coulombs", 1), entry(2, "region", "m1", "", 2),
                     entry(2, "model", "m1", "", 3)};
        s.analysis(output_id(1, "dc", "", 1), h);
        voltaic::output::node_results n;
        // The charge is given as a real number but is written as a complex pair, so 2e-12 comes
        // out with an explicit zero imaginary part.
        n.charges.emplace_back(result_id(1, 1), 2e-12);
        voltaic::output::node_results* np = &n;
        ev::nsNodeResults.fire(s.run, s.oid, np);
        voltaic::output::device_results d;
        // One event carries an integer and a string value together. Each must get its own line and
        // its own kind in the brackets at the end, and the integer stays a plain 3, not
        // scientific.
        d.values.int_values[result_id(2, 1)] = 3;
        d.values.string_values[result_id(3, 1)] = "nch";
        voltaic::output::device_results* dp = &d;
        ev::nsDeviceResults.fire(s.run, s.oid, dp);
        s.analysis_end();
        // After the end nothing is written through a closed file.
        EXPECT_NO_THROW(ev::nsNodeResults.fire(s.run, s.oid, np));
    }
    std::string const t = text("run1.ascii.dc");
    EXPECT_NE(t.find("(1.1) Qc = (2.000000000000000e-12,0.000000000000000e+00) (node charge)\n"),
              std::string::npos);
    EXPECT_NE(t.find("(2.1) m1,region = 3 (device int parameter)\n"), std::string::npos);
    EXPECT_NE(t.find("(3.1) m1,model = nch (device string parameter)\n"), std::string::npos);
}

// Needs no result file, so it does without the fixture. It replaces the host name lookup with one
// that gives a name and one that gives an empty string, which must be reported as unknown.
TEST(ascii_host, the_header_names_the_framework_s_host_or_unknown) {
    struct row {
        osprey::os::hostname_resolver resolver;
        char const* expected;
    };
    // The setter hands back the resolver it replaces. That one is kept because the resolver is
    // process-wide and has to be put back at the end; the EXPECT checks do not leave the function
    // on failure, so the restoring call is still reached.
    auto const system = osprey::os::set_hostname_resolver(nullptr);
    for (auto const& r :
         {row{[] { return std::string("bench7.example.org"); }, "bench7.example.org"},
          row{[] { return std::string(); }, "unknown"}}) {
        osprey::os::set_hostname_resolver(r.resolver);
        EXPECT_EQ(ascii_output::host_name(), r.expected);
    }
    osprey::os::set_hostname_resolver(system);
}

// Checks the naming rules alone, without a writer or a file. For kind 17 only the last colon turns
// into the comma before the pin: x1:x2:p becomes Ix1:x2,p, while p without a colon becomes just
// Ip.
TEST_F(ascii, display_names) {
    EXPECT_EQ(ascii_output::display_name(entry(17, "x1:x2:p", "", "", 1)), "Ix1:x2,p");
    EXPECT_EQ(ascii_output::display_name(entry(17, "p", "", "", 1)), "Ip");
    EXPECT_EQ(ascii_output::display_name(entry(7, "th", "r1", "", 1)), "r1,th(v)");
    EXPECT_EQ(ascii_output::display_name(entry(19, "a", "chk", "", 1)), "(assert) chk,a");
    EXPECT_EQ(ascii_output::display_name(entry(21, "x", "", "", 1)), "(Unknown) x");
    // The question marks are escaped because two of them followed by a closing bracket form a
    // trigraph, which older language modes would replace inside the string.
    EXPECT_EQ(ascii_output::display_name(entry(4, "x", "", "", 1)), "(\?\?\?\?\?) x");
}

} // namespace

// A DC sweep sends the operating point's header first, then its own: the operating point's
// values are named from the first list, the sweep's from the second.
TEST_F(ascii, sweep_values_are_named_from_the_analysis_header) {
    {
        ascii_output w;
        script s;
        voltaic::output::header op;
        // The signal out has serial 2 in this list and 4 in the sweep's. As neither list holds the
        // other's serials, a lookup in the wrong one would find no name and print an empty one, or
        // for serial 1 lose Vin.
        op.results = {entry(0, "in", "", "volts", 1), entry(0, "out", "", "volts", 2)};
        voltaic::output::header sweep;
        sweep.results = {entry(0, "out", "", "volts", 4), entry(3, "p", "r1", "amps", 6)};
        // The start of the analysis is fired by hand because the operating point's header has to
        // arrive between the begin event and the analysis header. The id is stored in the script
        // so that the events that follow carry the same one.
        s.oid = output_id(1, "dc", "", 1);
        ev::nsAnalysisBegin.fire(s.run, s.oid);
        voltaic::output::header* opp = &op;
        ev::nsOpPointHeaders.fire(s.run, s.oid, opp);
        voltaic::output::header* sp = &sweep;
        ev::nsHeaders.fire(s.run, s.oid, sp);
        voltaic::output::sweep_point const at;
        voltaic::output::sweep_point const* atp = &at;
        ev::nsInit.results_begin.fire(s.run, s.oid, atp, std::string("run1.init"));
        voltaic::output::node_results init;
        init.voltages.emplace_back(result_id(1, 1), 10.0);
        init.voltages.emplace_back(result_id(2, 1), 7.5);
        voltaic::output::node_results* ip = &init;
        ev::nsInit.node_values.fire(s.run, s.oid, atp, ip);
        ev::nsInit.results_end.fire(s.run, s.oid);
        s.point(1.0, {{4, 0.75}}, {{6, 2.5e-4}});
        s.analysis_end();
    }
    std::string const t = text("run1.ascii.dc");
    // The section is matched as one string, so both names, their order and the enclosing begin and
    // end lines are checked together.
    EXPECT_NE(
        t.find("Begin operating point results\n(1.1) Vin = 1.000000000000000e+01 (node voltage)\n"
               "(2.1) Vout = 7.500000000000000e+00 (node voltage)\nEnd operating point results\n"),
        std::string::npos)
        << t;
    EXPECT_NE(t.find("(4.1) Vout = 7.500000000000000e-01 (node voltage)\n"), std::string::npos)
        << t;
    EXPECT_NE(t.find("(6.1) Ir1,p = 2.500000000000000e-04 (device pin current)\n"),
              std::string::npos)
        << t;
}

// An interrupt that stops an operating point's device values part way replaces its end with a
// cut: the file then holds none of that operating point (its node lines were sent, some device
// lines too), and the analysis's points follow in their own section. Would catch: a cut
// operating point written as if whole, or its held lines written at the next point.
TEST_F(ascii, a_cut_operating_point_leaves_no_part_of_it) {
    // Both rounds send the same events except for the one that closes the operating point. The
    // whole round goes first and writes the same file name, so the cut round also shows that a new
    // writer does not append to an existing file.
    for (bool const cut : {false, true}) {
        SCOPED_TRACE(cut);
        {
            ascii_output w;
            script s;
            voltaic::output::header h;
            // The current of r2 is listed but never sent, which stands for the device values that
            // had not arrived when the interrupt came.
            h.results = {entry(0, "out", "", "volts", 1), entry(3, "p", "r1", "amps", 2),
                         entry(3, "p", "r2", "amps", 3)};
            s.oid = output_id(1, "transient", "", 7);
            ev::nsAnalysisBegin.fire(s.run, s.oid);
            voltaic::output::header* hp = &h;
            ev::nsOpPointHeaders.fire(s.run, s.oid, hp);
            ev::nsHeaders.fire(s.run, s.oid, hp);
            voltaic::output::sweep_point const at;
            voltaic::output::sweep_point const* atp = &at;
            ev::nsInit.results_begin.fire(s.run, s.oid, atp, std::string("run1.init"));
            voltaic::output::node_results init;
            init.voltages.emplace_back(result_id(1, 1), 0.25);
            voltaic::output::node_results* ip = &init;
            ev::nsInit.node_values.fire(s.run, s.oid, atp, ip);
            voltaic::output::device_results d;
            d.has_values = true;
            d.values.real_currents[result_id(2, 1)] = 1e-3;
            voltaic::output::device_results* dp = &d;
            ev::nsInit.device_values.fire(s.run, s.oid, dp);
            // By now a node line and a device line have been sent, so a cut has to drop lines of
            // both sorts.
            if (cut)
                ev::nsInit.results_cut.fire(s.run, s.oid);
            else
                ev::nsInit.results_end.fire(s.run, s.oid);
            s.point(0.0, {{1, 0.25}});
            s.analysis_end();
        }
        std::string const t = text("run1.ascii.transient");
        std::string const op = "Begin operating point results\n"
                               "(1.1) Vout = 2.500000000000000e-01 (node voltage)\n"
                               "(2.1) Ir1,p = 1.000000000000000e-03 (device pin current)\n"
                               "End operating point results\n";
        // Because the signal list's end is followed directly by the analysis section, a match
        // leaves no room for remains of the operating point. The first Xvalue is in scientific
        // form here, even in the cut round, where no value line stands before it.
        std::string const points = "Signal_list_end \nBegin analysis results\nXvalue = "
                                   "0.000000000000000e+00\n"
                                   "(1.1) Vout = 2.500000000000000e-01 (node voltage)\n"
                                   "Analysis_end  transient\n";
        if (cut) {
            // These two checks would also pass on a missing file; the search for the points after
            // them rules that out.
            EXPECT_EQ(t.find("operating point results"), std::string::npos) << t;
            EXPECT_EQ(t.find("(2.1) Ir1,p ="), std::string::npos) << t;
            EXPECT_NE(t.find(points), std::string::npos) << t;
        } else {
            EXPECT_NE(t.find("Signal_list_end \n" + op + "Begin analysis results\nXvalue"),
                      std::string::npos)
                << t;
        }
    }
}

// The value lines write numbers as the stream's 15-digit scientific form writes them: the stream
// itself is the reference, on the values where a formatter of its own would differ (signs of
// zero and not-a-number, subnormals, three exponent digits, rounding ties, infinities).
TEST_F(ascii, value_lines_write_numbers_as_the_stream_does) {
    double const inf = std::numeric_limits<double>::infinity();
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // 1234567890123456.5 is held exactly and lies halfway between two results of 16 significant
    // digits, so it exposes the rounding of ties. 4.9406564584124654e-324 is the smallest
    // subnormal, and 1e100 needs a third exponent digit where 1e15 needs two.
    std::vector<double> const values = {0.0,
                                        -0.0,
                                        1.0,
                                        -2.5e-3,
                                        9.3,
                                        1e-11,
                                        1234567890123456.5,
                                        4.9406564584124654e-324,
                                        1.7976931348623157e308,
                                        1e100,
                                        -1e-300,
                                        inf,
                                        -inf,
                                        nan,
                                        -nan,
                                        0.1 + 0.2,
                                        1e15,
                                        1e16,
                                        123456.0};
    std::vector<std::pair<std::uint64_t, double>> nodes;
    std::vector<std::pair<std::uint64_t, std::complex<double>>> complex_nodes;
    voltaic::output::header h;
    // Real nodes take serials from 1 and complex ones from 101, so the two groups cannot collide.
    // Only the real ones enter the signal list, which leaves the complex lines without names.
    for (std::size_t k = 0; k < values.size(); ++k) {
        nodes.emplace_back(k + 1, values[k]);
        // The imaginary part is the negated value from the opposite end of the list, so each value
        // is also tested in that place with its sign flipped: the first pair is 0.0 with
        // -123456.0.
        complex_nodes.emplace_back(k + 101,
                                   std::complex<double>(values[k], -values[values.size() - 1 - k]));
        h.results.push_back(entry(0, "n" + std::to_string(k), "", "volts", k + 1));
    }
    {
        ascii_output w;
        script s;
        s.analysis(output_id(1, "transient", "", 7), h);
        s.point(0.0, nodes, {}, complex_nodes);
        s.analysis_end();
    }
    std::string const t = text("run1.ascii.transient");
    std::ostringstream expected;
    expected << std::scientific << std::setprecision(15);
    for (std::size_t k = 0; k < values.size(); ++k) {
        expected << "(" << k + 1 << ".1) Vn" << k << " = " << values[k] << " (node voltage)\n";
    }
    for (auto const& [id, v] : complex_nodes) {
        expected << "(" << id << ".1)  = (" << v.real() << "," << v.imag()
                 << ") (complex node voltage)\n";
    }
    // Everything from the first Xvalue to the end line is searched for as one string, so a single
    // differing digit or an extra line between the values fails the test.
    EXPECT_NE(t.find("Xvalue = 0\n" + expected.str() + "Analysis_end  transient\n"),
              std::string::npos)
        << t;
}

// Device and measure values come from threads in whatever order they finish: the file lists
// each point's device lines, then its measure lines, in the signal list's order whatever the
// order of arrival, before the next line of another kind (the operating point's end, the next
// point, the analysis' end).
TEST_F(ascii, device_and_measure_lines_follow_the_signal_list_order) {
    // Encodes the id in the value, so a line under the wrong id is noticed: serial 5 with
    // sub-number 2 carries 5.2. The signal list names only sub-number 1, so the 5.2 line has an
    // empty name.
    auto device_event = [](std::uint64_t serial, int subs) {
        voltaic::output::device_results d;
        d.has_values = true;
        for (int k = 1; k <= subs; ++k) {
            d.values.real_currents[result_id(serial, k)] = static_cast<double>(serial) + k / 10.0;
        }
        return d;
    };
    // The results live on the stack of the call and are gone when it returns, so the writer must
    // have taken what it needs by then. Each call has its own copy, which lets the threads below
    // share this function.
    auto fire_device = [&](script& s, std::uint64_t serial, int subs) {
        voltaic::output::device_results d = device_event(serial, subs);
        voltaic::output::device_results* dp = &d;
        ev::nsDeviceResults.fire(s.run, s.oid, dp);
    };
    auto fire_measure = [](script& s, std::uint64_t serial) {
        voltaic::output::measure_results m;
        m.values.real_values[result_id(serial, 1)] = 0.5;
        voltaic::output::measure_results* mp = &m;
        ev::nsMeasureResults.fire(s.run, s.oid, mp);
    };
    constexpr std::uint64_t csThreaded = 400;
    {
        ascii_output w;
        script s;
        voltaic::output::header h;
        // The list runs in ascending serial order, so the expected order of lines is simply by
        // serial.
        for (std::uint64_t serial = 1; serial <= 10 + csThreaded; ++serial) {
            h.results.push_back(entry(3, "p", "d" + std::to_string(serial), "amps", serial));
        }
        s.oid = output_id(1, "transient", "", 7);
        ev::nsAnalysisBegin.fire(s.run, s.oid);
        voltaic::output::header* opp = &h;
        ev::nsOpPointHeaders.fire(s.run, s.oid, opp);
        voltaic::output::header* hp = &h;
        ev::nsHeaders.fire(s.run, s.oid, hp);
        // The operating point: its device values end with its results.
        voltaic::output::sweep_point const at;
        voltaic::output::sweep_point const* atp = &at;
        ev::nsInit.results_begin.fire(s.run, s.oid, atp, std::string("run1.init"));
        // Sent as 3, then 2, while the file must show 2 before 3 ahead of the line that ends the
        // operating point.
        for (std::uint64_t serial : {3, 2}) {
            voltaic::output::device_results d = device_event(serial, 1);
            voltaic::output::device_results* dp = &d;
            ev::nsInit.device_values.fire(s.run, s.oid, dp);
        }
        ev::nsInit.results_end.fire(s.run, s.oid);
        // A point ended by its end event: devices out of order, one with two values, then
        // measures out of order.
        voltaic::output::sweep_point p;
        // The event gets a pointer to this one point; later points change its value in place
        // before the next begin event is fired.
        p.values.push_back({"time", "seconds", "", 0.0});
        voltaic::output::sweep_point const* pp = &p;
        ev::nsSweepPointBegin.fire(s.run, s.oid, pp);
        fire_device(s, 5, 2);
        fire_device(s, 2, 1);
        fire_device(s, 4, 1);
        // Measures 9 and 8 have higher serials than the devices, but they come last because
        // measure lines form a group after the device lines, sorted within itself.
        fire_measure(s, 9);
        fire_measure(s, 8);
        ev::nsSweepPointEnd.fire(s.run, s.oid);
        // A point whose values come from eight threads at once.
        p.values[0].value = 1e-3;
        ev::nsSweepPointBegin.fire(s.run, s.oid, pp);
        std::vector<std::thread> threads;
        for (std::uint64_t t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                // Thread t sends serials 11 + t, 19 + t and so on in steps of eight, so the 400
                // devices are split into 50 per thread and none is sent twice.
                for (std::uint64_t serial = 11 + t; serial <= 10 + csThreaded; serial += 8) {
                    fire_device(s, serial, 1);
                }
            });
        }
        // The end event may be fired only after all threads are done; a value arriving later would
        // not belong to the point being closed.
        for (std::thread& t : threads) {
            t.join();
        }
        ev::nsSweepPointEnd.fire(s.run, s.oid);
        // A point the analysis' end closes.
        p.values[0].value = 2e-3;
        ev::nsSweepPointBegin.fire(s.run, s.oid, pp);
        fire_device(s, 7, 1);
        fire_device(s, 6, 1);
        s.analysis_end();
    }
    std::string const t = text("run1.ascii.transient");
    EXPECT_NE(t.find("Begin operating point results\n"
                     "(2.1) Id2,p = 2.100000000000000e+00 (device pin current)\n"
                     "(3.1) Id3,p = 3.100000000000000e+00 (device pin current)\n"
                     "End operating point results\n"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("Xvalue = 0.000000000000000e+00\n"
                     "(2.1) Id2,p = 2.100000000000000e+00 (device pin current)\n"
                     "(4.1) Id4,p = 4.100000000000000e+00 (device pin current)\n"
                     "(5.1) Id5,p = 5.100000000000000e+00 (device pin current)\n"
                     "(5.2)  = 5.200000000000000e+00 (device pin current)\n"
                     "(8.1) Id8,p = 5.000000000000000e-01 (measure)\n"
                     "(9.1) Id9,p = 5.000000000000000e-01 (measure)\n"
                     "Xvalue = 1.000000000000000e-03\n"),
              std::string::npos)
        << t;
    std::ostringstream threaded;
    threaded << std::scientific << std::setprecision(15);
    for (std::uint64_t serial = 11; serial <= 10 + csThreaded; ++serial) {
        // Adding 0.1 gives the same double as the sender's k / 10.0 with k equal to 1, so the
        // printed digits agree.
        threaded << "(" << serial << ".1) Id" << serial << ",p = " << serial + 0.1
                 << " (device pin current)\n";
    }
    // The next Xvalue closes the match, so all 400 lines must be present, sorted and without
    // repeats.
    EXPECT_NE(t.find("Xvalue = 1.000000000000000e-03\n" + threaded.str() +
                     "Xvalue = 2.000000000000000e-03\n"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("Xvalue = 2.000000000000000e-03\n"
                     "(6.1) Id6,p = 6.100000000000000e+00 (device pin current)\n"
                     "(7.1) Id7,p = 7.100000000000000e+00 (device pin current)\n"
                     "Analysis_end  transient\n"),
              std::string::npos)
        << t;
}
