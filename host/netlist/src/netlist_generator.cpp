/*
 * Builds a project's SPICE netlist and the .vlt file that includes it, in two passes over the same
 * components. The first collects facts about the circuit in FNetlistInfo, which Generate checks
 * and hands to the settings; the second runs only if writing is on and produces the text. RunPass
 * drives both, and FParseMode tells the methods below it which one is running. Text goes to
 * temporary files that replace the targets once both are closed without error. Problems are
 * gathered as messages, and an error among them makes OutputStatus false.
 */
#include "lumenta/netlist/netlist_generator.h"

#include "lumenta/netlist/component_queries.h"
#include "lumenta/netlist/netlist_build.h"
#include "lumenta/netlist/netlist_template_wksp.h"
#include "lumenta/netlist/sorted_names.h"
#include "lumenta/netlist/xspice_util.h"

#include <host/platform/decimal_separator.h>
#include <host/sdk/client.h>
#include <host/sdk/design_model.h>
#include <host/sdk/output_job.h>
#include <host/sdk/ui.h>
#include <host/sdk/workspace.h>
#include <lumenta/errors.h>
#include <lumenta/host_client.h>
#include <lumenta/lmse_interfaces.h>
#include <lumenta/lmse_preferences.h>
#include <lumenta/main_voltaic.h>
#include <lumenta/misc_util.h>
#include <lumenta/sim_util.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace lumenta {

namespace {

namespace fs = std::filesystem;
namespace sdk = host::sdk;

// Both outputs use CR LF on every platform, and the streams are opened in binary mode so that
// nothing translates the pair.
constexpr char const* crlf = "\r\n";
constexpr std::size_t cs_max_target_name = 256;

bool same_no_case(std::string_view a, std::string_view b) {
    return CompareNoCase(a, b) == 0;
}

std::string replace_backslashes(std::string text) {
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    return text;
}

// The name without folder and extension.
std::string base_name(std::string const& path) {
    // stem() drops just the last extension: "a/b.c.nti" gives "b.c".
    return fs::path(path).stem().string();
}

bool file_exists(std::string const& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

std::string with_separator(std::string folder) {
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') {
        folder += '/';
    }
    return folder;
}

// The current date and time in the system's short date and long time forms.
std::string date_time_now() {
    std::time_t const now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own buffer, where localtime would use one shared by the whole
    // process.
    localtime_r(&now, &local);
    char text[64];
    // strftime returns 0 if the text does not fit, and the result is then an empty string.
    std::size_t const n = std::strftime(text, sizeof text, "%x %X", &local);
    return std::string(text, n);
}

// The entries of a ";" list; blanks belong to the entries, empty entries name nothing.
std::vector<std::string> split_strict(std::string_view text) {
    std::vector<std::string> entries;
    std::size_t from = 0;
    // After the last entry from is size + 1, which ends the loop. "a;;b c;" gives the entries "a"
    // and "b c".
    while (from <= text.size()) {
        std::size_t to = text.find(';', from);
        if (to == std::string_view::npos) {
            to = text.size();
        }
        if (to > from) {
            entries.emplace_back(text.substr(from, to - from));
        }
        from = to + 1;
    }
    return entries;
}

// The lines of a text frame, split at CR LF, CR or LF.
std::vector<std::string> text_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char const c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(current));
            current.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            current += c;
        }
    }
    // A final line break adds no empty line, but an empty text still gives one. The result
    // therefore has at least one line, and WriteTextFrames relies on that when it takes front().
    if (!current.empty() || lines.empty()) {
        lines.push_back(std::move(current));
    }
    return lines;
}

// Whether the part's id is in the comma-separated "Excluded Parts" list (blanks ignored).
bool part_excluded(int part_id, std::string_view list) {
    // Whole entries are compared as text, so id 1 is not found in "12, 21". An entry with leading
    // zeros, such as "01", does not match either.
    std::string const id = std::to_string(part_id);
    std::string entry;
    auto matches = [&]() { return !entry.empty() && entry == id; };
    for (char c : list) {
        if (c == ',') {
            if (matches()) {
                return true;
            }
            entry.clear();
        } else if (c != ' ' && c != '\t') {
            entry += c;
        }
    }
    // The last entry has no comma behind it, so it is compared here.
    return matches();
}

// Creates an empty file with a unique name beside the target, so the finished file replaces the
// target with one rename on the same file system.
std::string make_temporary(std::string const& target) {
    fs::path folder = fs::path(target).parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    // The output folder of a project that never wrote an output does not exist yet.
    std::error_code ec;
    // An error is not reported at this point; if the folder is still missing, mkstemp fails and
    // that error is thrown.
    fs::create_directories(folder, ec);
    std::string name = (folder / "ProXXXXXX").string();
    // mkstemp puts the unique part in place of the six X characters, in the string itself, and
    // creates the file at once, so another process cannot take the same name. The descriptor is
    // not needed, since the caller opens the file again by name.
    int const fd = ::mkstemp(name.data());
    if (fd < 0) {
        throw io_error("cannot create a temporary file in '" + folder.string() +
                       "': " + std::strerror(errno));
    }
    ::close(fd);
    return name;
}

// Used in clean-up, including the destructor, where a failed removal must not throw.
void remove_quietly(std::string const& path) {
    if (!path.empty()) {
        std::error_code ec;
        fs::remove(path, ec);
    }
}

std::shared_ptr<sdk::IWorkspace> host_workspace() {
    auto client = GetHostClient();
    return client ? client->Workspace() : nullptr;
}

// Takes the getter as a member pointer so that the boolean preferences share one check. Missing
// preferences and a failed read both count as false.
bool preference(sdk::et_status (ILMSEPreferences::*get)(bool&)) {
    bool value = false;
    if (auto preferences = LmseInterfaces::GetSimPreferences()) {
        if (((*preferences).*get)(value) != sdk::et_status::ok) {
            value = false;
        }
    }
    return value;
}

} // namespace

// Members are initialised in the order of their declaration, not of this list. fRegistrations is
// built from FModelManager, fWriter and fLibraries, and fLineAnalysis from fRegistrations, so a
// change of the order in the class has to respect that.
TXSpiceNetlistGenerator::TXSpiceNetlistGenerator(TXSpiceNetlistSettings& AOutputSettings,
                                                 std::shared_ptr<sdk::IProject> AProject,
                                                 std::shared_ptr<sdk::IOutputFileMaker> AFileMaker)
    : fSettings(AOutputSettings), fProject(std::move(AProject)), fFileMaker(std::move(AFileMaker)),
      FFileExtension(".nti"), fWriter(&F, host_workspace(), LmseInterfaces::GetSimPreferences()),
      fPaths(TModelPaths::FromHost()),
      fRegistrations(FModelManager, fWriter, fLibraries, SimUtil::GetLibraryManager()),
      FBridgeManager(*this), fLineAnalysis(*this, fRegistrations) {
    FFileExtension = TXSpiceNetlistGenerator::GetNetlistExtension();
}

TXSpiceNetlistGenerator::~TXSpiceNetlistGenerator() {
    // A run cut off by an exception leaves its temporary files behind otherwise.
    if (F.is_open()) {
        // While the stream is open, TargetFilename holds the temporary name, so the real target is
        // not removed here. After a complete run both streams are closed and nothing is deleted.
        F.close();
        remove_quietly(TargetFilename);
    }
    if (vltF.is_open()) {
        vltF.close();
        remove_quietly(fVltTemporary);
    }
}

std::string TXSpiceNetlistGenerator::ProjectFullPath() const {
    return fProject ? fProject->DM_ProjectFullPath() : std::string();
}

// A file maker, if there is one, decides name and folder. Otherwise the file goes to the project's
// output folder, or beside the project file if that folder is empty.
std::string TXSpiceNetlistGenerator::GetTargetFileName(std::string_view /*Ext*/) {
    std::string const name = base_name(ProjectFullPath());
    std::string result;
    if (fFileMaker) {
        result = fFileMaker->MakeOutputFilename(name, FFileExtension);
    } else {
        std::string folder = fProject ? fProject->DM_GetOutputPath() : std::string();
        if (folder.empty()) {
            folder = fs::path(ProjectFullPath()).parent_path().string();
        }
        result = with_separator(folder) + name + FFileExtension;
    }
    // The check comes before a file is created. OutputStatus is set first, so a caller that
    // catches the exception also sees the failure there.
    if (result.size() >= cs_max_target_name) {
        OutputStatus = false;
        throw EOutputError("Cannot create file \r\n" + result + "\r\n" +
                           "File name must not exceed 256 characters.");
    }
    return result;
}

void TXSpiceNetlistGenerator::GetOutputFileNames(std::vector<std::string>& Files) {
    Files.push_back(GetTargetFileName(FFileExtension));
}

// Goes by the final name, because TargetFilename holds a temporary one during a run. "out/amp.nti"
// gives "out/amp.vlt".
std::string TXSpiceNetlistGenerator::VltFilename() const {
    std::string const& name = FinalTargetFilename;
    std::size_t const dot = name.rfind('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + ".vlt";
}

void TXSpiceNetlistGenerator::AddNetlistMessage(et_netlist_message AClass, sdk::IPart const* APart,
                                                std::string_view AText) {
    fWriter.AddNetlistMessage(AClass, APart, AText);
}

// Does nothing while the stream is closed, as in a run without netlist writing.
void TXSpiceNetlistGenerator::WriteLine(std::string_view ALine) {
    if (F.is_open()) {
        F << ALine << crlf;
    }
}

void TXSpiceNetlistGenerator::WriteWrapped(std::string_view ALine, std::string_view APrefix) {
    fWriter.WriteWrapped(ALine, APrefix);
}

bool TXSpiceNetlistGenerator::ShowModelFoundLocation() const {
    return preference(&ILMSEPreferences::GetShowModelFoundLocation);
}

// Runs the first pass, checks its result and hands it to the settings; with FNetlistWrite it then
// runs the second pass and swaps the files in. Errors reported as messages do not stop the
// writing; they are counted near the end. Exceptions from file handling do leave this method, and
// the guard and the destructor then clean up.
void TXSpiceNetlistGenerator::Generate() {
    auto client = GetHostClient();
    if (client) {
        client->BeginCursor(0);
    }
    // SPICE numbers need a decimal point whatever the user's locale, so this is set before a value
    // is formatted and lasts for the whole run.
    host::platform::scoped_decimal_separator point('.');
    // The guard's final steps: run however the run ends.
    struct guard {
        TXSpiceNetlistGenerator& g;
        std::shared_ptr<sdk::IClient> client;
        ~guard() {
            // FinalTargetFilename stays empty until the temporary file is about to be made, so a
            // run that failed before that adds no documents to the project.
            if (g.FNetlistWrite && g.fProject && !g.FinalTargetFilename.empty()) {
                g.fProject->DM_AddGeneratedDocument(g.VltFilename());
                g.fProject->DM_AddGeneratedDocument(g.FinalTargetFilename);
            }
            if (client) {
                client->EndCursor();
            }
        }
    } const final_steps{*this, client};

    fDateTime = date_time_now();
    // Without a design-level document, DocumentsToNetlist has to find the sheet by DocumentPath.
    FSingleDocument = !fProject || !fProject->DM_DesignLevelDocument();
    std::string const project_name = fProject ? fProject->DM_ProjectFileName() : std::string();
    if (same_no_case(base_name(project_name), "Free Documents")) {
        FIsFreeDocument = true;
        AddNetlistMessage(et_netlist_message::warning, nullptr,
                          "Free Documents simulation setup will not be saved between sessions");
    }

    if (FNetlistWrite) {
        // A caller may have set the target beforehand; the default name fills in if not.
        if (TargetFilename.empty()) {
            TargetFilename = GetTargetFileName(FFileExtension);
        }
        if (client) {
            if (auto bar = client->StatusBar()) {
                bar->StatusBar_SetState(0,
                                        "Writing Netlist to " + base_name(TargetFilename) + "...");
            }
        }
        if (fFileMaker) {
            fFileMaker->Notify_BeginGeneratingOutputFile(TargetFilename);
        }
        // From here until the files are swapped, TargetFilename is the temporary file and
        // FinalTargetFilename the real one. Text that mentions the netlist file must use the final
        // name.
        FinalTargetFilename = TargetFilename;
        TargetFilename = make_temporary(FinalTargetFilename);
        F.open(TargetFilename, std::ios::binary | std::ios::trunc);
        if (!F) {
            // The stream did not open, so the destructor would leave this file behind.
            remove_quietly(TargetFilename);
            throw io_error("cannot write '" + TargetFilename + "'");
        }
        fVltTemporary = make_temporary(VltFilename());
        vltF.open(fVltTemporary, std::ios::binary | std::ios::trunc);
        if (!vltF) {
            remove_quietly(fVltTemporary);
            throw io_error("cannot write '" + fVltTemporary + "'");
        }
    }

    // This pass runs even if nothing is to be written, because the checks and the settings below
    // need what it collects.
    FParseMode = TParseMode::eInitialisationPass;
    RunPass();

    // Node 0 is SPICE's ground, to which the node voltages refer. It is looked for only if there
    // are nets, so an empty project gets one message and not two.
    if (NetCount() <= 0) {
        AddNetlistMessage(et_netlist_message::error, nullptr, "No nets, nothing to simulate");
    } else if (!FNetlistInfo.VoltageNodeNameList.Contains("0")) {
        AddNetlistMessage(et_netlist_message::error, nullptr,
                          fSettings.SpiceOptions.ReferenceNode +
                              " Spice Reference Net (specified in Setup Options) is not in the "
                              "schematic.");
    }

    // This has to happen between the passes: in the second one WriteAnalyses asks the settings for
    // setup errors and analysis lines, which should rest on the circuit just read.
    fSettings.SetState_NetlistInfo(
        FNetlistInfo.MinFrequency, FNetlistInfo.MaxFrequency, FNetlistInfo.AcSources,
        FNetlistInfo.PartSourceList, FNetlistInfo.DesignatorParamList,
        FNetlistInfo.ParamSweepVarList, FNetlistInfo.VoltageNodeNameList,
        FNetlistInfo.SupplyNodeNameList, FNetlistInfo.CurrentNodeNameList,
        FNetlistInfo.ImpedanceNodeNameList, FNetlistInfo.PowerNodeNameList);

    if (FNetlistWrite) {
        FParseMode = TParseMode::eNetlistGenerationPass;
        RunPass();
        // Both streams are closed before their state is tested, because buffered text may reach
        // the disk only on closing and a full disk would otherwise go unnoticed.
        F.close();
        bool const nti_written = !F.fail();
        vltF.close();
        bool const vlt_written = !vltF.fail();
        // If one file failed, both temporary files go. Neither target has been touched yet, so the
        // results of an earlier run stay as they were.
        if (!nti_written || !vlt_written) {
            remove_quietly(TargetFilename);
            remove_quietly(fVltTemporary);
            throw io_error("cannot write '" + (nti_written ? VltFilename() : FinalTargetFilename) +
                           "'");
        }
        ReplaceTarget(TargetFilename, FinalTargetFilename);
        ReplaceTarget(fVltTemporary, VltFilename());
        // The file maker and the workspace below must get the real name again.
        TargetFilename = FinalTargetFilename;
        if (fFileMaker) {
            fFileMaker->Notify_FinishGeneratingOutputFile(TargetFilename);
        }
        if (OpenOutputs) {
            if (auto workspace = host_workspace()) {
                if (auto document = workspace->OpenDocument(FFileKind, TargetFilename)) {
                    workspace->ShowDocument(document);
                }
            }
        }
    }

    // The writer is shared by both passes, so errors from the first count too, and so do failures
    // in ReplaceTarget. OutputStatus becomes false in each case; the preference and the silent
    // mode affect only how the user is told.
    if (fWriter.Count(et_netlist_message::error) > 0) {
        if (FNetlistWrite && !preference(&ILMSEPreferences::GetAlwaysLoadErrorFile)) {
            // The earlier build has no silent runs of its own: it always tells the user.
            if (RunState().SilentMode && !glNetlistBuild.Earlier) {
                // The status file stands beside the netlist: "out/amp.nti" gives "out/amp.status".
                std::string const status =
                    FinalTargetFilename.substr(0, FinalTargetFilename.rfind('.')) + ".status";
                MiscUtil::ClearTextFile(status);
                MiscUtil::AppendLineToFile(status, "Netlist: FAIL");
            } else {
                Main_Voltaic::ShowMessage(sdk::et_message_box::error,
                                          "Errors occurred during netlist generation");
            }
        }
        OutputStatus = false;
    }
    if (fWriter.FShowMessageView) {
        if (auto workspace = host_workspace()) {
            workspace->DM_ShowMessageView();
        }
    }
}

// A false result and an io_error both become one error message instead of an exception. A failure
// with the first file thus does not keep the second from being replaced, and Generate still counts
// the run as failed.
void TXSpiceNetlistGenerator::ReplaceTarget(std::string const& ATemporary,
                                            std::string const& ATarget) {
    bool moved = false;
    try {
        moved = MiscUtil::MoveFileReplacing(ATemporary, ATarget);
    } catch (io_error const&) {
        moved = false;
    }
    if (!moved) {
        remove_quietly(ATemporary);
        AddNetlistMessage(et_netlist_message::error, nullptr,
                          "Unable to write to file: " + ATarget);
    }
}

// Both passes visit the same components with the same code; just the steps around the loop differ.
// In the second pass the calls stand in the order of the text in the files. Models come last
// because the component lines have to be processed before it is known which models are needed.
void TXSpiceNetlistGenerator::RunPass() {
    bool const generating = FParseMode == TParseMode::eNetlistGenerationPass;
    if (generating) {
        WriteHeader();
        WriteTextFrames();
        FBridgeManager.WriteDigitalSupplies();
        WriteLine("*Schematic Netlist:");
    } else {
        // Emptying the lists first keeps the results of an earlier run of the same generator out
        // of this one.
        FNetlistInfo.Clear();
    }
    for (auto const& document : DocumentsToNetlist()) {
        for (auto const& component : document->DM_Components()) {
            if (component) {
                NetlistComponent(*component, component);
            }
        }
    }
    if (generating) {
        WriteLine("");
        WriteSavedSignals();
        WriteAnalyses();
        // The writer shares the loaded libraries with fRegistrations. The callback lets it expand
        // PWL files of sources inside copied subcircuits too; there is no implementation to pass
        // there, hence the null.
        TModelWriter models(
            FModelManager, fWriter, fPaths,
            [this](std::string& line) { fLineAnalysis.ExpandPwlFile(line, nullptr); },
            ShowModelFoundLocation(), &fLibraries);
        models.WriteModels();
        // .END goes to the .vlt file and not to the netlist it includes, since SPICE stops reading
        // at .END.
        vltF << ".END" << crlf;
    } else {
        SetFrequencyRange();
    }
}

// Finds the project document shown in the focused view by its path, ignoring case and trying
// physical documents before logical ones. The result is null without a view or a project, or if
// the view shows a file from elsewhere.
std::shared_ptr<sdk::IDocument> TXSpiceNetlistGenerator::CurrentViewDocument() const {
    auto workspace = host_workspace();
    auto view = workspace ? workspace->DM_FocusedDocument() : nullptr;
    if (!view || !fProject) {
        return nullptr;
    }
    std::string const file = view->FileName();
    for (auto const& list : {fProject->DM_PhysicalDocuments(), fProject->DM_LogicalDocuments()}) {
        for (auto const& document : list) {
            if (document && same_no_case(document->DM_FullPath(), file)) {
                return document;
            }
        }
    }
    return nullptr;
}

// Gives one document or none. For free documents, or a scope other than the active project, it is
// the focused sheet; without a design-level document, the sheet at DocumentPath; otherwise the
// design-level document. An empty result is no error here: the passes then simply visit no
// components.
std::vector<std::shared_ptr<sdk::IDocument>> TXSpiceNetlistGenerator::DocumentsToNetlist() const {
    std::shared_ptr<sdk::IDocument> chosen;
    if (!fProject) {
        return {};
    }
    if (FIsFreeDocument || fSettings.SheetsToNetlist() != TSheetsToNetlist::eActiveProject) {
        chosen = CurrentViewDocument();
    } else if (FSingleDocument) {
        for (auto const& list :
             {fProject->DM_PhysicalDocuments(), fProject->DM_LogicalDocuments()}) {
            for (auto const& document : list) {
                // The first match is kept, so a physical document wins over a logical one with the
                // same path.
                if (!chosen && document && !DocumentPath.empty() &&
                    same_no_case(document->DM_FullPath(), DocumentPath)) {
                    chosen = document;
                }
            }
        }
    } else {
        chosen = fProject->DM_DesignLevelDocument();
    }
    if (!chosen) {
        return {};
    }
    return {chosen};
}

// Parts without a simulation implementation, excluded parts and parts without a Netlist parameter
// are skipped. Each message is tied to one of the two passes, since it would otherwise appear
// twice. The hint on excluded parts belongs to the second, so a run that only collects facts does
// not give it.
void TXSpiceNetlistGenerator::NetlistComponent(sdk::IComponent const& AComponent,
                                               std::shared_ptr<sdk::IComponent> const& AShared) {
    bool const initialising = FParseMode == TParseMode::eInitialisationPass;
    for (auto const& part : AComponent.DM_SubParts()) {
        if (!part) {
            continue;
        }
        auto const implementation = XSpice_Util::FindSimImplementation(part.get(), "AdvancedSim");
        if (!implementation) {
            if (initialising) {
                AddNetlistMessage(et_netlist_message::warning, part.get(),
                                  "No SIM implementation for part");
            }
            continue;
        }
        if (part_excluded(part->DM_PartID(),
                          ImplementationParameter(implementation.get(), "Excluded Parts"))) {
            if (!initialising && ShowModelFoundLocation()) {
                AddNetlistMessage(et_netlist_message::hint, part.get(),
                                  "Part excluded from simulation");
            }
            continue;
        }
        // The part is given up only if neither the implementation nor the part itself has the
        // parameter.
        if (!XSpice_Util::FindParameter(implementation.get(), "Netlist") &&
            !XSpice_Util::FindParameter(part.get(), "Netlist")) {
            if (initialising) {
                AddNetlistMessage(et_netlist_message::error, part.get(),
                                  "No Netlist parameter in SIM implementation");
            }
            continue;
        }
        std::string const netlist_template =
            XSpice_Util::ExpandDoubleBar(ImplementationParameter(implementation.get(), "Netlist"));
        EvaluateTemplate(netlist_template, implementation, AShared);
        if (initialising &&
            IsPotentiometerImplementation(
                ImplementationParameter(implementation.get(), "Spice Prefix"), netlist_template)) {
            // Makes the wiper position available to parameter sweeps: a potentiometer R5 gives
            // "R5[position]".
            FNetlistInfo.ParamSweepVarList.Add(XSpice_Util::GetPartDesignator(part.get()) +
                                               "[position]");
        }
    }
}

// Turns one part's template into netlist lines. This happens in both passes, because the analysis
// of the lines supplies the facts for the first and the text for the second. An empty template
// gives no lines and no message.
void TXSpiceNetlistGenerator::EvaluateTemplate(
    std::string const& ATemplate, std::shared_ptr<sdk::IComponentImplementation> const& AImpl,
    std::shared_ptr<sdk::IComponent> const& AComponent) {
    if (ATemplate.empty()) {
        return;
    }
    TTemplateStrings errors;
    TTemplateStrings warnings;
    TNetlistTemplateParser_Wksp parser(ATemplate, &errors, &warnings, FBridgeManager.NodeFunction(),
                                       FParseMode, AComponent, AImpl);
    auto const part = AImpl->DM_Part();
    if (IsPotentiometerTemplate(XSpice_Util::GetSpicePrefix(AImpl.get()), ATemplate)) {
        FNetlistInfo.ParamSweepVarList.Add(XSpice_Util::GetPartDesignator(part.get()) +
                                           "[position]");
    }
    // The parser holds pointers to errors and warnings from its construction on, so both lists are
    // read only after Parse and Evaluate have had their chance to add to them.
    parser.Parse();
    TTemplateStrings lines;
    parser.Evaluate(lines, nullptr);
    for (std::string const& error : errors) {
        AddNetlistMessage(et_netlist_message::error, part.get(), error);
    }
    for (std::string const& warning : warnings) {
        AddNetlistMessage(et_netlist_message::warning, part.get(), warning);
    }
    // The analysis gets the lines before they are written, so the file receives them as the
    // analysis leaves them.
    fLineAnalysis.ProcessNetlistLines(lines, AImpl.get());
    if (FParseMode == TParseMode::eNetlistGenerationPass) {
        for (std::string const& line : lines) {
            WriteWrapped(line, "+ ");
        }
    }
}

// Logical documents are counted only if the physical ones give 0. The two sums are not added,
// which would count a net once for each kind of document.
int TXSpiceNetlistGenerator::NetCount() const {
    if (!fProject) {
        return 0;
    }
    int count = 0;
    for (auto const& document : fProject->DM_PhysicalDocuments()) {
        count += document ? document->DM_NetCount() : 0;
    }
    if (count == 0) {
        for (auto const& document : fProject->DM_LogicalDocuments()) {
            count += document ? document->DM_NetCount() : 0;
        }
    }
    return count;
}

// Starts both files. The include line must carry the final name, because the .vlt file is read
// after the temporary netlist has been renamed.
void TXSpiceNetlistGenerator::WriteHeader() {
    if (glNetlistBuild.Earlier) {
        // The earlier build writes for the PSpice dialect only: no simulator line, no libraries.
        std::string const banner =
            "Lumenta Simulation Engine Netlist generated by Advanced Sim server on " + fDateTime;
        WriteLine("*" + base_name(FinalTargetFilename));
        WriteLine("*" + banner);
        WriteLine("");
        vltF << "*" << banner << crlf << "*Version=0.1" << crlf << crlf;
        vltF << "*Netlist file" << crlf;
        vltF << ".INCLUDE \"pspice://" << replace_backslashes(FinalTargetFilename) << "\"" << crlf;
        return;
    }
    std::string const banner =
        "*Lumenta Simulation Engine (D1.52) Netlist generated by Advanced Sim server on " +
        fDateTime;
    WriteLine("*" + base_name(FinalTargetFilename));
    WriteLine(banner);
    WriteLine("");

    vltF << banner << crlf << crlf;
    vltF << "*Simulator : " << fSettings.Simulator << crlf << crlf;
    vltF << "*Netlist file" << crlf;
    bool const isspice = XSpice_Util::UpperCase(fSettings.Simulator) == "ISSPICE";
    vltF << ".INCLUDE \"" << (isspice ? "isspice://" : "pspice://")
         << replace_backslashes(FinalTargetFilename) << "\"" << crlf;
    if (!isspice) {
        return;
    }
    std::string const project_folder =
        with_separator(fs::path(ProjectFullPath()).parent_path().string());
    std::string const config_folder = Main_Voltaic::GetConfigDirectory();
    // The entry "opamps" stands for "opamps.enl", which is looked for in the project folder and
    // then in the configuration folder. The first is included by a relative path, the second by
    // its full path. A file in neither place gives a warning and the netlist is still written.
    for (std::string const& entry : split_strict(fSettings.SimIncludeLibs)) {
        std::string const file = entry + ".enl";
        if (file_exists(project_folder + file)) {
            vltF << ".INCLUDE \"../" << file << "\"" << crlf;
        } else if (!config_folder.empty() && file_exists(config_folder + file)) {
            vltF << ".INCLUDE \"" << replace_backslashes(config_folder + file) << "\"" << crlf;
        } else {
            AddNetlistMessage(et_netlist_message::warning, nullptr,
                              "Cannot find " + file + " in project directory or App directory.");
        }
    }
}

// Copies into the netlist those text frames whose first line is the netlist's file extension; that
// marker line itself is left out. For a whole project the physical documents are searched, not
// just the one that DocumentsToNetlist gives, so frames on lower sheets are found too.
void TXSpiceNetlistGenerator::WriteTextFrames() {
    std::vector<std::shared_ptr<sdk::IDocument>> documents;
    if (FIsFreeDocument || fSettings.SheetsToNetlist() != TSheetsToNetlist::eActiveProject) {
        documents = DocumentsToNetlist();
    } else if (fProject) {
        documents = fProject->DM_PhysicalDocuments();
    }
    bool any = false;
    for (auto const& document : documents) {
        if (!document) {
            continue;
        }
        for (std::string const& text : document->DM_TextFrameTexts()) {
            std::vector<std::string> const lines = text_lines(text);
            if (!same_no_case(XSpice_Util::Trim(lines.front()), FFileExtension)) {
                continue;
            }
            for (std::size_t i = 1; i < lines.size(); ++i) {
                // The heading waits for the first copied line, so a frame with nothing but its
                // marker leaves no empty section.
                if (!any) {
                    WriteLine("*Begin NSX text frames");
                    any = true;
                }
                WriteLine(lines[i]);
            }
        }
    }
    if (any) {
        WriteLine("*End of NSX text frames");
        WriteLine("");
    }
}

// The setting decides how much is listed: the active plot variables alone, or the node voltages
// and supplies, with the device currents added for one further value. The value tested first
// writes no list at all.
void TXSpiceNetlistGenerator::WriteSavedSignals() {
    TSaveDataFor const save = fSettings.SaveDataFor;
    if (save == TSaveDataFor::eSaveNodeVoltageSupplyDeviceCurrentSubcktVars) {
        return;
    }
    std::string signals;
    // Each expression brings its own leading blank, so the nodes a and b give " V(a) V(b)". An
    // empty expression adds nothing.
    auto add = [&signals](std::string const& expression) {
        if (!expression.empty()) {
            signals += " " + expression;
        }
    };
    if (save == TSaveDataFor::eSaveActiveSignals) {
        for (std::string const& variable : fSettings.ActivePlotVariables.Items()) {
            add(GetOutputExpression(variable));
        }
    } else {
        for (std::string const& node : FNetlistInfo.VoltageNodeNameList.Items()) {
            add("V(" + node + ")");
        }
        for (std::string const& supply : FNetlistInfo.SupplyNodeNameList.Items()) {
            add(GetOutputExpression(supply));
        }
        if (save == TSaveDataFor::eSaveNodeVoltageSupplyDeviceCurrent) {
            for (std::string const& current : FNetlistInfo.CurrentNodeNameList.Items()) {
                add(GetOutputExpression(current));
            }
        }
    }
    if (!signals.empty()) {
        fSettings.WriteVoltaicPunchStrings(vltF, signals);
    }
}

// Setup errors become messages but do not hold back the analysis lines; Generate counts them later
// and marks the run as failed.
void TXSpiceNetlistGenerator::WriteAnalyses() {
    TErrorList errors;
    fSettings.GetState_SetupErrors(&errors);
    for (std::string const& error : errors) {
        AddNetlistMessage(et_netlist_message::error, nullptr, error);
    }
    std::vector<std::string> section;
    fSettings.GetState_AnalysesStrings(section);
    for (std::string const& line : section) {
        vltF << line << crlf;
    }
    vltF << crlf;
}

// Called at the end of the first pass, so that the settings receive a usable range. With no
// frequencies found, 0 and 0 become 1e6 and 1e6; a minimum of 50 with a maximum of 0 becomes 50
// and 50. The negated comparison also catches NaN.
void TXSpiceNetlistGenerator::SetFrequencyRange() {
    if (!(FNetlistInfo.MinFrequency > 0)) {
        FNetlistInfo.MinFrequency = 1e6;
    }
    if (FNetlistInfo.MaxFrequency < FNetlistInfo.MinFrequency) {
        FNetlistInfo.MaxFrequency = FNetlistInfo.MinFrequency;
    }
}

// Gives the settings a way to refresh their circuit facts without writing files. Each call builds
// a new generator with writing off, whose Generate runs just the first pass and returns the
// results through SetState_NetlistInfo. The function shares ownership of the project, so it may
// outlive its maker.
TXSpiceNetlistSettings::TNetlistInfoReader
MakeNetlistInfoReader(std::shared_ptr<sdk::IProject> AProject) {
    return [project = std::move(AProject)](TXSpiceNetlistSettings& ASettings) {
        TXSpiceNetlistGenerator generator(ASettings, project);
        generator.SetDoNetlistWrite(false);
        generator.Generate();
        return generator.OutputStatus;
    };
}

} // namespace lumenta
