// How the lines of a component's template register the models they use in the run's model
// manager: primitive devices whose template names @MODEL or &MODEL, code models (A lines,
// with the digital timing set of the implementation) and subcircuit calls (X lines, whose
// PARAMS: become instance parameters when the definition takes VARS:). The library file of a
// model is the one the host's library manager finds for the implementation.
#pragma once

#include "lumenta/netlist/netlist_template.h"

#include <memory>
#include <string>
#include <string_view>

namespace host::sdk {
class IComponentImplementation;
class IIntegratedLibraryManager;
} // namespace host::sdk

namespace lumenta {

class TModelLibraries;
class TModelManager;
class TNetlistLineWriter;

class TModelRegistrations {
public:
    // ALibraryManager: the host's integrated-library manager, none when the host has none (the
    // implementation's own data file is used then).
    TModelRegistrations(TModelManager& AManager, TNetlistLineWriter& AWriter,
                        TModelLibraries& ALibraries,
                        std::shared_ptr<host::sdk::IIntegratedLibraryManager> ALibraryManager);

    // A primitive device's model (initialisation pass); "Model name not specified in SIM
    // implementation" when the template uses a model and the implementation names none.
    void RegisterDeviceModel(std::string const& AName,
                             host::sdk::IComponentImplementation const* AImplementation);
    // An A line's code model; a suffix of the model's own copy is appended to the line.
    void RegisterCodeModel(std::string& ALine,
                           host::sdk::IComponentImplementation const* AImplementation);
    // An X line's subcircuit, unless one of the template's own lines defines it. When the
    // definition takes VARS:, the call's PARAMS: move into the registration and the line ends
    // with the suffix of the copy made for them.
    void RegisterSubcircuitCall(std::string& ALine,
                                host::sdk::IComponentImplementation const* AImplementation,
                                TTemplateStrings const& ALines);

    // The library file of the implementation's model and where the host found it; AKind is
    // "MDL" or "CKT" ("LB" for SIMetrix_ and SIMPLIS_ models). Both empty when unknown.
    void FindModelFile(host::sdk::IComponentImplementation const* AImplementation,
                       std::string AKind, std::string& AFile, std::string& AFoundIn);
    // MNTYMX="..." with the implementation's timing (TP LD DRV I: 0 for MIN, 2 for MAX),
    // supply and level numbers (PWR GND VIL VIH VOL VOH) and WARN=1; empty unless the
    // implementation's own Spice prefix is "A".
    [[nodiscard]] static std::string
    GetDigitalModelParams(host::sdk::IComponentImplementation const* AImplementation);
    // Whether the first definition of the subcircuit in the file takes VARS:; false for a
    // missing file or name.
    [[nodiscard]] bool SubcircuitHasVars(std::string const& AName, std::string const& AFile);

    // Off: SubcircuitHasVars reads the whole file at every call, as the plain algorithm does.
    static inline bool csLibraryCache = true;

private:
    TModelManager& fManager;
    TNetlistLineWriter& fWriter;
    TModelLibraries& fLibraries;
    std::shared_ptr<host::sdk::IIntegratedLibraryManager> fLibraryManager;
};

// The implementation's parameter as the netlist generator reads it: its own, else its part's;
// empty when neither has it.
[[nodiscard]] std::string
ImplementationParameter(host::sdk::IComponentImplementation const* AImplementation,
                        std::string_view AName);

} // namespace lumenta
