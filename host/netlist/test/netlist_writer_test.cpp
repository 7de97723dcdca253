// The netlist line writer's breaks and the netlist messages with their counts.
#include <lumenta/netlist/netlist_writer.h>

#include "fake_design.h"

#include <host/sdk/design_model.h>
#include <host/sdk/workspace.h>
#include <lumenta/voltaic_preferences.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace lumenta;
namespace sdk = host::sdk;

// The physical lines written, without their CR LF; a line end without CR fails the test.
std::vector<std::string> written(std::string_view line, std::string_view prefix) {
    std::ostringstream out;
    // Wrapping needs only the stream, so workspace and preferences are left null.
    TNetlistLineWriter writer(&out, nullptr, nullptr);
    writer.WriteWrapped(line, prefix);
    std::string const text = out.str();
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each search begins after the previous line feed, so start marks the first character not yet
    // taken.
    for (std::size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', start)) {
        // The test of i > start comes first so that a line feed at the very front never leads to a
        // read before the text.
        EXPECT_TRUE(i > start && text[i - 1] == '\r') << "CR LF line ends";
        lines.push_back(text.substr(start, i - start - 1));
        start = i + 1;
    }
    // Start reaches the end only if the last character was a line feed. A last piece without one
    // would be missing from the result, and this catches it. Empty output passes with 0 equal to
    // 0.
    EXPECT_EQ(start, text.size()) << "every line ends";
    return lines;
}

TEST(NetlistLineWriter, BreaksLongLinesAtBlanks) {
    // 49 + 1 + 50 makes 100 characters, with the single blank at position 50 counted from one.
    std::string const hundred = std::string(49, 'a') + " " + std::string(50, 'b');
    std::string const long_words =
        "R1 " + std::string(60, 'x') + " " + std::string(60, 'y') + " " + std::string(60, 'z');
    struct row {
        std::string line;
        std::vector<std::string> expected;
        char const* why;
    };
    using lines = std::vector<std::string>;
    // The blank at a break is dropped and the prefix takes its place, so the 100 characters of
    // hundred become 49 and 52. In the quoted row the blank at position 49 lies inside the quotes
    // and is passed over, so the break falls before the quote. The second line is then 95
    // characters long, since it has no blank outside the quotes to break at.
    row const rows[] = {
        {"  R1 A B 1k  ", lines{"R1 A B 1k"}, "a short line is trimmed"},
        {"", lines{}, "an empty line writes nothing"},
        {"x", lines{}, "nor does a line of one character"},
        {std::string(80, 'a'), lines{std::string(80, 'a')}, "80 characters: one line"},
        {std::string(40, 'a') + " " + std::string(41, 'b'),
         lines{std::string(40, 'a') + " " + std::string(41, 'b')},
         "82 characters: a break needs a position more than 80 beyond"},
        {hundred, lines{std::string(49, 'a'), "+ " + std::string(50, 'b')}, "blank at 50"},
        {std::string(200, 'a'), lines{std::string(200, 'a')}, "no blank: one line"},
        {std::string(70, 'a') + ";" + std::string(20, 'c') + " " + std::string(20, 'd'),
         lines{std::string(70, 'a') + ";" + std::string(20, 'c') + " " + std::string(20, 'd')},
         "blanks only in the comment"},
        {"*" + std::string(49, 'a') + " " + std::string(50, 'b'),
         lines{"*" + std::string(49, 'a'), "*+ " + std::string(50, 'b')},
         "a comment line continues as a comment"},
        {long_words,
         lines{"R1 " + std::string(60, 'x'), "+ " + std::string(60, 'y'),
               "+ " + std::string(60, 'z')},
         "several breaks"},
        {"V1 A B \"" + std::string(40, 'q') + " " + std::string(50, 'q') + "\"",
         lines{"V1 A B", "+ \"" + std::string(40, 'q') + " " + std::string(50, 'q') + "\""},
         "a break before the quote, none inside it"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // The same "+ " is passed for comment lines, so the star in the expected "*+ " is put
        // there by the writer.
        EXPECT_EQ(written(r.line, "+ "), r.expected);
    }
}

// Keeps the messages in the order they were added, so that tests can pick them by index. The
// update calls do nothing, which means their pairing is not tested here.
class fake_messages : public sdk::IDXPMessagesManager {
public:
    void AddMessage(sdk::TMessageRecord const& message) override { added.push_back(message); }
    void ClearMessages() override { added.clear(); }
    void BeginUpdate() override {}
    void EndUpdate() override {}
    std::vector<sdk::TMessageRecord> added;
};

class fake_document : public sdk::IServerDocument {
public:
    std::string FileName() const override { return "rc.PrjPcb"; }
    std::string Kind() const override { return "PCBPROJECT"; }
    bool Modified() const override { return false; }
};

// Hands out one messages manager that the test can also reach through the member, so what the
// writer adds can be read back. The project and document lookups answer null.
class fake_workspace : public sdk::IWorkspace {
public:
    std::shared_ptr<sdk::IProject> DM_FocusedProject() override { return nullptr; }
    std::shared_ptr<sdk::IDXPMessagesManager> DM_MessagesManager() override { return messages; }
    std::shared_ptr<sdk::IServerDocument> GetDocumentByPath(std::string_view) override {
        return nullptr;
    }
    std::shared_ptr<sdk::IServerDocument> OpenDocument(std::string_view,
                                                       std::string_view) override {
        return nullptr;
    }
    bool ShowDocument(std::shared_ptr<sdk::IServerDocument> const&) override { return false; }
    void CloseDocument(std::shared_ptr<sdk::IServerDocument> const&) override {}
    std::shared_ptr<sdk::IServerDocument> DM_FocusedDocument() override { return focused; }

    std::shared_ptr<fake_messages> messages = std::make_shared<fake_messages>();
    // Held by its interface type so that a test could replace it with another document or null.
    // Its file name appears in messages that have no part.
    std::shared_ptr<sdk::IServerDocument> focused = std::make_shared<fake_document>();
};

TEST(NetlistMessages, ShowsAndCountsWithTheClassAndTheCrossProbe) {
    auto workspace = std::make_shared<fake_workspace>();
    auto preferences = std::make_shared<TVoltaicPreferences>();
    // Hints and warnings are off by default, so both must be switched on before all three kinds
    // can arrive.
    preferences->ShowHints = true;
    preferences->ShowWarnings = true;
    // Messages do not go through the stream, so it may be null here.
    TNetlistLineWriter writer(nullptr, workspace, preferences);
    auto const part = lumenta_netlist_test::part_with_model("U1", "X");
    // Name and full path differ so that the expectations can tell them apart: the message's
    // document and TargetFilename take the name, FullDocumentPath takes the path.
    part->document = "amp.SchDoc";
    part->document_path = "C:/p/amp.SchDoc";
    writer.AddNetlistMessage(et_netlist_message::error, part.get(),
                             "Could not find SIM model: OPA");
    writer.AddNetlistMessage(et_netlist_message::warning, nullptr, "No nets");
    writer.AddNetlistMessage(et_netlist_message::hint, nullptr, "a hint");
    ASSERT_EQ(workspace->messages->added.size(), 3U);
    // These references point into the vector and hold only as long as no further message is added,
    // so the adding is finished first.
    sdk::TMessageRecord const& e = workspace->messages->added[0];
    EXPECT_EQ(e.message_class, "[Error]");
    EXPECT_EQ(e.image_index, 74);
    EXPECT_EQ(e.source, "LMSE");
    // The part puts its Spice prefix and designator in front: X and U1 give "XU1 - ". Without a
    // part the text is left as given.
    EXPECT_EQ(e.text, "XU1 - Could not find SIM model: OPA");
    EXPECT_EQ(e.document, "amp.SchDoc");
    EXPECT_EQ(e.callback, "SIM:ViewError");
    EXPECT_EQ(e.callback_parameters,
              "FullDocumentPath=C:/p/amp.SchDoc|DoCommand=SCH:CrossProbeNotify|Kind=NetlistObject|"
              "ObjectKind=Part|PrimaryId=P1|SecondaryId=S1|TargetFilename=amp.SchDoc|"
              "FocusWindows=True");
    sdk::TMessageRecord const& w = workspace->messages->added[1];
    EXPECT_EQ(w.message_class, "[Warning]");
    EXPECT_EQ(w.image_index, 73);
    EXPECT_EQ(w.text, "No nets");
    EXPECT_EQ(w.document, "rc.PrjPcb") << "the focused document without a part";
    // With no part there is nothing to probe to, so the callback stays empty.
    EXPECT_EQ(w.callback, "");
    EXPECT_EQ(workspace->messages->added[2].message_class, "[Hint]");
    EXPECT_EQ(workspace->messages->added[2].image_index, 72);
    EXPECT_EQ(writer.Count(et_netlist_message::error), 1);
    EXPECT_EQ(writer.Count(et_netlist_message::warning), 1);
    EXPECT_EQ(writer.Count(et_netlist_message::hint), 1);
    EXPECT_TRUE(writer.FShowMessageView);
}

TEST(NetlistMessages, SwitchedOffHintsAndWarningsAreNeitherShownNorCounted) {
    auto workspace = std::make_shared<fake_workspace>();
    auto preferences = std::make_shared<TVoltaicPreferences>(); // both switches off
    TNetlistLineWriter writer(nullptr, workspace, preferences);
    writer.AddNetlistMessage(et_netlist_message::hint, nullptr, "h");
    writer.AddNetlistMessage(et_netlist_message::warning, nullptr, "w");
    EXPECT_TRUE(workspace->messages->added.empty());
    // A suppressed message must not ask for the message view either; the flag would otherwise open
    // a view with nothing new in it.
    EXPECT_FALSE(writer.FShowMessageView);
    writer.AddNetlistMessage(et_netlist_message::error, nullptr, "e");
    EXPECT_EQ(workspace->messages->added.size(), 1U) << "an error is always shown";
    EXPECT_EQ(writer.Count(et_netlist_message::hint), 0);
    EXPECT_EQ(writer.Count(et_netlist_message::warning), 0);
    // The error count starts from zero here, so the two suppressed calls before it left no trace
    // in any counter.
    EXPECT_EQ(writer.Count(et_netlist_message::error), 1);

    // With no workspace there is no manager to show the message in, so only the counter moves and
    // the view flag stays false. Null preferences do not hold back an error.
    TNetlistLineWriter hostless(nullptr, nullptr, nullptr);
    hostless.AddNetlistMessage(et_netlist_message::error, nullptr, "e");
    EXPECT_EQ(hostless.Count(et_netlist_message::error), 1) << "counted without a host";
    EXPECT_FALSE(hostless.FShowMessageView);
}

} // namespace
