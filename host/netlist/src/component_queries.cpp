/*
 * Answers questions about a schematic part, its SIM implementations and its pins: which
 * implementation applies, what designator the part gets, which pin a model pin maps to and what
 * net name a pin carries. The lookups build on each other: a part leads to its current SIM
 * implementation, that gives the Spice Prefix parameter, and the prefix shapes the designator. Pin
 * mapping scans port map text and resolves each matching entry through a callback. A null object
 * gives an empty result, and no state is kept between calls.
 */
#include "lumenta/netlist/component_queries.h"

#include <lumenta/netlist/sorted_names.h>
#include <lumenta/netlist/xspice_util.h>

#include <cctype>

namespace lumenta::XSpice_Util {

namespace {

namespace sdk = host::sdk;

bool same(std::string_view a, std::string_view b) {
    return CompareNoCase(a, b) == 0;
}

bool is_sim(sdk::IComponentImplementation const& implementation) {
    return same(implementation.DM_ModelType(), "SIM");
}

// The size test comes first so that a text shorter than the head fails at once instead of being
// compared in part.
bool starts_no_case(std::string_view text, std::string_view head) {
    return text.size() >= head.size() && same(text.substr(0, head.size()), head);
}

// Null entries in the list are skipped, and the first pin with the wanted number wins if a number
// occurs twice.
std::shared_ptr<sdk::INetItem> find_pin(std::vector<std::shared_ptr<sdk::INetItem>> const& pins,
                                        std::string_view pin_number) {
    for (auto const& pin : pins) {
        if (pin && same(pin->DM_PinNumber(), pin_number)) {
            return pin;
        }
    }
    return nullptr;
}

// An empty prefix sets the error but still returns the plain designator, so a caller must look at
// error and not only at the result. With prefix R, U3 becomes RU3 while r5 stays r5. A null part
// gives an empty designator, which is never prefixed.
std::string designator_with(std::string const& prefix, sdk::IPart const* part, std::string& error) {
    error.clear();
    if (prefix.empty()) {
        error = "No Spice Prefix specified for SIM Model";
    }
    std::string designator = part == nullptr ? std::string() : part->DM_FullPhysicalDesignator();
    // Only the first characters are compared: a prefix QN leaves Q1 as it is.
    if (!prefix.empty() && !designator.empty() &&
        std::toupper(static_cast<unsigned char>(prefix[0])) !=
            std::toupper(static_cast<unsigned char>(designator[0]))) {
        designator = prefix + designator;
    }
    return designator;
}

// A given list replaces the implementation's own port map completely; there is no second look at
// DM_PortMap when the list has no such entry.
std::string port_map(sdk::IComponentImplementation const& implementation,
                     TParameterDataList const* list) {
    return list != nullptr ? list->GetUsingName("Port Map") : implementation.DM_PortMap();
}

// Calls take(schematic pin number) for each pair of the port map whose model pin id is the
// wanted one, until take gives a pin.
template <typename Take>
std::shared_ptr<sdk::INetItem> scan_port_map(std::string_view map, std::string_view model_pin_id,
                                             Take take) {
    // With the map (1:A),(2:B) and model pin B, the first round reads 1 and A and moves on, the
    // second reads 2 and B and calls take with 2. Each round moves pos past an opening
    // parenthesis, so the loop ends on any text.
    std::size_t pos = 0;
    while (true) {
        std::size_t const open = map.find('(', pos);
        if (open == std::string_view::npos) {
            return nullptr;
        }
        pos = open + 1;
        // A missing colon or closing parenthesis gives an empty field and drops nothing.
        std::string pin_number;
        std::size_t const colon = map.find(':', pos);
        if (colon != std::string_view::npos) {
            pin_number = Trim(map.substr(pos, colon - pos));
            pos = colon + 1;
        }
        std::string model_pin;
        std::size_t const close = map.find(')', pos);
        if (close != std::string_view::npos) {
            model_pin = Trim(map.substr(pos, close - pos));
            pos = close + 1;
        }
        if (same(model_pin, model_pin_id)) {
            // A null from take does not end the scan, so a later pair with the same model pin id
            // can still supply the pin.
            if (auto pin = take(pin_number)) {
                return pin;
            }
        }
    }
}

// The found flag tells an empty list from a first item without an id: a list whose first item is
// null sets found and returns an empty string.
std::string first_id(std::vector<std::shared_ptr<sdk::INetItem>> const& items, bool& found) {
    found = !items.empty();
    return found && items.front() ? items.front()->DM_Id() : std::string();
}

} // namespace

std::optional<sdk::TParameter> FindParameter(sdk::IDMObject const* object, std::string_view name) {
    if (object == nullptr) {
        return std::nullopt;
    }
    for (sdk::TParameter& parameter : object->DM_Parameters()) {
        if (same(parameter.name, name)) {
            return std::move(parameter);
        }
    }
    return std::nullopt;
}

// The object's own parameters are tried first, then those of its part. Designator, MODEL and
// MODELLOCATION count as existing even for a null implementation, because the last test needs no
// object.
bool SimParameterExists(sdk::IComponentImplementation const* implementation,
                        std::string_view name) {
    if (FindParameter(implementation, name)) {
        return true;
    }
    if (implementation != nullptr && FindParameter(implementation->DM_Part().get(), name)) {
        return true;
    }
    return same(name, "Designator") || same(name, "MODEL") || same(name, "MODELLOCATION");
}

std::shared_ptr<sdk::IComponentImplementation> GetCurrentSimImplementation(sdk::IPart const* part) {
    if (part == nullptr) {
        return nullptr;
    }
    for (auto const& implementation : part->DM_Implementations()) {
        if (implementation && is_sim(*implementation) && implementation->DM_IsCurrent()) {
            return implementation;
        }
    }
    return nullptr;
}

// Looks for a SIM model whose name starts with the given name and an underscore. The underscore
// keeps AB from matching ABC_1 while AB_1 still matches. Without a match the part's current SIM
// implementation is returned, so a result does not prove that the name was found.
std::shared_ptr<sdk::IComponentImplementation> FindSimImplementation(sdk::IPart const* part,
                                                                     std::string_view name) {
    if (part == nullptr) {
        return nullptr;
    }
    std::string const head = std::string(name) + "_";
    for (auto const& implementation : part->DM_Implementations()) {
        if (implementation && is_sim(*implementation) &&
            starts_no_case(implementation->DM_ModelName(), head)) {
            return implementation;
        }
    }
    return GetCurrentSimImplementation(part);
}

// A null implementation and a missing parameter both give an empty prefix, which designator_with
// then reports as an error.
std::string GetSpicePrefix(sdk::IComponentImplementation const* implementation) {
    auto const prefix = FindParameter(implementation, "Spice Prefix");
    return prefix ? prefix->value : std::string();
}

std::string GetPartSpicePrefix(sdk::IPart const* part) {
    return GetSpicePrefix(GetCurrentSimImplementation(part).get());
}

// Takes the prefix from the implementation passed in, whereas GetPartDesignator takes it from the
// part's current SIM implementation. The two can differ for a part with several SIM models. A null
// implementation gives an empty string with no error text.
std::string GetSimDesignator(sdk::IComponentImplementation const* implementation,
                             std::string& error) {
    error.clear();
    if (implementation == nullptr) {
        return {};
    }
    auto const part = implementation->DM_Part();
    return designator_with(GetSpicePrefix(implementation), part.get(), error);
}

std::string GetPartDesignator(sdk::IPart const* part, std::string& error) {
    error.clear();
    if (part == nullptr) {
        return {};
    }
    return designator_with(GetPartSpicePrefix(part), part, error);
}

std::string GetPartDesignator(sdk::IPart const* part) {
    std::string error;
    return GetPartDesignator(part, error);
}

// Only the owning part is used here: the prefix comes from that part's current SIM implementation,
// even when a different implementation is passed.
std::string GetImplementationPartDesignator(sdk::IComponentImplementation const* implementation) {
    if (implementation == nullptr) {
        return {};
    }
    return GetPartDesignator(implementation->DM_Part().get());
}

std::string GetModelName(sdk::IComponentImplementation const* implementation) {
    return implementation == nullptr ? std::string() : implementation->DM_ModelName();
}

// Replaces each two-byte UTF-8 sequence C5 BD with two bars and copies the rest unchanged, so a
// text of a, that sequence and b becomes a||b.
std::string ExpandDoubleBar(std::string_view text) {
    constexpr std::string_view z_caron = "\xC5\xBD";
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        std::size_t const at = text.find(z_caron, pos);
        if (at == std::string_view::npos) {
            out += text.substr(pos);
            return out;
        }
        out += text.substr(pos, at - pos);
        out += "||";
        pos = at + z_caron.size();
    }
}

std::shared_ptr<sdk::INetItem> FindPartPin(sdk::IPart const* part, std::string_view pin_number) {
    return part == nullptr ? nullptr : find_pin(part->DM_Pins(), pin_number);
}

std::shared_ptr<sdk::INetItem> FindComponentPin(sdk::IComponent const* component,
                                                std::string_view pin_number) {
    return component == nullptr ? nullptr : find_pin(component->DM_Pins(), pin_number);
}

std::shared_ptr<sdk::INetItem>
MapTemplatePinToPartPin(sdk::IComponentImplementation const* implementation, sdk::IPart const* part,
                        std::string_view model_pin_id, TParameterDataList const* list) {
    if (implementation == nullptr || part == nullptr) {
        return nullptr;
    }
    // Pins are looked up on the implementation's owning part, then accepted only if their part id
    // equals that of the requested part. A pin belonging to another part id gives null, and the
    // scan goes on to the next pair.
    auto const owner = implementation->DM_Part();
    int const part_id = part->DM_PartID();
    return scan_port_map(port_map(*implementation, list), model_pin_id,
                         [&](std::string const& pin_number) -> std::shared_ptr<sdk::INetItem> {
                             auto pin = FindPartPin(owner.get(), pin_number);
                             return pin && pin->DM_PartID() == part_id ? pin : nullptr;
                         });
}

std::shared_ptr<sdk::INetItem>
MapTemplatePinToComponentPin(sdk::IComponentImplementation const* implementation,
                             sdk::IComponent const* component, std::string_view model_pin_id,
                             TParameterDataList const* list) {
    if (implementation == nullptr || component == nullptr) {
        return nullptr;
    }
    // The string made by port_map lives until this full expression ends, so the view that
    // scan_port_map holds stays valid during the scan. Unlike the part variant, no part id is
    // checked.
    return scan_port_map(
        port_map(*implementation, list), model_pin_id,
        [&](std::string const& pin_number) { return FindComponentPin(component, pin_number); });
}

// Tries name sources from strongest to weakest: the flattened net, then labels, power objects and
// ports, then the first pin, sheet entries and finally the net number. The order decides the name
// when a net has several sources.
std::string GetPinNetName(sdk::INetItem const* pin) {
    if (pin == nullptr) {
        return {};
    }
    if (pin->DM_FlattenedOwnerNet()) {
        return pin->DM_FlattenedNetName();
    }
    auto const net = pin->DM_OwnerNet();
    if (!net) {
        return pin->DM_NetName();
    }
    bool found = false;
    for (auto const& items : {net->DM_NetLabels(), net->DM_PowerObjects(), net->DM_Ports()}) {
        std::string id = first_id(items, found);
        if (found) {
            return id;
        }
    }
    // Builds the name from the first pin, for example NetR1_2 for designator R1 and pin id 2. An
    // empty id leaves off the underscore, and a null first pin leaves just Net.
    auto const pins = net->DM_Pins();
    if (!pins.empty()) {
        std::string name = "Net";
        if (auto const& first = pins.front()) {
            name += first->DM_PhysicalPartDesignator();
            std::string const id = first->DM_Id();
            if (!id.empty()) {
                name += "_" + id;
            }
        }
        return name;
    }
    std::string id = first_id(net->DM_SheetEntrys(), found);
    if (found) {
        return id;
    }
    // Pads to at least four digits: net 7 becomes N0007, while 12345 becomes N12345.
    std::string number = std::to_string(net->DM_NetNumber());
    if (number.size() < 4) {
        number.insert(0, 4 - number.size(), '0');
    }
    return "N" + number;
}

} // namespace lumenta::XSpice_Util
