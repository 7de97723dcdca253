// The digital uniquifier: one copy of a module per instance, with its expand statement, for
// modules used more than once; names that stay inside the copy directory; unreadable sources.
#include <granite/circuit/expander/digital_uniquifier.h>

#include <ast2hco_testing/conversion.h>
#include <expander_testing/listener.h>

#include <granite/circuit/expander/report.h>
#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/circuit/hierarchical/subcircuit.h>

#include <osprey/temp_files.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace gc = granite::circuit;
using gc::expansion::digital_uniquifier;
using gc::expansion::report;

// A file that cannot be opened gives the same empty string as an empty one, so a check that
// expects "" needs a separate check that the file exists.
std::string read_file(std::string const& path) {
    std::ifstream in(path);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

// The tests fill found through add(), pass it with database to process_report(), and then inspect
// the expand statements, the files under directory and the captured messages.
class uniquifier : public testing::Test {
protected:
    void SetUp() override {
        // The copies are registered as files of the native dialect.
        ast2hco_testing::load_native_dialect();
        // The process id keeps test processes that run at the same time out of each other's
        // sources; within one process TearDown removes the directory before the next test builds
        // it again.
        sources =
            std::filesystem::temp_directory_path() / ("uniq_src_" + std::to_string(::getpid()));
        std::filesystem::create_directories(sources);
        // The text tests the search for dff: dffx shares its first letters, the header is in upper
        // case, a comment contains endmodule, the module instantiates its own name, and other
        // modules stand before and after it.
        std::ofstream(sources / "dff.v") << "// flip-flops\n"
                                            "module dffx (q, d);\n"
                                            "endmodule\n"
                                            "module DFF (q, d, clk);\n"
                                            "  // not the end: endmodule\n"
                                            "  dff inst (a, b);\n"
                                            "  dffx keep (a, b);\n"
                                            "endmodule\n"
                                            "module tail;\n"
                                            "endmodule\n";
        std::ofstream(sources / "once.v") << "module once (a);\nendmodule\n";
        // process_report is not told this path, so the name given here has to lead to the same
        // directory the uniquifier writes its copies to.
        directory = osprey::temp_files::instance().get_unique_path("ams_uniquified");
    }
    void TearDown() override { std::filesystem::remove_all(sources); }

    // Calls with the same module and file append to one vector, and its length is what makes a
    // module shared: two dff entries under one key, one entry for once.
    void add(std::string const& module, std::string const& file, std::string const& instance) {
        report::instance_entry entry;
        entry.name = instance;
        entry.module = module;
        entry.file = file;
        entry.high_map["vdd"] = "vdd!";
        entry.low_set.insert("gnd!");
        found.instances[module + "," + file].push_back(entry);
    }

    std::filesystem::path sources;
    std::string directory;
    report found;
    gc::hierarchical database;
    expander_testing::message_capture messages;
};

TEST_F(uniquifier, each_instance_of_a_shared_module_gets_its_copy) {
    std::string const dff = (sources / "dff.v").string();
    add("dff", dff, "x1.u1");
    add("dff", dff, "x2.u1");
    add("once", (sources / "once.v").string(), "x3.u9");
    digital_uniquifier().process_report(found, database);

    auto const& expands = database.get_writeable_root_subcircuit().body.expands;
    ASSERT_EQ(expands.size(), 2U) << "a module used once is left alone";
    // The pattern is anchored at both ends and its dot escaped, so it matches neither x1.u10 nor
    // x1au1.
    EXPECT_EQ(expands[0].inst, "^x1\\.u1$");
    EXPECT_EQ(expands[0].master, "dff");
    EXPECT_EQ(expands[0].new_master, "dff___VAMS___x1___DOT___u1");
    EXPECT_EQ(expands[1].inst, "^x2\\.u1$");
    EXPECT_EQ(expands[1].new_master, "dff___VAMS___x2___DOT___u1");
    EXPECT_EQ(expands[0].supply_map_high.at("vdd"), "vdd!");
    EXPECT_EQ(expands[0].supplies_low.count("gnd!"), 1U);

    std::string const copy = directory + "/x1___DOT___u1.v";
    // The copy runs from the module's header to its real endmodule, without the leading comment,
    // dffx or tail. The header and the self-instance take the new name, while dffx keeps its own.
    EXPECT_EQ(read_file(copy), "module dff___VAMS___x1___DOT___u1 (q, d, clk);\n"
                               "  // not the end: endmodule\n"
                               "  dff___VAMS___x1___DOT___u1 inst (a, b);\n"
                               "  dffx keep (a, b);\n"
                               "endmodule\n");
    EXPECT_TRUE(std::filesystem::exists(directory + "/x2___DOT___u1.v"));
    EXPECT_FALSE(std::filesystem::exists(directory + "/x3___DOT___u9.v"));
    EXPECT_NO_THROW(static_cast<void>(database.get_nested_hdl_file("hdlfile(" + copy + ")")))
        << "registered as an HDL file";
    EXPECT_EQ(messages.count("EXPANDER-63"), 0U);
}

TEST_F(uniquifier, names_stay_inside_the_directory_and_bad_sources_warn) {
    struct row {
        std::string instance;
        std::string stem;
        std::string pattern;
    };
    // Letters, digits, - and _ stay, a dot becomes ___DOT___, and other characters become their
    // hexadecimal code: / gives ___X2F___ and [ gives ___X5B___. Adjacent replacements therefore
    // meet in six underscores.
    std::vector<row> const rows = {
        {"x1.u1", "x1___DOT___u1", "^x1\\.u1$"},
        {"a/../b", "a___X2F______DOT______DOT______X2F___b", "^a/\\.\\./b$"},
        {"u1[0]", "u1___X5B___0___X5D___", "^u1\\[0\\]$"},
        {"k-2_z", "k-2_z", "^k-2_z$"},
    };
    for (row const& r : rows) {
        EXPECT_EQ(digital_uniquifier::file_stem(r.instance), r.stem);
        EXPECT_EQ(digital_uniquifier::instance_pattern(r.instance), r.pattern);
    }
    EXPECT_EQ(digital_uniquifier::module_name("dff", "a.b.c"),
              "dff___VAMS___a___DOT___b___DOT___c");

    // Two entries are needed for the module to count as shared. Both name the same missing source,
    // and the warning comes once per instance, hence 2.
    add("dff", (sources / "missing.v").string(), "x1/../../u1");
    add("dff", (sources / "missing.v").string(), "x2.u1");
    digital_uniquifier().process_report(found, database);
    EXPECT_EQ(messages.count("EXPANDER-63"), 2U);
    std::string const copy =
        directory + "/x1___X2F______DOT______DOT______X2F______DOT______DOT______X2F___u1.v";
    EXPECT_TRUE(std::filesystem::exists(copy)) << "inside the directory";
    EXPECT_EQ(read_file(copy), "");
    EXPECT_EQ(database.get_writeable_root_subcircuit().body.expands.size(), 2U) << "still bound";
}

} // namespace
