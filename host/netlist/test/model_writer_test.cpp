// Copying registered models and subcircuits from their libraries into the circuit netlist.
#include <lumenta/netlist/model_manager.h>
#include <lumenta/netlist/model_writer.h>
#include <lumenta/netlist/netlist_writer.h>

#include "fake_messages.h"

#include <host/sdk/design_model.h>
#include <host/sdk/workspace.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace lumenta;
namespace sdk = host::sdk;
namespace fs = std::filesystem;
using lumenta_netlist_test::fake_workspace;

std::string const gl_library = std::string(OSPREY_TEST_SOURCE_DIR) + "/data/models/opamp.lib";

// A part that knows its designator and nothing more. It offers no managed identity or library, so
// the writer must manage without them.
class fake_part : public sdk::IPart {
public:
    explicit fake_part(std::string designator) : designator_(std::move(designator)) {}
    std::string DM_PhysicalDesignator() const override { return designator_; }
    std::vector<std::shared_ptr<sdk::INetItem>> DM_Pins() const override { return {}; }

private:
    std::string designator_;
};

struct registration {
    std::string designator;
    std::string model;
    std::string file;
    std::string params;
};

// What one run of the writer produced, gathered so that a test can compare the text, the messages
// and the names separately.
struct written {
    std::string netlist; // CR LF replaced by "\n"; a bare LF fails the test
    std::vector<std::string> messages;
    std::vector<std::string> copied; // the complete names in copying order
};

// Registers the given models, runs the writer into a string and collects the results. The whole
// list is registered before writing starts, and the manager lives only for this call, so suffix
// numbers begin at $0 each time.
written write_models(std::vector<registration> const& registrations, bool show_found = false,
                     TModelPaths paths = {}) {
    TModelManager manager;
    for (auto const& r : registrations) {
        (void)manager.AddModelInstance(r.designator, r.model, r.file, "lib " + r.model, r.params,
                                       std::make_shared<fake_part>(r.designator));
    }
    std::ostringstream out;
    auto workspace = std::make_shared<fake_workspace>();
    TNetlistLineWriter lines(&out, workspace, nullptr);
    // Takes the place of the step that turns a source's file reference into values. It shows that
    // lines inside a copied definition pass through the callback: PWL(FILE=ramp.txt) becomes PWL(0
    // 0 1m 1).
    auto pwl = [](std::string& line) {
        std::size_t const at = line.find("FILE=ramp.txt");
        if (at != std::string::npos) {
            // 13 is the length of FILE=ramp.txt, so the closing bracket behind it survives.
            line.replace(at, 13, "0 0 1m 1");
        }
    };
    // The last argument switches on a hint for each registered model that says where it was found.
    // Tests that leave it off see only real complaints.
    TModelWriter writer(manager, lines, std::move(paths), pwl, show_found);
    writer.WriteModels();
    written result;
    std::string const text = out.str();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // Drops the CR of a CR LF pair. The LF is handled in the next round, where the check
            // looks back at text[i - 1] in the original text and still finds the CR.
            continue;
        }
        EXPECT_FALSE(text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) << "CR LF at " << i;
        result.netlist += text[i];
    }
    result.messages = workspace->messages->added;
    // The names are read after writing because the manager grows meanwhile: models used inside a
    // copied definition are registered behind those the test asked for.
    for (std::size_t i = 0; i < manager.Count(); ++i) {
        result.copied.push_back(manager.GetModel(static_cast<std::ptrdiff_t>(i))->CompleteModel());
    }
    return result;
}

// Three instances of one model give one copy, and the definitions it uses follow it. DN is needed
// by OPA and again by STAGE but is written once.
TEST(ModelWriter, CopiesASubcircuitWithWhatItUsesEachOnce) {
    written const w = write_models({{"XU1", "OPA", gl_library, ""},
                                    {"XU2", "opa", gl_library, ""},
                                    {"XU3", "OPA", gl_library, ""}});
    EXPECT_EQ(w.netlist, "*Models and Subcircuits:\n"
                         ".SUBCKT OPA 1 2 3\n"
                         "* the input stage\n"
                         "X1 1 4 STAGE\n"
                         "D1 4 3 DN\n"
                         "R1 4 3 10k\n"
                         ".ENDS OPA\n"
                         "\n"
                         ".SUBCKT STAGE a b\n"
                         "D2 a b DN\n"
                         ".MODEL DLOCAL D(IS=1e-15)\n"
                         "D3 a b DLOCAL\n"
                         ".ENDS STAGE\n"
                         "\n"
                         ".MODEL DN D(IS=1e-14 N=1.5)\n"
                         "\n");
    // STAGE and DN were never passed in; they were registered from the lines of OPA. DLOCAL is
    // missing because STAGE defines it inside its own body.
    EXPECT_EQ(w.copied, (std::vector<std::string>{"OPA", "STAGE", "DN"}));
    EXPECT_TRUE(w.messages.empty());
}

// A copy with instance parameters is renamed in its header and its .ENDS line alike. The numbering
// runs over subcircuits and models together, so VSUB gets $0 and NAND gets $1.
TEST(ModelWriter, RenamesCopiesWithInstanceParameters) {
    written const w = write_models({{"X6", "VSUB", gl_library, "GAIN=2"},
                                    {"A8", "NAND", gl_library, "MNTYMX=\"TP=0\""},
                                    {"X10", "GATE", gl_library, ""}});
    // NAND appears twice on purpose. A8's copy has its timing filled in, while the one that GATE
    // uses has no instance parameters and keeps both its plain name and the {MNTYMX} placeholder.
    EXPECT_EQ(w.netlist, "*Models and Subcircuits:\n"
                         ".SUBCKT VSUB$0 in out VARS: GAIN=1\n"
                         "E1 out 0 in 0 {GAIN}\n"
                         "X3 in out STAGE PARAMS: K=2\n"
                         ".ENDS VSUB$0\n"
                         "\n"
                         ".MODEL NAND$1 ugate (TP=0 TPLH=1n)\n"
                         "\n"
                         ".SUBCKT GATE a b\n"
                         "A1 a b NAND\n"
                         ".ENDS GATE\n"
                         "\n"
                         ".SUBCKT STAGE a b\n"
                         "D2 a b DN\n"
                         ".MODEL DLOCAL D(IS=1e-15)\n"
                         "D3 a b DLOCAL\n"
                         ".ENDS STAGE\n"
                         "\n"
                         ".MODEL NAND ugate ({MNTYMX} TPLH=1n)\n"
                         "\n"
                         ".MODEL DN D(IS=1e-14 N=1.5)\n"
                         "\n");
    // The three registered models come first, then the ones met while copying, in the order they
    // were met: STAGE in VSUB, NAND in GATE and DN in STAGE.
    EXPECT_EQ(w.copied,
              (std::vector<std::string>{"VSUB$0", "NAND$1", "GATE", "STAGE", "NAND", "DN"}));
}

// A definition nested in a subcircuit is copied as part of the body, so the copy must not stop at
// the inner .ENDS. The PWL source shows the callback at work inside a subcircuit.
TEST(ModelWriter, NestedDefinitionsAndSourcesInsideSubcircuits) {
    written const w =
        write_models({{"X7", "OUTER", gl_library, ""}, {"X9", "PWLSRC", gl_library, ""}});
    EXPECT_EQ(w.netlist, "*Models and Subcircuits:\n"
                         ".SUBCKT OUTER a b\n"
                         "X2 a b INNER\n"
                         ".SUBCKT INNER c d\n"
                         "R9 c d 1\n"
                         ".ENDS INNER\n"
                         ".ENDS OUTER\n"
                         "\n"
                         ".SUBCKT PWLSRC a\n"
                         "V1 a 0 PWL(0 0 1m 1)\n"
                         ".ENDS PWLSRC\n"
                         "\n");
    EXPECT_EQ(w.copied, (std::vector<std::string>{"OUTER", "PWLSRC"}))
        << "INNER is defined inside OUTER and is not registered again";
}

// Covers a subcircuit that calls itself, a name the library lacks, a library that doesn't exist,
// an empty file name and two names with path characters. One failure doesn't stop the others from
// being handled.
TEST(ModelWriter, ReportsWhatItCannotCopy) {
    fs::path const folder = fs::path(testing::TempDir()) / "model_writer_refused";
    // Leftovers of an interrupted run would spoil the count of folder entries below.
    fs::remove_all(folder);
    fs::create_directories(folder / "out");
    std::string const missing = (folder / "missing.lib").string();
    // X12 points at a file in the empty folder out, so the name ../x would lead back into the
    // parent folder if it were ever used as part of a path.
    written const w = write_models({{"X5", "SELF", gl_library, ""},
                                    {"X11", "NOPE", gl_library, ""},
                                    {"Q1", "QX", missing, ""},
                                    {"R2", "RX", "", ""},
                                    {"X12", "../x", (folder / "out" / "x.lib").string(), ""},
                                    {"X13", "a/b", gl_library, ""}},
                                   true);
    // SELF is copied once with its self-call intact. The recursion is reported but not followed.
    EXPECT_EQ(w.netlist, "*Models and Subcircuits:\n"
                         ".SUBCKT SELF 1 2\n"
                         "X9 1 2 SELF\n"
                         ".ENDS SELF\n"
                         "\n");
    // Messages keep the order of registration, each hint of origin standing before the outcome. A
    // name missing from a readable library is only a hint, while a missing library is an error.
    // The refused names are reported before any search result could appear.
    EXPECT_EQ(w.messages,
              (std::vector<std::string>{
                  "[Hint] X5 - Model found in: lib SELF",
                  "[Error] Recursive definition of SELF in " + gl_library,
                  "[Hint] X11 - Model found in: lib NOPE",
                  "[Hint] X11 - Model NOPE not found in file: lib NOPE",
                  "[Hint] Q1 - Model found in: lib QX",
                  "[Error] Q1 - Could not find SIM model: QX",
                  "[Hint] R2 - Model found in: lib RX",
                  "[Error] R2 - Could not find SIM model: RX",
                  "[Hint] X12 - Model found in: lib ../x",
                  "[Error] X12 - Model name ../x of X12 refused: a model name may hold only "
                  "letters, digits and _ . $ -",
                  "[Hint] X13 - Model found in: lib a/b",
                  "[Error] X13 - Model name a/b of X13 refused: a model name may hold only "
                  "letters, digits and _ . $ -",
              }));
    EXPECT_EQ(w.copied.size(), 6U) << "the self-call registers nothing";
    // Nothing was written anywhere near the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    // The only entry counted above is this folder, and it must still be empty.
    EXPECT_TRUE(fs::is_empty(folder / "out"));
    fs::remove_all(folder);
}

// The model of a bipolar transistor stands after three or four nodes; only a name the file
// defines is taken for it.
TEST(ModelWriter, TransistorModelsDefinedOutsideTheSubcircuitAreCopied) {
    // Q1 has its model after three nodes and Q2 after four. In Q2 the word after the third node is
    // 0, which the library doesn't define, so QN behind it is taken. QLOCAL is defined within AMP
    // and isn't registered.
    written const w = write_models({{"X1", "AMP", gl_library, ""}});
    EXPECT_EQ(w.netlist, "*Models and Subcircuits:\n"
                         ".SUBCKT AMP c b e\n"
                         "Q1 c b e QN\n"
                         "Q2 c b e 0 QN 2\n"
                         "Q3 c b e QLOCAL\n"
                         ".MODEL QLOCAL NPN\n"
                         ".ENDS AMP\n"
                         "\n"
                         ".MODEL QN NPN(BF=100)\n"
                         "\n");
    EXPECT_EQ(w.copied, (std::vector<std::string>{"AMP", "QN"}));
}

TEST(ModelWriter, PlainNames) {
    struct row {
        char const* name;
        bool plain;
    };
    // The dollar sign has to be allowed because suffixed names such as NAND$0 contain it. Single
    // dots inside a name pass, but a lone dot and two dots in a row are refused, as are
    // separators, colons, blanks, a line end and the empty name.
    row const rows[] = {
        {"OPA", true},  {"2N2222", true}, {"LM741-A_1.x", true}, {"NAND$0", true}, {"../x", false},
        {"a/b", false}, {"a\\b", false},  {"..", false},         {".", false},     {"a..b", false},
        {"", false},    {"C:x", false},   {"a b", false},        {"x\n", false},
    };
    for (auto const& r : rows) {
        EXPECT_EQ(IsPlainModelName(r.name), r.plain) << r.name;
    }
}

// The closing line has to appear even when the definition runs up to the end of the file,
// otherwise whatever follows in the netlist would fall inside the subcircuit.
TEST(ModelWriter, ADefinitionEndingOnTheFilesLastLineIsClosedByName) {
    std::string const tail = std::string(OSPREY_TEST_SOURCE_DIR) + "/data/models/tail.lib";
    // K=1 makes this a numbered copy, so the test also shows that the closing line carries the
    // suffixed name.
    written const w = write_models({{"X1", "TAIL", tail, "K=1"}});
    EXPECT_EQ(w.netlist, "*Models and Subcircuits:\n"
                         ".SUBCKT TAIL$0 a b\n"
                         "R1 a b 1k\n"
                         ".ENDS TAIL$0\n"
                         "\n");
}

// Reading each library once must give the netlist and messages of opening and scanning it for
// every model.
TEST(ModelWriter, ReadingEachLibraryOnceWritesTheSameBytes) {
    // Restores the static flag when the test ends, so a failure here doesn't leave later tests
    // without the cache.
    struct scoped_mode {
        ~scoped_mode() { TModelWriter::csLibraryCache = true; }
    } restore;
    // The list brings together ordinary, recursive, renamed, nested, missing and prefixed names,
    // since each takes a different way through the library.
    std::vector<registration> const all = {
        {"XU1", "OPA", gl_library, ""},
        {"X5", "SELF", gl_library, ""},
        {"X6", "VSUB", gl_library, "GAIN=2"},
        {"X7", "OUTER", gl_library, ""},
        {"A8", "NAND", gl_library, "MNTYMX=\"TP=0\""},
        {"X9", "PWLSRC", gl_library, ""},
        {"X10", "GATE", gl_library, ""},
        {"X11", "NOPE", gl_library, ""},
        {"X12", "SIMETRIX_DN", gl_library, ""},
        {"X13", "AMP", gl_library, ""},
    };
    // The flag is set before the call because write_models builds its own writer, and each run has
    // to use one mode from start to end.
    TModelWriter::csLibraryCache = false;
    written const plain = write_models(all, true);
    TModelWriter::csLibraryCache = true;
    written const cached = write_models(all, true);
    EXPECT_EQ(plain.netlist, cached.netlist);
    EXPECT_EQ(plain.messages, cached.messages);
    EXPECT_EQ(plain.copied, cached.copied);
    // Two empty netlists would be equal as well, so this checks for real content. The library
    // holds the definition as DN, and it is written under the prefixed name that was asked for.
    EXPECT_NE(cached.netlist.find(".MODEL SIMETRIX_DN D(IS=1e-14 N=1.5)"), std::string::npos)
        << "a prefixed name finds the plain definition";
}

TEST(ModelWriter, StatementsAndNames) {
    // Only the second word changes. The double blank here and the tab below must survive, because
    // the rest of the statement is copied as it stands.
    EXPECT_EQ(TModelWriter::ReplaceStatementName(".SUBCKT  OPA 1 2", "OPA$3"),
              ".SUBCKT  OPA$3 1 2");
    EXPECT_EQ(TModelWriter::ReplaceStatementName(".MODEL\tDN D", "DN$0"), ".MODEL\tDN$0 D");
    struct row {
        char const* line;
        char const* model;
    };
    // The first letter, in either case, decides how many nodes to skip: two for D and U, three for
    // J and Z, four for M and O. An A line has its model at the end. A resistor refers to no model
    // here, and a line that is too short gives an empty name.
    row const rows[] = {
        {"A1 [a b] y NAND", "NAND"},
        {"D1 a k DMOD area=2", "DMOD"},
        {"d1 a k dmod", "dmod"},
        {"J1 d g s JM", "JM"},
        {"M1 d g s b NM L=1u", "NM"},
        {"O1 a b c d LOSSY", "LOSSY"},
        {"U1 a b UMOD L=1", "UMOD"},
        {"Z1 d g s ZM", "ZM"},
        {"R1 a b 1k", ""},
        {"D1 a", ""},
        {"", ""},
    };
    for (auto const& r : rows) {
        EXPECT_EQ(TModelWriter::GetReferencedModelName(r.line), r.model) << r.line;
    }
}

TEST(ModelWriter, TimingPlaceholderTakesTheMnTyMxValue) {
    struct row {
        char const* statement;
        char const* params;
        char const* expected;
    };
    // The parameter name matches in any case and may follow other assignments, as X=1 in the
    // second row shows. A statement without the placeholder stays unchanged, so its fixed TP=1
    // wins over the TP=0 of the instance.
    row const rows[] = {
        {".MODEL G ugate ({MNTYMX})", "MNTYMX=\"TP=0 LD=2\"", ".MODEL G ugate (TP=0 LD=2)"},
        {".MODEL G ugate ({mntymx})", "X=1 MnTyMx=\"DRV=0\"", ".MODEL G ugate (DRV=0)"},
        // an empty value is passed over; the placeholder still goes
        {".MODEL G ugate ({MNTYMX})", "MNTYMX=\"\"", ".MODEL G ugate ()"},
        {".MODEL G ugate (TP=1)", "MNTYMX=\"TP=0\"", ".MODEL G ugate (TP=1)"},
        // an unquoted number is written with an exponent
        {".MODEL G ugate ({MNTYMX})", "MNTYMX=2.5n", ".MODEL G ugate (2.50000000000E-09)"},
    };
    for (auto const& r : rows) {
        // The expansion works in place, so each row gets a copy of its text.
        std::string statement = r.statement;
        TModelWriter::ExpandMnTyMx(statement, r.params);
        EXPECT_EQ(statement, r.expected) << r.statement << " with " << r.params;
    }
    std::size_t position = 0;
    std::string key;
    std::string value;
    // A text without an assignment gives false, which tells a caller that reads one assignment
    // after another to stop.
    EXPECT_FALSE(TModelWriter::ReadParameterAssignment("no assignment", position, key, value));
}

// Builds a small folder tree for the path tests. Each library lies in one place only, so the path
// that comes back shows which search step found it.
class ModelPathFixture : public testing::Test {
protected:
    void SetUp() override {
        // One folder per test and process: the tests of the suite, or the same test of another
        // checkout, may run at once.
        root_ = fs::path(testing::TempDir()) /
                (std::string("model_writer_paths_") + std::to_string(::getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process number may have left behind.
        fs::remove_all(root_);
        fs::create_directories(root_ / "library" / "sim" / "sub");
        fs::create_directories(root_ / "plugin" / "sub");
        // The stream is a temporary that closes at the end of the statement, so the file is on
        // disk before the test body looks for it. Only its existence matters to the path tests.
        std::ofstream(root_ / "library" / "sim" / "sub" / "a.lib") << "*\n";
        std::ofstream(root_ / "plugin" / "sub" / "b.lib") << "*\n";
        std::ofstream(root_ / "vendor.lib") << "*\n";
        std::ofstream(root_ / "sources.txt") << "*\n";
    }
    void TearDown() override { fs::remove_all(root_); }

    [[nodiscard]] std::string at(std::string const& relative) const {
        return (root_ / relative).string();
    }

    fs::path root_;
};

TEST_F(ModelPathFixture, ReferencesResolveBelowTheModelPathThenThePluginLibrary) {
    // The three values are the model path, the library folder and the plugin folder. A relative
    // model path is taken below the library folder, while an absolute one stands by itself and
    // needs no library folder.
    TModelPaths const relative{"sim", at("library"), at("plugin")};
    TModelPaths const absolute{at("library/sim"), "", at("plugin")};
    struct row {
        TModelPaths const* paths;
        std::string line;
        std::string expected;
        bool found;
    };
    // The first row turns {MODEL_PATH}\sub\a.lib into library/sim/sub/a.lib, backslashes included.
    // b.lib isn't there, so the plugin folder is tried next. none.lib is in neither place: the
    // line then gets the first candidate and the result is false. A line without the placeholder
    // is left alone and counts as found.
    row const rows[] = {
        {&relative, ".LIB \"{MODEL_PATH}\\sub\\a.lib\" X",
         ".LIB \"" + at("library/sim/sub/a.lib") + "\" X", true},
        {&absolute, ".LIB \"{model_path}/sub/a.lib\"",
         ".LIB \"" + at("library/sim/sub/a.lib") + "\"", true},
        {&relative, ".LIB \"{MODEL_PATH}\\sub\\b.lib\"", ".LIB \"" + at("plugin/sub/b.lib") + "\"",
         true},
        // an unquoted reference ends at the next blank
        {&absolute, ".INCLUDE {MODEL_PATH}/sub/a.lib X",
         ".INCLUDE " + at("library/sim/sub/a.lib") + " X", true},
        {&relative, ".LIB \"{MODEL_PATH}\\none.lib\"",
         ".LIB \"" + at("library/sim/none.lib") + "\"", false},
        {&relative, ".LIB \"plain.lib\"", ".LIB \"plain.lib\"", true},
    };
    for (auto const& r : rows) {
        std::string line = r.line;
        std::string failure;
        EXPECT_EQ(r.paths->ResolveModelPathFile(line, failure), r.found) << r.line;
        EXPECT_EQ(line, r.expected);
        // The failure text names the candidate below the model path, not the one in the plugin
        // folder, and stays empty when the reference was found.
        EXPECT_EQ(failure,
                  r.found ? "" : "could not locate referenced file: " + at("library/sim/none.lib"));
    }
}

TEST_F(ModelPathFixture, AManagedModelsReferencesPointIntoItsFilesFolder) {
    // The plugin folder is empty here, leaving the model file's own folder and the library's model
    // path as places to look.
    TModelPaths const paths{"sim", at("library"), ""};
    std::string const model_file = at("vendor.lib");
    struct row {
        std::string line;
        std::string expected;
    };
    // Beside the model file only the last part of the reference counts, so deep\sources.txt is
    // found as sources.txt in the root. A FILE value must be quoted to be changed, and ordinary
    // element lines pass through untouched.
    row const rows[] = {
        {".MODEL S1 xsource (FILE=\"{MODEL_PATH}\\deep\\sources.txt\" K=1)",
         ".MODEL S1 xsource (FILE=\"" + at("sources.txt") + "\" K=1)"},
        // not beside the model file, but below the library's model path
        {".MODEL S2 xsimcode FILE=\"{MODEL_PATH}\\sub\\a.lib\"",
         ".MODEL S2 xsimcode FILE=\"" + at("library/sim/sub/a.lib") + "\""},
        // nowhere: the candidate beside the model file stands
        {".MODEL S3 xsource FILE=\"gone.txt\"",
         ".MODEL S3 xsource FILE=\"" + at("gone.txt") + "\""},
        {".MODEL S4 xsource FILE=unquoted", ".MODEL S4 xsource FILE=unquoted"},
        {".LIB \"{MODEL_PATH}\\a\\b\\c.lib\"", ".LIB \"" + at("c.lib") + "\""},
        {"R1 a b 1k", "R1 a b 1k"},
    };
    for (auto const& r : rows) {
        std::string line = r.line;
        // Nothing is returned, so the line is the only result: a reference found nowhere still
        // gets a full path beside the model file.
        paths.ResolveManagedModelPath(line, model_file);
        EXPECT_EQ(line, r.expected) << r.line;
    }
    // Expansion alone replaces the placeholder and turns the slashes. It doesn't add the library
    // folder or check that the file exists.
    EXPECT_EQ(paths.ExpandModelPath("{MODEL_PATH}\\x.lib"), "sim/x.lib");
    EXPECT_TRUE(TModelPaths::IsRelativePath("sim"));
    EXPECT_FALSE(TModelPaths::IsRelativePath("/opt/sim"));
    // A drive letter makes a path absolute even though the text doesn't begin with a slash.
    EXPECT_FALSE(TModelPaths::IsRelativePath("C:\\sim"));
}

} // namespace
