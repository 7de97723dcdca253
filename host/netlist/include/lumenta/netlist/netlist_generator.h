// The netlist output's file maker: turns the schematic documents of a project into the circuit
// netlist (".nti", the components' template lines, text-frame lines, node bridges and copied
// models) and the top-level netlist (".vlt", a native-dialect file that includes the circuit
// netlist and holds the signals to save, the options, the analyses and ".END"), both in the
// project's output folder.
//
// Recipe: create one generator per run on the output's settings and its project, call Generate
// once. The design is read twice: the initialisation pass evaluates every template without
// writing and gathers the netlist information (handed to the settings), the model
// registrations and the node uses; the generation pass evaluates them again and writes both
// files. With DoNetlistWrite off only the first pass runs and nothing is written.
#pragma once

#include "lumenta/netlist/line_analysis.h"
#include "lumenta/netlist/model_libraries.h"
#include "lumenta/netlist/model_manager.h"
#include "lumenta/netlist/model_registrations.h"
#include "lumenta/netlist/model_writer.h"
#include "lumenta/netlist/netlist_run.h"
#include "lumenta/netlist/netlist_settings.h"
#include "lumenta/netlist/netlist_writer.h"
#include "lumenta/netlist/node_bridges.h"

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace host::sdk {
class IComponent;
class IDocument;
class IOutputFileMaker;
class IProject;
} // namespace host::sdk

namespace lumenta {

// An output file that cannot be made; the text is what the host's output run shows.
class EOutputError : public std::runtime_error {
public:
    explicit EOutputError(std::string const& text) : std::runtime_error(text) {}
};

enum class TNetlistRunMode { eNetlistRunMode_Hierarchical, eNetlistRunMode_Flat };

class TXSpiceNetlistGenerator : public TNetlistRun {
public:
    // AFileMaker names the output files in the project's output folder; without one they go
    // into the project's output path (or, without that, beside the project file).
    TXSpiceNetlistGenerator(TXSpiceNetlistSettings& AOutputSettings,
                            std::shared_ptr<host::sdk::IProject> AProject,
                            std::shared_ptr<host::sdk::IOutputFileMaker> AFileMaker = {});
    ~TXSpiceNetlistGenerator() override;
    TXSpiceNetlistGenerator(TXSpiceNetlistGenerator const&) = delete;
    TXSpiceNetlistGenerator& operator=(TXSpiceNetlistGenerator const&) = delete;

    // The run. Messages never stop it: after errors both files are still written and
    // OutputStatus is false. Raises EOutputError for a target name of 256 characters or more
    // (nothing written) and io_error when a netlist file cannot be written.
    virtual void Generate();
    // Adds the circuit netlist's name: the only file announced to the host.
    virtual void GetOutputFileNames(std::vector<std::string>& Files);
    // The circuit netlist's full name, named after the project; the argument is not used.
    [[nodiscard]] virtual std::string GetTargetFileName(std::string_view Ext);
    [[nodiscard]] virtual std::string GetNetlistExtension() const { return ".nti"; }
    [[nodiscard]] virtual std::string GetNetlistKind() const { return "SPICE"; }
    [[nodiscard]] virtual bool CanWriteNetlist() const { return true; }

    [[nodiscard]] TXSpiceNetlistSettings& XSpiceNetlistSettings() const { return fSettings; }
    [[nodiscard]] bool DoNetlistWrite() const { return FNetlistWrite; }
    void SetDoNetlistWrite(bool AValue) { FNetlistWrite = AValue; }
    [[nodiscard]] int ErrorCount(et_netlist_message AClass) const { return fWriter.Count(AClass); }
    // The top-level netlist's name: the circuit netlist's with the extension ".vlt".
    [[nodiscard]] std::string VltFilename() const;

    // Writes one template or model line broken into "+ " continuations.
    void WriteWrapped(std::string_view ALine, std::string_view APrefix);

    // The run's side of the line analysis and the bridges.
    [[nodiscard]] TParseMode ParseMode() const override { return FParseMode; }
    [[nodiscard]] TNetlistInfo& NetlistInfo() override { return FNetlistInfo; }
    [[nodiscard]] TSpiceOptions const& SpiceOptions() const override {
        return fSettings.SpiceOptions;
    }
    [[nodiscard]] std::string ProjectFullPath() const override;
    void AddNetlistMessage(et_netlist_message AClass, host::sdk::IPart const* APart,
                           std::string_view AText) override;
    void WriteLine(std::string_view ALine) override;
    [[nodiscard]] TModelPaths const& ModelPaths() const override { return fPaths; }

    // The output-file maker's state the host reads after the run.
    bool OutputStatus = true;
    std::string TargetFilename;
    std::string FinalTargetFilename;
    // The output's own document, netlisted when the project has no design-level document.
    std::string DocumentPath;
    // Open the circuit netlist in the host once it is written.
    bool OpenOutputs = false;

private:
    void RunPass();
    [[nodiscard]] std::vector<std::shared_ptr<host::sdk::IDocument>> DocumentsToNetlist() const;
    [[nodiscard]] std::shared_ptr<host::sdk::IDocument> CurrentViewDocument() const;
    void NetlistComponent(host::sdk::IComponent const& AComponent,
                          std::shared_ptr<host::sdk::IComponent> const& AShared);
    void EvaluateTemplate(std::string const& ATemplate,
                          std::shared_ptr<host::sdk::IComponentImplementation> const& AImpl,
                          std::shared_ptr<host::sdk::IComponent> const& AComponent);
    [[nodiscard]] int NetCount() const;
    void WriteHeader();
    void WriteTextFrames();
    void WriteSavedSignals();
    void WriteAnalyses();
    void SetFrequencyRange();
    void ReplaceTarget(std::string const& ATemporary, std::string const& ATarget);
    [[nodiscard]] bool ShowModelFoundLocation() const;

    TXSpiceNetlistSettings& fSettings;
    std::shared_ptr<host::sdk::IProject> fProject;
    std::shared_ptr<host::sdk::IOutputFileMaker> fFileMaker;

    TParseMode FParseMode = TParseMode::eInitialisationPass;
    std::string FFileExtension;
    std::string FFileKind = "EditSim";
    bool FNetlistWrite = true;
    TNetlistRunMode FNetlistRunMode = TNetlistRunMode::eNetlistRunMode_Flat;
    std::ofstream F;
    std::ofstream vltF;
    std::string fVltTemporary;
    TNetlistInfo FNetlistInfo;
    TNetlistLineWriter fWriter;
    TModelManager FModelManager;
    TModelLibraries fLibraries;
    TModelPaths fPaths;
    TModelRegistrations fRegistrations;
    TNodeBridgeManager FBridgeManager;
    TNetlistLineAnalysis fLineAnalysis;
    bool FIsFreeDocument = false;
    bool FSingleDocument = false;
    std::string fDateTime;
};

// The settings' reader of the project's design: a generator run with writing switched off, whose
// status is the result.
[[nodiscard]] TXSpiceNetlistSettings::TNetlistInfoReader
MakeNetlistInfoReader(std::shared_ptr<host::sdk::IProject> AProject);

} // namespace lumenta
