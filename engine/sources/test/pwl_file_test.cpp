// Piecewise-linear waveforms read from text files of points and from punch-file waveforms:
// the token rules, bad tokens and missing files, and the punch window.
#include "voltaic/sources/function_pwl.h"

#include "voltaic_test/capture.h"

#include <granite/circuit/flattened/expansion/device.h>
#include <pch/punchAPI.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

using voltaic::devices::function;
using voltaic::devices::function_pwl;

namespace {

using point_list = std::vector<std::pair<double, double>>;

class pwl_files : public ::testing::Test {
protected:
    // The process id and the test name make the directory unique, so tests run side by side do not
    // overwrite each other's files.
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("pwl_files_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(std::string const& text, std::string const& name = "w.txt") {
        auto const p = dir / name;
        // The stream is a temporary and closes at the end of this statement, so the text is on
        // disk before the path is handed out. Writing the same name again replaces the file.
        std::ofstream(p) << text;
        return p.string();
    }
    // The file is read during construction, so status and points can be checked as soon as this
    // returns.
    static std::unique_ptr<function_pwl> from_file(std::string const& path) {
        granite::circuit::expansion::function r;
        r.name = "pwl_waveform";
        r.parameters.set_param("file", path, false);
        return std::make_unique<function_pwl>(r);
    }
    // A punch file of one transient waveform "V(IN)" with the given points.
    std::string punch(point_list const& pts) {
        std::string const p = (dir / "w.pun").string();
        int const id = pchOpenFile(p.c_str(), PCHAPI_WRITE, PCHAPI_TEXT);
        EXPECT_GE(id, 1);
        // The empty braces set all pointers to null, so the fields that the library leaves alone
        // can be passed to std::free below without effect.
        sPunchInfo info{};
        info.analysis = 6;
        info.rerun = 1;
        info.temp = 27.0;
        std::string title = "pwl source test";
        // title, name, x and y point into local strings and vectors. They must live until the
        // write calls return and must not be freed.
        info.title = title.data();
        EXPECT_EQ(pchWriteHeader(id, &info), 0);
        std::vector<double> x;
        std::vector<double> y;
        for (auto const& [t, v] : pts) {
            x.push_back(t);
            y.push_back(v);
        }
        std::string name = "V(IN)";
        sWaveform w{};
        w.name = name.data();
        w.x = x.data();
        w.y = y.data();
        w.numPts = static_cast<int32_t>(x.size());
        w.analysis = 6;
        EXPECT_EQ(pchWriteSignal(id, &w, 15), 0);
        std::free(w.alias);
        std::free(w.Yunits);
        std::free(w.node1);
        std::free(w.node2);
        // The library may have filled texts of the header; they are its copies.
        std::free(info.runDate);
        std::free(info.runTime);
        std::free(info.xUnits);
        std::free(info.xFunction);
        std::free(info.analysisComment);
        // Closed before the path is returned, as the waveform's reader opens the same file anew.
        EXPECT_EQ(pchCloseFile(id), 0);
        return p;
    }
    // An empty window sets neither win_beg nor win_end, and the whole waveform is read. One bound
    // alone leaves the other side open.
    std::unique_ptr<function_pwl> from_punch(std::string const& path, char const* signal,
                                             std::vector<std::pair<char const*, double>> window) {
        granite::circuit::expansion::function r;
        r.name = "pwl_waveform";
        r.parameters.set_param("punch", path, false);
        r.parameters.set_param("signame", std::string(signal), false);
        for (auto const& [k, v] : window)
            r.parameters.set_param(k, v, false);
        return std::make_unique<function_pwl>(r);
    }
    std::filesystem::path dir;
};

TEST_F(pwl_files, token_rules_of_text_files) {
    // Each row is a whole file and its points in file order. In "0 0 5" the 5 has no partner and
    // is dropped; the lone point (0, 0) is then followed by (1, 0), which holds the same value. A
    // scale suffix counts, so 1n is 1e-9 and 2m is 2e-3.
    struct row {
        char const* text;
        point_list expected;
        char const* why;
    } const rows[] = {
        {"0 0\n+ 1n,1.8 * c\n2n 0.0\n",
         {{0, 0}, {1e-9, 1.8}, {2e-9, 0}},
         "continuation, comma and comment"},
        {"0 0 \n\n1e-9 1\n", {{0, 0}, {1e-9, 1}}, "trailing blank and an empty line"},
        {"0,0,1n,1\n", {{0, 0}, {1e-9, 1}}, "single commas"},
        {"0 , 0\n 1 2\n", {{0, 0}, {1, 2}}, "comma with blanks around it"},
        {"++0 0\n* 5 5\n1 1 ; 7 7\n",
         {{0, 0}, {1, 1}},
         "two plus marks, a comment line, a semicolon"},
        {"0 0 5\n", {{0, 0}, {1, 0}}, "an odd last token is dropped; one point gets a second"},
        {"  0\t0\r\n  2m  3\r\n", {{0, 0}, {2e-3, 3}}, "tabs, carriage returns and a scale suffix"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        voltaic_test::message_capture seen;
        auto f = from_file(write(r.text));
        EXPECT_EQ(f->status & function::evCreateFailed, 0U);
        // Stops here on a wrong count, as the loop below would otherwise index past the end of
        // points.
        ASSERT_EQ(f->points.size(), r.expected.size());
        for (std::size_t i = 0; i < r.expected.size(); ++i) {
            EXPECT_DOUBLE_EQ(f->points[i].first, r.expected[i].first) << i;
            EXPECT_DOUBLE_EQ(f->points[i].second, r.expected[i].second) << i;
        }
        EXPECT_TRUE(seen.lines().empty());
    }
}

TEST_F(pwl_files, bad_tokens_and_missing_files_fail_the_function) {
    voltaic_test::message_capture seen;
    std::string const path = write("0 0 1 x\n2 y\n");
    auto f = from_file(path);
    EXPECT_NE(f->status & function::evCreateFailed, 0U);
    // Reading goes on after a bad token, so both x and y are reported, in file order.
    EXPECT_EQ(seen.lines(), (std::vector<std::string>{"vlt/error PWLFUN-18 x|" + path,
                                                      "vlt/error PWLFUN-18 y|" + path}));
    seen.seen.clear();
    std::string const missing = (dir / "none.txt").string();
    auto g = from_file(missing);
    EXPECT_NE(g->status & function::evCreateFailed, 0U);
    EXPECT_EQ(seen.lines(), std::vector<std::string>{"vlt/error PWLFUN-17 " + missing});
    // An empty file reads no point and sends nothing of its own (the waveform then has none).
    seen.seen.clear();
    // The reader is called directly on a function made from an empty record. The second clear
    // drops whatever the construction itself may have sent, so the check sees the reader's
    // messages alone.
    function_pwl empty_reader(granite::circuit::expansion::function{});
    seen.seen.clear();
    EXPECT_EQ(empty_reader.init_function_waveform_from_file(write("")), 0);
    EXPECT_TRUE(seen.lines().empty());
}

TEST_F(pwl_files, relative_file_resolves_under_the_netlist_directory) {
    write("0 1\n1 2\n", "rel.txt");
    function::csSourceDirectory = dir.string();
    auto f = from_file("rel.txt");
    // The directory is static and shared with later tests, so it is emptied before the first
    // check. The file has been read by then, and eval works from the stored points.
    function::csSourceDirectory.clear();
    EXPECT_EQ(f->status & function::evCreateFailed, 0U);
    // Halfway between (0, 1) and (1, 2).
    EXPECT_DOUBLE_EQ(f->eval(0.5), 1.5);
}

TEST_F(pwl_files, punch_waveform_whole_and_windowed) {
    point_list const pts = {{0, 0}, {1e-6, 1}, {2e-6, 3}, {3e-6, 3.5}, {4e-6, 0}};
    std::string const path = punch(pts);
    auto whole = from_punch(path, "V(IN)", {});
    ASSERT_EQ(whole->status & function::evCreateFailed, 0U);
    ASSERT_EQ(whole->points.size(), pts.size());
    EXPECT_NEAR(whole->eval(2.5e-6), 3.25, 1e-12);

    // The window [1.5 us, end] keeps the file's times; it starts at the interpolated 2.
    auto tail = from_punch(path, "V(IN)", {{"win_beg", 1.5e-6}});
    ASSERT_EQ(tail->status & function::evCreateFailed, 0U);
    ASSERT_FALSE(tail->points.empty());
    EXPECT_NEAR(tail->points.front().first, 1.5e-6, 1e-18);
    EXPECT_NEAR(tail->points.front().second, 2.0, 1e-9);
    EXPECT_NEAR(tail->points.back().first, 4e-6, 1e-18);
    // Halfway between 3.5 at 3 us and 0 at 4 us; the cut at the front leaves the later points
    // unchanged.
    EXPECT_NEAR(tail->eval(3.5e-6), 1.75, 1e-9);

    // [0, 2 us]: from the start of the file up to the end of the window.
    auto head = from_punch(path, "V(IN)", {{"win_end", 2e-6}});
    ASSERT_EQ(head->status & function::evCreateFailed, 0U);
    EXPECT_NEAR(head->points.front().first, 0.0, 1e-18);
    EXPECT_NEAR(head->points.back().first, 2e-6, 1e-18);
    // The file itself has 3.5 at this time, so a result of 3.0 shows that the later points were
    // left out.
    EXPECT_NEAR(head->eval(3e-6), 3.0, 1e-9); // held after the window's last point
}

TEST_F(pwl_files, punch_errors) {
    // Written before the capture starts, so the list holds only what reading the file sends.
    std::string const path = punch({{0, 0}, {1, 1}});
    voltaic_test::message_capture seen;
    // The file exists but has no such signal, which gives a different message id from the missing
    // file below.
    auto f = from_punch(path, "V(NONE)", {});
    EXPECT_NE(f->status & function::evCreateFailed, 0U);
    ASSERT_EQ(seen.seen.size(), 1U);
    EXPECT_EQ(seen.seen[0].id, "PWLFUN-15");
    ASSERT_EQ(seen.seen[0].args.size(), 3U);
    EXPECT_EQ(seen.seen[0].args[1], "V(NONE)");
    EXPECT_EQ(seen.seen[0].args[2], path);
    seen.seen.clear();
    std::string const missing = (dir / "none.pun").string();
    auto g = from_punch(missing, "V(IN)", {});
    EXPECT_NE(g->status & function::evCreateFailed, 0U);
    ASSERT_EQ(seen.seen.size(), 1U);
    EXPECT_EQ(seen.seen[0].id, "PWLFUN-14");
    EXPECT_EQ(seen.seen[0].args.back(), missing);
}

} // namespace
