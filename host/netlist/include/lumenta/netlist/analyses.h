// The settings of the ten analyses a netlist output can run. Each gives its fields their
// defaults, stores them in the output job's parameter list and reads them back, writes its
// analysis statement (CR LF inside a statement, continuation lines "+ ") and checks its set-up
// against what the generator learned of the design.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace lumenta {

// References to these two classes are all this header needs, so their definitions can stay out of
// it.
class TOutputParameters;
class TXSpiceNetlistSettings;

// Ten values beside atNone, as many as there are concrete analyses below. A new analysis needs a
// value here, a class derived from TAnalysis and its own parameters in the job's list.
enum class TAnalysisType {
    atNone,
    atOP,
    atTransient,
    atAC,
    atNoise,
    atParamSweep,
    atDCSweep,
    atTempSweep,
    atTransferFunc,
    atPoleZero,
    atMonteCarlo
};
// Shared by the AC and the noise analysis, which start out with different values of it.
enum class TSweepType { eLinearSweep, eOctaveSweep, eDecadeSweep };
// Used by the AC analysis alone.
enum class TFreqDomain { eContinuous, eDiscrete };
enum class TPzTransferFunctionType { ePzVoltage, ePzCurrent };
enum class TPzAnalysisType { ePolesOnly, eZerosOnly, ePolesAndZeros };
enum class TDistributionType { eGaussian, eWorstCase, eUniform };

// A list of error lines; a check given none shows its line in the host's error box.
using TErrorList = std::vector<std::string>;

// The common face of all analyses: the owner can hold them through this base and set defaults,
// check, write, store and restore each by the same calls. What differs between them, their fields
// and their statements, is left to the derived classes, while the enabled flag, the kind and the
// form of an error line are kept here.
class TAnalysis {
public:
    // The owner is kept as a reference, not copied, so it must outlive the analysis. The kind is
    // fixed here for the life of the object.
    TAnalysis(TXSpiceNetlistSettings& AOwner, TAnalysisType AType);
    // Virtual, so that an analysis held through a pointer to this base is destroyed as what it
    // really is.
    virtual ~TAnalysis() = default;
    // An analysis is tied to its owner by a reference that cannot be set again, so copying is
    // ruled out; settings travel by export to a parameter list and import from it.
    TAnalysis(TAnalysis const&) = delete;
    TAnalysis& operator=(TAnalysis const&) = delete;

    // The initial values in the classes below are mostly plain zeros and not working settings; the
    // defaults of an analysis come from this call.
    virtual void SetState_Default() = 0;
    // Appends the statement when enabled.
    virtual void GetState_NetlistStrings(std::vector<std::string>& Strings) const = 0;
    // Writes the statement (or a comment) and a line end when enabled.
    virtual void Print_VoltaicNetlistStrings(std::ostream& file) const = 0;
    // True when disabled or every check passes; else adds the first failure's line.
    [[nodiscard]] virtual bool CheckState_AnalysisSetup(TErrorList* ANetlistErrorReport) const = 0;
    // Import_FromParameters is its counterpart: a field added to a class has to be handled in
    // both, or it is lost between storing a job and reading it back.
    virtual void Export_ToParameters(TOutputParameters& P) const = 0;
    // Reads what the list holds; a number that does not read raises conversion_error.
    virtual void Import_FromParameters(TOutputParameters const& P) = 0;
    // Says which analysis this is in plain words; AnalysisType gives the same answer as a value to
    // compare.
    [[nodiscard]] virtual std::string Name() const = 0;

    [[nodiscard]] TAnalysisType AnalysisType() const { return FAnalysisType; }
    // Gives a changeable owner even from a const analysis, since const does not reach through the
    // reference; const methods such as the check can therefore call any method of the owner.
    [[nodiscard]] TXSpiceNetlistSettings& Owner() const { return FOwner; }

    // Off until it is switched on. While it is off the writers add nothing and the check passes,
    // whatever the other fields hold.
    bool Enabled = false;

protected:
    // Adds "Error: " message and " in " check name (when given); false.
    bool Fail(TErrorList* list, std::string_view message, std::string_view check_name) const;

private:
    // Bound once in the constructor and the same for the life of the analysis.
    TXSpiceNetlistSettings& FOwner;
    TAnalysisType FAnalysisType;
};

// Has no sweep and no numbers: its settings are texts, three of them with a preset word.
class TOperatingPointAnalysis final : public TAnalysis {
public:
    explicit TOperatingPointAnalysis(TXSpiceNetlistSettings& AOwner);
    void SetState_Default() override;
    void GetState_NetlistStrings(std::vector<std::string>& Strings) const override;
    void Print_VoltaicNetlistStrings(std::ostream& file) const override;
    [[nodiscard]] bool CheckState_AnalysisSetup(TErrorList* ANetlistErrorReport) const override;
    void Export_ToParameters(TOutputParameters& P) const override;
    void Import_FromParameters(TOutputParameters const& P) override;
    [[nodiscard]] std::string Name() const override { return "Operating Point Analysis"; }
    // The statement text without its final line end.
    [[nodiscard]] std::string StatementText() const;

    // Kept as a text rather than an enumeration, so the compiler does not catch a misspelt word
    // here or in the two fields below.
    std::string RdInit = "NONE";
    std::string WrInit = "AUTO";
    std::string InitError = "WARN";
    // Spelled with a small first letter here and in the transient analysis, but with a capital in
    // the AC and DC analyses; code that handles all four must mind the difference.
    std::string additionalParams;
};

// The analysis with the most settings: the time span, starting conditions, and limits and
// tolerances for the solver. In several of its fields -1 means not set, which keeps zero free as a
// value of its own.
class TTransientAnalysis final : public TAnalysis {
public:
    explicit TTransientAnalysis(TXSpiceNetlistSettings& AOwner);
    void SetState_Default() override;
    void GetState_NetlistStrings(std::vector<std::string>& Strings) const override;
    void Print_VoltaicNetlistStrings(std::ostream& file) const override;
    [[nodiscard]] bool CheckState_AnalysisSetup(TErrorList* ANetlistErrorReport) const override;
    void Export_ToParameters(TOutputParameters& P) const override;
    void Import_FromParameters(TOutputParameters const& P) override;
    [[nodiscard]] std::string Name() const override { return "Transient Analysis"; }
    // Takes the lowest and the highest source frequency of the design, so the caller must have
    // gathered the sources before it calls this.
    void SetDefaults(double AMinSourceFrequency, double AMaxSourceFrequency);

    double StartTime = 0;
    double StopTime = 0;
    // The initial 0 is not the same as -1: a step counts as not set only after -1 has been put
    // here.
    double StepTime = 0;    // -1: not set
    double MaxStepTime = 0; // -1: not set
    bool UseInitialConditions = false;
    double Tres = 0;
    // Being a signed int lets it hold the -1 for not set; keep it signed, and test for -1 before
    // using it as a count.
    int MaxIters = 0;         // -1: not set
    int MaxLimitingIters = 0; // -1: not set
    int LteRatio = 0;
    int LteRelRatio = 0;
    bool OptStep = false;
    bool TranLimiting = false; // the earlier build only: device limiting during the run
    // This and the tolerances below start at 0 as a mere initial value; their working values have
    // to be set before a statement is written.
    double Iabstol = 0;
    double Reltol = 0;
    double Vabstol = 0;
    double Gmin = 0;
    double Kcltol = 0;
    // A text with a preset word, like the three of the operating point analysis.
    std::string Ic = "ALL";
    double Cmin = 0;
    std::string additionalParams;
};

// Sweeps a frequency range from StartFreq to StopFreq; how the points are spread depends on
// SweepType together with TestPoints.
class TACAnalysis final : public TAnalysis {
public:
    explicit TACAnalysis(TXSpiceNetlistSettings& AOwner);
    void SetState_Default() override;
    void GetState_NetlistStrings(std::vector<std::string>& Strings) const override;
    void Print_VoltaicNetlistStrings(std::ostream& file) const override;
    [[nodiscard]] bool CheckState_AnalysisSetup(TErrorList* ANetlistErrorReport) const override;
    void Export_ToParameters(TOutputParameters& P) const override;
    void Import_FromParameters(TOutputParameters const& P) override;
    [[nodiscard]] std::string Name() const override { return "AC Small Signal Analysis"; }
    // Public, so the statement can be had as one string without a stream or a list of lines. The
    // operating point and DC sweep analyses offer the same.
    [[nodiscard]] std::string StatementText() const;

    // Starts as a decade sweep, whereas the noise analysis starts as a linear one.
    TSweepType SweepType = TSweepType::eDecadeSweep;
    double StartFreq = 0;
    double StopFreq = 0;
    int TestPoints = 0;
    TFreqDomain FreqDomain = TFreqDomain::eContinuous;
    std::string AdditionalParams;
};

// Joins a frequency sweep like that of the AC analysis with a source and a pair of nodes. These
// are held by name, so a renamed source or net in the design has to be matched again by the check.
class TNoiseAnalysis final : public TAnalysis {
public:
    explicit TNoiseAnalysis(TXSpiceNetlistSettings& AOwner);
    void SetState_Default() override;
    void GetState_NetlistStrings(std::vector<std::string>& Strings) const override;
    void Print_VoltaicNetlistStrings(std::ostream& file) const override;
    [[nodiscard]] bool CheckState_AnalysisSetup(TErrorList* ANetlistErrorReport) const override;
    void Export_ToParameters(TOutputParameters& P) const override;
    void Import_FromParameters(TOutputParameters const& P) override;
    [[nodiscard]] std::string Name() const override { return "Noise Analysis"; }

    std::string SourceName;
    std::string OutputNode;
    std::string ReferenceNode;
    double StartFreq = 0;
    double StopFreq = 0;
    int TestPoints = 0;
    int PointsPerSummary = 0;
    TSweepType SweepType = TSweepType::eLinearSweep;
};

// Varies one quantity or two. The secondary fields mirror the primary ones and have a switch of
// their own, so they can keep their values while the second sweep is off.
class TParameterSweepAnalysis final : public TAnalysis {
public:
    explicit TParameterSweepAnalysis(TXSpiceNetlistSettings& AOwner);
    void SetState_Default() override;
    void GetState_NetlistStrings(std::vector<std::string>& Strings) const override;
    void Print_VoltaicNetlistStrings(std::ostream& file) const override;
    [[nodiscard]] bool CheckState_AnalysisSetup(TErrorList* ANetlistErrorReport) const override;
    void Export_ToParameters(TOutputParameters& P) const override;
    void Import_FromParameters(TOutputParameters const& P) override;
    [[nodiscard]] std::string Name() const override { return "Parameter Sweep"; }

    std::string PrimarySweepVar;
    double PrimaryStart = 0;
    double PrimaryStop = 0;
    double PrimaryStep = 0;
    bool PrimaryRelative = false;
    // Separate from Enabled, which switches the whole analysis: this one concerns the second
    // variable alone.
    bool SecondaryEnabled = false;
    std::string SecondarySweepVar;
    double SecondaryStart = 0;
    double SecondaryStop = 0;
    double SecondaryStep = 0;
    bool SecondaryRelative = false;

private:
    // Takes the variable as an argument and changes nothing, so one test can serve both the
    // primary and the secondary variable.
    [[nodiscard]] bool VariableValid(std::string_view variable) const;
};

// Laid out like the parameter sweep with a primary and an optional secondary range, but without
// the relative flags.
class TDCSweepAnalysis final : public TAnalysis {
public:
    explicit TDCSweepAnalysis(TXSpiceNetlistSettings& AOwner);
    void SetState_Default() override;
    void GetState_NetlistStrings(std::vector<std::string>& Strings) const override;
    void Print_VoltaicNetlistStrings(std::ostream& file) const override;
    [[nodiscard]] bool CheckState_AnalysisSetup(TErrorList* ANetlistErrorReport) const override;
    void Export_ToParameters(TOutputParameters& P) const override;
    void Import_FromParameters(TOutputParameters const& P) override;
    [[nodiscard]] std::string Name() const override { return "DC Sweep Analysis"; }
    [[nodiscard]] std::string StatementText() const;

    std::string PrimaryName; // a source designator or "Option[TEMP]"
    double PrimaryStart = 0;
    double PrimaryStop = 0;
    double PrimaryStep = 0;
    // The secondary name and range matter when this is set; the primary sweep has no such switch
    // and hangs on Enabled alone.
    bool SecondaryEnabled = false;
    std::string SecondaryName;
    double SecondaryStart = 0;
    double SecondaryStop = 0;
    double SecondaryStep = 0;
    std::string AdditionalParams;
};

// A single range with no second variable. The DC sweep can also run over temperature, by naming
// Option[TEMP] as its variable.
class TTemperatureSweepAnalysis final : public TAnalysis {
public:
    explicit TTemperatureSweepAnalysis(TXSpiceNetlistSettings& AOwner);
    void SetState_Default() override;
    void GetState_NetlistStrings(std::vector<std::string>& Strings) const override;
    void Print_VoltaicNetlistStrings(std::ostream& file) const override;
    [[nodiscard]] bool CheckState_AnalysisSetup(TErrorList* ANetlistErrorReport) const override;
    void Export_ToParameters(TOutputParameters& P) const override;
    void Import_FromParameters(TOutputParameters const& P) override;
    [[nodiscard]] std::string Name() const override { return "Temperature Sweep"; }

    double StartTemp = 0; // degrees Celsius
    double StopTemp = 0;
    double StepTemp = 0;
};

// Needs just a source and a reference node, both by name; it has no numeric range.
class TTransferFunctionAnalysis final : public TAnalysis {
public:
    explicit TTransferFunctionAnalysis(TXSpiceNetlistSettings& AOwner);
    void SetState_Default() override;
    void GetState_NetlistStrings(std::vector<std::string>& Strings) const override;
    void Print_VoltaicNetlistStrings(std::ostream& file) const override;
    [[nodiscard]] bool CheckState_AnalysisSetup(TErrorList* ANetlistErrorReport) const override;
    void Export_ToParameters(TOutputParameters& P) const override;
    void Import_FromParameters(TOutputParameters const& P) override;
    [[nodiscard]] std::string Name() const override { return "Transfer Function Analysis"; }

    std::string SourceName;
    std::string ReferenceNode;
};

// Works on two pairs of nodes, an input and an output, each with its reference. The order of the
// four names carries their meaning, so swapping two of them asks for another transfer function.
class TPoleZeroAnalysis final : public TAnalysis {
public:
    explicit TPoleZeroAnalysis(TXSpiceNetlistSettings& AOwner);
    void SetState_Default() override;
    void GetState_NetlistStrings(std::vector<std::string>& Strings) const override;
    void Print_VoltaicNetlistStrings(std::ostream& file) const override;
    [[nodiscard]] bool CheckState_AnalysisSetup(TErrorList* ANetlistErrorReport) const override;
    void Export_ToParameters(TOutputParameters& P) const override;
    void Import_FromParameters(TOutputParameters const& P) override;
    [[nodiscard]] std::string Name() const override { return "Pole-Zero Analysis"; }

    std::string Node1; // input
    std::string Node2; // input reference
    std::string Node3; // output
    std::string Node4; // output reference
    // Together with AnalType it picks one of six combinations: voltage or current, each with
    // poles, zeros or both. The starting choice is voltage with both.
    TPzTransferFunctionType TfType = TPzTransferFunctionType::ePzVoltage;
    TPzAnalysisType AnalType = TPzAnalysisType::ePolesAndZeros;
};

// Repeats a simulation with varied part values. Tolerances are held on two levels: one for each
// kind of device, and in SpecificTol those given for single designators.
class TMonteCarloAnalysis final : public TAnalysis {
public:
    explicit TMonteCarloAnalysis(TXSpiceNetlistSettings& AOwner);
    void SetState_Default() override;
    void GetState_NetlistStrings(std::vector<std::string>& Strings) const override;
    void Print_VoltaicNetlistStrings(std::ostream& file) const override;
    [[nodiscard]] bool CheckState_AnalysisSetup(TErrorList* ANetlistErrorReport) const override;
    void Export_ToParameters(TOutputParameters& P) const override;
    void Import_FromParameters(TOutputParameters const& P) override;
    [[nodiscard]] std::string Name() const override { return "Monte Carlo Analysis"; }

    // The tolerance parameter of a designator's first letter ("[BF]" for Q), or empty.
    [[nodiscard]] std::string GetDefaultTolParameter(std::string_view ASpicePrefix) const;
    // The default tolerance of that device kind in per-cent form, or empty.
    [[nodiscard]] std::string GetToleranceForDeviceType(std::string_view ASpicePrefix) const;

    // Starts at 1, not 0; keeping the same seed is what allows a run to be repeated with the same
    // random values.
    int Seed = 1;
    TDistributionType DistType = TDistributionType::eUniform;
    int NoRuns = 0;
    // These tolerances are fractions, while GetToleranceForDeviceType gives per cent, so a value
    // of 0.05 corresponds to 5 per cent there. Mixing the two forms is wrong by a factor of 100.
    double ResTol = 0; // fractions: 0.1 is ten per cent
    double IndTol = 0;
    double TranTol = 0;
    double CapTol = 0;
    double SourceTol = 0;
    double TPTol = 0;
    // One line for each entry, with the designator and its parameter in brackets first and the
    // tolerance after a blank.
    std::vector<std::string> SpecificTol; // "designator[param] tolerance..." lines
};

// The stored texts of the enumerations.
[[nodiscard]] std::string_view SweepTypeText(TSweepType type);
// Returns a view that owns nothing, so the text behind it has to outlive the call, as a string
// literal does. These texts are stored with the job: changing one means that jobs stored earlier
// no longer match it.
[[nodiscard]] std::string_view PzTfTypeText(TPzTransferFunctionType type);
[[nodiscard]] std::string_view PzAnalTypeText(TPzAnalysisType type);

} // namespace lumenta
