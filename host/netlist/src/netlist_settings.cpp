/*
 * Holds the simulation setup behind a netlist output and turns it into text: the parameter text it
 * is saved as, the statement blocks of the netlist, and separate plot, analysis and option lines.
 * One settings object carries the analyses, the options and the global parameters; the parameter
 * export and import walk the same keys, so a key changed in one must change in the other. Facts
 * about the design arrive through SetState_NetlistInfo and feed the AC source check and the
 * fallback plot line, so they must be set before either runs. The setup check belongs before any
 * text is written, because it may switch the transient analysis on.
 */
#include "lumenta/netlist/netlist_settings.h"

#include "lumenta/netlist/netlist_build.h"

#include "lumenta/netlist/host_boxes.h"
#include "lumenta/netlist/output_parameters.h"
#include "lumenta/netlist/xspice_util.h"

#include <host/platform/decimal_separator.h>
#include <host/sdk/output_job.h>
#include <lumenta/errors.h>

#include <filesystem>
#include <ostream>
#include <sstream>

namespace lumenta {

namespace {

// Line end for text written to a stream. Lines gathered in string vectors carry no line end;
// GetState_StatementBlocks adds it when it joins them.
constexpr std::string_view crlf = "\r\n";

// Replaces the contents of one list with those of another. The two must be different objects,
// since the target is emptied before the source is read.
void copy_names(TSortedNames& to, TSortedNames const& from) {
    to.Clear();
    for (std::string const& name : from.Items()) {
        to.Add(name);
    }
}

} // namespace

// Returns to the state before a design has been read. With AcSources at 0 an enabled AC analysis
// fails GetState_SetupErrors until SetState_NetlistInfo supplies a count.
void TNetlistInfo::Clear() {
    MinFrequency = -1;
    MaxFrequency = -1;
    AcSources = 0;
    for (TSortedNames* list :
         {&PartSourceList, &DesignatorParamList, &ParamSweepVarList, &VoltageNodeNameList,
          &SupplyNodeNameList, &CurrentNodeNameList, &ImpedanceNodeNameList, &PowerNodeNameList}) {
        list->Clear();
    }
}

// Appends without looking for the name, so duplicates are kept in order; GetParameterByName then
// settles on the last one.
void TGlobalParameterList::AddParameter(std::string_view AName, std::string_view AValue) {
    items_.push_back({std::string(AName), std::string(AValue)});
}

void TGlobalParameterList::CopyTo(TGlobalParameterList& AParameters) const {
    // Copying a list onto itself must stop here, because the Clear below would empty the very
    // items being copied.
    if (&AParameters == this) {
        return;
    }
    AParameters.Clear();
    for (TGlobalParameter const& item : items_) {
        AParameters.AddParameter(item.ParameterName, item.ParameterValue);
    }
}

// Runs through the whole list without stopping at a match, so of several entries with the same
// name the last wins: with GAIN=1 followed by gain=2 the result is the entry holding 2. Returns
// null when no name matches. The pointer leads into the list itself, so it must not be kept across
// a change to the list.
TGlobalParameter const* TGlobalParameterList::GetParameterByName(std::string_view AName) const {
    TGlobalParameter const* found = nullptr;
    for (TGlobalParameter const& item : items_) {
        if (CompareNoCase(item.ParameterName, AName) == 0) {
            found = &item;
        }
    }
    return found;
}

// Appends to Strings and keeps what is already there, one line for each entry, duplicates
// included. RLOAD with the value 10k gives ".PARAM RLOAD=10k".
void TGlobalParameterList::GetState_NetlistStrings(std::vector<std::string>& Strings) const {
    for (TGlobalParameter const& item : items_) {
        Strings.push_back(".PARAM " + item.ParameterName + "=" + item.ParameterValue);
    }
}

// Turns a stored signal name into the expression the netlist uses. OUT gives V(OUT), V1#branch
// gives I(V1) and R1[i] gives I(R1). A name with one of the other markers, such as Q1[ib], gives
// an empty string, which callers must skip. The search is case-sensitive and accepts a marker at
// any position, not only at the end.
std::string GetOutputExpression(std::string_view name) {
    static constexpr std::string_view suffixes[] = {"[ib]", "[ig]", "[ic]", "[id]", "[ie]",
                                                    "[is]", "[i]",  "[v]",  "[p]",  "[z]"};
    bool suffixed = false;
    for (std::string_view suffix : suffixes) {
        if (name.find(suffix) != std::string_view::npos) {
            suffixed = true;
            break;
        }
    }
    // Only a name without a marker is tested for '#'; the part before the first '#' becomes the
    // argument of the current expression.
    if (!suffixed) {
        std::size_t const hash = name.find('#');
        if (hash != std::string_view::npos) {
            return "I(" + std::string(name.substr(0, hash)) + ")";
        }
        return "V(" + std::string(name) + ")";
    }
    // "[i]" cannot match inside "[ib]" or "[ic]" because of its closing bracket, so those names
    // fall through to the empty result.
    std::size_t const current = name.find("[i]");
    if (current != std::string_view::npos) {
        return "I(" + std::string(name.substr(0, current)) + ")";
    }
    return {};
}

TXSpiceNetlistSettings::TXSpiceNetlistSettings(
    std::shared_ptr<host::sdk::IOutputGenerator> AOutputGenerator)
    : OpPoint(*this), Transient(*this), ACAnalysis(*this), NoiseAnalysis(*this), ParamSweep(*this),
      DCSweep(*this), TempSweep(*this), TransFunc(*this), PoleZero(*this), MonteCarlo(*this),
      FOutputGenerator(std::move(AOutputGenerator)) {
    // Runs in the body, when the analyses and lists it resets have all been constructed.
    SetState_Default();
}

TXSpiceNetlistSettings::~TXSpiceNetlistSettings() = default;

// Resets the saved setup, including each analysis and the global parameters. NetlistInfo is left
// alone, since it describes the design and not the user's choices.
void TXSpiceNetlistSettings::SetState_Default() {
    ActivePlotVariables.Clear();
    FSheetsToNetlist = TSheetsToNetlist::eActiveProject;
    NetlistType = TNetlistType::eNetlist_Hierarchical;
    SaveDataFor = TSaveDataFor::eSaveActiveSignals;
    SimViewKeepLastSetup = false;
    for (TAnalysis* analysis : std::initializer_list<TAnalysis*>{
             &DCSweep, &ACAnalysis, &Transient, &TransFunc, &PoleZero, &NoiseAnalysis, &OpPoint,
             &ParamSweep, &TempSweep, &MonteCarlo}) {
        analysis->SetState_Default();
    }
    SpiceOptions.SetState_Default();
    GlobalParameters.Clear();
    FOldCfgLoaded = false;
    Simulator = "isspice";
    SimIncludeLibs = "isspice";
}

void TXSpiceNetlistSettings::SetSheetsToNetlist(TSheetsToNetlist value) {
    if (value != FSheetsToNetlist) {
        FSheetsToNetlist = value;
    }
}

void TXSpiceNetlistSettings::ShowError(std::string_view text) const {
    ShowErrorBox(text);
}

// Builds the whole text in P and assigns it at the end. Import_FromParameters reads the same keys
// back, so names, numbering from 0 and ordinals must stay in step between the two.
void TXSpiceNetlistSettings::Export_ToParameters(std::string& Parameters) const {
    // Keeps '.' as the decimal separator until the function returns, so that the saved text does
    // not depend on the user's locale. The import does the same.
    host::platform::scoped_decimal_separator point('.');
    TOutputParameters P;
    P.SetState_AddParameterAsString("Record", "XSpiceNetlistView");
    P.SetState_AddParameterAsInteger("SheetsToNetlist", static_cast<int>(FSheetsToNetlist));
    P.SetState_AddParameterAsInteger("NetlistType", static_cast<int>(NetlistType));
    for (std::size_t i = 0; i < ActivePlotVariables.Count(); ++i) {
        if (!ActivePlotVariables[i].empty()) {
            P.SetState_AddParameterAsString("Variable" + std::to_string(i), ActivePlotVariables[i]);
        }
    }
    P.SetState_AddParameterAsInteger("AnalysesDataSavedIndex", static_cast<int>(SaveDataFor));
    P.SetState_AddParameterAsBoolean("SimView_KeepLastSetup", SimViewKeepLastSetup);
    if (!glNetlistBuild.Earlier) { // the earlier build writes for one simulator only
        P.SetState_AddParameterAsString("Simulator", Simulator);
        P.SetState_AddParameterAsString("SimIncludeLibs", SimIncludeLibs);
    }
    for (TAnalysis const* analysis : std::initializer_list<TAnalysis const*>{
             &DCSweep, &ACAnalysis, &Transient, &TransFunc, &PoleZero, &NoiseAnalysis, &OpPoint,
             &ParamSweep, &TempSweep, &MonteCarlo}) {
        analysis->Export_ToParameters(P);
    }
    SpiceOptions.Export_ToParameters(P);
    for (std::size_t i = 0; i < GlobalParameters.Count(); ++i) {
        TGlobalParameter const& item = GlobalParameters.GetParameter(i);
        P.SetState_AddParameterAsString("ParamName" + std::to_string(i), item.ParameterName);
        P.SetState_AddParameterAsString("ParamValue" + std::to_string(i), item.ParameterValue);
    }
    // Written only when set, because the import takes a missing entry as false. Once it is in the
    // text, the import no longer turns to the .cfg file.
    if (FOldCfgLoaded) {
        P.SetState_AddParameterAsString("OldCfgLoaded", "True");
    }
    Parameters = P.GetState_ParameterText();
}

// Loads the setup from the old .cfg file or from the parameter text, never from both. Entries that
// are absent from the text mostly leave the current value standing, so the outcome depends on the
// state before the call.
void TXSpiceNetlistSettings::Import_FromParameters(std::string_view Parameters) {
    host::platform::scoped_decimal_separator point('.');
    TOutputParameters const P = TOutputParameters::FromText(Parameters);
    FOldCfgLoaded = P.GetState_ParameterAsBoolean("OldCfgLoaded").value_or(false);
    // Comes before the record check, so an existing .cfg file is used even when the text is empty
    // or belongs to another record. The flag must be read first, or a setup already converted
    // would be replaced by the file again.
    if (!FOldCfgLoaded && OldCfgFileExists()) {
        Import_FromFile();
        return;
    }
    auto record = P.GetState_ParameterAsString("Record");
    if (!record || CompareNoCase(*record, "XSpiceNetlistView") != 0) {
        return;
    }
    // A value that fails to convert ends the load at that point: what was read before it stays,
    // and the entries after it keep their earlier values. The user gets one message for the whole
    // load.
    try {
        if (auto value = P.GetState_ParameterAsInteger("SheetsToNetlist")) {
            // The stored ordinal's low byte, as the host's enumeration reads it.
            SetSheetsToNetlist(static_cast<TSheetsToNetlist>((*value & 0xFF) != 0 ? 1 : 0));
        }
        if (auto value = P.GetState_ParameterAsInteger("NetlistType")) {
            // Folds the low byte to one of two values: 3 gives 1, while 256 has a zero low byte
            // and gives 0.
            NetlistType = static_cast<TNetlistType>((*value & 0xFF) != 0 ? 1 : 0);
        }
        for (int i = 0;; ++i) {
            auto value = P.GetState_ParameterAsString("Variable" + std::to_string(i));
            if (!value) {
                break;
            }
            if (!value->empty()) {
                ActivePlotVariables.Add(*value);
            }
        }
        // Here an ordinal outside the range is ignored and the current choice stays, unlike the
        // two ordinals above, which are folded to 0 or 1.
        if (auto value = P.GetState_ParameterAsInteger("AnalysesDataSavedIndex");
            value && *value >= 0 && *value <= static_cast<int>(TSaveDataFor::eSaveActiveSignals)) {
            SaveDataFor = static_cast<TSaveDataFor>(*value);
        }
        if (auto value = P.GetState_ParameterAsBoolean("SimView_KeepLastSetup")) {
            SimViewKeepLastSetup = *value;
        }
        // The earlier build ignores a stored simulator, just as its export leaves it out, so the
        // value set by SetState_Default remains.
        if (auto value = P.GetState_ParameterAsString("Simulator");
            value && !glNetlistBuild.Earlier) {
            Simulator = *value;
        }
        if (auto value = P.GetState_ParameterAsString("SimIncludeLibs");
            value && !glNetlistBuild.Earlier) {
            SimIncludeLibs = *value;
        }
        for (TAnalysis* analysis : std::initializer_list<TAnalysis*>{
                 &DCSweep, &ACAnalysis, &Transient, &TransFunc, &PoleZero, &NoiseAnalysis, &OpPoint,
                 &ParamSweep, &TempSweep, &MonteCarlo}) {
            analysis->Import_FromParameters(P);
        }
        SpiceOptions.Import_FromParameters(P);
        // The stored list replaces the current one, even when the text names no parameters.
        // Reading stops at the first missing ParamName number; a name without a value is kept with
        // an empty one.
        GlobalParameters.Clear();
        for (int i = 0;; ++i) {
            auto name = P.GetState_ParameterAsString("ParamName" + std::to_string(i));
            if (!name) {
                break;
            }
            GlobalParameters.AddParameter(
                *name, P.GetState_ParameterAsString("ParamValue" + std::to_string(i)).value_or(""));
        }
    } catch (conversion_error const&) {
        ShowError("Error loading simulation setup parameters");
    }
}

// The old setup file sits beside the project with its extension replaced: /work/amp.prj gives
// /work/amp.cfg. Without a generator or a project path the result is empty, which OldCfgFileExists
// treats as no file.
std::string TXSpiceNetlistSettings::GetCfgFilename() const {
    if (!FOutputGenerator) {
        return {};
    }
    std::string const project = FOutputGenerator->ProjectFullPath();
    if (project.empty()) {
        return {};
    }
    return std::filesystem::path(project).replace_extension(".cfg").string();
}

bool TXSpiceNetlistSettings::OldCfgFileExists() const {
    std::string const name = GetCfgFilename();
    std::error_code ec;
    // The overload taking an error code does not throw on a file system error, so a path that
    // can't be examined counts as absent.
    return !name.empty() && std::filesystem::is_regular_file(name, ec);
}

void TXSpiceNetlistSettings::Import_FromFile() {
    Import_FromFile(GetCfgFilename());
}

// Takes a copy of what was read from the design, replacing the previous one. The arguments must
// not be NetlistInfo's own lists, because these are cleared before anything is copied.
void TXSpiceNetlistSettings::SetState_NetlistInfo(
    double AMinFrequency, double AMaxFrequency, int AnAcSources,
    TSortedNames const& APartSourceList, TSortedNames const& ADesignatorParamList,
    TSortedNames const& AParamSweepVarList, TSortedNames const& AVoltageNodeNameList,
    TSortedNames const& ASupplyNodeNameList, TSortedNames const& ACurrentNodeNameList,
    TSortedNames const& AImpedanceNodeNameList, TSortedNames const& APowerNodeNameList) {
    NetlistInfo.Clear();
    NetlistInfo.MinFrequency = AMinFrequency;
    NetlistInfo.MaxFrequency = AMaxFrequency;
    NetlistInfo.AcSources = AnAcSources;
    copy_names(NetlistInfo.PartSourceList, APartSourceList);
    copy_names(NetlistInfo.DesignatorParamList, ADesignatorParamList);
    copy_names(NetlistInfo.ParamSweepVarList, AParamSweepVarList);
    // Global parameters can be swept like the design's own variables, so their names join the
    // list. They are taken as they stand now; parameters changed later appear only after another
    // call.
    for (std::size_t i = 0; i < GlobalParameters.Count(); ++i) {
        NetlistInfo.ParamSweepVarList.Add(GlobalParameters.GetParameter(i).ParameterName);
    }
    copy_names(NetlistInfo.VoltageNodeNameList, AVoltageNodeNameList);
    // Node 0 is the SPICE ground and its voltage is zero by definition. Removing it also keeps it
    // from becoming the fallback plot in GetState_VoltaicAnalysesStrings, which takes the first
    // name.
    NetlistInfo.VoltageNodeNameList.Remove("0");
    copy_names(NetlistInfo.SupplyNodeNameList, ASupplyNodeNameList);
    copy_names(NetlistInfo.CurrentNodeNameList, ACurrentNodeNameList);
    copy_names(NetlistInfo.ImpedanceNodeNameList, AImpedanceNodeNameList);
    copy_names(NetlistInfo.PowerNodeNameList, APowerNodeNameList);
}

// Having no reader counts as success and leaves NetlistInfo unchanged; otherwise the reader works
// on this object and its result is passed on.
bool TXSpiceNetlistSettings::SetState_SchNetlistInfo() {
    if (!NetlistInfoReader) {
        return true;
    }
    return NetlistInfoReader(*this);
}

// Discards what Strings held and builds the section in output order, with empty entries as blank
// lines. Options come first, then the analyses, then the global parameters, whose heading appears
// only when there are some.
void TXSpiceNetlistSettings::GetState_AnalysesStrings(std::vector<std::string>& Strings) const {
    Strings.clear();
    Strings.emplace_back();
    SpiceOptions.GetState_NetlistStrings(Strings);
    Strings.emplace_back();
    Strings.emplace_back("*Selected Circuit Analyses:");
    OpPoint.GetState_NetlistStrings(Strings);
    Transient.GetState_NetlistStrings(Strings);
    DCSweep.GetState_NetlistStrings(Strings);
    ACAnalysis.GetState_NetlistStrings(Strings);
    if (GlobalParameters.Count() > 0) {
        Strings.emplace_back();
        Strings.emplace_back("*Global Parameters:");
        GlobalParameters.GetState_NetlistStrings(Strings);
    }
}

// Makes sure there is something to run, asking the user before it changes the setup. Consent
// enables the transient analysis and adds no error; refusal adds one. Errors must not be null,
// which GetState_SetupErrors checks beforehand.
void TXSpiceNetlistSettings::CheckEnabledAnalyses(TErrorList* Errors) {
    // These three repeat another analysis and give nothing to run by themselves, so they are
    // judged separately from the rest.
    bool const sweeps = ParamSweep.Enabled || TempSweep.Enabled || MonteCarlo.Enabled;
    if (!sweeps) {
        if (DCSweep.Enabled || ACAnalysis.Enabled || NoiseAnalysis.Enabled || TransFunc.Enabled ||
            PoleZero.Enabled || Transient.Enabled || OpPoint.Enabled) {
            return;
        }
        if (ConfirmYesNo("No Analyses have been enabled.\r\nEnable default Transient Analysis?")) {
            Transient.Enabled = true;
        } else {
            Errors->push_back("Error: No Analyses have been enabled.");
        }
        return;
    }
    // The pole-zero analysis does not carry the sweeps.
    if (OpPoint.Enabled || ACAnalysis.Enabled || DCSweep.Enabled || NoiseAnalysis.Enabled ||
        Transient.Enabled || TransFunc.Enabled) {
        return;
    }
    std::string m = "Transient, AC Small Signal, DC Sweep, Noise, Transfer Function or Operating "
                    "Point must be enabled to run ";
    if (ParamSweep.Enabled) {
        m += "Parameter Sweep, ";
    }
    if (TempSweep.Enabled) {
        m += "Temperature Sweep, ";
    }
    if (MonteCarlo.Enabled) {
        m += "Monte Carlo, ";
    }
    // Drops the last ", ". At least one sweep is enabled here, so there is always one to drop:
    // with parameter sweep and Monte Carlo the text ends "Parameter Sweep, Monte Carlo, " and
    // becomes "Parameter Sweep, Monte Carlo.".
    m.resize(m.size() - 2);
    m += ".";
    if (ConfirmYesNo(m + " Enable default Transient Analysis?")) {
        Transient.Enabled = true;
    } else {
        Errors->push_back("Error: " + m);
    }
}

// Collects the setup errors and, through the first call, may enable the transient analysis. Does
// nothing when Errors is null, so no question is asked either.
void TXSpiceNetlistSettings::GetState_SetupErrors(TErrorList* Errors) {
    if (Errors == nullptr) {
        return;
    }
    // Must come first: if the user accepts the transient analysis here, its setup is still checked
    // in the loop below.
    CheckEnabledAnalyses(Errors);
    (void)DCSweep.CheckState_AnalysisSetup(Errors);
    // The source count comes from NetlistInfo, so SetState_NetlistInfo must have run for the
    // current design.
    if (ACAnalysis.Enabled && NetlistInfo.AcSources <= 0) {
        Errors->push_back("Error: No source specified in AC Small Signal");
    }
    // The DC sweep is missing from this list because it was checked above, ahead of the AC source
    // test; adding it would report its errors twice.
    for (TAnalysis const* analysis : std::initializer_list<TAnalysis const*>{
             &ACAnalysis, &Transient, &TransFunc, &PoleZero, &NoiseAnalysis, &ParamSweep,
             &TempSweep, &MonteCarlo}) {
        (void)analysis->CheckState_AnalysisSetup(Errors);
    }
}

// Writes one save line for each enabled analysis, all with the same signals. The text from
// GetState_SignalsText starts with a space, so a line reads ".PUNCH TRAN  V(OUT) I(R1)" with two
// spaces after the keyword.
void TXSpiceNetlistSettings::WriteVoltaicPunchStrings(std::ostream& file,
                                                      std::string_view signals) const {
    // The native dialect saves signals with ".PUNCH" (its scanner knows no ".pch").
    struct punch {
        // A reference to the settings' own member, so Enabled is read as it stands at the time of
        // writing.
        TAnalysis const& analysis;
        std::string_view keyword;
    };
    punch const lines[] = {{ACAnalysis, ".PUNCH AC "},  {DCSweep, ".PUNCH DC "},
                           {Transient, ".PUNCH TRAN "}, {NoiseAnalysis, ".PUNCH NOISE "},
                           {TransFunc, ".PUNCH TF "},   {PoleZero, ".PUNCH PZ "},
                           {OpPoint, ".PUNCH OP "}};
    file << crlf << "*Save Signals" << crlf;
    for (punch const& p : lines) {
        if (p.analysis.Enabled) {
            file << p.keyword << signals << crlf;
        }
    }
    file << crlf;
}

// Joins the active variables into one text with a space before each: OUT, R1[i] and Q1[ib] give "
// V(OUT) I(R1)", the last being left out because it has no expression. An empty result makes
// GetState_StatementBlocks omit the save lines.
std::string TXSpiceNetlistSettings::GetState_SignalsText() const {
    std::string signals;
    if (SaveDataFor != TSaveDataFor::eSaveActiveSignals) {
        return signals; // the generator builds these from the design's node lists
    }
    for (std::string const& variable : ActivePlotVariables.Items()) {
        std::string const expression = GetOutputExpression(variable);
        if (!expression.empty()) {
            signals += " " + expression;
        }
    }
    return signals;
}

// Puts the save lines ahead of the options and analyses and returns the text with CRLF line ends.
// The decimal separator is held at '.' throughout, as a comma from the user's locale would not be
// a SPICE number.
std::string TXSpiceNetlistSettings::GetState_StatementBlocks(std::string_view signals) const {
    host::platform::scoped_decimal_separator point('.');
    std::ostringstream out;
    if (!signals.empty()) {
        WriteVoltaicPunchStrings(out, signals);
    }
    std::vector<std::string> section;
    GetState_AnalysesStrings(section);
    for (std::string const& line : section) {
        out << line << crlf;
    }
    out << crlf;
    return out.str();
}

// Builds the plot lines for the AC, DC and transient analyses, in that order and only for those
// enabled. Strings is replaced, not extended.
void TXSpiceNetlistSettings::GetState_VoltaicAnalysesStrings(
    std::vector<std::string>& Strings) const {
    Strings.clear();
    auto plot_lines = [this, &Strings](std::string_view word) {
        std::string accumulated;
        // Emits the gathered signals as one line and empties the buffer, so that the next line
        // starts afresh.
        auto flush = [&]() {
            Strings.push_back("*PLOT " + std::string(word) + " -1 1" + accumulated);
            accumulated.clear();
        };
        // With nothing chosen, the first voltage node is plotted so that the analysis still has a
        // curve; without any node, no line is written.
        if (ActivePlotVariables.Empty()) {
            if (!NetlistInfo.VoltageNodeNameList.Empty()) {
                accumulated = " A=" + GetOutputExpression(NetlistInfo.VoltageNodeNameList[0]);
                flush();
            }
            return;
        }
        for (std::string const& variable : ActivePlotVariables.Items()) {
            std::string const expression = GetOutputExpression(variable);
            if (expression.empty()) {
                continue;
            }
            accumulated += " A=" + expression;
            // The length is tested after adding, so a line may pass 60 characters but an
            // expression is never split. " A=V(OUT)" has 9 characters: six of that length make 54
            // and stay, the seventh makes 63 and ends the line.
            if (accumulated.size() > 60) {
                flush();
            }
        }
        // Writes the remainder; the test prevents a line without signals when the last expression
        // has just filled one or none was usable.
        if (!accumulated.empty()) {
            flush();
        }
    };
    if (ACAnalysis.Enabled) {
        plot_lines("AC");
    }
    if (DCSweep.Enabled) {
        plot_lines("DC");
    }
    if (Transient.Enabled) {
        plot_lines("TRAN");
    }
}

// Writes the same four analyses in the same order as GetState_AnalysesStrings, but straight to the
// stream and through their other print method.
void TXSpiceNetlistSettings::WriteVoltaicAnalysisStrings(std::ostream& file) const {
    file << "*Selected Circuit Analyses:" << crlf;
    OpPoint.Print_VoltaicNetlistStrings(file);
    Transient.Print_VoltaicNetlistStrings(file);
    DCSweep.Print_VoltaicNetlistStrings(file);
    ACAnalysis.Print_VoltaicNetlistStrings(file);
}

// Writes at most one option block under the heading. The transient block goes first and wins when
// several analyses are enabled, since it alone sets tran_limiting; with transient and AC both on,
// the second block is not written. If none of the four is enabled, only the heading appears.
void TXSpiceNetlistSettings::WriteVoltaicOptionsStrings(std::ostream& file) const {
    file << crlf << "*LUMENTA Simulation Engine Global Options" << crlf;
    if (Transient.Enabled) {
        file << ".options\r\n+ round_abstol=1\r\n+ round_reltol=1\r\n+ tran_limiting=true\r\n"
                "+ check_dcmax=false\r\n+ maxmos_dim=1000000000\r\n"
             << crlf;
    } else if (ACAnalysis.Enabled || DCSweep.Enabled || OpPoint.Enabled) {
        file << ".options\r\n+ round_abstol=1\r\n+ round_reltol=1\r\n+ maxmos_dim=1000000000\r\n"
                "+ check_dcmax=false\r\n"
             << crlf;
    }
}

// The caller owns the returned settings, which start with the defaults and share ownership of the
// generator. A null generator is accepted; there is then no old .cfg file to load.
std::unique_ptr<TXSpiceNetlistSettings>
CreateNetlistSettings(std::shared_ptr<host::sdk::IOutputGenerator> AOutputGenerator) {
    return std::make_unique<TXSpiceNetlistSettings>(std::move(AOutputGenerator));
}

} // namespace lumenta
