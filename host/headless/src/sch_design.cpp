/*
 * Builds a read-only view of a schematic document in the form of the host's design interfaces:
 * components with parts, pins, models and nets. The constructor does all the work in one pass over
 * the compiled nets and a second over the document's components, joined by a map from each pin to
 * its net. The getters then answer from the stored copies, so later edits to the document do not
 * show. Ownership runs from component to part to pins and models, and from net to labels and power
 * objects; the links back are weak, so no cycle keeps them alive.
 */
#include "host/headless/sch_design.h"

#include "sch_objects.h"

#include <filesystem>
#include <map>
#include <utility>

namespace host::headless {

namespace {

namespace sdk = host::sdk;
using detail::sch_component;
using detail::sch_implementation;
using detail::sch_parameter;
using detail::sch_pin;

using item_list = std::vector<std::shared_ptr<sdk::INetItem>>;

class design_net;

// A pin of a component, or a net label or power object named by its text.
class design_item : public sdk::INetItem {
public:
    // This and the designator are filled for pins only; a label or power object leaves both empty.
    [[nodiscard]] std::string DM_PinNumber() const override { return number; }
    // Null when no net was set or when the net is gone, and DM_NetName then gives an empty string.
    [[nodiscard]] std::shared_ptr<sdk::INet> DM_OwnerNet() const override { return net.lock(); }
    // A pin reports 1, the same number that design_part gives for itself; labels and power objects
    // belong to no part and report 0.
    [[nodiscard]] int DM_PartID() const override { return is_pin ? 1 : 0; }
    // The name of a pin, or the text of a label or power object.
    [[nodiscard]] std::string DM_Id() const override { return id; }
    [[nodiscard]] std::string DM_PhysicalPartDesignator() const override { return designator; }
    [[nodiscard]] std::string DM_NetName() const override {
        auto const owner = net.lock();
        return owner ? owner->DM_NetName() : std::string();
    }

    bool is_pin = false;
    std::string number;
    std::string id;
    std::string designator;
    // Weak: the net holds its labels and power objects; a pin's net is held by the part's
    // component through the document.
    std::weak_ptr<sdk::INet> net;
};

class design_net : public sdk::INet {
public:
    [[nodiscard]] std::string DM_NetName() const override { return name; }
    // Follows from the contents: a net is a power net as soon as one power object is on it,
    // whatever its name.
    [[nodiscard]] bool DM_IsPower() const override { return !power_objects.empty(); }
    [[nodiscard]] item_list DM_NetLabels() const override { return labels; }
    [[nodiscard]] item_list DM_PowerObjects() const override { return power_objects; }
    // Pins whose part has been destroyed are left out, so the list can be shorter than the stored
    // one. Each lock makes an owning pointer, which keeps the pin alive for the caller.
    [[nodiscard]] item_list DM_Pins() const override {
        item_list out;
        for (auto const& pin : pins) {
            if (auto p = pin.lock()) {
                out.push_back(std::move(p));
            }
        }
        return out;
    }
    [[nodiscard]] int DM_NetNumber() const override { return number; }

    std::string name;
    int number = 0;
    item_list labels;
    item_list power_objects;
    // Weak: the parts hold their pins.
    std::vector<std::weak_ptr<sdk::INetItem>> pins;
};

class design_implementation : public sdk::IComponentImplementation {
public:
    [[nodiscard]] std::vector<sdk::TParameter> DM_Parameters() const override { return parameters; }
    [[nodiscard]] std::string DM_ModelType() const override { return type; }
    [[nodiscard]] std::string DM_ModelName() const override { return name; }
    [[nodiscard]] std::string DM_PortMap() const override { return port_map; }
    [[nodiscard]] bool DM_IsCurrent() const override { return current; }
    [[nodiscard]] std::shared_ptr<sdk::IPart> DM_Part() const override { return part.lock(); }
    [[nodiscard]] int DM_DatafileCount() const override {
        return static_cast<int>(data_files.size());
    }
    [[nodiscard]] std::string DM_DatafileLocation(int index) const override {
        // An index outside the list gives an empty string: with three files, 0 to 2 are valid. The
        // test for a negative index comes before the cast, which would turn it into a huge
        // position.
        return index >= 0 && index < DM_DatafileCount()
                   ? data_files[static_cast<std::size_t>(index)]
                   : std::string();
    }

    std::string type;
    std::string name;
    std::string port_map;
    bool current = false;
    std::vector<sdk::TParameter> parameters;
    std::vector<std::string> data_files;
    // Weak: the part holds its models.
    std::weak_ptr<sdk::IPart> part;
};

class design_part : public sdk::IPart {
public:
    [[nodiscard]] std::vector<sdk::TParameter> DM_Parameters() const override { return parameters; }
    [[nodiscard]] std::string DM_PhysicalDesignator() const override { return designator; }
    [[nodiscard]] item_list DM_Pins() const override { return pins; }
    [[nodiscard]] std::vector<std::shared_ptr<sdk::IComponentImplementation>>
    DM_Implementations() const override {
        // A vector of derived pointers does not convert to a vector of base pointers, so a new one
        // is built element by element.
        return {implementations.begin(), implementations.end()};
    }
    [[nodiscard]] int DM_PartID() const override { return 1; }
    [[nodiscard]] std::string DM_OwnerDocumentName() const override {
        return std::filesystem::path(document_path).filename().string();
    }
    [[nodiscard]] std::string DM_OwnerDocumentFullPath() const override { return document_path; }

    std::string designator;
    std::string document_path;
    std::vector<sdk::TParameter> parameters;
    std::vector<std::shared_ptr<design_implementation>> implementations;
    item_list pins;
};

// One component has exactly one part here, and what it reports about itself is read from that
// part.
class design_component : public sdk::IComponent {
public:
    [[nodiscard]] std::vector<sdk::TParameter> DM_Parameters() const override {
        return part->parameters;
    }
    [[nodiscard]] std::string DM_PhysicalDesignator() const override { return part->designator; }
    [[nodiscard]] std::vector<std::shared_ptr<sdk::IPart>> DM_SubParts() const override {
        return {part};
    }
    [[nodiscard]] std::shared_ptr<sdk::IComponentImplementation>
    DM_CurrentImplementation(std::string const& model_kind) const override {
        // The kind is compared with case. If several models of the kind are marked current, the
        // first in the part's order wins; without one the result is null.
        for (auto const& implementation : part->implementations) {
            if (implementation->type == model_kind && implementation->current) {
                return implementation;
            }
        }
        return nullptr;
    }
    [[nodiscard]] item_list DM_Pins() const override { return part->pins; }

    // Made together with the component and used by the getters without a null check, so it must
    // not be reset.
    std::shared_ptr<design_part> part = std::make_shared<design_part>();
    // The nets of the pins: the pins only point at them.
    std::vector<std::shared_ptr<sdk::INet>> nets;
};

// Copies a model without its link to the part, which the constructor sets. Child objects other
// than parameters are skipped, and an empty port map is passed on as it is for the constructor to
// fill.
std::shared_ptr<design_implementation> implementation_of(sch_implementation const& source) {
    auto out = std::make_shared<design_implementation>();
    out->type = source.model_type();
    out->name = source.model_name();
    out->port_map = source.port_map();
    out->current = source.current();
    out->data_files = source.data_file_locations();
    for (auto const& object : source.objects()) {
        if (auto const* p = dynamic_cast<sch_parameter const*>(object.get())) {
            out->parameters.push_back({p->GetState_Name(), p->GetState_Text()});
        }
    }
    return out;
}

} // namespace

sch_design::sch_design(sch_document const& document) : path_(document.FileName()) {
    std::vector<sch_net_objects> const compiled = document.compile_objects();
    // Keyed by the address of the pin object. This works because compile_objects returns the
    // document's own pins, the same objects the second pass meets inside the components.
    std::map<sdk::ISch_Pin const*, std::shared_ptr<design_net>> net_of_pin;
    int number = 0;
    for (auto const& source : compiled) {
        auto net = std::make_shared<design_net>();
        net->name = source.name;
        // Raised before use, so the nets are numbered from 1 in the order compile_objects returns
        // them.
        net->number = ++number;
        for (auto const& label : source.net_labels) {
            auto item = std::make_shared<design_item>();
            item->id = label->GetState_Text();
            // The item points back weakly while the net owns the item; two owning pointers would
            // keep both alive for good.
            item->net = net;
            net->labels.push_back(item);
        }
        for (auto const& power : source.power_objects) {
            auto item = std::make_shared<design_item>();
            item->id = power->GetState_Text();
            item->net = net;
            net->power_objects.push_back(item);
        }
        for (auto const& [component, pin] : source.pins) {
            // Pin items are not made yet, since the part has to own them; the map carries the net
            // over to the second pass.
            net_of_pin[pin.get()] = net;
        }
        nets_.push_back(net);
    }
    for (auto const& object : document.GetState_SchObjects()) {
        auto const* source = dynamic_cast<sch_component const*>(object.get());
        if (!source) {
            continue;
        }
        auto component = std::make_shared<design_component>();
        design_part& part = *component->part;
        part.designator = source->GetState_DesignatorText();
        part.document_path = path_;
        for (auto const& [name, text] : source->parameters()) {
            part.parameters.push_back({name, text});
        }
        for (auto const& child : source->GetState_SchObjects()) {
            if (auto const* pin = dynamic_cast<sch_pin const*>(child.get())) {
                auto item = std::make_shared<design_item>();
                item->is_pin = true;
                item->number = pin->GetState_Designator();
                item->id = pin->GetState_Name();
                item->designator = part.designator;
                // A pin that is in no compiled net keeps an empty link and reports no net.
                // Otherwise three links are set: the pin to its net, the net back to the pin, both
                // weak, and the component to the net as an owner.
                auto const found = net_of_pin.find(pin);
                if (found != net_of_pin.end()) {
                    item->net = found->second;
                    found->second->pins.push_back(item);
                    component->nets.push_back(found->second);
                }
                part.pins.push_back(item);
            } else if (auto const* model = dynamic_cast<sch_implementation const*>(child.get())) {
                auto implementation = implementation_of(*model);
                // Links the model back to its part, so that DM_Part can answer.
                implementation->part = component->part;
                part.implementations.push_back(std::move(implementation));
            }
        }
        // A model without a pin map takes each pin as the model pin of the same number, as
        // the host maps models of its own libraries; so the pins are all known first.
        for (auto const& implementation : part.implementations) {
            // With pins 1 and 2 an empty map becomes "(1:1)(2:2)". A map that the model brought
            // along is left untouched, and with no pins the map stays empty.
            if (implementation->port_map.empty()) {
                for (auto const& pin : part.pins) {
                    implementation->port_map +=
                        "(" + pin->DM_PinNumber() + ":" + pin->DM_PinNumber() + ")";
                }
            }
        }
        components_.push_back(component);
    }
}

std::string sch_design::DM_FileName() const {
    return std::filesystem::path(path_).filename().string();
}

} // namespace host::headless
