/*
 * Writes netlist text to a stream in CRLF lines, folding long ones at blanks, and turns netlisting
 * messages into records for the workspace's message list. WriteWrapped passes its trimmed pieces
 * to WriteLine, the one place that touches the stream. AddNetlistMessage works apart from the
 * stream: it filters by preference, fills a record, hands it to the messages manager and counts it
 * by class. Stream, workspace and preferences may each be null, and the step that needs them is
 * then skipped.
 */
#include "lumenta/netlist/netlist_writer.h"

#include <host/sdk/design_model.h>
#include <host/sdk/workspace.h>
#include <lumenta/lmse_preferences.h>
#include <lumenta/netlist/component_queries.h>
#include <lumenta/parameter_list.h>

#include <ostream>
#include <utility>

namespace lumenta {

namespace {

// A break needs a scan position more than this many characters beyond the unwritten piece.
constexpr std::size_t cs_line_width = 80;

// The result is a view into the caller's characters and must not outlive them. The cast keeps
// bytes above 127 from comparing as negative and being cut.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) {
        s.remove_prefix(1);
    }
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) {
        s.remove_suffix(1);
    }
    return s;
}

struct message_class {
    char const* text;
    int image_index;
};

// Indexed by the numeric value of et_netlist_message, so the rows must follow that enum's order.
constexpr message_class cs_classes[] = {{"[Error]", 74}, {"[Warning]", 73}, {"[Hint]", 72}};

} // namespace

TNetlistLineWriter::TNetlistLineWriter(std::ostream* netlist,
                                       std::shared_ptr<host::sdk::IWorkspace> workspace,
                                       std::shared_ptr<ILMSEPreferences> preferences)
    : netlist_(netlist), workspace_(std::move(workspace)), preferences_(std::move(preferences)) {}

void TNetlistLineWriter::WriteLine(std::string_view text) {
    if (netlist_ != nullptr) {
        *netlist_ << text << "\r\n";
    }
}

// Empty and one-character lines are dropped. In a long line, from starts the unwritten piece and
// blank is the last blank seen. With a blank at 70 and none after it, the scan at 82 finds 82 - 1
// > 80, writes characters 1 to 69 and goes on from 70. A word without blanks is not cut, so a
// piece can exceed the width.
void TNetlistLineWriter::WriteWrapped(std::string_view ALine, std::string_view APrefix) {
    std::size_t const n = ALine.size();
    if (n <= 1) {
        return;
    }
    if (n <= cs_line_width) {
        WriteLine(trimmed(ALine));
        return;
    }
    // Each further piece of a comment line needs its own asterisk, or it would be read as netlist
    // text.
    std::string const continuation =
        ALine.front() == '*' ? "*" + std::string(APrefix) : std::string(APrefix);
    // Positions count from 1, as the break rule is stated in columns.
    auto at = [&](std::size_t position) { return ALine[position - 1]; };
    std::size_t from = 1;
    std::size_t blank = 1;
    for (std::size_t b = 1; b < n; ++b) {
        if (at(b) == ';') {
            break; // a comment is never broken
        }
        if (at(b) == '"') {
            // Text in quotes may hold blanks that are not break points: the scan skips to the
            // end of the line.
            while (b < n && (b + 1 < n || at(b) == '"')) {
                ++b;
            }
        }
        if (at(b) == ' ') {
            blank = b;
        }
        // Without from < blank, the blank that ended the last piece would end another, empty one.
        if (from < blank && b - from > cs_line_width) {
            std::string piece = from > 1 ? continuation : std::string();
            piece += trimmed(ALine.substr(from - 1, blank - from));
            WriteLine(piece);
            from = blank;
        }
    }
    if (n > from) {
        std::string piece = from > 1 ? continuation : std::string();
        piece += trimmed(ALine.substr(from - 1));
        WriteLine(piece);
    }
}

void TNetlistLineWriter::AddNetlistMessage(et_netlist_message AClass, host::sdk::IPart const* APart,
                                           std::string_view AText) {
    // Errors are not filtered. If the preference cannot be read, the message is shown; a
    // suppressed one returns here and is not counted either.
    if (preferences_ && AClass != et_netlist_message::error) {
        bool shown = true;
        auto const status = AClass == et_netlist_message::hint
                                ? preferences_->GetShowHints(shown)
                                : preferences_->GetShowWarnings(shown);
        if (status == host::sdk::et_status::ok && !shown) {
            return;
        }
    }
    host::sdk::TMessageRecord record;
    message_class const& c = cs_classes[static_cast<std::size_t>(AClass)];
    record.message_class = c.text;
    record.image_index = c.image_index;
    record.source = "LMSE";
    if (APart != nullptr) {
        record.text = XSpice_Util::GetPartDesignator(APart) + " - " + std::string(AText);
        record.document = APart->DM_OwnerDocumentName();
        record.callback = "SIM:ViewError";
        TParameterList parameters;
        parameters.SetString("FullDocumentPath", APart->DM_OwnerDocumentFullPath());
        parameters.SetString("DoCommand", "SCH:CrossProbeNotify");
        parameters.SetString("Kind", "NetlistObject");
        parameters.SetString("ObjectKind", APart->DM_ObjectKindStringForCrossProbe());
        parameters.SetString("PrimaryId", APart->DM_PrimaryCrossProbeString());
        parameters.SetString("SecondaryId", APart->DM_SecondaryCrossProbeString());
        parameters.SetString("TargetFilename", APart->DM_OwnerDocumentName());
        parameters.SetString("FocusWindows", "True");
        record.callback_parameters = parameters.Text();
    } else {
        record.text = std::string(AText);
        if (workspace_) {
            if (auto document = workspace_->DM_FocusedDocument()) {
                record.document = document->FileName();
            }
        }
    }
    // FShowMessageView is raised only when a manager took the record, while the count below goes
    // up without one too.
    if (workspace_) {
        if (auto manager = workspace_->DM_MessagesManager()) {
            manager->AddMessage(record);
            FShowMessageView = true;
        }
    }
    ++FNetlistErrorCount[static_cast<std::size_t>(AClass)];
}

} // namespace lumenta
