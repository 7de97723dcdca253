// The CSDF file as the schematic host reads it: header, node and unit blocks in each flavour,
// data blocks with their hexadecimal indexes and six entries to a line, and the sections a run
// writes, from recorded event sequences.
#include "event_script.h"

#include "voltaic/csdf_writer/csdf_writer.h"

#include "voltaic_test/capture.h"
#include <voltaic/output/exit_exception.h>

#include <osprey/info.h>
#include <osprey/options.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

using namespace writer_test;
using voltaic::plugin::output::csdf_writer;

namespace {

class csdf : public ::testing::Test {
protected:
    void SetUp() override {
        path = std::filesystem::temp_directory_path() /
               ("csdf_writer_test_" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".csd");
        osprey::options::instance().set_option_as<std::string>("cml::csdf_path", path.string());
        flavor("voltaic");
    }
    void TearDown() override { std::filesystem::remove(path); }

    static void flavor(std::string const& f) {
        osprey::options::instance().set_option_as<std::string>("cml::csdf_flavor", f);
    }
    [[nodiscard]] std::string text() const {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The header block of the RC transient in the first section of a file.
    static std::string rc_head(std::string const& analysis) {
        osprey::info const& info = osprey::info::instance();
        return "#H\nSOURCE='" + info.get_program_name() + "' VERSION='" + info.get_version() +
               "'\nTITLE='Voltaic Run'\nSUBTITLE='base'\nTIME='" + info.get_time() + "' DATE='" +
               info.get_date() + "' TEMPERATURE='27'\n" + analysis +
               " SERIAL='01234567'\nALLVALUES='NO' COMPLEXVALUES='NO' NODES='3'\n"
               "SWEEPVAR='time' SWEEPMODE='linear' DGTLDATA='NO'\nXBEGIN='0' XEND='0.001'\n"
               "FORMAT='0 VOLTSorAMPS;EFLOAT : NODEorBRANCH;NODE'\n";
    }
    void run_rc(std::string const& task = "base") {
        csdf_writer w;
        script s;
        s.sim_begin();
        s.task(task);
        s.analysis(output_id(1, "transient", "", 7), rc_header());
        s.point(0.0, {{1, 1.0}, {2, 0.0}}, {{3, 1e-3}});
        s.point(5e-4, {{1, 1.0}, {2, 0.5}}); // no device value: the last one repeats
        s.analysis_end();
        s.finish();
    }

    std::filesystem::path path;
};

std::string const csRcData =
    "#C 0.000000e+00 3\n"
    "1.000000000000000e+00:1 0.000000000000000e+00:2 1.000000000000000e-03:3 \n"
    "#C 5.000000000000000e-04 3\n"
    "1.000000000000000e+00:1 5.000000000000000e-01:2 1.000000000000000e-03:3 \n"
    "#;\n";

TEST_F(csdf, the_rc_transient_in_three_flavours) {
    struct row {
        char const* flavor;
        std::string expected;
    };
    row const rows[] = {
        {"voltaic", rc_head("ANALYSIS='transient'") +
                        "#N\n'V(in)' \n'V(out)' \n'I(c1,p)' \n"
                        "#U\n'volts' \n'volts' \n'amps' \n" +
                        csRcData},
        {"pspice", rc_head("ANALYSIS='Transient Analysis'") +
                       "#N\n'V(in)' \n'V(out)' \n'I(c1,p)' \n" + csRcData},
        {"isspice", rc_head("ANALYSIS='Trans'") +
                        "#N\n;'V(in)'\n;'V(out)'\n;'I(c1,p)'\n"
                        "#U\n'volts' \n'volts' \n'amps' \n" +
                        csRcData},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.flavor);
        flavor(r.flavor);
        run_rc();
        EXPECT_EQ(text(), r.expected);
    }
}

// Writes one point of n signals (values 1..n) and returns the data block.
std::string block_of(std::filesystem::path const& path, std::uint64_t n, std::int32_t kind) {
    voltaic::output::header h;
    for (std::uint64_t k = 1; k <= n; ++k) {
        h.results.push_back(entry(0, "n" + std::to_string(k), "", "volts", k));
    }
    {
        csdf_writer w;
        script s;
        s.sim_begin();
        s.task("base");
        s.analysis(output_id(1, "dc", "", kind), h);
        std::vector<std::pair<std::uint64_t, double>> values;
        for (std::uint64_t k = 1; k <= n; ++k) {
            values.emplace_back(k, static_cast<double>(k));
        }
        s.point(2.0, values);
        s.analysis_end();
        s.finish();
    }
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    std::string const t = all.str();
    auto const c = t.find("#C");
    return t.substr(c, t.find("#;") - c);
}

TEST_F(csdf, data_blocks_break_every_six_entries_with_hexadecimal_indexes) {
    std::string const seven = block_of(path, 7, 1);
    EXPECT_EQ(seven, "#C 2.000000e+00 7\n"
                     "1.000000000000000e+00:1 2.000000000000000e+00:2 3.000000000000000e+00:3 "
                     "4.000000000000000e+00:4 5.000000000000000e+00:5 6.000000000000000e+00:6 \n"
                     "7.000000000000000e+00:7 \n");
    std::string const twelve = block_of(path, 16, 1);
    EXPECT_NE(twelve.find("1.000000000000000e+01:a "), std::string::npos) << "the tenth index is a";
    EXPECT_NE(twelve.find("1.600000000000000e+01:10 \n"), std::string::npos)
        << "the sixteenth is 10";
    std::string const two_lines = block_of(path, 12, 1);
    EXPECT_EQ(std::count(two_lines.begin(), two_lines.end(), '\n'), 3) << "#C and two full lines";
    EXPECT_EQ(block_of(path, 0, 1), "#C 2.000000e+00 0\n\n") << "no signals: an empty line";
}

// The writer remembers where the k-th node value of a point went: points whose node values come
// in another order, fewer or more of them, must still write each value under its own signal.
// The entries of a data line ("%.15e:%x " each) of the values in `values`, separated by blanks.
std::string data_line(char const* values) {
    std::istringstream want(values);
    std::string expected;
    double v = 0.0;
    for (unsigned k = 1; want >> v; ++k) {
        char number[64];
        std::snprintf(number, sizeof number, "%.15e:%x ", v, k);
        expected += number;
    }
    return expected;
}

// The first data line after each "#C" line of a file's text.
std::vector<std::string> data_lines(std::string const& text) {
    std::istringstream lines(text);
    std::vector<std::string> found;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("#C ", 0) == 0 && std::getline(lines, line)) {
            found.push_back(line);
        }
    }
    return found;
}

TEST_F(csdf, node_values_in_changing_orders_land_on_their_signals) {
    // A record's layout stamp promises its order to every record of the same stamp and sizes;
    // 0 promises nothing.
    struct row {
        std::vector<std::pair<std::uint64_t, double>> nodes;
        std::uint64_t layout;
        char const* values; // the entries of signals 1 to 3
        char const* why;
    };
    row const rows[] = {
        {{{1, 1.0}, {2, 2.0}, {3, 3.0}}, 0, "1.0 2.0 3.0", "the first point fills the positions"},
        {{{1, 4.0}, {2, 5.0}, {3, 6.0}}, 0, "4.0 5.0 6.0", "the same order"},
        {{{3, 7.0}, {1, 8.0}, {2, 9.0}},
         0,
         "8.0 9.0 7.0",
         "another order: no stale position is written"},
        {{{2, 1.5}}, 0, "8.0 1.5 7.0", "a shorter point: the others repeat"},
        {{{2, 2.5}, {3, 3.5}, {1, 4.5}, {4, 9.0}},
         0,
         "4.5 2.5 3.5",
         "a longer point, with a value of no signal"},
        {{{2, 0.5}, {3, 0.25}, {1, 0.125}},
         0,
         "0.125 0.5 0.25",
         "the order of the longer point again"},
        {{{1, 1.0}, {2, 2.0}, {3, 3.0}}, 7, "1.0 2.0 3.0", "a stamped order"},
        {{{1, 4.0}, {2, 5.0}, {3, 6.0}}, 7, "4.0 5.0 6.0", "the same stamp"},
        {{{3, 7.0}, {1, 8.0}, {2, 9.0}}, 8, "8.0 9.0 7.0", "a new stamp, another order"},
        {{{3, 1.5}, {1, 2.5}, {2, 3.5}},
         8,
         "2.5 3.5 1.5",
         "the new stamp's positions, not the old ones"},
        {{{2, 4.5}}, 8, "2.5 4.5 1.5", "the same stamp with fewer values"},
        {{{3, 5.5}, {1, 6.5}, {2, 7.5}}, 8, "6.5 7.5 5.5", "its sizes again"},
        {{{1, 0.5}, {2, 0.25}, {3, 0.125}}, 0, "0.5 0.25 0.125", "unstamped after a stamp"},
        {{{3, 1.0}, {1, 2.0}, {2, 3.0}, {4, 4.0}},
         9,
         "2.0 3.0 1.0",
         "stamped with a value of no signal"},
        {{{3, 5.0}, {1, 6.0}, {2, 7.0}, {4, 8.0}}, 9, "6.0 7.0 5.0", "the same stamp"},
    };
    voltaic::output::header h;
    for (std::uint64_t k = 1; k <= 3; ++k) {
        h.results.push_back(entry(0, "n" + std::to_string(k), "", "volts", k));
    }
    {
        csdf_writer w;
        script s;
        s.sim_begin();
        s.task("base");
        s.analysis(output_id(1, "transient", "", 7), h);
        double x = 0.0;
        for (row const& r : rows) {
            s.point(x, r.nodes, {}, {}, r.layout);
            x += 1.0;
        }
        s.analysis_end();
        s.finish();
    }
    std::vector<std::string> const lines = data_lines(text());
    ASSERT_EQ(lines.size(), std::size(rows));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(rows[i].why);
        EXPECT_EQ(lines[i], data_line(rows[i].values));
    }
}

TEST_F(csdf, a_layout_stamp_does_not_outlive_the_value_table_of_its_analysis) {
    // The controller's stamp of a collection may come again in the next analysis, whose value
    // table is a new one (here with two more signals first): its values land on its signals.
    voltaic::output::header first;
    voltaic::output::header second;
    for (std::uint64_t k : {3, 4, 1, 2}) {
        voltaic::output::result_header const e = entry(0, "n" + std::to_string(k), "", "volts", k);
        if (k < 3) {
            first.results.push_back(e);
        }
        second.results.push_back(e);
    }
    {
        csdf_writer w;
        script s;
        s.sim_begin();
        s.task("base");
        s.analysis(output_id(1, "transient", "", 7), first);
        s.point(0.0, {{2, 2.0}, {1, 1.0}}, {}, {}, 5);
        s.point(1.0, {{2, 4.0}, {1, 3.0}}, {}, {}, 5);
        s.analysis_end();
        s.analysis(output_id(2, "transient", "", 7), second);
        s.point(0.0, {{2, 20.0}, {1, 10.0}}, {}, {}, 5);
        s.point(1.0, {{2, 40.0}, {1, 30.0}}, {}, {}, 5);
        s.analysis_end();
        s.finish();
    }
    std::vector<std::string> const want = {data_line("1.0 2.0"), data_line("3.0 4.0"),
                                           data_line("0.0 0.0 10.0 20.0"),
                                           data_line("0.0 0.0 30.0 40.0")};
    EXPECT_EQ(data_lines(text()), want);
}

TEST_F(csdf, complex_analyses_write_both_parts) {
    for (std::int32_t kind : {0, 8}) { // ac and xf
        SCOPED_TRACE(kind);
        voltaic::output::header h;
        h.results = {entry(0, "out", "", "volts", 1)};
        {
            csdf_writer w;
            script s;
            s.sim_begin();
            s.task("base");
            s.analysis(output_id(1, kind == 0 ? "ac" : "xf", "", kind), h);
            s.point(1e3, {}, {}, {{1, {0.5, -0.25}}});
            // Stamped records: the second takes the positions the first placed.
            s.point(2e3, {}, {}, {{1, {0.75, 0.125}}}, 3);
            s.point(3e3, {}, {}, {{1, {-1.0, 2.0}}}, 3);
            s.analysis_end();
            s.finish();
        }
        std::string const t = text();
        EXPECT_NE(t.find("COMPLEXVALUES='YES'"), std::string::npos);
        EXPECT_NE(t.find("5.000000000000000e-01/-2.500000000000000e-01:1 \n"), std::string::npos);
        EXPECT_NE(t.find("7.500000000000000e-01/1.250000000000000e-01:1 \n"), std::string::npos);
        EXPECT_NE(t.find("-1.000000000000000e+00/2.000000000000000e+00:1 \n"), std::string::npos);
    }
}

TEST_F(csdf, an_operating_point_writes_no_section_and_later_sections_keep_the_stream_format) {
    {
        csdf_writer w;
        script s;
        s.sim_begin();
        s.task("base");
        voltaic::output::header op;
        op.results = {entry(0, "out", "", "volts", 1)};
        s.analysis(output_id(0, "op", "", 4), op);
        s.point(0.0, {{1, 7.5}});
        s.analysis_end();
        s.analysis(output_id(1, "transient", "", 7), rc_header());
        s.point(0.0, {{1, 1.0}});
        s.analysis_end();
        s.task("change1");
        s.analysis(output_id(2, "transient", "", 7), rc_header());
        s.point(0.0, {{1, 1.0}});
        s.analysis_end();
        s.finish();
    }
    std::string const t = text();
    EXPECT_EQ(t.rfind("#H", 0), 0U) << "the op wrote nothing before the transient";
    EXPECT_EQ(t.find("ANALYSIS='op'"), std::string::npos);
    auto const second = t.find("#H", 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(t.find("SUBTITLE='change1'", second), std::string::npos);
    EXPECT_NE(t.find("TEMPERATURE='2.700000000000000e+01'", second), std::string::npos);
    EXPECT_NE(t.find("XEND='1.000000000000000e-03'", second), std::string::npos);
    EXPECT_NE(t.find("0.000000000000000e+00:2 ", second), std::string::npos)
        << "V(out) of the new analysis starts at 0, not at the op's 7.5";
}

// An interrupt can end an analysis before its header went out: it then leaves nothing in the
// file, not an end marker without a section, and the sections around it stay whole. Would
// catch: a lone "#;" that a reader takes for a section without a header.
TEST_F(csdf, an_analysis_ended_before_its_header_writes_no_end_marker) {
    {
        csdf_writer w;
        script s;
        s.sim_begin();
        s.task("base");
        s.analysis(output_id(1, "transient", "", 7), rc_header());
        s.point(0.0, {{1, 1.0}, {2, 0.0}}, {{3, 1e-3}});
        s.point(5e-4, {{1, 1.0}, {2, 0.5}});
        s.analysis_end();
        s.oid = output_id(2, "transient", "", 7);
        ev::nsAnalysisBegin.fire(s.run, s.oid);
        s.analysis_end();
        s.finish();
    }
    EXPECT_EQ(text(), rc_head("ANALYSIS='transient'") +
                          "#N\n'V(in)' \n'V(out)' \n'I(c1,p)' \n#U\n'volts' \n'volts' \n'amps' \n" +
                          csRcData);
}

TEST_F(csdf, signal_names) {
    EXPECT_EQ(csdf_writer::signal_name(entry(0, "out", "", "", 1)), "V(out)");
    EXPECT_EQ(csdf_writer::signal_name(entry(17, "X1:p", "", "", 1)), "I(X1,p)");
    EXPECT_EQ(csdf_writer::signal_name(entry(18, "a:b:c", "", "", 1)), "P(a:b,c)");
    EXPECT_EQ(csdf_writer::signal_name(entry(2, "gm", "M1", "", 1)), "M1,gm");
    EXPECT_EQ(csdf_writer::signal_name(entry(3, "d", "M1", "", 1)), "I(M1,d)");
    EXPECT_EQ(csdf_writer::signal_name(entry(7, "th", "r1", "", 1)), "V(r1,th)");
    EXPECT_EQ(csdf_writer::signal_name(entry(20, "onoise", "", "", 1)), "onoise");
    // A device power comes without an entry name: two of them must not both be "P()".
    EXPECT_EQ(csdf_writer::signal_name(entry(4, "", "r1", "", 1)), "P(r1)");
}

// A run whose file cannot be created must not pass: it stops with exit code 25 and a message
// naming the file and the system's reason.
TEST_F(csdf, a_file_that_cannot_be_opened_ends_the_run) {
    osprey::options::instance().set_option_as<std::string>("cml::csdf_path",
                                                           "/nonexistent/dir/x.csd");
    voltaic_test::message_capture cap({"vlt/error"});
    try {
        run_rc();
        ADD_FAILURE() << "the run went on";
    } catch (voltaic::exit_exception const& e) {
        EXPECT_EQ(e.exit_code(), 25);
    }
    ASSERT_EQ(cap.seen.size(), 1u);
    EXPECT_EQ(cap.seen[0].id, "OUTPUT-25");
    EXPECT_EQ(cap.seen[0].args.at(0), "/nonexistent/dir/x.csd");
    EXPECT_EQ(cap.seen[0].args.at(1), std::generic_category().message(ENOENT));
    EXPECT_FALSE(std::filesystem::exists("/nonexistent/dir/x.csd"));
}

} // namespace

// Points are formatted and written away from the analysis thread in hand-offs of many points:
// thousands of points in two sections, each value different, reach the file whole and in
// order, the second header after every point of the first section. The sections have different
// signal counts, so the second's line breaks are its own, not the first's.
TEST_F(csdf, many_points_reach_the_file_in_order_across_sections) {
    constexpr int csPoints = 3000;
    constexpr int csSignalsOf[] = {50, 13};
    voltaic::output::header headers[2];
    for (int section = 0; section < 2; ++section) {
        for (int k = 1; k <= csSignalsOf[section]; ++k) {
            headers[section].results.push_back(
                entry(0, "n" + std::to_string(k), "", "volts", static_cast<std::uint64_t>(k)));
        }
    }
    auto value = [](int section, int i, int k) {
        return (section + 1) * (0.1 + k / 7.0) * std::sin(1e-3 * i + k);
    };
    {
        csdf_writer w;
        script s;
        s.sim_begin();
        s.task("base");
        for (int section = 0; section < 2; ++section) {
            int const csSignals = csSignalsOf[section];
            s.analysis(output_id(static_cast<std::uint64_t>(section + 1), "transient", "", 7),
                       headers[section]);
            for (int i = 0; i < csPoints; ++i) {
                std::vector<std::pair<std::uint64_t, double>> nodes;
                for (int k = 1; k <= csSignals; ++k) {
                    nodes.emplace_back(static_cast<std::uint64_t>(k), value(section, i, k));
                }
                s.point(1e-9 * i, nodes);
            }
            s.analysis_end();
        }
        s.finish();
    }
    std::string const t = text();
    std::size_t at = 0;
    for (int section = 0; section < 2; ++section) {
        SCOPED_TRACE(section);
        int const csSignals = csSignalsOf[section];
        std::string expected;
        char number[64];
        for (int i = 0; i < csPoints; ++i) {
            // The first abscissa of the run has the stream's 6 digits, every later one 15.
            std::snprintf(number, sizeof number, section == 0 && i == 0 ? "%.6e" : "%.15e",
                          1e-9 * i);
            expected += "#C " + std::string(number) + " " + std::to_string(csSignals) + "\n";
            for (int k = 1; k <= csSignals; ++k) {
                std::snprintf(number, sizeof number, "%.15e:%x ", value(section, i, k),
                              static_cast<unsigned>(k));
                expected += number;
                if (k % 6 == 0 || k == csSignals) {
                    expected += '\n';
                }
            }
        }
        expected += "#;\n";
        std::size_t const data = t.find("#C ", at);
        ASSERT_NE(data, std::string::npos);
        EXPECT_EQ(t.find("#H", at), t.rfind("#H", data)) << "the header before its points";
        ASSERT_EQ(t.compare(data, expected.size(), expected), 0) << "the data of the section";
        at = data + expected.size();
    }
    EXPECT_EQ(at, t.size());
}
