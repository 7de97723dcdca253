// The design model of a compiled project: components, their parts and implementations, nets.
// Every reference a member hands out may be empty, and lists run in the host's order.
#pragma once

#include "host/sdk/interface.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host::sdk {

class INet;
class IPart;

struct TParameter {
    std::string name;
    std::string value;
};

// Any design object that carries parameters.
class IDMObject : public IInterface {
public:
    [[nodiscard]] virtual std::vector<TParameter> DM_Parameters() const { return {}; }
};

// A pin, or a net label, power object, port or sheet entry on a net.
class INetItem : public IInterface {
public:
    [[nodiscard]] virtual std::string DM_PinNumber() const = 0;
    // The net whose objects name the item's net.
    [[nodiscard]] virtual std::shared_ptr<INet> DM_OwnerNet() const = 0;
    // Present when the item's net is known by its flattened name (DM_FlattenedNetName).
    [[nodiscard]] virtual std::shared_ptr<INet> DM_FlattenedOwnerNet() const { return nullptr; }
    // The part of the component a pin belongs to (1 for the first).
    [[nodiscard]] virtual int DM_PartID() const { return 0; }
    // The item's own name: the label's or power object's text, a pin's name.
    [[nodiscard]] virtual std::string DM_Id() const { return {}; }
    [[nodiscard]] virtual std::string DM_PhysicalPartDesignator() const { return {}; }
    [[nodiscard]] virtual std::string DM_FlattenedNetName() const { return {}; }
    [[nodiscard]] virtual std::string DM_NetName() const { return {}; }
};

class INet : public IInterface {
public:
    [[nodiscard]] virtual std::string DM_NetName() const = 0;
    [[nodiscard]] virtual bool DM_IsPower() const = 0;
    [[nodiscard]] virtual std::vector<std::shared_ptr<INetItem>> DM_NetLabels() const { return {}; }
    [[nodiscard]] virtual std::vector<std::shared_ptr<INetItem>> DM_PowerObjects() const {
        return {};
    }
    [[nodiscard]] virtual std::vector<std::shared_ptr<INetItem>> DM_Ports() const { return {}; }
    [[nodiscard]] virtual std::vector<std::shared_ptr<INetItem>> DM_Pins() const { return {}; }
    [[nodiscard]] virtual std::vector<std::shared_ptr<INetItem>> DM_SheetEntrys() const {
        return {};
    }
    [[nodiscard]] virtual int DM_NetNumber() const { return 0; }
};

// One model of a part ("SIM", "PCBLIB", ...); its parameters are the model's own.
class IComponentImplementation : public IDMObject {
public:
    [[nodiscard]] virtual std::string DM_ModelType() const = 0;
    [[nodiscard]] virtual std::string DM_ModelName() const = 0;
    // Pairs "(schematic pin:model pin)".
    [[nodiscard]] virtual std::string DM_PortMap() const = 0;
    // Whether this is the part's chosen model of its type.
    [[nodiscard]] virtual bool DM_IsCurrent() const { return false; }
    [[nodiscard]] virtual std::shared_ptr<IPart> DM_Part() const { return nullptr; }
    [[nodiscard]] virtual int DM_DatafileCount() const { return 0; }
    // Empty for an index out of range.
    [[nodiscard]] virtual std::string DM_DatafileLocation(int /*index*/) const { return {}; }
    // Whether the model is looked up in the library of the part's component.
    [[nodiscard]] virtual bool DM_UseComponentLibrary() const { return false; }
    // The full path of the data file at the index that holds the entity of the kind ("MDL",
    // "CKT", "LB"); found_in tells where it was found. Empty when the host finds none.
    [[nodiscard]] virtual std::string DM_DatafileFullPath(int /*index*/,
                                                          std::string_view /*entity*/,
                                                          std::string_view /*kind*/,
                                                          std::string& /*found_in*/) const {
        return {};
    }
};

class IPart : public IDMObject {
public:
    [[nodiscard]] virtual std::string DM_PhysicalDesignator() const = 0;
    [[nodiscard]] virtual std::vector<std::shared_ptr<INetItem>> DM_Pins() const = 0;
    // The designator with the part's letter on multi-part components ("U1A").
    [[nodiscard]] virtual std::string DM_FullPhysicalDesignator() const {
        return DM_PhysicalDesignator();
    }
    [[nodiscard]] virtual std::vector<std::shared_ptr<IComponentImplementation>>
    DM_Implementations() const {
        return {};
    }
    // 1 for the first part of a component.
    [[nodiscard]] virtual int DM_PartID() const { return 0; }
    [[nodiscard]] virtual std::string DM_ShortDescriptorString() const { return {}; }
    // The schematic document the part is placed on (name and full path), and the texts a
    // cross-probe to the part names it by; empty when the host does not say.
    [[nodiscard]] virtual std::string DM_OwnerDocumentName() const { return {}; }
    [[nodiscard]] virtual std::string DM_OwnerDocumentFullPath() const { return {}; }
    [[nodiscard]] virtual std::string DM_ObjectKindStringForCrossProbe() const { return {}; }
    [[nodiscard]] virtual std::string DM_PrimaryCrossProbeString() const { return {}; }
    [[nodiscard]] virtual std::string DM_SecondaryCrossProbeString() const { return {}; }
};

// A schematic component: all its parts.
class IComponent : public IDMObject {
public:
    [[nodiscard]] virtual std::string DM_PhysicalDesignator() const = 0;
    [[nodiscard]] virtual std::vector<std::shared_ptr<IPart>> DM_SubParts() const = 0;
    [[nodiscard]] virtual std::shared_ptr<IComponentImplementation>
    DM_CurrentImplementation(std::string const& model_kind) const = 0;
    // The pins of all parts.
    [[nodiscard]] virtual std::vector<std::shared_ptr<INetItem>> DM_Pins() const { return {}; }
};

// A document of a compiled project: a schematic sheet, or the design-level document that
// holds the components and nets of the whole flattened design.
class IDocument : public IInterface {
public:
    [[nodiscard]] virtual std::string DM_FullPath() const { return {}; }
    [[nodiscard]] virtual std::string DM_FileName() const { return {}; }
    [[nodiscard]] virtual std::vector<std::shared_ptr<IComponent>> DM_Components() const {
        return {};
    }
    [[nodiscard]] virtual int DM_NetCount() const { return 0; }
    // The text of each text frame, lines separated by line breaks.
    [[nodiscard]] virtual std::vector<std::string> DM_TextFrameTexts() const { return {}; }
};

} // namespace host::sdk
