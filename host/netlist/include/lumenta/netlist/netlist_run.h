// What the steps of one netlist run ask of the generator that runs them: the pass, the options,
// the information the first pass gathers, the project, messages, the circuit netlist's lines
// and the model path. The generator implements it; tests give a fake.
#pragma once

#include "lumenta/netlist/netlist_template.h"
#include "lumenta/netlist/netlist_writer.h"

#include <string>
#include <string_view>

namespace host::sdk {
class IPart;
}

namespace lumenta {

class TNetlistInfo;
class TSpiceOptions;
struct TModelPaths;

class TNetlistRun {
public:
    virtual ~TNetlistRun() = default;

    [[nodiscard]] virtual TParseMode ParseMode() const = 0;
    // The run's own information, emptied at the start of every initialisation pass.
    [[nodiscard]] virtual TNetlistInfo& NetlistInfo() = 0;
    [[nodiscard]] virtual TSpiceOptions const& SpiceOptions() const = 0;
    // The project file's full path; files that lines name without a folder live beside it.
    [[nodiscard]] virtual std::string ProjectFullPath() const = 0;

    // Shows and counts a message; the part may be absent.
    virtual void AddNetlistMessage(et_netlist_message AClass, host::sdk::IPart const* APart,
                                   std::string_view AText) = 0;
    // Writes one physical line of the circuit netlist as it stands (an empty one too), CR LF.
    virtual void WriteLine(std::string_view ALine) = 0;

    // The host's folders a "{MODEL_PATH}" in a file name resolves against.
    [[nodiscard]] virtual TModelPaths const& ModelPaths() const = 0;
};

} // namespace lumenta
