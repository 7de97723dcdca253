// The settings of one netlist output: the ten analyses, the simulator options, the plot
// variables, the global parameters and what the generator learned of the design. The host
// imports them from the output job's stored text, the set-up dialog edits them, the host
// exports them again, and the generator asks them for the analysis section, the set-up checks
// and the signal-saving block of the netlist.
#pragma once

#include "lumenta/netlist/analyses.h"
#include "lumenta/netlist/sorted_names.h"
#include "lumenta/netlist/spice_options.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host::platform {
class ini_file;
}
namespace host::sdk {
class IOutputGenerator;
}

namespace lumenta {

enum class TSheetsToNetlist { eActiveSheet, eActiveProject };
enum class TNetlistType { eNetlist_Flattened, eNetlist_Hierarchical };
enum class TSaveDataFor {
    eSaveNodeVoltageSupplyCurrent,
    eSaveNodeVoltageSupplyDeviceCurrent,
    eSaveNodeVoltageSupplyDeviceCurrentPower,
    eSaveNodeVoltageSupplyDeviceCurrentSubcktVars,
    eSaveActiveSignals
};

// What the generator's first pass learned about the design.
class TNetlistInfo {
public:
    virtual ~TNetlistInfo() = default;
    void Clear();
    [[nodiscard]] bool SourceExists(std::string_view ADesignator) const {
        return PartSourceList.Contains(ADesignator);
    }
    [[nodiscard]] bool VoltageNodeExists(std::string_view ANodeName) const {
        return VoltageNodeNameList.Contains(ANodeName);
    }
    [[nodiscard]] bool DesignatorParamExists(std::string_view ADesignator) const {
        return DesignatorParamList.Contains(ADesignator);
    }

    double MinFrequency = -1; // hertz; -1 until known
    double MaxFrequency = -1;
    int AcSources = 0;
    TSortedNames PartSourceList;
    TSortedNames DesignatorParamList;
    TSortedNames ParamSweepVarList;
    TSortedNames VoltageNodeNameList;
    TSortedNames SupplyNodeNameList;
    TSortedNames CurrentNodeNameList;
    TSortedNames ImpedanceNodeNameList;
    TSortedNames PowerNodeNameList;
};

struct TGlobalParameter {
    std::string ParameterName;
    std::string ParameterValue;
};

// User parameters in insertion order, duplicates allowed; written as ".PARAM" statements.
class TGlobalParameterList {
public:
    void AddParameter(std::string_view AName, std::string_view AValue);
    virtual void Clear() { items_.clear(); }
    virtual ~TGlobalParameterList() = default;
    void CopyTo(TGlobalParameterList& AParameters) const;
    [[nodiscard]] TGlobalParameter const& GetParameter(std::size_t Index) const {
        return items_.at(Index);
    }
    void SetParameter(std::size_t Index, TGlobalParameter AValue) { items_.at(Index) = AValue; }
    // The last item of that name in any case, or none.
    [[nodiscard]] TGlobalParameter const* GetParameterByName(std::string_view AName) const;
    [[nodiscard]] std::size_t Count() const { return items_.size(); }
    void GetState_NetlistStrings(std::vector<std::string>& Strings) const;

private:
    std::vector<TGlobalParameter> items_;
};

class TXSpiceNetlistSettings {
public:
    // The reader of the design that fills the netlist information (the generator run with
    // writing switched off); its result tells whether the design was read without errors.
    using TNetlistInfoReader = std::function<bool(TXSpiceNetlistSettings&)>;

    explicit TXSpiceNetlistSettings(
        std::shared_ptr<host::sdk::IOutputGenerator> AOutputGenerator = {});
    virtual ~TXSpiceNetlistSettings();
    TXSpiceNetlistSettings(TXSpiceNetlistSettings const&) = delete;
    TXSpiceNetlistSettings& operator=(TXSpiceNetlistSettings const&) = delete;

    virtual void SetState_Default();
    // The stored text, "Record=XSpiceNetlistView|...".
    virtual void Export_ToParameters(std::string& Parameters) const;
    // Reads a stored text, or the project's legacy settings file when the text does not say it
    // was read already; a number that does not read ends the reading with the error box
    // "Error loading simulation setup parameters", keeping what was read.
    virtual void Import_FromParameters(std::string_view Parameters);

    // The project file with the extension ".cfg"; empty without an output generator.
    [[nodiscard]] std::string GetCfgFilename() const;
    [[nodiscard]] bool OldCfgFileExists() const;
    // Reads the legacy settings file and marks it read.
    void Import_FromFile();
    void Import_FromFile(std::string const& cfg_filename);
    void Import_FromFile(host::platform::ini_file const& cfg_file);

    void SetState_NetlistInfo(
        double AMinFrequency, double AMaxFrequency, int AnAcSources,
        TSortedNames const& APartSourceList, TSortedNames const& ADesignatorParamList,
        TSortedNames const& AParamSweepVarList, TSortedNames const& AVoltageNodeNameList,
        TSortedNames const& ASupplyNodeNameList, TSortedNames const& ACurrentNodeNameList,
        TSortedNames const& AImpedanceNodeNameList, TSortedNames const& APowerNodeNameList);
    // Runs the design reader; true (the information left as it is) when none is set.
    [[nodiscard]] virtual bool SetState_SchNetlistInfo();

    // The analysis section: global options, the enabled statements, the global parameters.
    virtual void GetState_AnalysesStrings(std::vector<std::string>& Strings) const;
    // Every set-up check; may ask the user to enable the transient analysis.
    void GetState_SetupErrors(TErrorList* Errors);
    // The signal-saving block: a ".PUNCH" line per enabled analysis with the signals text.
    virtual void WriteVoltaicPunchStrings(std::ostream& file, std::string_view signals) const;
    // The three blocks as the generator writes them into the top-level netlist (CR LF lines):
    // signals (only for a non-empty signals text), options and analyses.
    [[nodiscard]] std::string GetState_StatementBlocks(std::string_view signals) const;
    // The signals text of the plot variables: their output expressions, each after a blank.
    [[nodiscard]] std::string GetState_SignalsText() const;

    // The older direct writers.
    virtual void GetState_VoltaicAnalysesStrings(std::vector<std::string>& Strings) const;
    virtual void WriteVoltaicAnalysisStrings(std::ostream& file) const;
    virtual void WriteVoltaicOptionsStrings(std::ostream& file) const;

    [[nodiscard]] TSheetsToNetlist SheetsToNetlist() const { return FSheetsToNetlist; }
    void SetSheetsToNetlist(TSheetsToNetlist value);
    [[nodiscard]] bool OldCfgLoaded() const { return FOldCfgLoaded; }
    [[nodiscard]] std::shared_ptr<host::sdk::IOutputGenerator> const& OutputGenerator() const {
        return FOutputGenerator;
    }
    // Shows the host's error box.
    void ShowError(std::string_view text) const;

    std::string ExternalPath;
    std::string Filename;
    TOperatingPointAnalysis OpPoint;
    TTransientAnalysis Transient;
    TACAnalysis ACAnalysis;
    TNoiseAnalysis NoiseAnalysis;
    TParameterSweepAnalysis ParamSweep;
    TDCSweepAnalysis DCSweep;
    TTemperatureSweepAnalysis TempSweep;
    TTransferFunctionAnalysis TransFunc;
    TPoleZeroAnalysis PoleZero;
    TMonteCarloAnalysis MonteCarlo;
    TSpiceOptions SpiceOptions;
    TNetlistType NetlistType = TNetlistType::eNetlist_Hierarchical;
    TSortedNames ActivePlotVariables;
    TGlobalParameterList GlobalParameters;
    double FMaxSourceFrequency = 0; // hertz
    bool SimViewKeepLastSetup = false;
    TSaveDataFor SaveDataFor = TSaveDataFor::eSaveActiveSignals;
    TNetlistInfo NetlistInfo;
    std::string Simulator = "isspice";
    std::string SimIncludeLibs = "isspice";
    TNetlistInfoReader NetlistInfoReader;

private:
    // The enabled-analysis check: may enable the transient analysis after asking.
    void CheckEnabledAnalyses(TErrorList* Errors);

    std::shared_ptr<host::sdk::IOutputGenerator> FOutputGenerator;
    TSheetsToNetlist FSheetsToNetlist = TSheetsToNetlist::eActiveProject;
    bool FOldCfgLoaded = false;
};

// The output expression of a plot variable: "I(R1)" for R1[i] and R1#branch, "V(OUT)" for
// OUT, empty for other bracketed suffixes such as Q1[ib].
[[nodiscard]] std::string GetOutputExpression(std::string_view name);

// The factory the output-generator entry hands to the host.
[[nodiscard]] std::unique_ptr<TXSpiceNetlistSettings>
CreateNetlistSettings(std::shared_ptr<host::sdk::IOutputGenerator> AOutputGenerator);

} // namespace lumenta
