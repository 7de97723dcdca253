// The analyses' netlist statements and their set-up checks.
#include "lumenta/netlist/analyses.h"
#include "lumenta/netlist/netlist_build.h"
#include "lumenta/netlist/netlist_settings.h"
#include "lumenta/netlist/xspice_util.h"

#include <cmath>
#include <ostream>

namespace lumenta {

namespace {

using XSpice_Util::FormatG4;
using XSpice_Util::Trim;
using XSpice_Util::UpperCase;

// Turns the stored settings of each simulation analysis into netlist statements and checks those
// settings for errors. For each analysis, one method appends its statements to a string list, one
// writes to a stream for the second output, and one checks the set-up, stopping at the first
// broken rule or gathering bad names and passing the message to Fail. A disabled analysis writes
// nothing and passes its check. The writers do not check ranges or names themselves, so the check
// has to run first. The global glNetlistBuild.Earlier selects between two layouts for the
// operating point, transient, AC and DC sweep statements, and must be set before any of them is
// written.
constexpr std::string_view crlf = "\r\n";

bool same_no_case(std::string_view a, std::string_view b) {
    return CompareNoCase(a, b) == 0;
}

// The options text comes back through an out parameter; this wrapper lets the statement builders
// append it inside an expression.
std::string options_param_string(TXSpiceNetlistSettings const& settings) {
    std::string p;
    settings.SpiceOptions.GetState_cNetlistParamString(p);
    return p;
}

// The four rules of a sweep range; the first failing one's message, or none.
struct range_messages {
    // Callers fill these by position, so the order of the four messages is part of the contract.
    // They are views and must point at text that outlives the check, as string literals do.
    std::string_view different, positive, negative, too_large;
};

// Returns a view of the message for the first rule that fails, or an empty view when the range is
// good. A sweep from 10 down to 0 with step -2 passes; with step 2 it fails the third rule and
// returns the negative message.
std::string_view range_failure(double start, double stop, double step, range_messages const& m) {
    if (start == stop) {
        return m.different;
    }
    // Written as a negation so that a zero or NaN step fails as well. The mirrored test below does
    // the same for a falling sweep.
    if (start < stop && !(step > 0)) {
        return m.positive;
    }
    if (start > stop && !(step < 0)) {
        return m.negative;
    }
    // The sign is already known to match the direction, so comparing magnitudes is enough. A step
    // equal to the whole span is allowed: from 0 to 5, step 5 passes and step 6 is too large.
    if (std::fabs(step) > std::fabs(stop - start)) {
        return m.too_large;
    }
    return {};
}

// Temperature can be swept by DC sweep like a source but is not looked up in the netlist's source
// list, so the DC check uses this to bypass that lookup.
bool is_temp_source(std::string_view name) {
    return same_no_case(name, "Option[TEMP]");
}

} // namespace

// Operating point

std::string TOperatingPointAnalysis::StatementText() const {
    // The earlier build takes the bare statement; options, RDINIT, WRINIT, INITERROR and the
    // additional lines all belong to the other layout.
    if (glNetlistBuild.Earlier) {
        return ".OP";
    }
    // The options follow on the first line. Each later setting starts with a line end and a plus
    // sign, which continues the statement, so the text never ends in a line end of its own unless
    // the options text stands last and brings one. Callers add the final one.
    std::string s = ".OP " + options_param_string(Owner());
    if (RdInit != "NONE") {
        s += std::string(crlf) + "+ RDINIT=" + RdInit;
    }
    if (WrInit != "AUTO") {
        s += std::string(crlf) + "+ WRINIT=" + WrInit;
    }
    // Only these two values are written. WARN passes the set-up check but produces no line, which
    // leaves the choice to the simulator.
    if (InitError == "ERROR" || InitError == "IGNORE") {
        s += std::string(crlf) + "+ INITERROR=" + InitError;
    }
    // Trimming first keeps a setting made only of blanks from producing an empty continuation
    // line.
    if (std::string const extra = Trim(additionalParams); !extra.empty()) {
        s += std::string(crlf) + "+ " + extra;
    }
    return s;
}

void TOperatingPointAnalysis::GetState_NetlistStrings(std::vector<std::string>& Strings) const {
    if (Enabled) {
        // The list entry carries its own line end only outside the earlier build, whereas the
        // stream version below adds one in both.
        Strings.push_back(glNetlistBuild.Earlier ? StatementText()
                                                 : StatementText() + std::string(crlf));
    }
}

void TOperatingPointAnalysis::Print_VoltaicNetlistStrings(std::ostream& file) const {
    if (Enabled) {
        file << StatementText() << crlf;
    }
}

bool TOperatingPointAnalysis::CheckState_AnalysisSetup(TErrorList* list) const {
    // The earlier build's statement has no INITERROR line, so there is nothing to check for it.
    if (!Enabled || glNetlistBuild.Earlier) {
        return true;
    }
    // The comparison is exact, so a lower-case value fails here just as it would be missed by the
    // tests in StatementText.
    if (InitError != "IGNORE" && InitError != "WARN" && InitError != "ERROR") {
        return Fail(
            list, "INITERROR-Method to handle invalid names should be among IGNORE,WARN and ERROR",
            "");
    }
    return true;
}

// Transient

void TTransientAnalysis::GetState_NetlistStrings(std::vector<std::string>& Strings) const {
    if (!Enabled) {
        return;
    }
    std::string s = ".TRAN ";
    s += crlf;
    // Appends one finished line to the statement. It holds a reference to s, so it must not be
    // used once s has been moved into the list.
    auto line = [&s](std::string_view text) {
        s += text;
        s += crlf;
    };
    // The two layouts differ in more than order: here -1 is written like any other value, and the
    // tolerance, GMIN, CMIN, IC and additional lines do not appear.
    if (glNetlistBuild.Earlier) {
        // Every value written, then device limiting and the skipped operating point as
        // options of their own.
        line("+ TSTEP=" + FormatG4(StepTime));
        line("+ TSTOP=" + FormatG4(StopTime));
        line("+ TSTART=" + FormatG4(StartTime));
        line("+ TMAX=" + FormatG4(MaxStepTime));
        line("+ TRES=" + FormatG4(Tres));
        line("+ MAX_LIMITING_ITERS=" + std::to_string(MaxLimitingIters));
        line("+ MAXITERS=" + std::to_string(MaxIters));
        line("+ LTERATIO=" + std::to_string(LteRatio));
        line("+ LTERELRATIO=" + std::to_string(LteRelRatio));
        line(OptStep ? "+ OPTSTEP=ON" : "+ OPTSTEP=OFF");
        if (UseInitialConditions) {
            line("+ UIC=1");
        }
        // The statement is complete and goes in as one multi-line entry. The blank entry and the
        // heading after it are added even when neither option below is set.
        Strings.push_back(std::move(s));
        Strings.emplace_back();
        Strings.emplace_back("*Transient Analysis Specific Options");
        // The options entry is made only if at least one flag is set, so that no bare .OPTIONS
        // line is written. With both flags it holds the keyword followed by two continuation
        // lines, without a closing line end.
        if (UseInitialConditions || TranLimiting) {
            std::string options = ".OPTIONS ";
            // In this layout the initial-conditions flag appears twice: as UIC=1 in the statement
            // above and as SKIP_TRANOP here.
            if (UseInitialConditions) {
                options += crlf;
                options += "+ SKIP_TRANOP=TRUE";
            }
            if (TranLimiting) {
                options += crlf;
                options += "+ TRAN_LIMITING=TRUE";
            }
            Strings.push_back(std::move(options));
        }
        return;
    }
    line("+ TSTOP=" + FormatG4(StopTime));
    line("+ TSTART=" + FormatG4(StartTime));
    line("+ TRES=" + FormatG4(Tres));
    line("+ LTERATIO=" + std::to_string(LteRatio));
    line("+ LTERELRATIO=" + std::to_string(LteRelRatio));
    line("+ IABSTOL=" + FormatG4(Iabstol));
    line("+ RELTOL=" + FormatG4(Reltol));
    line("+ VABSTOL=" + FormatG4(Vabstol));
    line("+ KCLTOL=" + FormatG4(Kcltol));
    // In these four settings -1 means not set, and the line is left out so that the simulator uses
    // its own value. The set-up check lets -1 through for the two step times for the same reason.
    if (MaxStepTime != -1) {
        line("+ TMAX=" + FormatG4(MaxStepTime));
    }
    if (StepTime != -1) {
        line("+ TSTEP=" + FormatG4(StepTime));
    }
    if (MaxLimitingIters != -1) {
        line("+ MAX_LIMITING_ITERS=" + std::to_string(MaxLimitingIters));
    }
    if (MaxIters != -1) {
        line("+ MAXITERS=" + std::to_string(MaxIters));
    }
    // Values that round to the default in the stored form are left to the simulator.
    if (XSpice_Util::ReadDecimal(FormatG4(Gmin)) != 1e-12) {
        line("+ GMIN=" + FormatG4(Gmin));
    }
    if (XSpice_Util::ReadDecimal(FormatG4(Cmin)) != 1e-15) {
        line("+ CMIN=" + FormatG4(Cmin));
    }
    if (Ic != "ALL") {
        line("+ IC=" + Ic);
    }
    line(OptStep ? "+ OPTSTEP=ON" : "+ OPTSTEP=OFF");
    if (UseInitialConditions) {
        line("+ UIC=1");
    }
    if (std::string const extra = Trim(additionalParams); !extra.empty()) {
        line("+ " + extra);
    }
    Strings.push_back(std::move(s));
    // An empty entry after the statement separates it from whatever is added to the list next.
    Strings.emplace_back();
}

// Streams the same settings line by line instead of building one string. The keys are mostly lower
// case and the order differs from the list version, so a setting added to one method has to be
// added to the other by hand.
void TTransientAnalysis::Print_VoltaicNetlistStrings(std::ostream& file) const {
    if (!Enabled) {
        return;
    }
    // Each line is ended as it is written, so the statement is complete at whatever point the
    // method returns.
    auto line = [&file](std::string_view text) { file << text << crlf; };
    line(".TRAN ");
    if (glNetlistBuild.Earlier) {
        // The statement's lines in lower case; the options block is not written here.
        line("+ tstep=" + FormatG4(StepTime));
        line("+ tstop=" + FormatG4(StopTime));
        line("+ tstart=" + FormatG4(StartTime));
        line("+ tmax=" + FormatG4(MaxStepTime));
        line("+ tres=" + FormatG4(Tres));
        line("+ max_limiting_iters=" + std::to_string(MaxLimitingIters));
        line("+ maxiters=" + std::to_string(MaxIters));
        line("+ lteratio=" + std::to_string(LteRatio));
        line("+ lterelratio=" + std::to_string(LteRelRatio));
        line(OptStep ? "+ optstep=on" : "+ optstep=off");
        if (UseInitialConditions) {
            line("+ uic=1");
        }
        return;
    }
    line("+ tstart=" + FormatG4(StartTime));
    line("+ tstop=" + FormatG4(StopTime));
    line("+ tres=" + FormatG4(Tres));
    line("+ lteratio=" + std::to_string(LteRatio));
    line("+ lterelratio=" + std::to_string(LteRelRatio));
    line("+ Iabstol=" + FormatG4(Iabstol));
    line("+ Reltol=" + FormatG4(Reltol));
    line("+ Vabstol=" + FormatG4(Vabstol));
    line("+ Kcltol=" + FormatG4(Kcltol));
    line(OptStep ? "+ optstep=on" : "+ optstep=off");
    // As in the list version, -1 marks a value that was not set and is not written.
    if (StepTime != -1) {
        line("+ tstep=" + FormatG4(StepTime));
    }
    if (MaxStepTime != -1) {
        line("+ tmax=" + FormatG4(MaxStepTime));
    }
    if (MaxLimitingIters != -1) {
        line("+ max_limiting_iters=" + std::to_string(MaxLimitingIters));
    }
    if (MaxIters != -1) {
        line("+ maxiters=" + std::to_string(MaxIters));
    }
    // The test reads back the formatted text instead of comparing Gmin directly, so the decision
    // rests on the value as the simulator would see it. Cmin below follows the same rule.
    if (XSpice_Util::ReadDecimal(FormatG4(Gmin)) != 1e-12) {
        line("+ gmin=" + FormatG4(Gmin));
    }
    if (XSpice_Util::ReadDecimal(FormatG4(Cmin)) != 1e-15) {
        line("+ cmin=" + FormatG4(Cmin));
    }
    if (Ic != "ALL") {
        line("+ Ic=" + Ic);
    }
    if (UseInitialConditions) {
        line("+ uic=1");
    }
    if (std::string const extra = Trim(additionalParams); !extra.empty()) {
        line("+ " + extra);
    }
}

// The order of the tests matters: later ones rely on what earlier ones have established, and only
// the first failure is reported.
bool TTransientAnalysis::CheckState_AnalysisSetup(TErrorList* list) const {
    if (!Enabled) {
        return true;
    }
    constexpr std::string_view name = "Transient";
    if (!(StartTime >= 0)) {
        return Fail(list, "START time must be greater than zero", name);
    }
    // The negated form also fails a NaN stop time. From here on the span from start to stop is
    // known to be positive.
    if (!(StopTime > StartTime)) {
        return Fail(list, "STOP time must be greater than START time", name);
    }
    if (!(StepTime == -1 || StepTime > 0)) {
        return Fail(list, "STEP time must be greater than zero", name);
    }
    // An unset step of -1 passes, because the span is positive. With start 0 and stop 0.01, a step
    // of 0.02 fails and a step of 0.01 is still accepted.
    if (StepTime > StopTime - StartTime) {
        return Fail(list, "STEP time is too large", name);
    }
    if (!(MaxStepTime == -1 || MaxStepTime > 0)) {
        return Fail(list, "Max STEP time must be greater than zero", name);
    }
    // The same limit as for the step time, and -1 again passes as not set.
    if (MaxStepTime > StopTime - StartTime) {
        return Fail(list, "Max STEP time is too large", name);
    }
    // Upper case is used for this comparison only. Ic itself stays as stored, and the writers
    // print it in that form.
    std::string const ic = UpperCase(Ic);
    if (ic != "ALL" && ic != "NODE" && ic != "NONE" && ic != "DEV") {
        return Fail(list, "IC value should be among \"ALL\", \"NODE\", \"DEV\", \"NONE\"", name);
    }
    return true;
}

// AC

std::string TACAnalysis::StatementText() const {
    std::string s = ".AC ";
    s += SweepTypeText(SweepType);
    // These values are positional: the number of points comes right after the sweep type, then the
    // start and the stop frequency.
    s += " " + std::to_string(TestPoints) + " " + FormatG4(StartFreq) + " " + FormatG4(StopFreq);
    if (glNetlistBuild.Earlier) {
        return s; // one line: no tolerance or additional lines in this build
    }
    s += " " + options_param_string(Owner());
    if (std::string const extra = Trim(AdditionalParams); !extra.empty()) {
        s += std::string(crlf) + "+ " + extra;
    }
    return s;
}

void TACAnalysis::GetState_NetlistStrings(std::vector<std::string>& Strings) const {
    if (Enabled) {
        // As with the operating point, only the later layout's entry ends in a line end.
        Strings.push_back(glNetlistBuild.Earlier ? StatementText()
                                                 : StatementText() + std::string(crlf));
    }
}

void TACAnalysis::Print_VoltaicNetlistStrings(std::ostream& file) const {
    if (Enabled) {
        file << StatementText() << crlf;
    }
}

bool TACAnalysis::CheckState_AnalysisSetup(TErrorList* list) const {
    if (!Enabled) {
        return true;
    }
    constexpr std::string_view name = "AC Small Signal";
    // Three points is the smallest accepted number.
    if (!(TestPoints > 2)) {
        return Fail(list, "Number of test points must be greater than two", name);
    }
    // A sweep by decades or octaves cannot begin at zero frequency; the rule is applied whatever
    // SweepType is.
    if (!(StartFreq > 0)) {
        return Fail(list, "Start frequency must be greater than zero", name);
    }
    if (!(StopFreq > StartFreq)) {
        return Fail(list, "Stop frequency must be greater than start frequency", name);
    }
    return true;
}

// Noise

void TNoiseAnalysis::GetState_NetlistStrings(std::vector<std::string>& Strings) const {
    if (!Enabled) {
        return;
    }
    // Builds a single line in which the output is a voltage, either of one node or between two.
    // Output OUT with reference IN gives V(OUT,IN).
    std::string s = ".NOISE V(" + OutputNode;
    // Node 0 is ground in SPICE, and an empty reference is treated the same way: the second node
    // is left out and the output is written as V(OUT).
    if (ReferenceNode != "0" && !ReferenceNode.empty()) {
        s += "," + ReferenceNode;
    }
    s += ") " + SourceName + " ";
    s += SweepTypeText(SweepType);
    s += " " + std::to_string(TestPoints) + " " + FormatG4(StartFreq) + " " + FormatG4(StopFreq);
    // The count is optional and comes last, so zero simply leaves it off. A negative count is
    // dropped here too, but the set-up check rejects it.
    if (PointsPerSummary > 0) {
        s += " " + std::to_string(PointsPerSummary);
    }
    Strings.push_back(std::move(s));
}

void TNoiseAnalysis::Print_VoltaicNetlistStrings(std::ostream& file) const {
    if (Enabled) {
        // A line starting with an asterisk is a comment in a SPICE netlist, so the enabled
        // analysis leaves a visible note and no statement.
        file << "*Noise Analysis is not supported currently." << crlf;
    }
}

bool TNoiseAnalysis::CheckState_AnalysisSetup(TErrorList* list) const {
    if (!Enabled) {
        return true;
    }
    constexpr std::string_view name = "Noise";
    TNetlistInfo const& info = Owner().NetlistInfo;
    // An empty name is tested before the lookup so that a missing source and an unknown one get
    // different messages.
    if (SourceName.empty()) {
        return Fail(list, "No SOURCE specified", name);
    }
    if (!info.SourceExists(SourceName)) {
        return Fail(list, "Invalid SOURCE specified", name);
    }
    if (OutputNode.empty()) {
        return Fail(list, "No OUTPUT specified", name);
    }
    // Case is ignored, so OUT and out count as the same node.
    if (same_no_case(OutputNode, ReferenceNode)) {
        return Fail(list, "OUTPUT And REFERENCE nodes must be different", name);
    }
    if (!(TestPoints > 2)) {
        return Fail(list, "Number of test points must be greater than two", name);
    }
    if (!(StartFreq > 0)) {
        return Fail(list, "START frequency must be greater than zero", name);
    }
    if (!(StopFreq > StartFreq)) {
        return Fail(list, "STOP frequency must be greater than start frequency", name);
    }
    if (PointsPerSummary < 0) {
        return Fail(list, "Number of points per summary must be zero or greater", name);
    }
    return true;
}

// Parameter sweep

void TParameterSweepAnalysis::GetState_NetlistStrings(std::vector<std::string>& Strings) const {
    if (!Enabled) {
        return;
    }
    // Puts both sweeps on one line, the primary first. The word relative, when present, stands
    // between a variable and its three numbers.
    std::string s = "SWEEP " + PrimarySweepVar;
    if (PrimaryRelative) {
        s += " relative";
    }
    s += " " + FormatG4(PrimaryStart) + " " + FormatG4(PrimaryStop) + " " + FormatG4(PrimaryStep);
    // A secondary sweep without a variable is left out entirely, since its numbers would otherwise
    // follow the primary ones with no name.
    if (SecondaryEnabled && !SecondarySweepVar.empty()) {
        s += " " + SecondarySweepVar;
        if (SecondaryRelative) {
            s += " relative";
        }
        s += " " + FormatG4(SecondaryStart) + " " + FormatG4(SecondaryStop) + " " +
             FormatG4(SecondaryStep);
    }
    Strings.push_back(std::move(s));
}

void TParameterSweepAnalysis::Print_VoltaicNetlistStrings(std::ostream& file) const {
    if (Enabled) {
        file << "*Parameteric Sweep is currently not supported" << crlf;
    }
}

// A variable is valid if its designator, the part before any bracket, is in the netlist, or if the
// whole text names a global parameter. The parameter inside the brackets is not looked up itself;
// it only matters for the Position case.
bool TParameterSweepAnalysis::VariableValid(std::string_view variable) const {
    TXSpiceNetlistSettings const& settings = Owner();
    TSortedNames const& designators = settings.NetlistInfo.DesignatorParamList;
    std::string designator(variable);
    std::size_t const open = variable.find('[');
    if (open != std::string_view::npos) {
        designator = std::string(variable.substr(0, open));
        std::size_t const close = variable.find(']', open + 1);
        // Without a closing bracket, the rest of the text is taken as the parameter. For
        // RP1[Position], the brackets are at 3 and 12, so the length is 12 - 3 - 1 = 8.
        std::string_view const parameter = variable.substr(
            open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
        // A potentiometer's position belongs to its first part.
        if (!designators.Contains(designator) && same_no_case(parameter, "Position") &&
            designators.Contains(designator + "A")) {
            // RP1[Position] is therefore accepted when the netlist has no RP1 but does have RP1A.
            // Only the local copy changes; the stored variable keeps its name.
            designator += "A";
        }
    }
    if (designators.Contains(designator)) {
        return true;
    }
    // Global parameters are compared with the full text, brackets included, and without regard to
    // case.
    for (std::size_t i = 0; i < settings.GlobalParameters.Count(); ++i) {
        if (same_no_case(settings.GlobalParameters.GetParameter(i).ParameterName, variable)) {
            return true;
        }
    }
    return false;
}

bool TParameterSweepAnalysis::CheckState_AnalysisSetup(TErrorList* list) const {
    if (!Enabled) {
        return true;
    }
    constexpr std::string_view name = "Parameter Sweep";
    if (!VariableValid(PrimarySweepVar)) {
        return Fail(list, "Invalid or missing PRIMARY sweep variable", name);
    }
    std::string_view failure = range_failure(PrimaryStart, PrimaryStop, PrimaryStep,
                                             {"The primary START And STOP values must be different",
                                              "The primary STEP value must be greater than zero",
                                              "The primary STEP value must be less than zero",
                                              "The primary STEP value is too large"});
    if (!failure.empty()) {
        return Fail(list, failure, name);
    }
    // The secondary fields are examined only when that sweep is switched on, so stale values in a
    // disabled one do no harm.
    if (SecondaryEnabled) {
        if (!VariableValid(SecondarySweepVar)) {
            return Fail(list, "Invalid or missing SECONDARY variable", name);
        }
        // The full texts are compared, so two different parameters of the same part may be swept
        // together.
        if (same_no_case(PrimarySweepVar, SecondarySweepVar)) {
            return Fail(list, "PRIMARY And SECONDARY sweep variables must be different", name);
        }
        failure = range_failure(SecondaryStart, SecondaryStop, SecondaryStep,
                                {"The secondary START And STOP values must be different",
                                 "The secondary STEP value must be greater than zero",
                                 "The secondary STEP value must be less than zero",
                                 "The secondary STEP value is too large"});
        if (!failure.empty()) {
            return Fail(list, failure, name);
        }
    }
    return true;
}

// DC sweep

std::string TDCSweepAnalysis::StatementText() const {
    std::string s = ".DC " + PrimaryName + " " + FormatG4(PrimaryStart) + " " +
                    FormatG4(PrimaryStop) + " " + FormatG4(PrimaryStep);
    // Unlike the parameter sweep, the flag alone decides here; the set-up check is what ensures
    // that the secondary name is not empty.
    if (SecondaryEnabled) {
        s += " " + SecondaryName + " " + FormatG4(SecondaryStart) + " " + FormatG4(SecondaryStop) +
             " " + FormatG4(SecondaryStep);
    }
    if (glNetlistBuild.Earlier) {
        return s; // no tolerance or additional lines in this build
    }
    s += " " + options_param_string(Owner());
    if (std::string const extra = Trim(AdditionalParams); !extra.empty()) {
        s += std::string(crlf) + "+ " + extra;
    }
    return s;
}

void TDCSweepAnalysis::GetState_NetlistStrings(std::vector<std::string>& Strings) const {
    if (Enabled) {
        // The line end is added in both builds here, unlike the AC and operating point entries.
        Strings.push_back(StatementText() + std::string(crlf));
    }
}

void TDCSweepAnalysis::Print_VoltaicNetlistStrings(std::ostream& file) const {
    if (Enabled) {
        file << StatementText() << crlf;
    }
}

bool TDCSweepAnalysis::CheckState_AnalysisSetup(TErrorList* list) const {
    if (!Enabled) {
        return true;
    }
    constexpr std::string_view name = "DC Transfer";
    TNetlistInfo const& info = Owner().NetlistInfo;
    if (PrimaryName.empty()) {
        return Fail(list, "No PRIMARY SOURCE specified", name);
    }
    // The temperature option is accepted by name; anything else has to be a source in the netlist.
    if (!is_temp_source(PrimaryName) && !info.SourceExists(PrimaryName)) {
        return Fail(list, "Invalid PRIMARY SOURCE specified", name);
    }
    std::string_view failure = range_failure(PrimaryStart, PrimaryStop, PrimaryStep,
                                             {"The PRIMARY START And STOP values must be different",
                                              "The PRIMARY STEP value must be greater than zero",
                                              "The PRIMARY STEP value must be less than zero",
                                              "The PRIMARY STEP value is too large"});
    if (!failure.empty()) {
        return Fail(list, failure, name);
    }
    if (SecondaryEnabled) {
        if (SecondaryName.empty()) {
            return Fail(list, "No SECONDARY SOURCE specified", name);
        }
        // Tested before the lookup, so naming the primary source again gives this message. It also
        // stops temperature from being used for both sweeps.
        if (same_no_case(SecondaryName, PrimaryName)) {
            return Fail(list, "The SECONDARY And PRIMARY SOURCES must be different", name);
        }
        if (!is_temp_source(SecondaryName) && !info.SourceExists(SecondaryName)) {
            return Fail(list, "Invalid SECONDARY SOURCE", name);
        }
        failure = range_failure(SecondaryStart, SecondaryStop, SecondaryStep,
                                {"The SECONDARY START And STOP values must be different",
                                 "The SECONDARY STEP value must be greater than zero",
                                 "The SECONDARY STEP value must be less than zero",
                                 "The SECONDARY STEP value is too large"});
        if (!failure.empty()) {
            return Fail(list, failure, name);
        }
    }
    return true;
}

// Temperature sweep

void TTemperatureSweepAnalysis::GetState_NetlistStrings(std::vector<std::string>& Strings) const {
    if (Enabled) {
        // Temperature is swept through the general SWEEP command, with the option taking the place
        // of a variable name.
        Strings.push_back("SWEEP OPTION[TEMP] " + FormatG4(StartTemp) + " " + FormatG4(StopTemp) +
                          " " + FormatG4(StepTemp));
    }
}

void TTemperatureSweepAnalysis::Print_VoltaicNetlistStrings(std::ostream& file) const {
    if (Enabled) {
        file << "*Sweep analysis is currently not supported." << crlf;
    }
}

bool TTemperatureSweepAnalysis::CheckState_AnalysisSetup(TErrorList* list) const {
    if (!Enabled) {
        return true;
    }
    // The shared range rules apply unchanged, so a falling sweep such as 100 to 0 with step -25 is
    // valid.
    std::string_view const failure = range_failure(
        StartTemp, StopTemp, StepTemp,
        {"START And STOP values must be different", "STEP value must be greater than zero",
         "STEP value must be less than zero", "STEP value is too large"});
    return failure.empty() ? true : Fail(list, failure, "Temperature Sweep");
}

// Transfer function

void TTransferFunctionAnalysis::GetState_NetlistStrings(std::vector<std::string>& Strings) const {
    if (!Enabled) {
        return;
    }
    // Writes one statement for each voltage node in the netlist. With nodes IN and OUT, reference
    // 0 and source V1, the entries are .TF V(IN) V1 and .TF V(OUT) V1.
    for (std::string const& node : Owner().NetlistInfo.VoltageNodeNameList.Items()) {
        // The voltage of the reference node against itself is zero, so it gets no statement.
        if (node == ReferenceNode) {
            continue;
        }
        std::string s = ".TF V(" + node;
        if (ReferenceNode != "0" && !ReferenceNode.empty()) {
            s += "," + ReferenceNode;
        }
        s += ") " + SourceName;
        Strings.push_back(std::move(s));
    }
}

void TTransferFunctionAnalysis::Print_VoltaicNetlistStrings(std::ostream& file) const {
    if (Enabled) {
        file << "*Transfer Function Analysis is currently not supported" << crlf;
    }
}

bool TTransferFunctionAnalysis::CheckState_AnalysisSetup(TErrorList* list) const {
    if (!Enabled) {
        return true;
    }
    constexpr std::string_view name = "Transfer Function";
    TNetlistInfo const& info = Owner().NetlistInfo;
    if (SourceName.empty()) {
        return Fail(list, "No SOURCE specified", name);
    }
    if (!info.SourceExists(SourceName)) {
        return Fail(list, "Invalid SOURCE specified", name);
    }
    // An empty reference and node 0 both stand for ground and need no lookup, matching the way the
    // statement is written.
    if (!ReferenceNode.empty() && ReferenceNode != "0" && !info.VoltageNodeExists(ReferenceNode)) {
        return Fail(list, "Invalid REFRENCE specified", name);
    }
    return true;
}

// Pole-zero

void TPoleZeroAnalysis::GetState_NetlistStrings(std::vector<std::string>& Strings) const {
    if (Enabled) {
        // The nodes are positional: the input and its reference, then the output and its
        // reference, followed by the transfer type and the analysis type.
        Strings.push_back(".PZ " + Node1 + " " + Node2 + " " + Node3 + " " + Node4 + " " +
                          std::string(PzTfTypeText(TfType)) + " " +
                          std::string(PzAnalTypeText(AnalType)));
    }
}

void TPoleZeroAnalysis::Print_VoltaicNetlistStrings(std::ostream& file) const {
    if (Enabled) {
        file << "*PoleZero Analysis is currently no supported" << crlf;
    }
}

bool TPoleZeroAnalysis::CheckState_AnalysisSetup(TErrorList* list) const {
    if (!Enabled) {
        return true;
    }
    TNetlistInfo const& info = Owner().NetlistInfo;
    struct node_check {
        // Refers to the analysis's own node string without copying it, which is fine because the
        // table lives only for the length of this call.
        std::string const& node;
        std::string_view message;
    };
    node_check const checks[] = {
        {Node1, "Invalid Input Node specified"},
        {Node2, "Invalid Input Reference Node specified"},
        {Node3, "Invalid Output Node specified"},
        {Node4, "Invalid Output Reference Node specified"},
    };
    // Nodes are tested in statement order and the first bad one is reported. An empty name or node
    // 0 is accepted without a lookup.
    for (node_check const& c : checks) {
        if (!c.node.empty() && c.node != "0" && !info.VoltageNodeExists(c.node)) {
            return Fail(list, c.message, "Pole-Zero");
        }
    }
    return true;
}

// Monte Carlo

void TMonteCarloAnalysis::GetState_NetlistStrings(std::vector<std::string>& Strings) const {
    if (!Enabled) {
        return;
    }
    // Holds the parts still due a default tolerance. It starts with every non-empty designator
    // plus its default parameter, loses those with a specific tolerance, and what remains is
    // written after the specific lines.
    std::vector<std::string> work;
    auto work_find = [&work](std::string_view name) {
        for (std::size_t i = 0; i < work.size(); ++i) {
            if (same_no_case(work[i], name)) {
                return static_cast<std::ptrdiff_t>(i);
            }
        }
        // The signed type allows -1 to mean not found; the caller tests for it before using the
        // index as an offset.
        return static_cast<std::ptrdiff_t>(-1);
    };
    for (std::string const& d : Owner().NetlistInfo.DesignatorParamList.Items()) {
        if (!d.empty()) {
            work.push_back(d + GetDefaultTolParameter(d));
        }
    }
    // Each entry is copied because it is edited below, while the stored list must stay as it is.
    for (std::string s : SpecificTol) {
        if (s.find('[') == std::string::npos) {
            std::string const parameter = GetDefaultTolParameter(s);
            if (!parameter.empty()) {
                // With a default parameter of [Value], the entry R1 DEV=5% becomes R1[Value]
                // DEV=5%, which gives it the same form as the names in work.
                std::size_t const blank = s.find(' ');
                s.insert(blank == std::string::npos ? 0 : blank, parameter);
            }
        }
        std::size_t const blank = s.find(' ');
        if (blank != std::string::npos) {
            // Reduces a run of blanks after the name to one. If the first blank is at 5 and the
            // text resumes at 8, the two characters from 6 are erased.
            std::size_t end = blank;
            while (end < s.size() && s[end] == ' ') {
                ++end;
            }
            s.erase(blank + 1, end - blank - 1);
            // The name before the blank is looked up in work and removed, so a part with its own
            // tolerance does not get a default line too. A repeated entry finds nothing the second
            // time but is still written.
            std::ptrdiff_t const found = work_find(std::string_view(s).substr(0, blank));
            if (found >= 0) {
                work.erase(work.begin() + found);
            }
        }
        Strings.push_back("TOL " + s);
    }
    static constexpr std::string_view words[] = {"Gauss", "Worst", "Uniform"};
    // The enumerator's value is the index, so the words must stay in the order of DistType's
    // values, which have to lie between 0 and 2.
    std::string_view const word = words[static_cast<int>(DistType)];
    for (std::string const& e : work) {
        std::string const tolerance = GetToleranceForDeviceType(e);
        // Parts whose device type has no tolerance set get no line and so keep their nominal
        // value.
        if (!tolerance.empty()) {
            Strings.push_back("TOL " + e + " DEV=" + tolerance + " " + std::string(word));
        }
    }
    // The run command comes after all the tolerance lines.
    Strings.push_back("MC " + std::to_string(NoRuns) + " SEED=" + std::to_string(Seed));
}

void TMonteCarloAnalysis::Print_VoltaicNetlistStrings(std::ostream& file) const {
    if (Enabled) {
        file << "*Monte Carlo Analysis is currently not supported." << crlf;
    }
}

bool TMonteCarloAnalysis::CheckState_AnalysisSetup(TErrorList* list) const {
    if (!Enabled) {
        return true;
    }
    TSortedNames const& designators = Owner().NetlistInfo.DesignatorParamList;
    // Unlike the other checks, this one gathers all unknown designators and reports them in a
    // single message.
    std::string bad;
    for (std::string const& entry : SpecificTol) {
        // Cuts at the blank first and then at the bracket, so R7[Value] DEV=5% is reduced to R7.
        // When either character is absent, the text is kept whole at that step.
        std::string designator = entry.substr(0, entry.find(' '));
        designator = designator.substr(0, designator.find('['));
        if (!designators.Contains(designator)) {
            bad += ", " + designator;
        }
    }
    if (bad.empty()) {
        return true;
    }
    // The first separator's comma goes, its blank stays: "for R7, C3".
    return Fail(list, "Invalid SPECIFIC TOLERANCE for" + bad.substr(1), "Monte Carlo");
}

} // namespace lumenta
