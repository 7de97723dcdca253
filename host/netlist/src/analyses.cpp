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

void put(TOutputParameters& P, std::string_view name, double value) {
    P.SetState_AddParameterAsString(name, FormatG4(value));
}
void put(TOutputParameters& P, std::string_view name, int value) {
    P.SetState_AddParameterAsInteger(name, value);
}
void put(TOutputParameters& P, std::string_view name, bool value) {
    P.SetState_AddParameterAsBoolean(name, value);
}
void put(TOutputParameters& P, std::string_view name, std::string const& value) {
    P.SetState_AddParameterAsString(name, value);
}
void put_tolerance(TOutputParameters& P, std::string_view name, double value) {
    P.SetState_AddParameterAsString(name, XSpice_Util::FractionToPercentText(value));
}

void get(TOutputParameters const& P, std::string_view name, double& field) {
    if (auto text = P.GetState_ParameterAsString(name)) {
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
void get(TOutputParameters const& P, std::string_view name, std::string& field) {
    if (auto text = P.GetState_ParameterAsString(name)) {
        field = *text;
    }
}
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

} // namespace

std::string_view SweepTypeText(TSweepType type) {
    switch (type) {
    case TSweepType::eLinearSweep:
        return "LIN";
    case TSweepType::eOctaveSweep:
        return "OCT";
    case TSweepType::eDecadeSweep:
        return "DEC";
    }
    return "LIN";
}

std::string_view PzTfTypeText(TPzTransferFunctionType type) {
    return type == TPzTransferFunctionType::ePzCurrent ? "CUR" : "VOL";
}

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

bool TAnalysis::Fail(TErrorList* list, std::string_view message,
                     std::string_view check_name) const {
    std::string line = "Error: ";
    line += message;
    if (!check_name.empty()) {
        line += " in ";
        line += check_name;
    }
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
    Enabled = true;
    RdInit = "NONE";
    WrInit = "AUTO";
    InitError = "WARN";
    additionalParams.clear();
}

void TOperatingPointAnalysis::Export_ToParameters(TOutputParameters& P) const {
    put(P, "Op_Analysis", Enabled);
    if (glNetlistBuild.Earlier) {
        return; // the earlier build keeps only whether it runs
    }
    put(P, "Op_InitError", InitError);
    put(P, "Op_RdInit", RdInit);
    put(P, "Op_WrInit", WrInit);
    put(P, "Op_additionalParams", additionalParams);
}

void TOperatingPointAnalysis::Import_FromParameters(TOutputParameters const& P) {
    get(P, "Op_Analysis", Enabled);
    if (glNetlistBuild.Earlier) {
        return;
    }
    get(P, "Op_InitError", InitError);
    get(P, "Op_RdInit", RdInit);
    get(P, "Op_WrInit", WrInit);
    get(P, "Op_additionalParams", additionalParams);
}

// Transient

TTransientAnalysis::TTransientAnalysis(TXSpiceNetlistSettings& AOwner)
    : TAnalysis(AOwner, TAnalysisType::atTransient) {}

void TTransientAnalysis::SetState_Default() {
    Enabled = true;
    if (glNetlistBuild.Earlier) {
        // Fixed values throughout: the earlier build has no unset form and no tolerances.
        StartTime = 0;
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
    put(P, "TRAN_Analysis", Enabled);
    put(P, "TRAN_StartTime", StartTime);
    put(P, "TRAN_StopTime", StopTime);
    put(P, "TRAN_StepTime", StepTime);
    put(P, "TRAN_MaxStepTime", MaxStepTime);
    put(P, "TRAN_UseInitialConditions", UseInitialConditions);
    put(P, "TRAN_Tres", Tres);
    put(P, "TRAN_MaxIters", MaxIters);
    put(P, "TRAN_MaxLimitingIters", MaxLimitingIters);
    put(P, "TRAN_LteRatio", LteRatio);
    put(P, "TRAN_LteRelRatio", LteRelRatio);
    put(P, "TRAN_OptStep", OptStep);
    if (glNetlistBuild.Earlier) {
        put(P, "TRAN_TranLimiting", TranLimiting);
        return;
    }
    put(P, "TRAN_Iabstol", Iabstol);
    put(P, "TRAN_Reltol", Reltol);
    put(P, "TRAN_Vabstol", Vabstol);
    put(P, "TRAN_Gmin", Gmin);
    put(P, "TRAN_Kcltol", Kcltol);
    put(P, "TRAN_Cmin", Cmin);
    put(P, "TRAN_Ic", Ic);
    put(P, "TRAN_additionalParams", additionalParams);
}

void TTransientAnalysis::Import_FromParameters(TOutputParameters const& P) {
    get(P, "TRAN_Analysis", Enabled);
    get(P, "TRAN_StartTime", StartTime);
    get(P, "TRAN_StopTime", StopTime);
    get(P, "TRAN_StepTime", StepTime);
    get(P, "TRAN_MaxStepTime", MaxStepTime);
    get(P, "TRAN_UseInitialConditions", UseInitialConditions);
    get(P, "TRAN_Tres", Tres);
    get(P, "TRAN_MaxIters", MaxIters);
    get(P, "TRAN_MaxLimitingIters", MaxLimitingIters);
    get(P, "TRAN_LteRatio", LteRatio);
    get(P, "TRAN_LteRelRatio", LteRelRatio);
    get(P, "TRAN_OptStep", OptStep);
    if (glNetlistBuild.Earlier) {
        // A set-up stored by the full build lacks the key: limiting stays as it was.
        get(P, "TRAN_TranLimiting", TranLimiting);
        return;
    }
    get(P, "TRAN_Iabstol", Iabstol);
    get(P, "TRAN_Reltol", Reltol);
    get(P, "TRAN_Vabstol", Vabstol);
    get(P, "TRAN_Gmin", Gmin);
    get(P, "TRAN_Kcltol", Kcltol);
    get(P, "TRAN_Cmin", Cmin);
    get(P, "TRAN_Ic", Ic);
    get(P, "TRAN_additionalParams", additionalParams);
}

// AC

TACAnalysis::TACAnalysis(TXSpiceNetlistSettings& AOwner) : TAnalysis(AOwner, TAnalysisType::atAC) {}

void TACAnalysis::SetState_Default() {
    Enabled = false;
    SweepType = TSweepType::eDecadeSweep;
    StartFreq = 1;
    StopFreq = 1000000;
    TestPoints = 100;
    FreqDomain = TFreqDomain::eContinuous;
    AdditionalParams.clear();
}

void TACAnalysis::Export_ToParameters(TOutputParameters& P) const {
    put(P, "AC_Analysis", Enabled);
    put(P, "AC_SweepType", std::string(SweepTypeText(SweepType)));
    put(P, "AC_StartFrequency", StartFreq);
    put(P, "AC_StopFrequency", StopFreq);
    put(P, "AC_TestPoints", TestPoints);
    if (!glNetlistBuild.Earlier) {
        put(P, "AC_AdditionalParams", AdditionalParams);
    }
    put(P, "AC_FreqDomain", std::string(FreqDomain == TFreqDomain::eDiscrete ? "Z" : "S"));
}

void TACAnalysis::Import_FromParameters(TOutputParameters const& P) {
    get(P, "AC_Analysis", Enabled);
    get_sweep_type(P, "AC_SweepType", SweepType);
    get(P, "AC_StartFrequency", StartFreq);
    get(P, "AC_StopFrequency", StopFreq);
    get(P, "AC_TestPoints", TestPoints);
    if (!glNetlistBuild.Earlier) {
        get(P, "AC_AdditionalParams", AdditionalParams);
    }
    if (auto text = P.GetState_ParameterAsString("AC_FreqDomain"); text && !text->empty()) {
        if ((*text)[0] == 'S') {
            FreqDomain = TFreqDomain::eContinuous;
        } else if ((*text)[0] == 'Z') {
            FreqDomain = TFreqDomain::eDiscrete;
        }
    }
}

// Noise

TNoiseAnalysis::TNoiseAnalysis(TXSpiceNetlistSettings& AOwner)
    : TAnalysis(AOwner, TAnalysisType::atNoise) {}

void TNoiseAnalysis::SetState_Default() {
    Enabled = false;
    SourceName.clear();
    OutputNode.clear();
    ReferenceNode = "0";
    StartFreq = 0;
    StopFreq = 0;
    TestPoints = 0;
    PointsPerSummary = 0;
    SweepType = TSweepType::eLinearSweep;
}

void TNoiseAnalysis::Export_ToParameters(TOutputParameters& P) const {
    put(P, "Noise_Analysis", Enabled);
    put(P, "Noise_Source", SourceName);
    put(P, "Noise_Output", OutputNode);
    put(P, "Noise_Reference", ReferenceNode);
    put(P, "Noise_Start", StartFreq);
    put(P, "Noise_Stop", StopFreq);
    put(P, "Noise_TestPoints", TestPoints);
    put(P, "Noise_PointsPerSummary", PointsPerSummary);
    put(P, "Noise_SweepType", std::string(SweepTypeText(SweepType)));
}

void TNoiseAnalysis::Import_FromParameters(TOutputParameters const& P) {
    get(P, "NOISE_Analysis", Enabled);
    get(P, "NOISE_Source", SourceName);
    get(P, "NOISE_Output", OutputNode);
    get(P, "NOISE_Reference", ReferenceNode);
    get(P, "NOISE_Start", StartFreq);
    get(P, "NOISE_Stop", StopFreq);
    get(P, "NOISE_TestPoints", TestPoints);
    get(P, "NOISE_PointsPerSummary", PointsPerSummary);
    get_sweep_type(P, "NOISE_SweepType", SweepType);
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
    SecondaryStart = SecondaryStop = SecondaryStep = 0;
    SecondaryRelative = false;
}

void TParameterSweepAnalysis::Export_ToParameters(TOutputParameters& P) const {
    put(P, "ParamSweep_Analysis", Enabled);
    put(P, "ParamSweep_Parameter1", PrimarySweepVar);
    put(P, "ParamSweep_Start1", PrimaryStart);
    put(P, "ParamSweep_Stop1", PrimaryStop);
    put(P, "ParamSweep_Step1", PrimaryStep);
    put(P, "ParamSweep_SweepType1", PrimaryRelative);
    put(P, "ParamSweep_SecondaryEnabled", SecondaryEnabled);
    put(P, "ParamSweep_Parameter2", SecondarySweepVar);
    put(P, "ParamSweep_Start2", SecondaryStart);
    put(P, "ParamSweep_Stop2", SecondaryStop);
    put(P, "ParamSweep_Step2", SecondaryStep);
    put(P, "ParamSweep_SweepType2", SecondaryRelative);
}

void TParameterSweepAnalysis::Import_FromParameters(TOutputParameters const& P) {
    get(P, "ParamSweep_Analysis", Enabled);
    get(P, "ParamSweep_Parameter1", PrimarySweepVar);
    get(P, "ParamSweep_Start1", PrimaryStart);
    get(P, "ParamSweep_Stop1", PrimaryStop);
    get(P, "ParamSweep_Step1", PrimaryStep);
    get(P, "ParamSweep_SweepType1", PrimaryRelative);
    get(P, "ParamSweep_SecondaryEnabled", SecondaryEnabled);
    get(P, "ParamSweep_Parameter2", SecondarySweepVar);
    get(P, "ParamSweep_Start2", SecondaryStart);
    get(P, "ParamSweep_Stop2", SecondaryStop);
    get(P, "ParamSweep_Step2", SecondaryStep);
    get(P, "ParamSweep_SweepType2", SecondaryRelative);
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
    SecondaryStart = SecondaryStop = SecondaryStep = 0;
    AdditionalParams.clear();
}

void TDCSweepAnalysis::Export_ToParameters(TOutputParameters& P) const {
    put(P, "DC_Analysis", Enabled);
    put(P, "DC_PrimarySource", PrimaryName);
    put(P, "DC_PrimaryStart", PrimaryStart);
    put(P, "DC_PrimaryStop", PrimaryStop);
    put(P, "DC_PrimaryStep", PrimaryStep);
    put(P, "DC_EnableSecondary", SecondaryEnabled);
    put(P, "DC_SecondarySource", SecondaryName);
    put(P, "DC_SecondaryStart", SecondaryStart);
    put(P, "DC_SecondaryStop", SecondaryStop);
    put(P, "DC_SecondaryStep", SecondaryStep);
    if (!glNetlistBuild.Earlier) {
        put(P, "DC_AdditionalParams", AdditionalParams);
    }
}

void TDCSweepAnalysis::Import_FromParameters(TOutputParameters const& P) {
    get(P, "DC_Analysis", Enabled);
    get(P, "DC_PrimarySource", PrimaryName);
    get(P, "DC_PrimaryStart", PrimaryStart);
    get(P, "DC_PrimaryStop", PrimaryStop);
    get(P, "DC_PrimaryStep", PrimaryStep);
    get(P, "DC_EnableSecondary", SecondaryEnabled);
    get(P, "DC_SecondarySource", SecondaryName);
    get(P, "DC_SecondaryStart", SecondaryStart);
    get(P, "DC_SecondaryStop", SecondaryStop);
    get(P, "DC_SecondaryStep", SecondaryStep);
    if (!glNetlistBuild.Earlier) {
        get(P, "DC_AdditionalParams", AdditionalParams);
    }
}

// Temperature sweep

TTemperatureSweepAnalysis::TTemperatureSweepAnalysis(TXSpiceNetlistSettings& AOwner)
    : TAnalysis(AOwner, TAnalysisType::atTempSweep) {}

void TTemperatureSweepAnalysis::SetState_Default() {
    Enabled = false;
    StartTemp = StopTemp = StepTemp = 0;
}

void TTemperatureSweepAnalysis::Export_ToParameters(TOutputParameters& P) const {
    put(P, "TempSweep_Analysis", Enabled);
    put(P, "TempSweep_Start", StartTemp);
    put(P, "TempSweep_Stop", StopTemp);
    put(P, "TempSweep_Step", StepTemp);
}

void TTemperatureSweepAnalysis::Import_FromParameters(TOutputParameters const& P) {
    get(P, "TempSweep_Analysis", Enabled);
    get(P, "TempSweep_Start", StartTemp);
    get(P, "TempSweep_Stop", StopTemp);
    get(P, "TempSweep_Step", StepTemp);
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
    put(P, "TF_Analysis", Enabled);
    put(P, "TF_Source", SourceName);
    put(P, "TF_Reference", ReferenceNode);
}

void TTransferFunctionAnalysis::Import_FromParameters(TOutputParameters const& P) {
    get(P, "TF_Analysis", Enabled);
    get(P, "TF_Source", SourceName);
    get(P, "TF_Reference", ReferenceNode);
}

// Pole-zero

TPoleZeroAnalysis::TPoleZeroAnalysis(TXSpiceNetlistSettings& AOwner)
    : TAnalysis(AOwner, TAnalysisType::atPoleZero) {}

void TPoleZeroAnalysis::SetState_Default() {
    Enabled = false;
    Node1.clear();
    Node2 = "0";
    Node3.clear();
    Node4 = "0";
    TfType = TPzTransferFunctionType::ePzVoltage;
    AnalType = TPzAnalysisType::ePolesAndZeros;
}

void TPoleZeroAnalysis::Export_ToParameters(TOutputParameters& P) const {
    put(P, "PZ_Analysis", Enabled);
    put(P, "PZ_Node1", Node1);
    put(P, "PZ_Node2", Node2);
    put(P, "PZ_Node3", Node3);
    put(P, "PZ_Node4", Node4);
    put(P, "PZ_TfType", std::string(PzTfTypeText(TfType)));
    put(P, "PZ_AnalType", std::string(PzAnalTypeText(AnalType)));
}

void TPoleZeroAnalysis::Import_FromParameters(TOutputParameters const& P) {
    get(P, "PZ_Analysis", Enabled);
    get(P, "PZ_Node1", Node1);
    get(P, "PZ_Node2", Node2);
    get(P, "PZ_Node3", Node3);
    get(P, "PZ_Node4", Node4);
    if (auto text = P.GetState_ParameterAsString("PZ_TfType")) {
        TfType = XSpice_Util::UpperCase(*text) == "CUR" ? TPzTransferFunctionType::ePzCurrent
                                                        : TPzTransferFunctionType::ePzVoltage;
    }
    if (auto text = P.GetState_ParameterAsString("PZ_AnalType")) {
        std::string const t = XSpice_Util::UpperCase(*text);
        AnalType = t == "POL"   ? TPzAnalysisType::ePolesOnly
                   : t == "ZER" ? TPzAnalysisType::eZerosOnly
                                : TPzAnalysisType::ePolesAndZeros;
    }
}

// Monte Carlo

TMonteCarloAnalysis::TMonteCarloAnalysis(TXSpiceNetlistSettings& AOwner)
    : TAnalysis(AOwner, TAnalysisType::atMonteCarlo) {}

void TMonteCarloAnalysis::SetState_Default() {
    Enabled = false;
    Seed = -1;
    DistType = TDistributionType::eUniform;
    NoRuns = 5;
    ResTol = IndTol = TranTol = CapTol = SourceTol = TPTol = 0.1;
}

std::string TMonteCarloAnalysis::GetDefaultTolParameter(std::string_view ASpicePrefix) const {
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
        return {};
    }
    return XSpice_Util::FractionToPercentText(tolerance);
}

void TMonteCarloAnalysis::Export_ToParameters(TOutputParameters& P) const {
    static constexpr std::string_view distribution[] = {"GAUSS", "WORST", "UNIFORM"};
    put(P, "MonteCarlo_Analysis", Enabled);
    put(P, "MonteCarlo_Seed", Seed);
    put(P, "MonteCarlo_DistributionType", std::string(distribution[static_cast<int>(DistType)]));
    put(P, "MonteCarlo_NumberOfRuns", NoRuns);
    put_tolerance(P, "MonteCarlo_ResistorTolerance", ResTol);
    put_tolerance(P, "MonteCarlo_InductorTolerance", IndTol);
    put_tolerance(P, "MonteCarlo_TransistorTolerance", TranTol);
    put_tolerance(P, "MonteCarlo_CapacitorTolerance", CapTol);
    put_tolerance(P, "MonteCarlo_DCSourceTolerance", SourceTol);
    put_tolerance(P, "MonteCarlo_DigitalTpTolerance", TPTol);
    for (std::size_t i = 0; i < SpecificTol.size(); ++i) {
        if (!SpecificTol[i].empty()) {
            put(P, "MonteCarlo_SpecificTol" + std::to_string(i), SpecificTol[i]);
        }
    }
}

void TMonteCarloAnalysis::Import_FromParameters(TOutputParameters const& P) {
    SpecificTol.clear();
    get(P, "MonteCarlo_Analysis", Enabled);
    get(P, "MonteCarlo_Seed", Seed);
    if (auto text = P.GetState_ParameterAsString("MonteCarlo_DistributionType");
        text && !text->empty()) {
        switch ((*text)[0]) {
        case 'G':
            DistType = TDistributionType::eGaussian;
            break;
        case 'U':
            DistType = TDistributionType::eUniform;
            break;
        case 'W':
            DistType = TDistributionType::eWorstCase;
            break;
        default:
            break;
        }
    }
    get(P, "MonteCarlo_NumberOfRuns", NoRuns);
    get_tolerance(P, "MonteCarlo_ResistorTolerance", ResTol);
    get_tolerance(P, "MonteCarlo_InductorTolerance", IndTol);
    get_tolerance(P, "MonteCarlo_TransistorTolerance", TranTol);
    get_tolerance(P, "MonteCarlo_CapacitorTolerance", CapTol);
    get_tolerance(P, "MonteCarlo_DCSourceTolerance", SourceTol);
    get_tolerance(P, "MonteCarlo_DigitalTpTolerance", TPTol);
    for (int i = 0;; ++i) {
        auto text = P.GetState_ParameterAsString("MonteCarlo_SpecificTol" + std::to_string(i));
        if (!text) {
            break;
        }
        SpecificTol.push_back(*text);
    }
}

} // namespace lumenta
