// A design model in miniature for the netlist output's tests: nets, pins and other net items,
// simulation models, parts and components with plain fields to fill.
#pragma once

#include <host/sdk/design_model.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lumenta_netlist_test {

namespace sdk = host::sdk;

using item_list = std::vector<std::shared_ptr<sdk::INetItem>>;

// A pin, or a net label, power object, port or sheet entry (by its id).
class fake_item : public sdk::INetItem {
public:
    std::string DM_PinNumber() const override { return number; }
    // Answers from a field of its own, not from net. add_pin fills net alone, so a pin it made
    // returns null here until the test sets flattened_net.
    std::shared_ptr<sdk::INet> DM_OwnerNet() const override { return net; }
    std::shared_ptr<sdk::INet> DM_FlattenedOwnerNet() const override { return flattened_net; }
    int DM_PartID() const override { return part_id; }
    std::string DM_Id() const override { return id; }
    std::string DM_PhysicalPartDesignator() const override { return designator; }
    std::string DM_FlattenedNetName() const override { return flattened_name; }
    std::string DM_NetName() const override { return net_name; }

    std::string number;
    int part_id = 1;
    std::string id;
    std::string designator;
    std::string flattened_name;
    std::string net_name;
    // Strong reference: a pin keeps its net alive. The net must therefore refer back weakly, or
    // the two would form a cycle that is never freed.
    std::shared_ptr<sdk::INet> net;
    std::shared_ptr<sdk::INet> flattened_net;
};

// Sets the id alone; the other strings stay empty, part_id stays 1 and both nets stay null.
inline std::shared_ptr<fake_item> named_item(std::string id) {
    auto item = std::make_shared<fake_item>();
    item->id = std::move(id);
    return item;
}

// Answers each query from the lists and fields a test fills, with no check that they agree. The
// number is not assigned by the helpers here, so several nets from labelled_net all report 0
// unless the test numbers them.
class fake_net : public sdk::INet {
public:
    std::string DM_NetName() const override { return name; }
    // Derived from the list, not from a flag or the name: a net labelled GND is no power net until
    // an item is put into power_objects.
    bool DM_IsPower() const override { return !power_objects.empty(); }
    item_list DM_NetLabels() const override { return labels; }
    item_list DM_PowerObjects() const override { return power_objects; }
    item_list DM_Ports() const override { return ports; }
    item_list DM_Pins() const override {
        item_list out;
        for (auto const& pin : pins) {
            // A pin that no longer exists yields a null entry, so the result keeps the length of
            // pins. Tests that walk this list have to keep the parts, which own the pins, alive.
            out.push_back(pin.lock());
        }
        return out;
    }
    item_list DM_SheetEntrys() const override { return sheet_entries; }
    int DM_NetNumber() const override { return number; }

    std::string name;
    int number = 0;
    item_list labels;
    item_list power_objects;
    item_list ports;
    // Weak: the pins hold their net.
    std::vector<std::weak_ptr<sdk::INetItem>> pins;
    item_list sheet_entries;
};

// A net named by one net label.
inline std::shared_ptr<fake_net> labelled_net(std::string name) {
    auto net = std::make_shared<fake_net>();
    // The label copies the name before the next line moves it; in the other order the label would
    // get a moved-from string.
    net->labels.push_back(named_item(name));
    net->name = std::move(name);
    return net;
}

class fake_implementation : public sdk::IComponentImplementation {
public:
    std::vector<sdk::TParameter> DM_Parameters() const override { return parameters; }
    std::string DM_ModelType() const override { return type; }
    std::string DM_ModelName() const override { return name; }
    std::string DM_PortMap() const override { return port_map; }
    bool DM_IsCurrent() const override { return current; }
    // Null when the part is gone or was never set, as for a model built without part_with_model.
    std::shared_ptr<sdk::IPart> DM_Part() const override { return part.lock(); }
    int DM_DatafileCount() const override { return static_cast<int>(datafiles.size()); }
    std::string DM_DatafileLocation(int index) const override {
        // The range is checked before the cast, so a negative index can't wrap to a huge one. With
        // two data files, 0 and 1 give their paths, while -1 and 2 give an empty string.
        return index >= 0 && index < DM_DatafileCount() ? datafiles[static_cast<std::size_t>(index)]
                                                        : std::string();
    }

    std::string type = "SIM";
    std::string name;
    std::string port_map;
    // Models start as current, so a test with several models of one type on a component has to
    // clear this on those that should be passed over.
    bool current = true;
    std::vector<sdk::TParameter> parameters;
    std::vector<std::string> datafiles;
    // Weak: the part holds its models.
    std::weak_ptr<sdk::IPart> part;
};

class fake_part : public sdk::IPart {
public:
    std::vector<sdk::TParameter> DM_Parameters() const override { return parameters; }
    std::string DM_PhysicalDesignator() const override { return designator; }
    item_list DM_Pins() const override { return pins; }
    // Designator U1 with letter B gives U1B; with the letter left empty, it equals the physical
    // designator.
    std::string DM_FullPhysicalDesignator() const override { return designator + letter; }
    std::vector<std::shared_ptr<sdk::IComponentImplementation>>
    DM_Implementations() const override {
        // A vector of fake pointers does not convert to one of interface pointers, so a new vector
        // is built from the range. Its elements share ownership of the same models.
        return {implementations.begin(), implementations.end()};
    }
    int DM_PartID() const override { return part_id; }
    std::string DM_ShortDescriptorString() const override { return descriptor; }
    std::string DM_OwnerDocumentName() const override { return document; }
    std::string DM_OwnerDocumentFullPath() const override { return document_path; }
    std::string DM_ObjectKindStringForCrossProbe() const override { return "Part"; }
    std::string DM_PrimaryCrossProbeString() const override { return "P1"; }
    std::string DM_SecondaryCrossProbeString() const override { return "S1"; }

    std::string designator;
    std::string letter; // of a multi-part component: "A", "B", ...
    int part_id = 1;
    std::string descriptor;
    std::string document;
    std::string document_path;
    std::vector<sdk::TParameter> parameters;
    std::vector<std::shared_ptr<fake_implementation>> implementations;
    item_list pins;
};

class fake_component : public sdk::IComponent {
public:
    // Always empty: parameters for a test belong on the parts or their models.
    std::vector<sdk::TParameter> DM_Parameters() const override { return {}; }
    std::string DM_PhysicalDesignator() const override {
        // The component stores no designator itself; it takes the first part's, without the
        // letter, and an empty string when there are no parts.
        return parts.empty() ? std::string() : parts.front()->designator;
    }
    std::vector<std::shared_ptr<sdk::IPart>> DM_SubParts() const override {
        return {parts.begin(), parts.end()};
    }
    std::shared_ptr<sdk::IComponentImplementation>
    DM_CurrentImplementation(std::string const& model_kind) const override {
        // Searches parts in order and each part's models in order, and the first current one of
        // exactly this type wins. Two current SIM models on parts A and B therefore give A's; no
        // match gives null.
        for (auto const& part : parts) {
            for (auto const& implementation : part->implementations) {
                if (implementation->type == model_kind && implementation->current) {
                    return implementation;
                }
            }
        }
        return nullptr;
    }
    item_list DM_Pins() const override {
        item_list out;
        for (auto const& part : parts) {
            out.insert(out.end(), part->pins.begin(), part->pins.end());
        }
        return out;
    }

    std::vector<std::shared_ptr<fake_part>> parts;
};

// A part with a simulation model of the Spice prefix; the model belongs to the part.
inline std::shared_ptr<fake_part> part_with_model(std::string designator, std::string prefix,
                                                  std::string port_map = "(1:1)(2:2)") {
    auto part = std::make_shared<fake_part>();
    part->designator = std::move(designator);
    auto model = std::make_shared<fake_implementation>();
    model->name = "RESISTOR";
    model->port_map = std::move(port_map);
    // An empty prefix leaves the parameter out altogether, which differs from a parameter present
    // with an empty value.
    if (!prefix.empty()) {
        model->parameters.push_back({"Spice Prefix", std::move(prefix)});
    }
    // This link is weak, so the caller must hold the returned part; a model kept alone would
    // report a null part.
    model->part = part;
    part->implementations.push_back(model);
    return part;
}

// Puts a pin of that number on the part and the net.
inline std::shared_ptr<fake_item> add_pin(fake_part& part, std::string number,
                                          std::shared_ptr<fake_net> const& net) {
    auto pin = std::make_shared<fake_item>();
    pin->number = std::move(number);
    // The part's id and designator are copied now, so set both on the part before adding pins;
    // later changes don't reach existing pins.
    pin->part_id = part.part_id;
    pin->designator = part.designator;
    pin->net = net;
    // A null net makes an unconnected pin, still listed on the part.
    if (net) {
        net->pins.push_back(pin);
    }
    // The part becomes the pin's lasting owner, as the net took only a weak reference.
    part.pins.push_back(pin);
    return pin;
}

} // namespace lumenta_netlist_test
