/*
 * Checks the SDF writer, the reader and the point thinning, partly through real files in a
 * directory made for each test and partly by calling the filters directly. Many file tests build
 * their file object in an inner scope, because its destructor writes the output that is then read
 * back. The reader prints what it finds, so its tests compare captured standard output. Replaced
 * global allocation functions record the largest request while a flag is set, which lets one test
 * bound the reader's memory.
 */
#include "sgdfapi/file.h"

#include "filter_signal_deviation.h"

#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

// The largest single allocation while a watch runs: a reader that holds a whole line of a
// file shows it here.
namespace {
// Both are constant-initialised, so they are valid even for allocations made before main, and
// atomic because the replaced operator new serves every thread.
std::atomic<bool> glWatchAllocations{false};
std::atomic<std::size_t> glLargestAllocation{0};
} // namespace

// Replaces the allocator for the whole program; the default array form forwards here too, so
// string and vector growth is seen.
void* operator new(std::size_t bytes) {
    if (glWatchAllocations.load(std::memory_order_relaxed) &&
        bytes > glLargestAllocation.load(std::memory_order_relaxed)) {
        glLargestAllocation.store(bytes, std::memory_order_relaxed);
    }
    // malloc(0) may return null, which would look like exhausted memory, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(bytes != 0 ? bytes : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
// Not inlined: the compiler would otherwise pair the free with the new of the caller.
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
// The compiler may call the sized form instead of the plain one, so both must hand memory back to
// free, the partner of malloc.
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using sgdfapi::analysis;
using sgdfapi::file;

class sdf_files : public ::testing::Test {
protected:
    void SetUp() override {
        auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and process id keep tests that run in parallel processes out of each
        // other's files.
        dir = std::filesystem::temp_directory_path() /
              (std::string("sgdf_") + info->name() + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    // Runs after the test body, so file objects local to the body have already been destroyed, and
    // have written their output, while the directory still existed.
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(std::string const& name) const { return (dir / name).string(); }
    static std::string slurp(std::string const& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path dir;
};

// Fills a real wave, keeping its ranges as the converter does.
void fill(sgdfapi::signal& s, std::string const& name, std::vector<float> const& x,
          std::vector<float> const& y) {
    s.name = name;
    s.y_unit = "V";
    // y must have at least as many entries as x, since y[i] is not range-checked.
    for (std::size_t i = 0; i < x.size(); ++i) {
        s.x_values.push_back(x[i]);
        // The x range is widened by hand because add_real_value tracks y only.
        s.x_min = std::min(s.x_min, x[i]);
        s.x_max = std::max(s.x_max, x[i]);
        s.add_real_value(y[i]);
    }
}

// Returns the value of the first line that starts with the key. The leading line feed in the
// search keeps a key from matching inside a longer one, but also means that a key on the very
// first line is not found.
std::string value_of(std::string const& text, std::string const& key) {
    std::size_t const at = text.find("\n" + key + ": ");
    if (at == std::string::npos) {
        return "<missing>";
    }
    // The 3 counts the line feed, the colon and the space: for "TotalPoints", 11 characters long,
    // the value starts 14 past the match.
    std::size_t const from = at + key.size() + 3;
    return text.substr(from, text.find('\n', from) - from);
}

TEST_F(sdf_files, file_without_analyses_is_four_lines) {
    { file f(path("e.sdf"), file::em_write); }
    EXPECT_EQ(slurp(path("e.sdf")),
              "SDF: 1.0\nTotalPoints: 0\n#ChartSetupsBegin\n#ChartSetupsEnd\n");
}

// The whole text of an XY chart, against a reviewed golden file (SGDF_UPDATE_GOLDEN=1 rewrites it).
TEST_F(sdf_files, xy_chart_matches_the_golden_file) {
    {
        file f(path("xy.sdf"), file::em_write);
        analysis& a = f.create_analysis();
        a.set_anal_type(analysis::ea_transient);
        a.set_sweep_type(analysis::es_linear);
        a.name = "Transient Analysis";
        a.x_unit = "s";
        a.x_label = "Time";
        // The two waves have different lengths and are not created in name order, so the golden
        // text covers both cases.
        fill(a.get_signal("out"), "out", {0.0f, 0.5f, 1.0f}, {0.0f, 2.5f, 5.0f});
        fill(a.get_signal("in"), "in", {0.0f, 1.0f}, {1.0f, 1.0f});
    }
    std::string const text = slurp(path("xy.sdf"));
    std::string const golden = std::string(OSPREY_TEST_SOURCE_DIR) + "/data/xy_chart.sdf";
    if (std::getenv("SGDF_UPDATE_GOLDEN") != nullptr) {
        // The temporary stream closes at the end of the statement, so the comparison below reads
        // the complete new file and passes in an updating run.
        std::ofstream(golden, std::ios::binary) << text;
    }
    EXPECT_EQ(text, slurp(golden));
}

TEST_F(sdf_files, tables_have_no_cells_and_charts_one_per_signal) {
    {
        file f(path("t.sdf"), file::em_write);
        analysis& table = f.create_analysis();
        table.set_anal_type(analysis::ea_op);
        fill(table.get_signal("v1"), "v1", {0}, {1});
        analysis& chart = f.create_analysis();
        chart.set_anal_type(analysis::ea_dc);
        // Signal b is created before a, so the order checks below can only pass if the writer
        // sorts by name.
        fill(chart.get_signal("b"), "b", {0, 1}, {1, 2});
        fill(chart.get_signal("a"), "a", {0, 1}, {3, 4});
    }
    std::string const text = slurp(path("t.sdf"));
    // Splits the text at the first "Chart: " after the table's ChartTopCellIndex line, so the cell
    // checks can look at each analysis alone.
    std::size_t const second = text.find("Chart: ", text.find("ChartTopCellIndex"));
    std::string const table_part = text.substr(0, second);
    EXPECT_EQ(value_of(text, "ChartView"), "-1");
    EXPECT_NE(table_part.find("ChartTable: TRUE\nChartType: Table\n"), std::string::npos);
    EXPECT_EQ(table_part.find("Cell: "), std::string::npos);
    EXPECT_EQ(table_part.find("CellSelectedAxis: 0"), std::string::npos);
    std::string const chart_part = text.substr(second);
    EXPECT_NE(chart_part.find("Cell: 0\n"), std::string::npos);
    EXPECT_NE(chart_part.find("Cell: 1\n"), std::string::npos);
    // Signals come in name order in both sections.
    EXPECT_LT(chart_part.find("WaveName: a"), chart_part.find("WaveName: b"));
    EXPECT_LT(chart_part.find("\nWave: a\n"), chart_part.find("\nWave: b\n"));
    // One point in the table and two in each of the chart's waves: 1 + 2 + 2.
    EXPECT_EQ(value_of(text, "TotalPoints"), "5");
}

TEST_F(sdf_files, colours_cycle_after_fifteen_waves) {
    {
        file f(path("c.sdf"), file::em_write);
        analysis& a = f.create_analysis();
        // One wave more than there are colours, so the last one has to wrap.
        for (int i = 0; i < 16; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "w%02d", i);
            fill(a.get_signal(name), name, {0}, {0});
        }
    }
    std::regex const colour("WaveColor: (\\d+)");
    std::string const text = slurp(path("c.sdf"));
    std::vector<std::string> colours;
    for (std::sregex_iterator it(text.begin(), text.end(), colour), end; it != end; ++it) {
        colours.push_back((*it)[1]);
    }
    // Fatal on a mismatch, because the lines below index up to 15.
    ASSERT_EQ(colours.size(), 16u);
    EXPECT_EQ(colours[0], "255");
    EXPECT_EQ(colours[1], "16711680");
    EXPECT_EQ(colours[14], "52224");
    EXPECT_EQ(colours[15], "255");
}

TEST_F(sdf_files, x_axis_of_linear_and_logarithmic_sweeps) {
    // For logarithmic sweeps the expected limits are exponents of the base: 10 to 1000 gives 1 to
    // 3 in base 10, and 8 to 512 gives 1 to 3 in base 8. An end inside a decade is rounded up, so
    // 50 gives 2. The linear maximum shows the digits of the float nearest to 0.001, not 0.001
    // itself.
    struct row {
        analysis::et_sweep_type sweep;
        float lo, hi;
        std::string divisions, minimum, maximum, base;
        char const* why;
    } const rows[] = {
        {analysis::es_decade, 10, 1000, "2", "1.000000000000000e+00", "3.000000000000000e+00", "10",
         "decade"},
        {analysis::es_decade, 10, 50, "1", "1.000000000000000e+00", "2.000000000000000e+00", "10",
         "one decade: maximum one more"},
        {analysis::es_octave, 8, 512, "2", "1.000000000000000e+00", "3.000000000000000e+00", "8",
         "octaves in base 8"},
        {analysis::es_linear, 0, 1e-3f, "10", "0.000000000000000e+00", "1.000000047497451e-03",
         "10", "linear"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        {
            // Every row reuses the same name; opening for writing truncates, so nothing of the
            // previous row remains.
            file f(path("x.sdf"), file::em_write);
            analysis& a = f.create_analysis();
            a.set_sweep_type(r.sweep);
            fill(a.get_signal("v"), "v", {r.lo, r.hi}, {0, 1});
        }
        std::string const text = slurp(path("x.sdf"));
        EXPECT_EQ(value_of(text, "ChartXDivisions"), r.divisions);
        EXPECT_EQ(value_of(text, "ChartXMin"), r.minimum);
        EXPECT_EQ(value_of(text, "ChartXMax"), r.maximum);
        EXPECT_EQ(value_of(text, "ChartXMinReal"), r.minimum);
        EXPECT_EQ(value_of(text, "ChartXScaleLogBase"), r.base);
        if (r.sweep == analysis::es_linear) {
            // The last digits depend on rounding. A result just under 1e-4 prints as 9.99...e-05,
            // hence the tolerance here and the two exponents accepted below.
            EXPECT_NEAR(std::stod(value_of(text, "ChartXDivSize")), 1e-4, 1e-11);
            EXPECT_TRUE(std::regex_match(value_of(text, "ChartXDivSize"),
                                         std::regex(R"(\d\.\d{15}e-0[45])")));
        } else {
            EXPECT_EQ(value_of(text, "ChartXDivSize"), "1.000000000000000e+00");
        }
    }
}

// A log axis of a broken base must still end.
TEST_F(sdf_files, log_axis_with_a_degenerate_base_ends) {
    file f(path("l.sdf"), file::em_write);
    analysis& a = f.create_analysis();
    a.scale_mode = 1;
    // Powers of 1 stay at 1 and its logarithm is 0, so a search for the power that reaches 50
    // would find none.
    a.log_base = 1;
    fill(a.get_signal("v"), "v", {5, 50}, {0, 1});
    EXPECT_NO_THROW(f.flush());
}

TEST_F(sdf_files, complex_waves_store_three_floats_a_point) {
    {
        file f(path("cx.sdf"), file::em_write);
        analysis& a = f.create_analysis();
        auto& s = a.get_signal("z");
        fill(s, "z", {1, 2, 3}, {4, 5, 6});
        // fill() stores the real parts only; the flag and the imaginary parts are set by hand, and
        // the writer needs one imaginary part for each x value.
        s.is_complex = true;
        s.y_imag_values = {7, 8, 9};
    }
    std::string const text = slurp(path("cx.sdf"));
    EXPECT_EQ(value_of(text, "WaveIsYComplex"), "TRUE");
    // 14 is the length of "WaveDataStart" with its line feed, so start is the first data byte.
    std::size_t const start = text.find("WaveDataStart\n") + 14;
    // Three points of three 4-byte floats make 36 bytes, and the closing line feed adds one.
    EXPECT_EQ(text.size() - start, 36u + 1);
    EXPECT_EQ(text.back(), '\n');
    float second_imag = 0;
    // The second point starts at byte 12 and its imaginary part follows x and the real part, 8
    // bytes further on. The copy takes the bytes in host order, so the check presumes a
    // little-endian machine.
    std::memcpy(&second_imag, text.data() + start + 12 + 8, 4);
    EXPECT_EQ(second_imag, 8.0f);
}

// The file is written once: at close, or at destruction when it was not closed, and every
// writing gives the same bytes.
TEST_F(sdf_files, file_is_written_once_and_the_same_each_time) {
    // Held by pointer so that the test can choose the moment of destruction.
    auto f = std::make_unique<file>(path("o.sdf"), file::em_write);
    analysis& a = f->create_analysis();
    // Twenty waves pass the end of the fifteen colours, so a cycle that carried on from one
    // writing to the next would change the second file.
    for (int i = 0; i < 20; ++i) {
        fill(a.get_signal("s" + std::to_string(i)), "s" + std::to_string(i), {0}, {0});
    }
    f->flush();
    std::string const first = slurp(path("o.sdf"));
    f->close();
    EXPECT_EQ(slurp(path("o.sdf")), first);
    EXPECT_EQ(a.colors.position, 0u); // writing leaves the stored cycle where it was
    // With the file removed, a second writing by the destructor would show as a new file; close()
    // has marked the object as saved, so none may appear.
    std::filesystem::remove(path("o.sdf"));
    f.reset();
    EXPECT_FALSE(std::filesystem::exists(path("o.sdf")));
}

TEST_F(sdf_files, write_failures_are_reported) {
    file f(path("no/such/dir/x.sdf"), file::em_write);
    try {
        f.flush();
        FAIL() << "no exception";
    } catch (sgdfapi::invalid_file const& e) {
        EXPECT_EQ(std::string(e.what()),
                  "sgdfapi::invalid_file: Cannot write file: " + path("no/such/dir/x.sdf"));
    }
    // close() marks the object as saved before it writes, so after this failure the destructor of
    // f does not try again.
    EXPECT_THROW(f.close(), sgdfapi::invalid_file);
    // g is never closed, so its destructor makes the attempt. It must not let the exception out,
    // and prints the message to standard error instead.
    testing::internal::CaptureStderr();
    { file g(path("no/such/dir/y.sdf"), file::em_write); }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "sgdfapi::invalid_file: Cannot write file: " + path("no/such/dir/y.sdf") + "\n");
}

TEST_F(sdf_files, missing_y_values_raise_a_range_error) {
    file f(path("r.sdf"), file::em_write);
    analysis& a = f.create_analysis();
    auto& s = a.get_signal("v");
    // Three x values against one y value: the header announces three points, and the second y read
    // throws.
    s.x_values = {1, 2, 3};
    s.y_values = {1};
    try {
        f.flush();
        FAIL() << "no exception";
    } catch (std::out_of_range const& e) {
        // The prefix is the wording of libstdc++, so this check is tied to that library.
        EXPECT_EQ(std::string(e.what()).rfind("vector::_M_range_check", 0), 0u);
    }
    // flush() does not mark the file as saved, so the destructor writes again; matching lengths
    // let that writing succeed.
    s.y_values = {1, 2, 3};
}

TEST_F(sdf_files, read_mode_prints_the_first_wave) {
    {
        file f(path("r.sdf"), file::em_write);
        analysis& a = f.create_analysis();
        fill(a.get_signal("a"), "a", {1, 2}, {10, 20});
        // The second wave must not appear in the output, because the reader returns after the
        // first data block.
        fill(a.get_signal("b"), "b", {3}, {30});
    }
    testing::internal::CaptureStdout();
    file f(path("r.sdf"), file::em_read);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0 : y=10  x=1\n1 : y=20  x=2\n");
    EXPECT_TRUE(f.written);

    testing::internal::CaptureStdout();
    // A path that does not exist is no error in read mode: the constructor returns and prints
    // nothing.
    file missing(path("none.sdf"), file::em_read);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // Only 8 bytes, one record, follow the start line, so the announced count is refused before
    // any point is read or printed.
    std::ofstream(path("big.sdf")) << "WavePoints: 1000000\nWaveDataStart\n12345678";
    EXPECT_THROW(file(path("big.sdf"), file::em_read), sgdfapi::invalid_file);
    // The count is converted as soon as its line is read, so the error comes before the data block
    // is reached.
    std::ofstream(path("nan.sdf")) << "WavePoints: many\nWaveDataStart\n";
    EXPECT_THROW(file(path("nan.sdf"), file::em_read), boost::bad_lexical_cast);
}

// A line without end (a file of one line, or megabytes before the first line feed) is cut,
// never held whole; the lines after it are still read.
TEST_F(sdf_files, read_mode_cuts_endless_lines) {
    // 8 MiB, far above both the reader's 65536-byte line limit and the allocation bound checked
    // below.
    std::string const endless(8u << 20, 'x');
    // The explicit length is needed: the bytes include zeros, and without it the string would end
    // at the first one.
    std::string const point("\x00\x00\x80\x3f\x00\x00\x00\x40", 8); // x = 1, y = 2
    struct row {
        std::string content;
        char const* printed;
        char const* why;
    } const rows[] = {
        {"SDF: 1.0\n" + endless + "\nWavePoints: 1\nWaveDataStart\n" + point, "0 : y=2  x=1\n",
         "a long line before the wave"},
        {"SDF: 1.0\nWave: " + endless + "WavePoints: 1\nWaveDataStart\n" + point, "",
         "a key inside a long line is not a line of its own"},
        {endless, "", "no line feed at all"},
    };
    int n = 0;
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::string const p = path("long" + std::to_string(n++) + ".sdf");
        std::ofstream(p, std::ios::binary) << r.content;
        testing::internal::CaptureStdout();
        glLargestAllocation = 0;
        // The watch covers the read alone. The 8 MiB content was allocated earlier, and the test
        // framework's own buffers are handled after it is off.
        glWatchAllocations = true;
        EXPECT_NO_THROW(file(p, file::em_read));
        glWatchAllocations = false;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.printed);
        // 1 MiB leaves room for a line buffer that grows to 65536 bytes and for stream buffers,
        // yet a line held whole would exceed it eightfold.
        EXPECT_LE(glLargestAllocation.load(), std::size_t{1} << 20);
    }
}

// A FIFO would block the reader until some writer came; a device never ends.
TEST_F(sdf_files, read_mode_refuses_what_is_not_a_regular_file) {
    std::string const fifo = path("pipe.sdf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The type check comes before the open, so the FIFO needs no writer here; were it opened
    // first, the test would hang.
    for (std::string const& p : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(p);
        try {
            file f(p, file::em_read);
            // Not fatal, so the other path is still tried.
            ADD_FAILURE() << "read";
        } catch (sgdfapi::invalid_file const& e) {
            EXPECT_NE(std::string(e.what()).find("Not a regular file"), std::string::npos)
                << e.what();
        }
    }
}

TEST(sdf_thinning, abstol_keeps_changes_and_the_point_before_them) {
    // In the relative row 102 differs from 100 by 2, within 100 * 0.05 = 5, so no point departs
    // and index 2 stays only as the end.
    struct row {
        std::vector<float> y;
        double a, b;
        std::vector<float> kept_x;
        char const* why;
    } const rows[] = {
        {std::vector<float>(100, 3.0f), 0.0, 0.0, {0, 99}, "a constant wave keeps its ends"},
        {{0, 0, 0, 1, 1, 1}, 0.1, 0.0, {0, 2, 3, 5}, "a step keeps the point before it"},
        {{0, 1, 2, 3}, 0.5, 0.0, {0, 1, 2, 3}, "every point departs"},
        {{100, 101, 102}, 0.0, 0.05, {0, 2}, "relative tolerance"},
        {{5}, 0.0, 0.0, {0}, "one point"},
        {{}, 0.0, 0.0, {}, "no point"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        sgdfapi::signal s;
        for (std::size_t i = 0; i < r.y.size(); ++i) {
            // x equals the index, so a kept x also names the source point whose y is looked up
            // below.
            s.x_values.push_back(float(i));
        }
        s.y_values = r.y;
        s.filter_data("abstol", r.a, r.b);
        EXPECT_EQ(s.x_values, r.kept_x);
        ASSERT_EQ(s.y_values.size(), r.kept_x.size());
        for (std::size_t k = 0; k < r.kept_x.size(); ++k) {
            EXPECT_EQ(s.y_values[k], r.y[static_cast<std::size_t>(r.kept_x[k])]);
        }
    }
}

TEST(sdf_thinning, deviation_drops_points_on_the_chord) {
    // For the peak the normalised y values are 0, 1, 0 and t is 0.5, which gives a squared
    // distance of 1.25 - 0.25 = 1, above 0.01. In the repeated-X row the first inner point stays
    // because its span is zero; the second has a chord from 1 to 2 and stays by its distance.
    struct row {
        std::vector<float> x, y;
        double tolerance;
        std::vector<float> kept_x;
        char const* why;
    } const rows[] = {
        {{0, 1, 2}, {0, 1, 2}, 0.01, {0, 2}, "collinear points keep their ends"},
        {{0, 1, 2}, {0, 1, 0}, 0.1, {0, 1, 2}, "a peak stays"},
        {{0, 1, 2, 3, 4}, {0, 0, 0, 0, 0}, 0.1, {0, 4}, "a flat wave"},
        {{0, 1, 2, 3}, {0, 0, 5, 5}, 0.1, {0, 1, 2, 3}, "both corners of a step"},
        {{0, 1, 0, 2},
         {0, 1, 2, 3},
         0.01,
         {0, 1, 0, 2},
         "no chord when X repeats: the point stays"},
        {{0, 1}, {3, 4}, 0.1, {0, 1}, "two points"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        // Copies, because the filter moves the kept points within the vectors it is given.
        std::vector<float> x = r.x;
        std::vector<float> y = r.y;
        std::uint32_t const n = sgdfapi::detail::filter_signal_deviation<float>(r.tolerance, x, y);
        EXPECT_EQ(x.size(), r.x.size()); // the routine does not resize
        // Beyond the returned count the vector still holds old values, so it is cut before the
        // comparison.
        x.resize(n);
        EXPECT_EQ(x, r.kept_x);
    }
    sgdfapi::signal s;
    s.x_values = {0, 1, 2};
    s.y_values = {0, 1, 2};
    s.x_min = 0;
    s.x_max = 2;
    // This route does trim the vectors; the deviation method ignores the last argument.
    s.filter_data("deviation", 0.01, 0.0);
    EXPECT_EQ(s.x_values, (std::vector<float>{0, 2}));
    EXPECT_EQ(s.y_values, (std::vector<float>{0, 2}));
    // Thinning does not touch the stored ranges.
    EXPECT_EQ(s.x_max, 2.0f);
}

TEST(sdf_thinning, complex_waves_and_other_methods_are_left_alone) {
    sgdfapi::signal s;
    s.x_values = {0, 1, 2, 3};
    // A constant wave would lose its inner points under either known method, so an unchanged size
    // shows that nothing ran.
    s.y_values = {1, 1, 1, 1};
    s.filter_data("simplify", 1.0, 1.0);
    EXPECT_EQ(s.x_values.size(), 4u);
    s.is_complex = true;
    s.y_imag_values = {0, 0, 0, 0};
    // The complex check comes before the method is looked at, so both names leave all three
    // vectors at full length.
    s.filter_data("abstol", 0.0, 0.0);
    s.filter_data("deviation", 0.5, 0.0);
    EXPECT_EQ(s.x_values.size(), 4u);
    EXPECT_EQ(s.y_imag_values.size(), 4u);
}

TEST(sdf_signal, real_values_widen_the_range) {
    sgdfapi::signal s;
    s.add_real_value(2.0f);
    // A lower value after a higher one must move the minimum and leave the maximum alone.
    s.add_real_value(-1.0f);
    EXPECT_EQ(s.y_min, -1.0f);
    EXPECT_EQ(s.y_max, 2.0f);
    // The references are bound in the library's source, so this checks that the type seen there
    // equals the one seen by the test.
    EXPECT_EQ(sgdfapi::invalid_file::csTypeInfo, typeid(sgdfapi::invalid_file));
    EXPECT_EQ(sgdfapi::invalid::csTypeInfo, typeid(sgdfapi::invalid));
}

} // namespace
