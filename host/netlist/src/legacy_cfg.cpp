// Reading the settings file of the host's earlier simulation set-up, kept beside the project.
#include "lumenta/netlist/netlist_build.h"
#include "lumenta/netlist/netlist_settings.h"
#include "lumenta/netlist/xspice_util.h"

#include <host/platform/decimal_separator.h>
#include <host/platform/ini_file.h>

#include <charconv>

namespace lumenta {

namespace {

using host::platform::ini_file;

// The readers of the profile file; values are cut where the host's reader cuts them.
class cfg_reader {
public:
    explicit cfg_reader(ini_file const& file) : file_(file) {}

    [[nodiscard]] std::string text(std::string_view section, std::string_view key,
                                   std::string_view default_value) const {
        return file_.read_string(section, key, default_value, ini_file::csLongValue);
    }
    [[nodiscard]] bool missing_or_empty(std::string_view section, std::string_view key) const {
        return !file_.has_key(section, key) || text(section, key, "").empty();
    }
    // The leading integer of the value, as the host's profile reader takes it ("12abc" is
    // 12); a value without leading digits, or out of range, gives the default.
    [[nodiscard]] int integer(std::string_view section, std::string_view key,
                              int default_value) const {
        if (missing_or_empty(section, key)) {
            return default_value;
        }
        std::string t = XSpice_Util::Trim(text(section, key, ""));
        if (!t.empty() && t.front() == '+') {
            t.erase(t.begin());
        }
        int value = 0;
        auto const result = std::from_chars(t.data(), t.data() + t.size(), value);
        if (result.ec != std::errc()) {
            return default_value;
        }
        return value;
    }
    [[nodiscard]] bool boolean(std::string_view section, std::string_view key,
                               bool default_value) const {
        if (missing_or_empty(section, key)) {
            return default_value;
        }
        return XSpice_Util::UpperCase(text(section, key, "")).find("TRUE") != std::string::npos;
    }
    // A value that does not read as a number gives the default.
    [[nodiscard]] double number(std::string_view section, std::string_view key,
                                double default_value) const {
        if (missing_or_empty(section, key)) {
            return default_value;
        }
        host::platform::scoped_decimal_separator point('.');
        return host::platform::text_to_double(text(section, key, "")).value_or(default_value);
    }
    [[nodiscard]] double tolerance(std::string_view section, std::string_view key,
                                   std::string_view default_text) const {
        return XSpice_Util::PercentTextToFraction(text(section, key, default_text));
    }
    [[nodiscard]] ini_file const& file() const { return file_; }

private:
    ini_file const& file_;
};

TSweepType sweep_type(std::string const& text) {
    if (text == "DEC") {
        return TSweepType::eDecadeSweep;
    }
    return text == "OCT" ? TSweepType::eOctaveSweep : TSweepType::eLinearSweep;
}

constexpr std::string_view csTransientSection = "Transient Analysis Setup";

// The transient keys both builds read; only their missing-key values differ.
struct transient_missing {
    double stop_time;
    double step_time;
    double max_step_time;
    double tres;
    int max_iters;
    int max_limiting_iters;
    int lte_ratio;
    int lte_rel_ratio;
};

constexpr transient_missing csFullTransientMissing{.stop_time = 0.001,
                                                   .step_time = -1,
                                                   .max_step_time = -1,
                                                   .tres = 1e-8,
                                                   .max_iters = -1,
                                                   .max_limiting_iters = -1,
                                                   .lte_ratio = 20,
                                                   .lte_rel_ratio = 20};
constexpr transient_missing csEarlierTransientMissing{.stop_time = 0,
                                                      .step_time = 0,
                                                      .max_step_time = 0,
                                                      .tres = 1,
                                                      .max_iters = 10,
                                                      .max_limiting_iters = 5,
                                                      .lte_ratio = 50,
                                                      .lte_rel_ratio = 50};

void read_transient(cfg_reader const& r, TTransientAnalysis& t, transient_missing const& m) {
    constexpr std::string_view tran = csTransientSection;
    t.StartTime = r.number(tran, "StartTime", 0);
    t.StopTime = r.number(tran, "StopTime", m.stop_time);
    t.StepTime = r.number(tran, "StepTime", m.step_time);
    t.MaxStepTime = r.number(tran, "MaxStepTime", m.max_step_time);
    t.Tres = r.number(tran, "Tres", m.tres);
    t.MaxIters = r.integer(tran, "MaxIters", m.max_iters);
    t.MaxLimitingIters = r.integer(tran, "MaxLimitingIters", m.max_limiting_iters);
    t.LteRatio = r.integer(tran, "LteRatio", m.lte_ratio);
    t.LteRelRatio = r.integer(tran, "LteRelRatio", m.lte_rel_ratio);
    t.OptStep = r.boolean(tran, "OptStep", false);
    t.UseInitialConditions = r.boolean(tran, "UseInitialConditions", false);
}

// The full build's tolerances, "Ic" and additional parameters.
void read_full_transient(cfg_reader const& r, TTransientAnalysis& t) {
    constexpr std::string_view tran = csTransientSection;
    read_transient(r, t, csFullTransientMissing);
    t.Iabstol = r.number(tran, "Iabstol", 1e-8);
    t.Reltol = r.number(tran, "Reltol", 0.01);
    t.Vabstol = r.number(tran, "Vabstol", 1e-5);
    t.Gmin = r.number(tran, "Gmin", 1e-12);
    t.Kcltol = r.number(tran, "Kcltol", 1e-8);
    t.Cmin = r.number(tran, "Cmin", 1e-15);
    t.Ic = r.text(tran, "Ic", "ALL");
    t.additionalParams = r.text(tran, "additionalParams", "");
}

// The earlier build's device limiting in place of the tolerances, "Ic" and the additional
// parameters.
void read_earlier_transient(cfg_reader const& r, TTransientAnalysis& t) {
    read_transient(r, t, csEarlierTransientMissing);
    t.TranLimiting = r.boolean(csTransientSection, "TranLimiting", true);
}

} // namespace

void TXSpiceNetlistSettings::Import_FromFile(std::string const& cfg_filename) {
    Import_FromFile(ini_file::load(cfg_filename));
}

void TXSpiceNetlistSettings::Import_FromFile(ini_file const& cfg_file) {
    cfg_reader const r(cfg_file);

    SetSheetsToNetlist(r.integer("Netlist Options", "SheetsToNetlist", 1) != 0
                           ? TSheetsToNetlist::eActiveProject
                           : TSheetsToNetlist::eActiveSheet);
    ActivePlotVariables.Clear();
    for (int i = 0;; ++i) {
        std::string const value = r.text("Probe Setup", "Variable" + std::to_string(i), "");
        if (value.empty()) {
            break;
        }
        ActivePlotVariables.Add(value);
    }
    switch (r.integer("Analog Options", "AnalysesDataSavedIndex", 1)) {
    case 0:
        SaveDataFor = TSaveDataFor::eSaveNodeVoltageSupplyDeviceCurrent;
        break;
    case 1:
        SaveDataFor = TSaveDataFor::eSaveActiveSignals;
        break;
    default:
        break;
    }
    if (!glNetlistBuild.Earlier) {
        Simulator = r.text("Netlist Options", "Simulator", "isspice");
        SimIncludeLibs = r.text("Netlist Options", "SimIncludeLibs", "isspice");
    }

    constexpr std::string_view analyses = "Analyses Setup";
    DCSweep.Enabled = r.boolean(analyses, "DCAnalysis", false);
    constexpr std::string_view dc = "DC Analysis Setup";
    DCSweep.PrimaryName = r.text(dc, "PrimarySource", "");
    DCSweep.PrimaryStart = r.number(dc, "PrimaryStart", 0);
    DCSweep.PrimaryStop = r.number(dc, "PrimaryStop", 0);
    DCSweep.PrimaryStep = r.number(dc, "PrimaryStep", 0);
    DCSweep.SecondaryName = r.text(dc, "SecondarySource", "");
    DCSweep.SecondaryStart = r.number(dc, "SecondaryStart", 0);
    DCSweep.SecondaryStop = r.number(dc, "SecondaryStop", 0);
    DCSweep.SecondaryStep = r.number(dc, "SecondaryStep", 0);
    DCSweep.SecondaryEnabled = r.boolean(dc, "EnableSecondary", false);

    ACAnalysis.Enabled = r.boolean(analyses, "ACAnalysis", false);
    constexpr std::string_view ac = "AC Analysis Setup";
    ACAnalysis.SweepType = sweep_type(r.text(ac, "SweepType", "DEC"));
    ACAnalysis.StartFreq = r.number(ac, "StartFrequency", 1);
    ACAnalysis.StopFreq = r.number(ac, "StopFrequency", 1000000);
    ACAnalysis.TestPoints = r.integer(ac, "TestPoints", 100);
    ACAnalysis.FreqDomain =
        r.text(ac, "FreqDomain", "S") == "Z" ? TFreqDomain::eDiscrete : TFreqDomain::eContinuous;

    Transient.Enabled = r.boolean(analyses, "TransientAnalysis", true);
    if (glNetlistBuild.Earlier) {
        read_earlier_transient(r, Transient);
    } else {
        read_full_transient(r, Transient);
    }

    TransFunc.Enabled = r.boolean(analyses, "TransferFunction", false);
    TransFunc.SourceName = r.text("Transfer Function Setup", "Source", "");
    TransFunc.ReferenceNode = r.text("Transfer Function Setup", "Reference", "0");

    NoiseAnalysis.Enabled = r.boolean(analyses, "NoiseAnalysis", false);
    constexpr std::string_view noise = "Noise Setup";
    NoiseAnalysis.SourceName = r.text(noise, "Source", "");
    NoiseAnalysis.OutputNode = r.text(noise, "Output", "");
    NoiseAnalysis.ReferenceNode = r.text(noise, "Reference", "0");
    NoiseAnalysis.StartFreq = r.number(noise, "Start", 0);
    NoiseAnalysis.StopFreq = r.number(noise, "Stop", 0);
    NoiseAnalysis.TestPoints = r.integer(noise, "TestPoints", 0);
    NoiseAnalysis.PointsPerSummary = r.integer(noise, "PointsPerSummary", 0);
    NoiseAnalysis.SweepType = sweep_type(r.text(noise, "SweepType", "LIN"));

    OpPoint.Enabled = r.boolean(analyses, "OPAnalysis", true);

    ParamSweep.Enabled = r.boolean(analyses, "ParamSweep", false);
    constexpr std::string_view sweep = "Parameter Sweep Setup";
    ParamSweep.PrimarySweepVar = r.text(sweep, "Parameter1", "");
    ParamSweep.PrimaryStart = r.number(sweep, "Start1", 0);
    ParamSweep.PrimaryStop = r.number(sweep, "Stop1", 0);
    ParamSweep.PrimaryStep = r.number(sweep, "Step1", 0);
    ParamSweep.PrimaryRelative = r.boolean(sweep, "SweepType1", false);
    ParamSweep.SecondaryEnabled = r.boolean(sweep, "SecondaryEnabled", false);
    ParamSweep.SecondarySweepVar = r.text(sweep, "Parameter2", "");
    ParamSweep.SecondaryStart = r.number(sweep, "Start2", 0);
    ParamSweep.SecondaryStop = r.number(sweep, "Stop2", 0);
    ParamSweep.SecondaryStep = r.number(sweep, "Step2", 0);
    ParamSweep.SecondaryRelative = r.boolean(sweep, "SweepType2", false);

    TempSweep.Enabled = r.boolean(analyses, "TempSweep", false);
    TempSweep.StartTemp = r.number("Temperature Sweep Setup", "Start", 0);
    TempSweep.StopTemp = r.number("Temperature Sweep Setup", "Stop", 0);
    TempSweep.StepTemp = r.number("Temperature Sweep Setup", "Step", 0);

    MonteCarlo.Enabled = r.boolean(analyses, "MonteCarlo", false);
    constexpr std::string_view mc = "Monte Carlo Setup";
    MonteCarlo.Seed = r.integer(mc, "Seed", -1);
    std::string const distribution = r.text(mc, "DistributionType", "UNIFORM");
    MonteCarlo.DistType = distribution == "GAUSS"   ? TDistributionType::eGaussian
                          : distribution == "WORST" ? TDistributionType::eWorstCase
                                                    : TDistributionType::eUniform;
    MonteCarlo.NoRuns = r.integer(mc, "NumberOfRuns", 5);
    MonteCarlo.ResTol = r.tolerance(mc, "ResistorTolerance", "10");
    MonteCarlo.IndTol = r.tolerance(mc, "InductorTolerance", "10");
    MonteCarlo.TranTol = r.tolerance(mc, "TransistorTolerance", "10");
    MonteCarlo.CapTol = r.tolerance(mc, "CapacitorTolerance", "10");
    MonteCarlo.SourceTol = r.tolerance(mc, "DCSourceTolerance", "10");
    MonteCarlo.TPTol = r.tolerance(mc, "DigitalTpTolerance", "10");
    MonteCarlo.SpecificTol.clear();
    for (int i = 0;; ++i) {
        std::string const value = r.text(mc, "SpecificTol" + std::to_string(i), "");
        if (value.empty()) {
            break;
        }
        MonteCarlo.SpecificTol.push_back(value);
    }

    PoleZero.Enabled = r.boolean(analyses, "PoleZero", false);
    constexpr std::string_view pz = "Pole Zero Setup";
    PoleZero.Node1 = r.text(pz, "Node1", "");
    PoleZero.Node2 = r.text(pz, "Node2", "");
    PoleZero.Node3 = r.text(pz, "Node3", "");
    PoleZero.Node4 = r.text(pz, "Node4", "");
    PoleZero.TfType = r.text(pz, "TfType", "") == "VOL" ? TPzTransferFunctionType::ePzVoltage
                                                        : TPzTransferFunctionType::ePzCurrent;
    std::string const anal = r.text(pz, "AnalType", "");
    PoleZero.AnalType = anal == "POL"   ? TPzAnalysisType::ePolesOnly
                        : anal == "ZER" ? TPzAnalysisType::eZerosOnly
                                        : TPzAnalysisType::ePolesAndZeros;

    SimViewKeepLastSetup = r.boolean("SimView Setup", "KeepLastSetup", true);

    constexpr std::string_view options = "Analog Options";
    SpiceOptions.IntegrationMethod =
        IntegrationMethodFromText(r.text(options, "METHOD", "TRAPEZOIDAL"));
    SpiceOptions.DVCC = r.number(options, "DVCC", 5);
    SpiceOptions.DVDD = r.number(options, "DVDD", 15);
    SpiceOptions.ReferenceNode = r.text(options, "SpiceRefNode", "GND");
    SpiceOptions.Import_FromFile(r.file());

    FOldCfgLoaded = true;
}

} // namespace lumenta
