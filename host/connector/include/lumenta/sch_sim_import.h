// The simulation models of an imported design: for each schematic component the design
// file's component decides a model (resistor, capacitor, inductor, diode, potentiometer,
// current or voltage source, subcircuit from a file or from the component's own text), which
// is attached to the component as a "SIM" implementation with its four parameters (Kind,
// SubKind, Spice Prefix, Netlist). Subcircuit texts are written as model files next to the
// schematic; the importer lists them for the project.
//
// Model file names come from the design file: only plain names (letters, digits, "_", ".",
// "$", "-"; no "..") are written, others are refused with a message box and the component
// gets no model. Files are written to a temporary file and moved over the target.
#pragma once

#include "lumenta/rt_lumenta.h"

#include <host/sdk/schematic.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumenta {

struct TModelParameter {
    std::string Name;
    std::string Text;
    host::sdk::TParameter_ReadOnlyState ReadOnlyState =
        host::sdk::TParameter_ReadOnlyState::eReadOnly_None;
    host::sdk::TParameterType ParamType = host::sdk::TParameterType::eParameterType_String;
};

struct TModelDetail {
    std::string SimPortMap;
    std::string ModelName;
    std::string ModelType;
    std::string ModelDescription;
    std::string FileLocation;
    std::string FileExtension;
    std::vector<TModelParameter> ModelParameters;
};

inline constexpr std::string_view csModelDescription =
    "Component's model are created by Lumenta XML import wizard";

// True for a name the import may write as a file beside the project: not empty, only
// [A-Za-z0-9_.$-], and no "..".
[[nodiscard]] bool IsPlainFileName(std::string_view name);
// The subcircuit's name after ".SUBCKT" (any case) and its blanks, up to the next blank, tab
// or line end; empty without ".SUBCKT".
[[nodiscard]] std::string SubcircuitNameFromText(std::string_view text);
// Writes the text to a temporary file beside the path and moves it over the path; raises
// io_error.
void WriteFileReplacing(std::string const& path, std::string_view text);

class ISchSimImporter {
public:
    virtual ~ISchSimImporter() = default;
    // Builds the model of one component and attaches it; the value text is not changed.
    virtual void CreateSimModel(host::sdk::ISch_Component& SchComponent,
                                TXMLComponentType const& WebComp, std::string& ComponentValueParam,
                                std::vector<std::string>& ActivePlotVars) = 0;
    // The full paths of the model files written, in order of writing, duplicates included.
    [[nodiscard]] virtual std::vector<std::string> const& GetModelFileList() const = 0;
};

class TSchSimImporter : public ISchSimImporter {
public:
    // The models' files go to the schematic file's folder.
    explicit TSchSimImporter(std::string const& ASchFileName);

    void CreateSimModel(host::sdk::ISch_Component& SchComponent, TXMLComponentType const& WebComp,
                        std::string& ComponentValueParam,
                        std::vector<std::string>& ActivePlotVars) override;
    [[nodiscard]] std::vector<std::string> const& GetModelFileList() const override {
        return FModelFileList;
    }

    // The model the component would get, without attaching it; false when the component's
    // model file name is refused (a message box said so).
    [[nodiscard]] bool FillModelDetail(host::sdk::ISch_Component const& SchComponent,
                                       TXMLComponentType const& WebComp, TModelDetail& Detail,
                                       std::vector<std::string>& ActivePlotVars);
    // The model text of the component last filled.
    [[nodiscard]] std::string const& ModelDesc() const { return FModelDesc; }
    [[nodiscard]] std::string const& ModelFilePath() const { return FModelFilePath; }

private:
    void FillVoltageSource(TXMLComponentType const& WebComp, TModelDetail& Detail,
                           std::vector<std::string>& ActivePlotVars) const;
    void CreateImplementation(host::sdk::ISch_Component& SchComponent, TModelDetail const& Detail);

    std::string FModelFilePath; // with its trailing separator
    // Set per component: an earlier component's stimulus text must not pick the kind of a
    // later source.
    std::string FModelDesc;
    std::vector<std::string> FModelFileList;
};

} // namespace lumenta
