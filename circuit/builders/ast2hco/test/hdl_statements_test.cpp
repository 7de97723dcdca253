// Hardware-description statements: file records and their paths, search directories, search
// maps, connect-module settings, macros, controls, and the registration of a record's items.
#include "ast2hco_testing/conversion.h"

#include <granite/circuit/ast2hco/hdl_walker.h>
#include <granite/language/framework.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace a2h = granite::circuit::ast2hco;
namespace fs = std::filesystem;
using namespace granite::ast;
using ast2hco_testing::held;
using granite::circuit::hierarchical;
using granite::circuit::hierarchy::hdl_file;

// A directory with amp.va, odd.xyz and the directory lib, named by the variable D.
class HdlStatements : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name go into the directory name, so that tests running at
        // the same time in several processes do not share files or delete each other's.
        dir_ = fs::temp_directory_path() /
               ("ast2hco_hdl_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_ / "lib");
        // A minimal module gives the tests a file that exists and has a Verilog-A extension. The
        // next file exists too, but its extension maps to no file type, which is what HCO-11
        // reports.
        std::ofstream(dir_ / "amp.va") << "module amp(a, b); endmodule\n";
        std::ofstream(dir_ / "odd.xyz") << "\n";
        ::setenv("D", dir_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("D");
        // With an error_code argument remove_all reports a failure through it instead of throwing,
        // so a cleanup that does not succeed leaves the test's result alone.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // The text converted as the netlist dir/t.vlt, so relative paths are taken under dir.
    [[nodiscard]] ast2hco_testing::conversion convert(std::string const& statements) const {
        return ast2hco_testing::convert_native("title\n" + statements + ".end\n",
                                               (dir_ / "t.vlt").string());
    }
    // Builds the path with forward slashes, the form in which the record keys and the messages
    // hold it.
    [[nodiscard]] std::string path(std::string const& name) const {
        return (dir_ / name).generic_string();
    }
    // Gives the location text of a statement on one line. The last column is one past its end:
    // .hdl "odd.xyz" has 14 characters and is expected as 1 to 15.
    [[nodiscard]] std::string where(int line, int first, int last) const {
        return path("t.vlt") + "[" + std::to_string(line) + ":" + std::to_string(first) + "-" +
               std::to_string(line) + ":" + std::to_string(last) + "]";
    }

    fs::path dir_;
};

TEST_F(HdlStatements, FilePathsAndTheirReports) {
    auto const r = convert(".hdl include_dir \"inc\"\n"
                           ".hdl \"$D/amp.va\"\n"
                           ".hdl \"missing.va\"\n"
                           ".hdl \"odd.xyz\"\n");
    // Just the messages under this error identifier are compared. HCO-7 belongs to amp.va, whose
    // path and type are sound; the two others fail earlier and are reported with their resolved
    // path and their statement's location.
    EXPECT_EQ(r.lines("granite/hco/error"),
              (std::vector<std::string>{
                  "HCO-7",
                  "HCO-10 " + path("missing.va") + " | " + where(4, 1, 18),
                  "HCO-11 " + path("odd.xyz") + " | " + where(5, 1, 15),
              }))
        << "a variable is expanded, a relative path taken under the netlist's directory";
    EXPECT_EQ(r.database->status.state, 2);
    // The key is made from the resolved path, not from the text in the statement, so "$D/amp.va"
    // is found under the full path of amp.va.
    hdl_file const& amp = r.database->get_nested_hdl_file("hdlfile(" + path("amp.va") + ")");
    EXPECT_EQ(amp.path, path("amp.va"));
    EXPECT_EQ(amp.type, hdl_file::ftVerilogA);
    // Unlike the file's own path, the include directory is kept as written: "inc" is not placed
    // under the netlist's directory.
    EXPECT_EQ(amp.include_directories, (std::vector<std::string>{"inc"}));
    // The addresses are compared: the record refers to the database's macro table and holds no
    // copy, so the table must outlive the record.
    EXPECT_EQ(amp.macros, &r.database->hdl_text_macros);
    EXPECT_FALSE(amp.extraction_call);
    EXPECT_EQ(amp.get_parser_info(), where(3, 1, 17));
    EXPECT_EQ(r.database->hdl_files.size(), 3u) << "failed records stay registered";
}

TEST_F(HdlStatements, FileNamedTwiceIsOneRecord) {
    // Both statements resolve to the same path and so to the same key, and the second one works on
    // the record made by the first. Options and force come from the first statement alone,
    // is_digital from the second, and alias and orig from both with different values, so each
    // check shows which statement prevailed.
    auto const r = convert(".hdl \"amp.va\" options=\"-a\" force=yes alias=a1 orig=amp\n"
                           ".hdl \"amp.va\" is_digital=yes alias=a2 orig=other\n");
    EXPECT_EQ(r.lines("granite/hco/error"), (std::vector<std::string>{"HCO-7"}))
        << "the second statement is not extracted again";
    ASSERT_EQ(r.database->hdl_files.size(), 1u);
    hdl_file const& amp = *r.database->hdl_files.begin()->second;
    EXPECT_EQ(amp.options, "") << "settings are reset, then the new statement's applied";
    EXPECT_FALSE(amp.forced);
    EXPECT_TRUE(amp.digital);
    // The alias pair is exempt from the reset: a1 and amp from the first statement stay, and a2
    // and other are not taken over.
    EXPECT_EQ(amp.alias, "a1");
    EXPECT_EQ(amp.aliased_module, "amp");
    // The search map is keyed by file type first, then by the aliased module's name, which leads
    // to the alias: amp gives a1.
    auto const& aliases = r.database->hdl_search.entries.at(hdl_file::ftVerilogA);
    EXPECT_EQ(aliases.size(), 1u) << "the second alias is not entered";
    EXPECT_EQ(aliases.find("amp")->second, "a1");
    EXPECT_EQ(amp.get_parser_info(), where(3, 1, 49)) << "the later statement's location";
}

TEST_F(HdlStatements, AliasWithoutAnAliasedName) {
    auto const r = convert(".hdl \"amp.va\" alias=a1\n");
    // Without orig the aliased name would have to come from the file's modules. The entry is still
    // made, under an empty name, so lookups by "amp" would not find it.
    auto const& aliases = r.database->hdl_search.entries.at(hdl_file::ftVerilogA);
    ASSERT_EQ(aliases.size(), 1u);
    EXPECT_EQ(aliases.begin()->first, "") << "extraction reads no module, so the name is empty";
    EXPECT_EQ(aliases.begin()->second, "a1");
}

TEST_F(HdlStatements, RecordsOfBlocksAndChangesAreApart) {
    // The same file is named in the base, inside subcircuit s and in a change. The .end before
    // .rerun closes the base, and the one that convert() appends closes the change.
    auto const r = convert(".hdl \"amp.va\"\n.subckt s a\n.hdl \"amp.va\"\n.ends\n.end\n"
                           ".rerun c\n.hdl \"amp.va\"\n");
    hierarchical const& d = *r.database;
    std::string const key = "hdlfile(" + path("amp.va") + ")";
    EXPECT_EQ(d.hdl_files.count(key), 1u);
    // Base and block share one map, so the block's record needs the prefix "sub(s)" to stay apart.
    // The change has a map of its own and can use the bare key.
    EXPECT_EQ(d.hdl_files.count("sub(s)" + key), 1u);
    EXPECT_EQ(d.get_change(0).hdl_files.count(key), 1u) << "the change has a record of its own";
}

TEST_F(HdlStatements, SearchDirectories) {
    // One directory relative to the netlist, one plain file, and one absolute path from the
    // variable. The rejected middle entry must not keep the third from being added.
    auto const r = convert(".hdl search \"lib\"\n.hdl search \"amp.va\"\n.hdl search \"$D\"\n");
    EXPECT_EQ(r.lines(),
              (std::vector<std::string>{"HCO-23 " + path("amp.va") + " | " + where(3, 1, 21)}))
        << "a file is no search directory";
    // The directories are stored resolved and in the order of their statements, which a list
    // comparison checks as well.
    EXPECT_EQ(r.database->hdl_search_directories,
              (std::list<std::string>{path("lib"), dir_.generic_string()}));
    EXPECT_EQ(r.database->status.state, 2);
}

TEST_F(HdlStatements, SearchMapConnectModuleAndMacros) {
    // The second search_map lacks orig, and vref is an expression where a number is expected. Both
    // are dropped without a message, so the result has to be checked in the database itself.
    auto const r = convert(".hdl search_map type=veriloga alias=x orig=y\n"
                           ".hdl search_map type=verilog alias=z\n"
                           ".hdl connect_module type=e2r vsup 1.8 vref {a*2}\n"
                           ".hdl macros DEBUG WIDTH=8\n");
    EXPECT_EQ(r.lines(), std::vector<std::string>{});
    hierarchical const& d = *r.database;
    ASSERT_EQ(d.hdl_search.entries.size(), 1u) << "an entry without its aliased name is dropped";
    EXPECT_EQ(d.hdl_search.entries.at(hdl_file::ftVerilogA).find("y")->second, "x");
    EXPECT_EQ(d.hdl_connect.type, "e2r");
    EXPECT_TRUE(d.hdl_connect.type_given);
    EXPECT_EQ(held(d.hdl_connect.parameters, "vsup"), "number 1.8");
    EXPECT_EQ(held(d.hdl_connect.parameters, "vref"), "absent") << "no expressions here";
    // A macro given by name alone is still defined, with an empty body. WIDTH=8 keeps its body as
    // the text "8", not as a number.
    EXPECT_EQ(d.hdl_text_macros.bodies.at("DEBUG").first, "");
    EXPECT_EQ(d.hdl_text_macros.bodies.at("WIDTH").first, "8");
}

TEST_F(HdlStatements, SuppliesOfAControlStatement) {
    // The parsed statement supplies the low map's vss=gnd. The second supplies node is added by
    // hand, with a kind that is neither low nor high.
    auto tree = ast2hco_testing::parse_native("title\n.hdl inst=x1 supplies_low vss=gnd\n.end\n");
    ASSERT_NE(tree, nullptr);
    node* control = ast2hco_testing::find_node(*tree, evHdl);
    node* other = control->add_child(evHdlSupplies, "middle");
    other->add_named_value("vm", evStringValue, "mid");
    // A bare string has no supply name to be stored under. For this kind it enters neither the low
    // set nor the high set, while the named vm beside it is taken.
    other->add_child(evStringValue, "ignored");
    auto const r = ast2hco_testing::convert_tree(*tree);
    ASSERT_EQ(r.database->hdl_controls.size(), 1u);
    auto const& c = r.database->hdl_controls.front();
    EXPECT_EQ(c.instance, "x1");
    EXPECT_EQ(c.low_map,
              (std::unordered_map<std::string, std::string>{{"vss", "gnd"}, {"vm", "mid"}}))
        << "named supplies of any kind but high go to the low map";
    EXPECT_TRUE(c.high_set.empty());
    EXPECT_TRUE(c.low_set.empty());
}

TEST_F(HdlStatements, UnexpectedFaultOfANewRecordIsPrinted) {
    auto tree = ast2hco_testing::parse_native("title\n.hdl \"amp.va\"\n.param z=1\n.end\n");
    ASSERT_NE(tree, nullptr);
    // A named value without a value child makes the reading of the alias throw. That is an
    // exception rather than a reported message, so it takes a different way out than the HCO
    // errors.
    ast2hco_testing::find_node(*tree, evHdlFile)->add_child(evNamedValue, "alias");
    // Capturing has to begin before the conversion, since the text of the exception goes to
    // standard output and not to the message system.
    testing::internal::CaptureStdout();
    auto const r = ast2hco_testing::convert_tree(*tree);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "utils:982 - Unhandled exception caught: granite::ast::missing_children: Attempt "
              "to reference children from AST node that does not have any children.\n");
    EXPECT_EQ(r.database->status.state, 2);
    EXPECT_EQ(r.database->hdl_files.size(), 1u) << "the record stays with what it had";
    // The exception is contained within its statement: .param z on the next line is still
    // converted.
    EXPECT_EQ(held(r.database->get_root_subcircuit().body.parameters, "z"), "number 1");
}

// A Verilog-A record whose items were filled through the interface (sources are not read).
hdl_file& filled_record(hierarchical& database, granite::circuit::hierarchy::block* in) {
    // A block selects the overload that registers the record inside it, null the one for the
    // database itself. The returned reference points into the database and is valid no longer than
    // that.
    hdl_file& record = in != nullptr ? database.create_hdl_file(*in, "/x/lib.va")
                                     : database.create_hdl_file("/x/lib.va");
    // "Amp" and "Fast" contain capitals and "buf" does not, so one record covers names that need a
    // lower-case alias and a name that does not.
    record.modules.emplace("Amp", granite::circuit::hierarchy::hdl_module("Amp"));
    record.modules.at("Amp").add_pin("p");
    record.modules.emplace("buf", granite::circuit::hierarchy::hdl_module("buf"));
    granite::circuit::hierarchy::hdl_paramset set("Fast");
    set.module = "Amp";
    record.paramsets.emplace("Fast", set);
    return record;
}

TEST_F(HdlStatements, RegistrationOfARecordsItems) {
    ast2hco_testing::load_native_dialect();
    auto const& registry = granite::language::framework::instance();
    // The same record is registered under two languages: one adds lower-case aliases, the other
    // leaves names as they are. The counts that depend on this are written in terms of native.
    for (bool native : {true, false}) {
        SCOPED_TRACE(native ? "native: lower-case aliases" : "plain case: none");
        auto const& language = registry.get_language(
            native ? std::string("voltaic3") : ast2hco_testing::plain_case_language());
        // A new database per pass keeps the aliases entered in the native pass from being found in
        // the plain one.
        hierarchical database;
        hdl_file& record = filled_record(database, nullptr);
        a2h::register_hdl_file_contents(record, "/x/lib.va", language, database, nullptr);
        // The item is registered under its name as written and gets the file's path and the
        // record's key, so it can be traced back to its file.
        auto const& amp = database.get_nested_hdl_va_module("hdlvamodule(Amp)");
        EXPECT_EQ(amp.file, "/x/lib.va");
        EXPECT_EQ(amp.file_key, record.key);
        EXPECT_EQ(amp.pin_list.size(), 1u);
        EXPECT_EQ(database.get_nested_hdl_va_paramset("hdlvaparamset(Fast)").module, "Amp");
        // The module is stored as "Amp", so asking for "amp" succeeds just where an alias leads
        // there.
        EXPECT_EQ(database.is_hdl_va_module("amp"), native);
        EXPECT_EQ(record.module_aliases.aliases.count("amp"), native ? 1u : 0u);
        EXPECT_EQ(record.module_aliases.aliases.count("buf"), 0u)
            << "a name already in lower case gets no alias";
        EXPECT_EQ(database.is_hdl_va_paramset("fast"), native);
    }
}

TEST_F(HdlStatements, RegistrationInABlockAndOfConnectItems) {
    ast2hco_testing::load_native_dialect();
    hierarchical database;
    auto& s = database.create_subcircuit("s", false);
    hdl_file& record = database.create_hdl_file(s.body, "/x/c.vams");
    // The type must be set before registration, because it decides the kind of the items: the key
    // below reads hdlvamsmodule where the Verilog-A record gave hdlvamodule.
    record.type = hdl_file::ftVerilogAms;
    record.modules.emplace("Core", granite::circuit::hierarchy::hdl_module("Core"));
    record.connect_modules.emplace("e2l", granite::circuit::hierarchy::hdl_module("e2l"));
    record.connect_rules.emplace("Rules", granite::circuit::hierarchy::hdl_connect_rules("Rules"));
    a2h::register_hdl_file_contents(
        record, "/x/c.vams", granite::language::framework::instance().get_language("voltaic3"),
        database, &s.body);
    // As with file records, an item of a block goes into the database's map under the block's
    // prefix. Its alias, however, goes into the block's own table, so "core" cannot be resolved
    // from outside s.
    EXPECT_EQ(database.hdl_modules.count("sub(s)hdlvamsmodule(Core)"), 1u);
    EXPECT_EQ(
        s.body.aliases[granite::circuit::hierarchy::evAliasHdlVamsModule].aliases.count("core"), 1u)
        << "the block's alias table, not the database's";
    EXPECT_EQ(
        database.aliases[granite::circuit::hierarchy::evAliasHdlVamsModule].aliases.count("core"),
        0u);
    EXPECT_EQ(record.connect_module_aliases.aliases.at("e2l"), (std::vector<std::string>{"e2l"}))
        << "connect items enter the record's table even in lower case";
    // The connect rules follow the same way: the record's table leads from "rules" to "Rules", and
    // the item itself is stored under the prefixed key with the path of its file.
    EXPECT_EQ(record.connect_rules_aliases.aliases.at("rules"),
              (std::vector<std::string>{"Rules"}));
    EXPECT_EQ(database.hdl_connect_rules.at("sub(s)hdlvamsconnectrules(Rules)")->file, "/x/c.vams");
}

} // namespace
