// The questions the netlist output asks of a schematic component in the host's design model:
// its parameters, its simulation model, the designator written into the netlist, the schematic
// pin a model pin maps to and the name of the net a pin is on.
//
// Every routine accepts absent objects (null pointers) and then gives none or empty text;
// names and pin numbers are compared without regard to case.
#pragma once

#include <host/sdk/design_model.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lumenta {

class TParameterDataList;

namespace XSpice_Util {

// The first of the object's parameters with that name.
[[nodiscard]] std::optional<host::sdk::TParameter> FindParameter(host::sdk::IDMObject const* object,
                                                                 std::string_view name);
// Whether the model or its part has the parameter; "Designator", "MODEL" and "MODELLOCATION"
// always exist, as the netlist output forms them itself.
[[nodiscard]] bool SimParameterExists(host::sdk::IComponentImplementation const* implementation,
                                      std::string_view name);

// The part's first "SIM" model marked current.
[[nodiscard]] std::shared_ptr<host::sdk::IComponentImplementation>
GetCurrentSimImplementation(host::sdk::IPart const* part);
// The part's first "SIM" model whose name begins with name + "_", else its current one.
[[nodiscard]] std::shared_ptr<host::sdk::IComponentImplementation>
FindSimImplementation(host::sdk::IPart const* part, std::string_view name);

// The model's "Spice Prefix" parameter, empty when it has none.
[[nodiscard]] std::string GetSpicePrefix(host::sdk::IComponentImplementation const* implementation);
[[nodiscard]] std::string GetPartSpicePrefix(host::sdk::IPart const* part);

// The designator of the model's part with the model's Spice prefix in front when the two start
// differently (X and U1 give XU1, R and R5 stay R5). Without a prefix the designator is still
// formed and error says "No Spice Prefix specified for SIM Model"; otherwise error is emptied.
[[nodiscard]] std::string
GetSimDesignator(host::sdk::IComponentImplementation const* implementation, std::string& error);
// The same with the prefix of the part's current simulation model.
[[nodiscard]] std::string GetPartDesignator(host::sdk::IPart const* part, std::string& error);
[[nodiscard]] std::string GetPartDesignator(host::sdk::IPart const* part);
// GetPartDesignator of the model's part: the prefix is that of the part's current simulation
// model, which need not be this one.
[[nodiscard]] std::string
GetImplementationPartDesignator(host::sdk::IComponentImplementation const* implementation);
[[nodiscard]] std::string GetModelName(host::sdk::IComponentImplementation const* implementation);

// Every capital Z with caron (UTF-8) replaced by "||": the host's stored texts cannot hold the
// template language's double bar.
[[nodiscard]] std::string ExpandDoubleBar(std::string_view text);

[[nodiscard]] std::shared_ptr<host::sdk::INetItem> FindPartPin(host::sdk::IPart const* part,
                                                               std::string_view pin_number);
[[nodiscard]] std::shared_ptr<host::sdk::INetItem>
FindComponentPin(host::sdk::IComponent const* component, std::string_view pin_number);

// The schematic pin that the port map gives for the model pin id. The map is the list's "Port
// Map" entry when a list is given, else the model's own. The part form takes only a pin of the
// part in hand, so a model pin listed for several schematic pins maps to the one on this part;
// the component form takes the first listed pin the component has.
[[nodiscard]] std::shared_ptr<host::sdk::INetItem>
MapTemplatePinToPartPin(host::sdk::IComponentImplementation const* implementation,
                        host::sdk::IPart const* part, std::string_view model_pin_id,
                        TParameterDataList const* list);
[[nodiscard]] std::shared_ptr<host::sdk::INetItem>
MapTemplatePinToComponentPin(host::sdk::IComponentImplementation const* implementation,
                             host::sdk::IComponent const* component, std::string_view model_pin_id,
                             TParameterDataList const* list);

// The name of the pin's net: its flattened name when the host knows one, else the first net
// label, power object or port, then "Net" with the first pin's designator (and "_" and its
// name), the first sheet entry, "N" and the net number in at least four digits (N0003), and
// without a net the pin's own net name.
[[nodiscard]] std::string GetPinNetName(host::sdk::INetItem const* pin);

} // namespace XSpice_Util
} // namespace lumenta
