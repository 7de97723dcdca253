// Initial-condition file options: rdinit registers the file as an include of the parse.
#include "support/statement_table.h"
#include "voltaic3_driver.h"

#include <granite/dialect_testing/message_capture.h>
#include <granite/parser/parser_base.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using voltaic3_testing::one_line_children;

// A framework parser that records the includes it is given.
class recording_parser : public granite::parser::parser_base {
public:
    // The accept value is the fixed answer to every add_include call, so one test can play a
    // framework that takes the include and another one that refuses it.
    explicit recording_parser(bool accept) : accept_(accept) {}
    bool add_include(std::string const& path, std::string const& parser,
                     granite::ast::node* node) override {
        // The call is recorded before the answer is given, so a refused include is in the list as
        // well. The node pointer is stored without ownership and may be dereferenced only while
        // the tree it belongs to is alive.
        includes.push_back({path, parser, node});
        return accept_;
    }
    // The parse entry points have to be overridden but fail without recording anything; the tests
    // read results from add_include alone.
    bool parse_file(std::string const&) override { return false; }
    bool parse_string(std::string const&) override { return false; }
    bool parse_string(std::string const&, std::string const&) override { return false; }

    struct include {
        std::string path;
        std::string parser;
        granite::ast::node* node;
    };
    std::vector<include> includes;

private:
    bool accept_;
};

// Gives each test a directory holding an existing one-line ic.dat, and a parse() that runs the
// driver with or without a framework parser and returns everything the test compares.
class InitialConditionFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directory. Tests within one process share the name, which works because TearDown removes
        // the directory before the next SetUp creates it again.
        dir_ = fs::temp_directory_path() / ("voltaic3_ic_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // The stream is a temporary, destroyed at the end of this statement, so the content is
        // flushed and the file closed before a test body parses anything.
        std::ofstream(dir_ / "ic.dat") << ".temp 1\n";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Owns the tree, so root and any node pointer recorded by the framework parser stay usable
    // after the driver is gone, for as long as the outcome lives.
    struct outcome {
        bool ok;
        std::unique_ptr<granite::ast::node> root;
        std::vector<dialect_testing::message> messages;
    };
    outcome parse(std::string const& text, granite::parser::parser_base* framework) {
        // Created before the driver runs so that messages fired during the parse are caught, and
        // read out with all() before it goes out of scope.
        dialect_testing::message_capture capture;
        // The driver only gets a bare pointer to this root and adds the statements below it;
        // ownership stays here until the return.
        auto root = std::make_unique<granite::ast::node>(granite::ast::evLanguage, "voltaic3");
        granite_parser_implementation::voltaic3_driver driver(root.get(), framework);
        // Set before parse_string. The texts of this fixture start straight with a statement, and
        // the expected trees hold no title node.
        driver.set_file_is_include(true);
        bool const ok = driver.parse_string(text, "t.vlt");
        // Moving the unique_ptr changes the owner but not the address of the node, so the pointer
        // held by the driver stays valid until the driver is destroyed on leaving the function.
        return {ok, std::move(root), capture.all()};
    }
    // The same text goes into the statement and into the expected tree, so both sides of a
    // comparison depend on the temporary directory in the same way.
    [[nodiscard]] std::string file() const { return (dir_ / "ic.dat").string(); }

    fs::path dir_;
};

// Ends inside the still open Analysis node, with a trailing blank. Each test appends the rdinit
// container, and the last brace of what it appends closes the Analysis.
constexpr char const* csPorts =
    "Analysis:pz{NamedValue:inp{StringValue:a} NamedValue:inn{StringValue:b} "
    "NamedValue:outp{StringValue:c} NamedValue:outn{StringValue:d} "
    "NamedValue:type{StringValue:vol} ";

// With a null framework the existing file still gets an inner NetlistContainer, the empty body of
// the include; only the registration and its message drop out.
TEST_F(InitialConditionFile, ExistingFileWithoutFrameworkParser) {
    auto r = parse(".pz a b c d vol rdinit=" + file() + "\n", nullptr);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(one_line_children(*r.root),
              std::string(csPorts) + "NetlistContainer{NamedValue:rdinit{StringValue:" + file() +
                  "} IncludeContainer:" + file() + "{NetlistContainer}}}");
    EXPECT_TRUE(r.messages.empty()) << "no include and no message without a framework parser";
}

// The framework here would accept, so the empty record shows that a missing file is never offered
// to it. The IncludeContainer keeps the path but has no child, unlike the case of an existing
// file.
TEST_F(InitialConditionFile, MissingFileLeavesContainerEmpty) {
    recording_parser framework(true);
    std::string const missing = (dir_ / "none.dat").string();
    auto r = parse(".pz a b c d vol rdinit=" + missing + "\n", &framework);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(one_line_children(*r.root),
              std::string(csPorts) + "NetlistContainer{NamedValue:rdinit{StringValue:" + missing +
                  "} IncludeContainer:" + missing + "}}");
    EXPECT_TRUE(framework.includes.empty());
    EXPECT_TRUE(r.messages.empty()) << "a missing file is not reported here";
}

// The registered node is the inner NetlistContainer, the child of the IncludeContainer, not the
// container that holds the rdinit option.
TEST_F(InitialConditionFile, RegisteredAsNativeInclude) {
    recording_parser framework(true);
    auto r = parse(".pz a b c d vol rdinit='" + file() + "'\n", &framework);
    EXPECT_TRUE(r.ok);
    // Asserted, not merely expected, because the lines below index the first element.
    ASSERT_EQ(framework.includes.size(), 1U);
    EXPECT_EQ(framework.includes[0].path, file()) << "the quotes are removed";
    EXPECT_EQ(framework.includes[0].parser, "voltaic3");
    ASSERT_NE(framework.includes[0].node, nullptr);
    EXPECT_EQ(voltaic3_testing::one_line_tree(*framework.includes[0].node), "NetlistContainer");
    EXPECT_EQ(one_line_children(*r.root),
              std::string(csPorts) + "NetlistContainer{NamedValue:rdinit{StringValue:" + file() +
                  "} IncludeContainer:" + file() + "{NetlistContainer}}}");
    // A successful registration fires just this info message, whose one argument is the path
    // handed to add_include.
    ASSERT_EQ(r.messages.size(), 1U);
    EXPECT_EQ(r.messages[0].channel, "granite/parser/info");
    EXPECT_EQ(r.messages[0].id, "PARSER-28");
    EXPECT_EQ(r.messages[0].args, std::vector<std::string>{framework.includes[0].path});
}

// Same statement and tree as for an accepted include, with add_include answering false. The
// refusal shows in the result of the parse and in an extra message, not in the tree.
TEST_F(InitialConditionFile, RefusedIncludeIsAnError) {
    recording_parser framework(false);
    auto r = parse(".pz a b c d vol rdinit=" + file() + "\n", &framework);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(one_line_children(*r.root),
              std::string(csPorts) + "NetlistContainer{NamedValue:rdinit{StringValue:" + file() +
                  "} IncludeContainer:" + file() + "{NetlistContainer}}}")
        << "the statement stays, with its empty include body";
    // The order matters: the error of the refused registration comes first, the info message
    // second.
    ASSERT_EQ(r.messages.size(), 2U);
    EXPECT_EQ(r.messages[0].id, "PARSER-4");
    // Only the last argument is compared, so whatever the message carries before its text is left
    // open.
    EXPECT_EQ(r.messages[0].args.back(), ".include path is invalid: " + file());
    EXPECT_EQ(r.messages[1].id, "PARSER-28") << "fired whatever the registration gave";
}

// The option keeps $VOLTAIC3_IC_DIR/ic.dat as written, while the IncludeContainer carries the
// expanded path. Its inner NetlistContainer shows that the expanded path was the one looked up,
// since a missing file would leave the container without a child.
TEST_F(InitialConditionFile, EnvironmentReferenceExpandedForTheFileOnly) {
    ::setenv("VOLTAIC3_IC_DIR", dir_.c_str(), 1);
    // The variable has to be set only during this call; it is removed before the checks so that
    // later tests do not see it.
    auto r = parse(".pz a b c d vol rdinit=$VOLTAIC3_IC_DIR/ic.dat\n", nullptr);
    ::unsetenv("VOLTAIC3_IC_DIR");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(one_line_children(*r.root),
              std::string(csPorts) +
                  "NetlistContainer{NamedValue:rdinit{StringValue:$VOLTAIC3_IC_DIR/ic.dat} "
                  "IncludeContainer:" +
                  file() + "{NetlistContainer}}}");
}

// A row holds the input, the expected tree, the expected message id (empty for none), the expected
// result and the reason. The .lf row relies on there being no none.ic in the working directory: an
// existing file would add a NetlistContainer below the IncludeContainer.
TEST_F(InitialConditionFile, OtherOptions) {
    voltaic3_testing::check_rows({
        {".pz a b c d vol wrinit=\"Out.ic\" initerror=ignore\n",
         "Analysis:pz{NamedValue:inp{StringValue:a} NamedValue:inn{StringValue:b} "
         "NamedValue:outp{StringValue:c} "
         "NamedValue:outn{StringValue:d} NamedValue:type{StringValue:vol} "
         "NamedValue:wrinit{StringValue:Out.ic} "
         "NamedValue:initerror{StringValue:ignore}}",
         "", true, "wrinit unquoted with its case; initerror ignore"},
        {".pz a b c d vol initerror=error\n",
         "Analysis:pz{NamedValue:inp{StringValue:a} NamedValue:inn{StringValue:b} "
         "NamedValue:outp{StringValue:c} "
         "NamedValue:outn{StringValue:d} NamedValue:type{StringValue:vol} "
         "NamedValue:initerror{StringValue:error}}",
         "", true, "initerror error"},
        {".lf rdinit=none.ic wrinit=w.ic\n",
         "Analysis:lf{NetlistContainer{NamedValue:rdinit{StringValue:none.ic} "
         "IncludeContainer:none.ic} "
         "NamedValue:wrinit{StringValue:w.ic}}",
         "", true, "the rdinit node is one child of the analysis"},
    });
}

} // namespace
