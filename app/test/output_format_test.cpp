// Output requests: the format table (abbreviations, exact names, case), the paths each request
// gives its settings, the output list the usage record reports, and the plug-ins loaded.
#include "output_format.h"

#include <voltaic/simulation/option_table.h>

#include <osprey/alf.h>
#include <osprey/info.h>
#include <osprey/options.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test starts from a fresh option registry and an empty list. request() sends one output
// request through the splitter and the format table, which write settings into reg and append to
// list; text() and flag() read the settings back. Nothing is reset between two requests of the
// same test, so their order matters.
class output_format : public ::testing::Test {
protected:
    osprey::options reg;
    std::string list;
    std::string const base = "/w/amp.cir";

    // The base path has to be set before the first request, because the default paths are built
    // from it: /w/amp.cir gives /w/amp.cir.pch for punch.
    void SetUp() override {
        voltaic::register_options(reg);
        reg.set_option_as<std::string>("cml::id_basepath", base);
    }
    int request(std::string const& text) {
        auto const r = voltaic::split_output_request(text);
        return voltaic::process_output_format(r.format, r.path, reg, list);
    }
    // The user's requests, the implicit ones and the fallback, as the main routine runs them.
    void run_requests(std::vector<std::string> const& user) {
        bool primary = false;
        std::vector<std::string> all = user;
        for (char const* implicit : {"loops", "wavxmc"})
            all.emplace_back(implicit);
        // The call stands left of the || so that it runs even when an earlier request was primary.
        // With the operands swapped, short-circuiting would skip the later requests and their
        // settings. The implicit requests come last in the vector, so the user's choices are in
        // place before them.
        for (auto const& r : all)
            primary = request(r) == voltaic::csPrimaryOutput || primary;
        if (!primary)
            (void)voltaic::process_output_format("pch", "", reg, list);
    }
    std::string text(char const* name) { return reg.get_option_as<std::string>(name); }
    bool flag(char const* name) { return reg.get_option_as<bool>(name); }
};

std::string run_dir() {
    return osprey::info::instance().get_run_directory();
}

} // namespace

TEST(output_request, splits_format_and_path) {
    struct row {
        char const* request;
        char const* format;
        char const* path;
    };
    for (row r :
         {row{"csdf", "csdf", ""}, row{"csdf://a.csd", "csdf", "a.csd"},
          row{"://x.pch", "", "x.pch"}, row{"ascii://a://ignored", "ascii", "a"},
          row{"punch://c:\\\\\\dir\\\\x", "punch", "c:\\dir\\x"}, row{"resdb://", "resdb", ""}}) {
        auto const s = voltaic::split_output_request(r.request);
        EXPECT_EQ(s.format, r.format) << r.request;
        EXPECT_EQ(s.path, r.path) << r.request;
    }
}

// An empty path gives the default unchanged, an absolute path is kept, and a relative one is
// joined to the run directory. The list takes a semicolon between entries but none before the
// first.
TEST(output_request, file_names_are_the_default_or_taken_from_the_run_directory) {
    EXPECT_EQ(voltaic::get_output_filename("/w/a.pch", ""), fs::path("/w/a.pch"));
    EXPECT_EQ(voltaic::get_output_filename("/w/a.pch", "/abs/b.pch"), fs::path("/abs/b.pch"));
    EXPECT_EQ(voltaic::get_output_filename("/w/a.pch", "rel/b.pch"),
              fs::path(run_dir()) / "rel/b.pch");
    std::string l;
    voltaic::add_output_to_alf(l, "a");
    voltaic::add_output_to_alf(l, "b");
    EXPECT_EQ(l, "a;b");
}

TEST_F(output_format, formats_and_their_results) {
    struct row {
        char const* request;
        int result;
        char const* listed; // what the list gains ("" nothing)
    };
    // The result and the listing are independent: sgdf gives 0 like punch but adds nothing to the
    // list, while asserts gives 2 and is listed. Several names share one listed entry, so "p",
    // "pch" and the empty format end as punchb.
    for (row r :
         {row{"none", 0, "none"}, row{"punch", 0, "punchb"}, row{"pu", 0, "punchb"},
          row{"p", 0, "punchb"}, row{"", 0, "punchb"}, row{"pch", 0, "punchb"},
          row{"puncha", 0, "puncha"}, row{"pcha", 0, "puncha"}, row{"punchascii", 0, "puncha"},
          row{"wavx", 0, "wavxb"}, row{"wavxa", 0, "wavxa"}, row{"sgdf", 0, ""},
          row{"accumulate", 2, ""}, row{"resdb", 0, "resdb"}, row{"resdbperf", 0, "resdbperf"},
          row{"asserts", 2, "asserts"}, row{"aged", 2, "aged"}, row{"ascii", 0, "ascii"},
          row{"csdf", 0, "csdf"}, row{"csdfpspice", 0, "csdf"}, row{"csdfisspice", 0, "csdf"},
          row{"altiumcsv", 0, "altiumcsv"}, row{"psdat", 0, "psdat"}, row{"vavo", 2, ""},
          // Unknown: case matters, "wavxm" abbreviates no name and "wavxmc" is exact only.
          row{"PUNCH", 3, ""}, row{"Ascii", 3, ""}, row{"wavxm", 3, ""}, row{"foo", 3, ""},
          row{"punchbinaryx", 3, ""}, row{"n", 3, ""}}) {
        // Requests append to the list, so it is emptied for each row. The registry keeps the
        // settings of the earlier rows, which the expected results must not depend on.
        list.clear();
        EXPECT_EQ(request(r.request), r.result) << r.request;
        EXPECT_EQ(list, r.listed) << r.request;
    }
}

TEST_F(output_format, settings_and_default_paths) {
    request("pcha");
    EXPECT_TRUE(flag("cml::punch"));
    EXPECT_EQ(text("cml::punch_path"), base + ".pch");
    EXPECT_EQ(text("cml::punch_format"), "ascii");
    EXPECT_FALSE(flag("cml::resdb_monte_carlo_only"));
    // The second punch request replaces both the path and the format of the first: the relative
    // path is resolved against the run directory, and ascii goes back to binary.
    request("punch://rel/x.pch"); // a later request wins
    EXPECT_EQ(text("cml::punch_path"), run_dir() + "/rel/x.pch");
    EXPECT_EQ(text("cml::punch_format"), "binary");
    request("csdfpspice");
    EXPECT_EQ(text("cml::csdf_path"), base + ".csd");
    EXPECT_EQ(text("cml::csdf_flavor"), "pspice");
    request("ascii");
    EXPECT_EQ(text("cml::ascii_path"), base + ".ascii");
    request("resdb://db");
    EXPECT_EQ(text("cml::resdb_path"), run_dir() + "/db");
    request("accumulate");
    EXPECT_EQ(text("cml::accumulate_path"), base + ".accumulate");
    request("vavo");
    EXPECT_TRUE(flag("cml::vavo"));
    EXPECT_EQ(text("cml::vavo_path"), "");
    request("sgdf");
    EXPECT_EQ(text("cml::sgdf_path"), base + ".sdf");
    EXPECT_EQ(text("cml::sgdf_tool"), "Voltaic");
}

// Neither implicit request counts as primary, so the punch fallback runs after them and is listed
// last. The plug-in names are compared as a vector, which makes their order part of the check.
TEST_F(output_format, implicit_requests_and_the_fallback) {
    run_requests({});
    EXPECT_EQ(list, "loops;wavxmc;punchb");
    EXPECT_EQ(text("cml::loops_path"), base + ".loops");
    EXPECT_EQ(text("cml::wavx_path"), base + "_monte_carlo.wavx");
    EXPECT_TRUE(flag("cml::wavx_monte_carlo_only"));
    EXPECT_EQ(text("cml::punch_path"), base + ".pch");
    EXPECT_EQ(
        voltaic::output_plugins_for(reg),
        (std::vector<std::string>{"voltaic_resdb", "voltaic_punch", "voltaic_assert_output"}));
}

TEST_F(output_format, user_requests_win_over_the_implicit_ones) {
    struct row {
        std::vector<std::string> requests;
        char const* list;
    };
    for (row const& r :
         {row{{"://x.pch"}, "punchb;loops;wavxmc"}, row{{"pcha"}, "puncha;loops;wavxmc"},
          row{{"csdf"}, "csdf;loops;wavxmc"}, row{{"resdb"}, "resdb;loops;wavxmc"},
          row{{"none"}, "none;loops;wavxmc"}, row{{"loops://l.txt"}, "loops;wavxmc;punchb"},
          row{{"wavx"}, "wavxb;loops"}, row{{"csdf", "ascii"}, "csdf;ascii;loops;wavxmc"}}) {
        // Clearing the registry drops more than the values, so the options are registered again
        // and the base path set before the next row's requests.
        reg.clear();
        voltaic::register_options(reg);
        reg.set_option_as<std::string>("cml::id_basepath", base);
        list.clear();
        run_requests(r.requests);
        EXPECT_EQ(list, r.list) << r.requests.front();
    }
    // The last one: csdf and ascii, with their writers and no punch fallback.
    EXPECT_EQ(voltaic::output_plugins_for(reg),
              (std::vector<std::string>{"voltaic_resdb", "voltaic_ascii_output", "csdf_writer",
                                        "voltaic_punch", "voltaic_assert_output"}));
}

TEST_F(output_format, explicit_paths) {
    request("://x.pch");
    EXPECT_EQ(text("cml::punch_path"), run_dir() + "/x.pch");
    request("loops://l.txt");
    // A repeated loops request without a path keeps the explicit path and is not listed twice.
    request("loops");
    EXPECT_EQ(text("cml::loops_path"), run_dir() + "/l.txt");
    EXPECT_EQ(list, "punchb;loops");
    request("none");
    EXPECT_EQ(voltaic::output_plugins_for(reg), std::vector<std::string>{"voltaic_assert_output"})
        << "none loads no result writer, not even punch; only the assertion messages";
}

TEST_F(output_format, old_listings_are_removed_once) {
    fs::path const dir =
        fs::temp_directory_path() / ("voltaic_asserts_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path const file = dir / "old.asserts";
    { std::ofstream(file) << "old"; }
    list.clear();
    // The request itself deletes the old file, before any run writes to it. The second request
    // finds no file and must still succeed; unlike loops, asserts is then listed twice.
    request("asserts://" + file.string());
    EXPECT_FALSE(fs::exists(file));
    request("asserts://" + file.string());
    EXPECT_EQ(list, "asserts;asserts");
    EXPECT_EQ(text("cml::asserts_path"), file.generic_string());
    fs::remove_all(dir);
}

TEST_F(output_format, misc_dir_is_made_and_named_after_the_run) {
    fs::path const dir = fs::temp_directory_path() / ("voltaic_misc_" + std::to_string(::getpid()));
    reg.set_option_as<std::string>("cml::input_dir", "/w");
    reg.set_option_as<std::string>("cml::id", "amp.cir");
    // The missing directory is created by the request, and the base joins it with the run's id:
    // sub and amp.cir give sub/amp.cir. The later request without a path leaves that base as it
    // is.
    EXPECT_EQ(request("misc_dir://" + (dir / "sub").string()), voltaic::csSupplementaryOutput);
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
    EXPECT_EQ(text("cml::misc_base"), (dir / "sub" / "amp.cir").generic_string());
    request("misc_dir"); // set already
    EXPECT_EQ(text("cml::misc_base"), (dir / "sub" / "amp.cir").generic_string());
    fs::remove_all(dir);
}
