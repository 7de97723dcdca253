// HDL file records: file types, extraction, include files, source preparation and the
// discipline, parameter-set and connect-rules readers.
#include "granite/circuit/hierarchical/errors.h"
#include "granite/circuit/hierarchical/hdl_file.h"

#include "support/test_support.h"

#include <osprey/info.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace granite::circuit::hierarchy;
using hco_testing::message_capture;

// A fresh directory under the system's temporary directory, removed afterwards.
class scratch_dir {
public:
    // The name joins the process id and a running counter, so two test processes, or two
    // directories made by one process, get different paths.
    scratch_dir()
        : path_(fs::temp_directory_path() / ("hco_hdl_file_test_" + std::to_string(::getpid()) +
                                             "_" + std::to_string(csCount++))) {
        fs::create_directories(path_);
    }
    // Two copies would both remove the same tree when they are destroyed, so the directory has
    // exactly one owner.
    scratch_dir(scratch_dir const&) = delete;
    scratch_dir& operator=(scratch_dir const&) = delete;
    // The whole tree goes, so files made through file() need no cleanup of their own, and the
    // paths it returned name nothing from here on.
    ~scratch_dir() { fs::remove_all(path_); }

    // Makes a small file below the directory and returns its full path. The name may hold
    // subdirectories, as "src/top.va" does.
    [[nodiscard]] std::string file(std::string const& name) const {
        fs::path const p = path_ / name;
        // An ofstream creates the file but not its directories, so the parents must exist before
        // the next line.
        fs::create_directories(p.parent_path());
        // The temporary stream is destroyed at the end of this statement, which writes and closes
        // the file before the caller gets its path.
        std::ofstream(p) << "// contents are never read\n";
        return p.string();
    }
    [[nodiscard]] fs::path const& path() const { return path_; }

private:
    // Shared by all instances and never reset, so numbers are not reused within a run.
    static inline int csCount = 0;
    fs::path path_;
};

// No file is created for these rows: type and digital flag follow from the path's text alone.
// Upper case counts as lower case ("amp.VA"), and a dot in a directory name is no extension, so
// "dir.va/file" has no type.
TEST(hdl_file, the_extension_gives_the_type) {
    struct row {
        char const* path;
        hdl_file::et_file_type type;
        // Expected to be true just for Verilog, SystemVerilog and VHDL. Verilog-AMS stays false
        // although it is a mixed language.
        bool digital;
    };
    row const rows[] = {
        {"amp.VA", hdl_file::ftVerilogA, false},  {"a.vams", hdl_file::ftVerilogAms, false},
        {"a.v", hdl_file::ftVerilog, true},       {"a.sv", hdl_file::ftSystemVerilog, true},
        {"a.vhd", hdl_file::ftVhdl, true},        {"a.vhdl", hdl_file::ftVhdl, true},
        {"a.cml", hdl_file::ftLibrary, false},    {"a.txt", hdl_file::ftNone, false},
        {"dir.va/file", hdl_file::ftNone, false},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.path);
        hdl_file const f(r.path);
        EXPECT_EQ(f.type, r.type);
        EXPECT_EQ(f.digital, r.digital);
        EXPECT_EQ(f.path, r.path);
    }
    // The type is already Verilog-A from the constructor, so the unknown ".txt" shows whether a
    // failed match resets it.
    hdl_file const known("x.va");
    known.extract_file_type("x.txt");
    EXPECT_EQ(known.type, hdl_file::ftVerilogA) << "an unknown extension leaves the type";
}

// Calls extract() twice on the same record. The first call may report a message or throw,
// depending on the file; the second must do neither, even when the first one threw.
TEST(hdl_file, extraction_reports_once_and_reads_nothing) {
    scratch_dir dir;
    struct row {
        std::string path;
        char const* thrown; // class of the first call's exception, or ""
        // Message ids expected from the first call, in order. SystemVerilog and VHDL files pass
        // without a message, the other known types give one.
        std::vector<std::string> messages;
    };
    // The last row is the only path that is never created. It has a known extension, so its
    // exception can only come from the missing file.
    row const rows[] = {
        {dir.file("amp.va"), "", {"HCO-7"}},
        {dir.file("amp.vams"), "", {"HCO-7"}},
        {dir.file("logic.v"), "", {"HCO-7"}},
        {dir.file("lib.cml"), "", {"HCO-7"}},
        {dir.file("top.sv"), "", {}},
        {dir.file("ent.vhd"), "", {}},
        {dir.file("notes.txt"), "extension", {}},
        {(dir.path() / "missing.va").string(), "path", {}},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.path);
        hdl_macros macros;
        // A single definition is enough to show at the end of the loop body that extraction
        // neither adds nor removes macros.
        macros.set_macro("W", "8");
        hdl_file f(r.path);
        f.macros = &macros;
        // Made anew for each row, so messages of an earlier row cannot be counted here.
        message_capture capture;
        std::string thrown;
        try {
            // When extract() throws, this expectation is never evaluated and a handler below sets
            // the class name instead. A normal return leaves thrown empty, which matches "" in the
            // table.
            EXPECT_TRUE(f.extract());
        } catch (invalid_hdl_file_path const& e) {
            thrown = "path";
            EXPECT_NE(std::string(e.what()).find(r.path), std::string::npos);
        } catch (invalid_hdl_file_extension const&) {
            thrown = "extension";
        }
        EXPECT_EQ(thrown, r.thrown);
        EXPECT_EQ(capture.ids(), r.messages);
        // The mark is also set after an exception. That is why a file that failed once does not
        // throw again on the next call.
        EXPECT_TRUE(f.extracted) << "marked before the file is looked at";
        capture.clear();
        // This call stands outside the try block, so an exception from it would fail the test.
        EXPECT_TRUE(f.extract()) << "a second call returns true";
        EXPECT_TRUE(capture.all().empty()) << "and reports nothing";
        EXPECT_TRUE(f.modules.empty());
        EXPECT_EQ(macros.bodies.size(), 1U) << "the circuit's macros never change";
    }
}

// A relative name is looked for in three places: the current file's directory, then "include"
// under the root, then the listed directories. The same names are placed in more than one of them,
// so a wrong order would return a different path.
TEST(hdl_file, include_files_are_found_in_order) {
    scratch_dir dir;
    std::string const current = dir.file("src/top.va");
    std::string const root = (dir.path() / "root").string();
    std::string const next_to = dir.file("src/disc.vams");
    std::string const in_root = dir.file("root/include/disc.vams");
    // "const.vams" exists here and in lib but not beside the current file, which sets the root's
    // include against the listed directories.
    std::string const in_root_only = dir.file("root/include/const.vams");
    std::string const listed = dir.file("lib/const.vams");
    std::string const listed_only = dir.file("lib/only.vams");

    // The info instance is shared by the whole process, so the old root is kept and put back at
    // the end of the body for later tests.
    std::string const old_root = osprey::info::instance().get_root();
    osprey::info::instance().set_root(root);
    hdl_file f(current);
    // The listed directory is searched last; only "only.vams" is found through it.
    f.include_directories = {(dir.path() / "lib").string()};
    EXPECT_EQ(f.find_include_file(current, "disc.vams"), next_to) << "next to the current file";
    EXPECT_EQ(f.find_include_file(current, "const.vams"), in_root_only)
        << "then the root's include";
    EXPECT_EQ(f.find_include_file(current, "only.vams"), listed_only) << "then the directories";
    EXPECT_EQ(f.find_include_file(current, listed), listed) << "an absolute name as it is";
    // Absolute and relative names fail differently: an absolute one gives an empty string, a
    // relative one reports a message and throws, as checked below.
    EXPECT_EQ(f.find_include_file(current, (dir.path() / "nope.vams").string()), "")
        << "a missing absolute name gives nothing";

    // Capturing starts after the successful lookups, so the list compared below holds just what
    // the failing one reported.
    message_capture capture;
    try {
        (void)f.find_include_file(current, "absent.vams");
        FAIL();
    } catch (invalid_hdl_file const& e) {
        // The exception names the record, not the include name. The record was built from current,
        // so the two paths are the same text here.
        EXPECT_NE(std::string(e.what()).find(current), std::string::npos) << "the record's path";
    }
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"HCO-6 absent.vams | " + current});

    osprey::info::instance().set_root(old_root);
    (void)in_root;
}

// massage_line edits the line in place and carries the comment state through its second argument,
// so a caller can pass consecutive lines with the same flag and have a block comment span them.
TEST(hdl_file, massage_line_strips_comments) {
    struct row {
        char const* line;
        bool in_comment_before;
        char const* expected;
        bool in_comment_after;
        char const* why;
    };
    row const rows[] = {
        {"x = 1; // note", false, "x = 1; ", false, "a line comment"},
        {"  a /* open", false, "a", true, "an open block comment"},
        {"still inside */ b = 2;", true, "b = 2; ", false, "closing a comment begun earlier"},
        {"nothing closes here", true, "", true, "a whole line inside a comment"},
        {"s = \"//not\"; t", false, "s = \"//not\"; t ", false, "marks inside a literal are text"},
        {"a /* c */ b /* d */ e", false, "a  b  e ", false, "two comments in one line"},
        {"x */ y /* z */", false, "x */ y ", false, "a close before the open is text"},
        {"p /*/ q", false, "p", true, "a close needs its own two characters"},
        {"", false, " ", false, "an empty line"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        // Line and flag are copied from the row because the call changes both.
        std::string line = r.line;
        bool in_comment = r.in_comment_before;
        hdl_file::massage_line(line, in_comment);
        EXPECT_EQ(line, r.expected);
        EXPECT_EQ(in_comment, r.in_comment_after);
    }
}

// Unlike massage_line, this works on a whole text without a carried state, so an unclosed comment
// is left as it is. It also removes attributes and resolves macros.
TEST(hdl_file, massage_block_strips_comments_and_attributes) {
    struct row {
        char const* text;
        char const* expected;
        char const* why;
    };
    row const rows[] = {
        {"(* keep *) module m; /* c */ endmodule", " module m;  endmodule", "both removed"},
        {"always @(*) x = y; (* a *) z", "always @ z", "(* opens an attribute up to *)"},
        {"a /* open", "a /* open", "an open comment stays"},
        {"s = \"/* no */\";", "s = \"/* no */\";", "marks inside a literal"},
        {"/* \" */ x \" */ y", " y", "a quote inside a comment opens a literal"},
        {"/* \" */ x", "/* \" */ x", "a comment whose literal stays open"},
        {"w = `W;", "w = 8;", "macros are resolved"},
    };
    hdl_macros macros;
    macros.set_macro("W", "8");
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::string text = r.text;
        hdl_file::massage_block(text, macros);
        EXPECT_EQ(text, r.expected);
    }
}

// The three readers take their text as an argument, so "d.vams" need not exist. They differ on a
// repeated name: disciplines and connect rules throw, parameter sets replace the earlier entry.
TEST(hdl_file, discipline_parameter_set_and_connect_rules_readers) {
    hdl_macros const macros;
    hdl_file f("d.vams");
    f.key = "hdlfile(d.vams)";
    // There is no domain statement here, so the discipline must come out as "continuous".
    std::string text = "discipline electrical potential Voltage; flow Current; enddiscipline";
    f.extract_discipline_from_source("d.vams", text, macros);
    text = "discipline logic domain discrete; enddiscipline";
    f.extract_discipline_from_source("d.vams", text, macros);
    // An escaped identifier starts with a backslash and ends at a blank; the name is stored
    // without the backslash.
    text = "discipline \\esc domain continuous ; enddiscipline";
    f.extract_discipline_from_source("d.vams", text, macros);
    // The calls add to one map from discipline name to domain.
    EXPECT_EQ(f.disciplines,
              (std::map<std::string, std::string>{
                  {"electrical", "continuous"}, {"logic", "discrete"}, {"esc", "continuous"}}));
    text = "discipline logic domain continuous; enddiscipline";
    EXPECT_THROW(f.extract_discipline_from_source("d.vams", text, macros),
                 duplicate_hdl_discipline_in_file);
    // The refused text said "continuous", so this value shows that the first entry was not
    // overwritten before the exception.
    EXPECT_EQ(f.disciplines.at("logic"), "discrete");

    text = "paramset fast amp; .gain = 2; endparamset";
    f.extract_paramset_from_source("d.vams", text, macros);
    ASSERT_EQ(f.paramsets.count("fast"), 1U);
    EXPECT_EQ(f.paramsets.at("fast").module, "amp");
    EXPECT_EQ(f.paramsets.at("fast").file, "d.vams");
    // Two blanks stand before the module name and there is no endparamset; the reader accepts
    // both.
    text = "paramset fast  other;";
    f.extract_paramset_from_source("d.vams", text, macros);
    EXPECT_EQ(f.paramsets.at("fast").module, "other") << "a repeated set replaces silently";
    text = "paramset lonely;";
    f.extract_paramset_from_source("d.vams", text, macros);
    EXPECT_EQ(f.paramsets.at("lonely").module, "lonely") << "without a blank, the whole text";

    text = "connectrules mixed; connect a2d; endconnectrules";
    f.extract_connect_rules_from_source("d.vams", text, macros);
    ASSERT_EQ(f.connect_rules.count("mixed"), 1U);
    EXPECT_EQ(f.connect_rules.at("mixed").file, "d.vams");
    text = "connectrules mixed;";
    // The exception's name is checked too, which EXPECT_THROW alone cannot do.
    try {
        f.extract_connect_rules_from_source("d.vams", text, macros);
        FAIL();
    } catch (duplicate_hdl_connect_rules_in_file const& e) {
        EXPECT_EQ(e.get_name(), "mixed");
    }
}

// The copy is taken before clear(), so one record shows what copying keeps and the other what
// clearing drops.
TEST(hdl_file, copies_clear_and_memory) {
    // Declared first and therefore destroyed last, so the pointer held by the record and its copy
    // stays valid for their whole life.
    hdl_macros const macros;
    hdl_file f("a.va");
    f.macros = &macros;
    f.alias = "al";
    f.aliased_module = "amp";
    f.options = "-O";
    f.forced = true;
    f.module_aliases.insert_alias("A", "amp");
    f.modules.emplace("amp", hdl_module("amp"));
    f.disciplines["electrical"] = "continuous";
    f.set_parser_info(new hco_testing::test_info("n.vlt[1:1-1:9]"));
    std::uint64_t const full = f.get_mem_usage();

    hdl_file const copy(f);
    // Addresses are compared: copying a record copies the pointer, not the definitions behind it.
    EXPECT_EQ(copy.macros, &macros) << "copies share the circuit's macros";
    EXPECT_EQ(copy.modules.count("amp"), 1U);
    EXPECT_EQ(copy.get_parser_info(), "n.vlt[1:1-1:9]");
    EXPECT_TRUE(copy.forced);

    f.clear();
    EXPECT_EQ(f.type, hdl_file::ftNone);
    EXPECT_EQ(f.path, "");
    EXPECT_TRUE(f.modules.empty());
    EXPECT_TRUE(f.module_aliases.aliases.empty());
    EXPECT_EQ(f.macros, nullptr);
    EXPECT_EQ(f.parser_info, nullptr);
    EXPECT_EQ(f.alias, "al") << "clear keeps alias, aliased module and disciplines";
    EXPECT_EQ(f.aliased_module, "amp");
    EXPECT_EQ(f.disciplines.size(), 1U);
    // Memory must drop although alias, aliased module and disciplines stay, because the module,
    // its aliases and the path are gone.
    EXPECT_LT(f.get_mem_usage(), full);
}

} // namespace
