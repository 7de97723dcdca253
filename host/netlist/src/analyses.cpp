// The analyses' defaults and their stored form; statements and checks are in
// analysis_statements.cpp.
#include "lumenta/netlist/analyses.h"

#include "lumenta/netlist/host_boxes.h"
#include "lumenta/netlist/netlist_build.h"
#include "lumenta/netlist/output_parameters.h"
#include "lumenta/netlist/xspice_util.h"

namespace lumenta {

namespace {

using XSpice_Util::FormatG4;
using XSpice_Util::ReadDecimal;

// The put overloads turn a field into stored text, chosen by the field's type, and the get
// overloads below reverse them. Numbers keep four significant digits: 1e-6 is stored as "1E-6",
// while 0.00123456 becomes "0.001235" and comes back rounded.
void put(TOutputParameters& P, std::string_view name, double value) {
    P.SetState_AddParameterAsString(name, FormatG4(value));
}
void put(TOutputParameters& P, std::string_view name, int value) {
    P.SetState_AddParameterAsInteger(name, value);
}
// A bare string literal would also land here, because a pointer converts to bool before it
// converts to std::string. Text therefore has to reach put as a std::string.
void put(TOutputParameters& P, std::string_view name, bool value) {
    P.SetState_AddParameterAsBoolean(name, value);
}
void put(TOutputParameters& P, std::string_view name, std::string const& value) {
    P.SetState_AddParameterAsString(name, value);
}
// Tolerances are doubles like other numbers, so the type cannot select their percent form and they
// need a function of their own. A fraction of 0.05 is stored as "5%"; a negative one gives empty
// text, which get_tolerance reads as 0.
void put_tolerance(TOutputParameters& P, std::string_view name, double value) {
    P.SetState_AddParameterAsString(name, XSpice_Util::FractionToPercentText(value));
}

// The field is taken by non-const reference, so its type must match an overload exactly. An absent
// key leaves the field alone.
void get(TOutputParameters const& P, std::string_view name, double& field) {
    if (auto text = P.GetState_ParameterAsString(name)) {
        // Text that is no number raises conversion_error, which nothing here catches: it ends the
        // import, and the keys listed before this one have already been taken over.
        field = ReadDecimal(*text);
    }
}
void get(TOutputParameters const& P, std::string_view name, int& field) {
    if (auto value = P.GetState_ParameterAsInteger(name)) {
        field = *value;
    }
}
void get(TOutputParameters const& P, std::string_view name, bool& field) {
    if (auto value = P.GetState_ParameterAsBoolean(name)) {
        field = *value;
    }
}
// Empty stored text counts as present and empties the field; only an absent key keeps the old
// text.
void get(TOutputParameters const& P, std::string_view name, std::string& field) {
    if (auto text = P.GetState_ParameterAsString(name)) {
        field = *text;
    }
}
// Unlike ReadDecimal, the percent reader does not raise: unreadable or empty text sets the
// tolerance to 0. A sign is dropped, so "-5%" gives 0.05.
void get_tolerance(TOutputParameters const& P, std::string_view name, double& field) {
    if (auto text = P.GetState_ParameterAsString(name)) {
        field = XSpice_Util::PercentTextToFraction(*text);
    }
}

// The sweep type by the first character of its stored text; another one leaves it.
void get_sweep_type(TOutputParameters const& P, std::string_view name, TSweepType& field) {
    auto text = P.GetState_ParameterAsString(name);
    if (!text || text->empty()) {
        return;
    }
    // The comparison is by capital letter only: "DEC" and "D" both select the decade sweep, while
    // "dec" matches no case and keeps the current type.
    switch ((*text)[0]) {
    case 'D':
        field = TSweepType::eDecadeSweep;
        break;
    case 'L':
        field = TSweepType::eLinearSweep;
        break;
    case 'O':
        field = TSweepType::eOctaveSweep;
        break;
    default:
        break;
    }
}

void put(TOutputParameters& P, std::string_view name, TSweepType value) {
    // SweepTypeText returns a string_view, which does not turn into a std::string by itself, so
    // the conversion is written out to reach the text overload.
    put(P, name, std::string(SweepTypeText(value)));
}
void put(TOutputParameters& P, std::string_view name, TFreqDomain value) {
    // Without the std::string the conditional would be a char pointer, and the bool overload would
    // store a truth value instead of the letter.
    put(P, name, std::string(value == TFreqDomain::eDiscrete ? "Z" : "S"));
}
void put(TOutputParameters& P, std::string_view name, TPzTransferFunctionType value) {
    put(P, name, std::string(PzTfTypeText(value)));
}
void put(TOutputParameters& P, std::string_view name, TPzAnalysisType value) {
    put(P, name, std::string(PzAnalTypeText(value)));
}
void put(TOutputParameters& P, std::string_view name, TDistributionType value) {
    // The table is indexed by the enumerator's number, so its order has to follow the declaration
    // of TDistributionType. The first letters must stay distinct too, because the reader looks at
    // nothing else.
    static constexpr std::string_view distribution[] = {"GAUSS", "WORST", "UNIFORM"};
    put(P, name, std::string(distribution[static_cast<int>(value)]));
}

void get(TOutputParameters const& P, std::string_view name, TSweepType& field) {
    get_sweep_type(P, name, field);
}
// Only a leading capital "S" or "Z" changes the domain; empty text or another letter keeps the
// current one.
void get(TOutputParameters const& P, std::string_view name, TFreqDomain& field) {
    if (auto text = P.GetState_ParameterAsString(name); text && !text->empty()) {
        if ((*text)[0] == 'S') {
            field = TFreqDomain::eContinuous;
        } else if ((*text)[0] == 'Z') {
            field = TFreqDomain::eDiscrete;
        }
    }
}
// Here the whole word is compared, in any case, and there is no "leave it" branch: every stored
// text other than "CUR", even an empty one, selects voltage.
void get(TOutputParameters const& P, std::string_view name, TPzTransferFunctionType& field) {
    if (auto text = P.GetState_ParameterAsString(name)) {
        field = XSpice_Util::UpperCase(*text) == "CUR" ? TPzTransferFunctionType::ePzCurrent
                                                       : TPzTransferFunctionType::ePzVoltage;
    }
}
// As with the transfer function type, unknown text does not keep the old value but falls back to
// poles and zeros, so "PZ" needs no test of its own.
void get(TOutputParameters const& P, std::string_view name, TPzAnalysisType& field) {
    if (auto text = P.GetState_ParameterAsString(name)) {
        std::string const t = XSpice_Util::UpperCase(*text);
        field = t == "POL"   ? TPzAnalysisType::ePolesOnly
                : t == "ZER" ? TPzAnalysisType::eZerosOnly
                             : TPzAnalysisType::ePolesAndZeros;
    }
}
// Matches the first capital letter of the words put writes: "WORST" gives the worst case. Unknown
// text leaves the distribution as it was.
void get(TOutputParameters const& P, std::string_view name, TDistributionType& field) {
    if (auto text = P.GetState_ParameterAsString(name); text && !text->empty()) {
        switch ((*text)[0]) {
        case 'G':
            field = TDistributionType::eGaussian;
            break;
        case 'U':
            field = TDistributionType::eUniform;
            break;
        case 'W':
            field = TDistributionType::eWorstCase;
            break;
        default:
            break;
        }
    }
}

// Each analysis lists its keys once, in stored order, for a key_writer (export) and a
// key_reader (import), so that what is written and what is read back cannot drift apart.
struct key_writer {
    // A reference, not a copy: the writer adds straight to the caller's parameters and must not
    // outlive them. The export methods create one for the length of a single call.
    TOutputParameters& P;
    template <class T> void operator()(std::string_view name, T const& field) const {
        // The overload is looked up from inside a template, and argument-dependent lookup does not
        // search the unnamed namespace. An overload for a new field type must therefore be
        // declared above these two structs.
        put(P, name, field);
    }
    void tolerance(std::string_view name, double field) const { put_tolerance(P, name, field); }
};

// A key that is not there leaves its field as it was (the defaults, or an older set-up).
struct key_reader {
    TOutputParameters const& P;
    template <class T> void operator()(std::string_view name, T& field) const {
        get(P, name, field);
    }
    // Has the same name and shape as the writer's member, so one line in a key list serves both
    // directions.
    void tolerance(std::string_view name, double& field) const { get_tolerance(P, name, field); }
};

// A is deduced as a const type when exporting and as a mutable one when importing, so one list can
// both read the fields and assign them. The other key lists work the same way.
template <class A, class Io> void op_keys(A& a, Io const& io) {
    io("Op_Analysis", a.Enabled);
    // The flag is looked up at every call, so the build in force at that moment decides. An import
    // in the earlier build leaves the four fields below untouched even if their keys are stored.
    if (glNetlistBuild.Earlier) {
        return; // the earlier build keeps only whether it runs
    }
    io("Op_InitError", a.InitError);
    io("Op_RdInit", a.RdInit);
    io("Op_WrInit", a.WrInit);
    io("Op_additionalParams", a.additionalParams);
}

template <class A, class Io> void transient_keys(A& a, Io const& io) {
    io("TRAN_Analysis", a.Enabled);
    io("TRAN_StartTime", a.StartTime);
    io("TRAN_StopTime", a.StopTime);
    io("TRAN_StepTime", a.StepTime);
    io("TRAN_MaxStepTime", a.MaxStepTime);
    io("TRAN_UseInitialConditions", a.UseInitialConditions);
    io("TRAN_Tres", a.Tres);
    io("TRAN_MaxIters", a.MaxIters);
    io("TRAN_MaxLimitingIters", a.MaxLimitingIters);
    io("TRAN_LteRatio", a.LteRatio);
    io("TRAN_LteRelRatio", a.LteRelRatio);
    io("TRAN_OptStep", a.OptStep);
    if (glNetlistBuild.Earlier) {
        // A set-up stored by the full build lacks the key: limiting stays as it was.
        io("TRAN_TranLimiting", a.TranLimiting);
        return;
    }
    // These keys belong to the full build alone; the early return above keeps them out of what the
    // earlier build writes and reads.
    io("TRAN_Iabstol", a.Iabstol);
    io("TRAN_Reltol", a.Reltol);
    io("TRAN_Vabstol", a.Vabstol);
    io("TRAN_Gmin", a.Gmin);
    io("TRAN_Kcltol", a.Kcltol);
    io("TRAN_Cmin", a.Cmin);
    io("TRAN_Ic", a.Ic);
    io("TRAN_additionalParams", a.additionalParams);
}

template <class A, class Io> void ac_keys(A& a, Io const& io) {
    io("AC_Analysis", a.Enabled);
    io("AC_SweepType", a.SweepType);
    io("AC_StartFrequency", a.StartFreq);
    io("AC_StopFrequency", a.StopFreq);
    io("AC_TestPoints", a.TestPoints);
    // The condition stands in the middle instead of returning early because the frequency domain,
    // which both builds keep, follows in the stored order.
    if (!glNetlistBuild.Earlier) {
        io("AC_AdditionalParams", a.AdditionalParams);
    }
    io("AC_FreqDomain", a.FreqDomain);
}

template <class A, class Io> void noise_keys(A& a, Io const& io) {
    io("Noise_Analysis", a.Enabled);
    io("Noise_Source", a.SourceName);
    io("Noise_Output", a.OutputNode);
    io("Noise_Reference", a.ReferenceNode);
    io("Noise_Start", a.StartFreq);
    io("Noise_Stop", a.StopFreq);
    io("Noise_TestPoints", a.TestPoints);
    io("Noise_PointsPerSummary", a.PointsPerSummary);
    io("Noise_SweepType", a.SweepType);
}

template <class A, class Io> void param_sweep_keys(A& a, Io const& io) {
    io("ParamSweep_Analysis", a.Enabled);
    io("ParamSweep_Parameter1", a.PrimarySweepVar);
    io("ParamSweep_Start1", a.PrimaryStart);
    io("ParamSweep_Stop1", a.PrimaryStop);
    io("ParamSweep_Step1", a.PrimaryStep);
    // Despite the key's name this is no TSweepType: it holds the on/off field PrimaryRelative. The
    // same goes for the secondary key below.
    io("ParamSweep_SweepType1", a.PrimaryRelative);
    io("ParamSweep_SecondaryEnabled", a.SecondaryEnabled);
    io("ParamSweep_Parameter2", a.SecondarySweepVar);
    io("ParamSweep_Start2", a.SecondaryStart);
    io("ParamSweep_Stop2", a.SecondaryStop);
    io("ParamSweep_Step2", a.SecondaryStep);
    io("ParamSweep_SweepType2", a.SecondaryRelative);
}

template <class A, class Io> void dc_sweep_keys(A& a, Io const& io) {
    io("DC_Analysis", a.Enabled);
    io("DC_PrimarySource", a.PrimaryName);
    io("DC_PrimaryStart", a.PrimaryStart);
    io("DC_PrimaryStop", a.PrimaryStop);
    io("DC_PrimaryStep", a.PrimaryStep);
    io("DC_EnableSecondary", a.SecondaryEnabled);
    io("DC_SecondarySource", a.SecondaryName);
    io("DC_SecondaryStart", a.SecondaryStart);
    io("DC_SecondaryStop", a.SecondaryStop);
    io("DC_SecondaryStep", a.SecondaryStep);
    // The last key of the list, so both builds agree on everything before it and differ only in
    // this one.
    if (!glNetlistBuild.Earlier) {
        io("DC_AdditionalParams", a.AdditionalParams);
    }
}

template <class A, class Io> void temp_sweep_keys(A& a, Io const& io) {
    io("TempSweep_Analysis", a.Enabled);
    io("TempSweep_Start", a.StartTemp);
    io("TempSweep_Stop", a.StopTemp);
    io("TempSweep_Step", a.StepTemp);
}

template <class A, class Io> void tf_keys(A& a, Io const& io) {
    io("TF_Analysis", a.Enabled);
    io("TF_Source", a.SourceName);
    io("TF_Reference", a.ReferenceNode);
}

// TfType and AnalType go through their own overloads and are stored as words such as "VOL" and
// "PZ", not as enumerator numbers, so reordering the enums would not change the meaning of a
// stored set-up.
template <class A, class Io> void pz_keys(A& a, Io const& io) {
    io("PZ_Analysis", a.Enabled);
    io("PZ_Node1", a.Node1);
    io("PZ_Node2", a.Node2);
    io("PZ_Node3", a.Node3);
    io("PZ_Node4", a.Node4);
    io("PZ_TfType", a.TfType);
    io("PZ_AnalType", a.AnalType);
}

template <class A, class Io> void monte_carlo_keys(A& a, Io const& io) {
    io("MonteCarlo_Analysis", a.Enabled);
    io("MonteCarlo_Seed", a.Seed);
    io("MonteCarlo_DistributionType", a.DistType);
    io("MonteCarlo_NumberOfRuns", a.NoRuns);
    // These must go through tolerance, not the plain call. With 0.1 the plain call would write
    // "0.1", which the percent reader would take as 0.001; tolerance writes "10%" and reads back
    // 0.1.
    io.tolerance("MonteCarlo_ResistorTolerance", a.ResTol);
    io.tolerance("MonteCarlo_InductorTolerance", a.IndTol);
    io.tolerance("MonteCarlo_TransistorTolerance", a.TranTol);
    io.tolerance("MonteCarlo_CapacitorTolerance", a.CapTol);
    io.tolerance("MonteCarlo_DCSourceTolerance", a.SourceTol);
    io.tolerance("MonteCarlo_DigitalTpTolerance", a.TPTol);
}

} // namespace

// The stored form depends on these words: get_sweep_type tells them apart by first letter, so L, O
// and D must remain distinct and in capitals.
std::string_view SweepTypeText(TSweepType type) {
    switch (type) {
    case TSweepType::eLinearSweep:
        return "LIN";
    case TSweepType::eOctaveSweep:
        return "OCT";
    case TSweepType::eDecadeSweep:
        return "DEC";
    }
    // Reached only for a value that is none of the enumerators, for example one made by a cast.
    return "LIN";
}

std::string_view PzTfTypeText(TPzTransferFunctionType type) {
    return type == TPzTransferFunctionType::ePzCurrent ? "CUR" : "VOL";
}

// The import compares these words in full, so a change here needs the same change in the matching
// get overload.
std::string_view PzAnalTypeText(TPzAnalysisType type) {
    switch (type) {
    case TPzAnalysisType::ePolesOnly:
        return "POL";
    case TPzAnalysisType::eZerosOnly:
        return "ZER";
    case TPzAnalysisType::ePolesAndZeros:
        return "PZ";
    }
    return "PZ";
}

TAnalysis::TAnalysis(TXSpiceNetlistSettings& AOwner, TAnalysisType AType)
    : FOwner(AOwner), FAnalysisType(AType) {}

// Returns false in every case, so a check can report a problem and give its own negative result in
// one statement. The message "No source" with the check name "Noise" gives "Error: No source in
// Noise"; without a check name the " in " part is left out.
bool TAnalysis::Fail(TErrorList* list, std::string_view message,
                     std::string_view check_name) const {
    std::string line = "Error: ";
    line += message;
    if (!check_name.empty()) {
        line += " in ";
        line += check_name;
    }
    // With a list the message is only collected and the caller decides how to show it; without one
    // it is shown at once in an error box.
    if (list != nullptr) {
        list->push_back(std::move(line));
    } else {
        ShowErrorBox(line);
    }
    return false;
}

// Operating point

TOperatingPointAnalysis::TOperatingPointAnalysis(TXSpiceNetlistSettings& AOwner)
    : TAnalysis(AOwner, TAnalysisType::atOP) {}

void TOperatingPointAnalysis::SetState_Default() {
    // The operating point and the transient analysis start enabled; the other analyses here start
    // disabled.
    Enabled = true;
    RdInit = "NONE";
    WrInit = "AUTO";
    InitError = "WARN";
    additionalParams.clear();
}

void TOperatingPointAnalysis::Export_ToParameters(TOutputParameters& P) const {
    // The writer is a temporary that lives until the call ends, which is long enough because
    // op_keys does not keep it.
    op_keys(*this, key_writer{P});
}

void TOperatingPointAnalysis::Import_FromParameters(TOutputParameters const& P) {
    // Keys that are not stored leave their fields alone, so call SetState_Default first when
    // missing keys should mean the defaults and not the previous set-up.
    op_keys(*this, key_reader{P});
}

// Transient

TTransientAnalysis::TTransientAnalysis(TXSpiceNetlistSettings& AOwner)
    : TAnalysis(AOwner, TAnalysisType::atTransient) {}

void TTransientAnalysis::SetState_Default() {
    Enabled = true;
    if (glNetlistBuild.Earlier) {
        // Fixed values throughout: the earlier build has no unset form and no tolerances.
        StartTime = 0;
        // A stop time of 0.001 with steps of 1e-6 makes 1000 steps.
        StopTime = 0.001;
        StepTime = 1e-6;
        MaxStepTime = 1e-6;
        UseInitialConditions = false;
        Tres = 1e-8;
        MaxIters = 40;
        MaxLimitingIters = 200;
        LteRatio = 20;
        LteRelRatio = 20;
        OptStep = false;
        TranLimiting = true;
        return;
    }
    // Here -1 is the unset form of the two step times and, below, of the two iteration limits.
    // transient_keys treats it as an ordinary value, so it is stored and read back and not left
    // out.
    StepTime = -1;
    MaxStepTime = -1;
    UseInitialConditions = false;
    Tres = 1e-8;
    MaxIters = -1;
    MaxLimitingIters = -1;
    LteRatio = 20;
    LteRelRatio = 20;
    OptStep = false;
    Iabstol = 1e-8;
    Reltol = 0.01;
    Vabstol = 1e-5;
    Gmin = 1e-12;
    Kcltol = 1e-8;
    Ic = "ALL";
    Cmin = 1e-15;
}

void TTransientAnalysis::SetDefaults(double, double) {
    // The source frequencies do not change the transient defaults.
}

void TTransientAnalysis::Export_ToParameters(TOutputParameters& P) const {
    transient_keys(*this, key_writer{P});
}

void TTransientAnalysis::Import_FromParameters(TOutputParameters const& P) {
    transient_keys(*this, key_reader{P});
}

// AC

TACAnalysis::TACAnalysis(TXSpiceNetlistSettings& AOwner) : TAnalysis(AOwner, TAnalysisType::atAC) {}

void TACAnalysis::SetState_Default() {
    Enabled = false;
    SweepType = TSweepType::eDecadeSweep;
    // The default range from 1 to 1000000 covers six decades, in keeping with the decade sweep.
    // The upper end is stored as "1E6".
    StartFreq = 1;
    StopFreq = 1000000;
    TestPoints = 100;
    FreqDomain = TFreqDomain::eContinuous;
    AdditionalParams.clear();
}

void TACAnalysis::Export_ToParameters(TOutputParameters& P) const {
    ac_keys(*this, key_writer{P});
}

void TACAnalysis::Import_FromParameters(TOutputParameters const& P) {
    ac_keys(*this, key_reader{P});
}

// Noise

TNoiseAnalysis::TNoiseAnalysis(TXSpiceNetlistSettings& AOwner)
    : TAnalysis(AOwner, TAnalysisType::atNoise) {}

void TNoiseAnalysis::SetState_Default() {
    Enabled = false;
    SourceName.clear();
    OutputNode.clear();
    // "0" is the ground node in SPICE, so the output is measured against ground until another
    // reference is chosen. The source, the output and the range have no useful preset and stay
    // empty or 0.
    ReferenceNode = "0";
    StartFreq = 0;
    StopFreq = 0;
    TestPoints = 0;
    PointsPerSummary = 0;
    SweepType = TSweepType::eLinearSweep;
}

void TNoiseAnalysis::Export_ToParameters(TOutputParameters& P) const {
    noise_keys(*this, key_writer{P});
}

void TNoiseAnalysis::Import_FromParameters(TOutputParameters const& P) {
    noise_keys(*this, key_reader{P});
}

// Parameter sweep

TParameterSweepAnalysis::TParameterSweepAnalysis(TXSpiceNetlistSettings& AOwner)
    : TAnalysis(AOwner, TAnalysisType::atParamSweep) {}

void TParameterSweepAnalysis::SetState_Default() {
    Enabled = false;
    PrimarySweepVar.clear();
    PrimaryStart = PrimaryStop = PrimaryStep = 0;
    PrimaryRelative = false;
    SecondaryEnabled = false;
    SecondarySweepVar.clear();
    // The secondary sweep's values are reset along with its switch, so enabling it later does not
    // bring back old numbers.
    SecondaryStart = SecondaryStop = SecondaryStep = 0;
    SecondaryRelative = false;
}

void TParameterSweepAnalysis::Export_ToParameters(TOutputParameters& P) const {
    param_sweep_keys(*this, key_writer{P});
}

void TParameterSweepAnalysis::Import_FromParameters(TOutputParameters const& P) {
    param_sweep_keys(*this, key_reader{P});
}

// DC sweep

TDCSweepAnalysis::TDCSweepAnalysis(TXSpiceNetlistSettings& AOwner)
    : TAnalysis(AOwner, TAnalysisType::atDCSweep) {}

void TDCSweepAnalysis::SetState_Default() {
    Enabled = false;
    PrimaryName.clear();
    PrimaryStart = PrimaryStop = PrimaryStep = 0;
    SecondaryEnabled = false;
    SecondaryName.clear();
    // Cleared even though the secondary sweep is off, because dc_sweep_keys exports these fields
    // whatever the switch says.
    SecondaryStart = SecondaryStop = SecondaryStep = 0;
    AdditionalParams.clear();
}

void TDCSweepAnalysis::Export_ToParameters(TOutputParameters& P) const {
    dc_sweep_keys(*this, key_writer{P});
}

void TDCSweepAnalysis::Import_FromParameters(TOutputParameters const& P) {
    dc_sweep_keys(*this, key_reader{P});
}

// Temperature sweep

TTemperatureSweepAnalysis::TTemperatureSweepAnalysis(TXSpiceNetlistSettings& AOwner)
    : TAnalysis(AOwner, TAnalysisType::atTempSweep) {}

void TTemperatureSweepAnalysis::SetState_Default() {
    Enabled = false;
    // All three are plain zeros, not an unset mark: they are exported as "0" and come back as 0.
    StartTemp = StopTemp = StepTemp = 0;
}

void TTemperatureSweepAnalysis::Export_ToParameters(TOutputParameters& P) const {
    temp_sweep_keys(*this, key_writer{P});
}

void TTemperatureSweepAnalysis::Import_FromParameters(TOutputParameters const& P) {
    temp_sweep_keys(*this, key_reader{P});
}

// Transfer function

TTransferFunctionAnalysis::TTransferFunctionAnalysis(TXSpiceNetlistSettings& AOwner)
    : TAnalysis(AOwner, TAnalysisType::atTransferFunc) {}

void TTransferFunctionAnalysis::SetState_Default() {
    Enabled = false;
    SourceName.clear();
    ReferenceNode = "0";
}

void TTransferFunctionAnalysis::Export_ToParameters(TOutputParameters& P) const {
    tf_keys(*this, key_writer{P});
}

void TTransferFunctionAnalysis::Import_FromParameters(TOutputParameters const& P) {
    tf_keys(*this, key_reader{P});
}

// Pole-zero

TPoleZeroAnalysis::TPoleZeroAnalysis(TXSpiceNetlistSettings& AOwner)
    : TAnalysis(AOwner, TAnalysisType::atPoleZero) {}

void TPoleZeroAnalysis::SetState_Default() {
    Enabled = false;
    Node1.clear();
    // Node2 and Node4 start at ground, "0" in SPICE, while Node1 and Node3 start empty and have to
    // be named.
    Node2 = "0";
    Node3.clear();
    Node4 = "0";
    TfType = TPzTransferFunctionType::ePzVoltage;
    AnalType = TPzAnalysisType::ePolesAndZeros;
}

void TPoleZeroAnalysis::Export_ToParameters(TOutputParameters& P) const {
    pz_keys(*this, key_writer{P});
}

void TPoleZeroAnalysis::Import_FromParameters(TOutputParameters const& P) {
    pz_keys(*this, key_reader{P});
}

// Monte Carlo

TMonteCarloAnalysis::TMonteCarloAnalysis(TXSpiceNetlistSettings& AOwner)
    : TAnalysis(AOwner, TAnalysisType::atMonteCarlo) {}

void TMonteCarloAnalysis::SetState_Default() {
    Enabled = false;
    // Stored and read back like any other seed; monte_carlo_keys gives -1 no special treatment.
    Seed = -1;
    DistType = TDistributionType::eUniform;
    NoRuns = 5;
    // One fraction for all six groups, 0.1, which is stored and shown as "10%".
    ResTol = IndTol = TranTol = CapTol = SourceTol = TPTol = 0.1;
}

std::string TMonteCarloAnalysis::GetDefaultTolParameter(std::string_view ASpicePrefix) const {
    // Only the first letter counts, in either case: "q" and "QN" both give "[BF]". An empty prefix
    // is mapped to '\0', which no case matches, so it gets empty text like R, C and other letters
    // without an entry.
    switch (ASpicePrefix.empty() ? '\0' : XSpice_Util::UpperCase(ASpicePrefix.substr(0, 1))[0]) {
    case 'A':
        return "[TP_VAL]";
    case 'J':
        return "[BETA]";
    case 'M':
        return "[KP]";
    case 'Q':
        return "[BF]";
    case 'Z':
        return "[BETA]";
    default:
        return {};
    }
}

std::string TMonteCarloAnalysis::GetToleranceForDeviceType(std::string_view ASpicePrefix) const {
    double tolerance = 0;
    switch (ASpicePrefix.empty() ? '\0' : XSpice_Util::UpperCase(ASpicePrefix.substr(0, 1))[0]) {
    case 'A':
        tolerance = TPTol;
        break;
    case 'C':
        tolerance = CapTol;
        break;
    case 'I':
    case 'V':
        tolerance = SourceTol;
        break;
    case 'J':
    case 'M':
    case 'Q':
        tolerance = TranTol;
        break;
    case 'L':
        tolerance = IndTol;
        break;
    case 'R':
        tolerance = ResTol;
        break;
    default:
        // Empty text means that the letter has no tolerance setting, which differs from a setting
        // of 0, returned as "0%".
        return {};
    }
    return XSpice_Util::FractionToPercentText(tolerance);
}

void TMonteCarloAnalysis::Export_ToParameters(TOutputParameters& P) const {
    monte_carlo_keys(*this, key_writer{P});
    // The specific tolerances vary in number, so they cannot be part of the fixed key list. Each
    // takes a key made from its position, starting with "MonteCarlo_SpecificTol0".
    for (std::size_t i = 0; i < SpecificTol.size(); ++i) {
        if (!SpecificTol[i].empty()) {
            put(P, "MonteCarlo_SpecificTol" + std::to_string(i), SpecificTol[i]);
        }
    }
}

void TMonteCarloAnalysis::Import_FromParameters(TOutputParameters const& P) {
    // The loop below appends, so without this a second import would add to the first one's
    // entries. It also means that a set-up without such keys empties the list, whereas other
    // absent keys leave their fields alone.
    SpecificTol.clear();
    monte_carlo_keys(*this, key_reader{P});
    // No count is stored, so the first index without a key ends the list: with keys 0 and 1
    // present and 2 absent, two entries are read.
    for (int i = 0;; ++i) {
        auto text = P.GetState_ParameterAsString("MonteCarlo_SpecificTol" + std::to_string(i));
        if (!text) {
            break;
        }
        SpecificTol.push_back(*text);
    }
}

} // namespace lumenta
