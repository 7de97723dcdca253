// The design model of a compiled project: components, their parts and implementations, nets.
#pragma once

#include "host/sdk/interface.h"

#include <memory>
#include <string>
#include <vector>

namespace host::sdk {

class INet;

class INetItem : public IInterface {
public:
    [[nodiscard]] virtual std::string DM_PinNumber() const = 0;
    [[nodiscard]] virtual std::shared_ptr<INet> DM_OwnerNet() const = 0;
};

class INet : public IInterface {
public:
    [[nodiscard]] virtual std::string DM_NetName() const = 0;
    [[nodiscard]] virtual bool DM_IsPower() const = 0;
};

class IComponentImplementation : public IInterface {
public:
    [[nodiscard]] virtual std::string DM_ModelKind() const = 0;
    [[nodiscard]] virtual std::string DM_ModelName() const = 0;
    [[nodiscard]] virtual std::string DM_PortMap() const = 0;
    [[nodiscard]] virtual std::string DM_DatafileLocation() const = 0;
};

class IPart : public IInterface {
public:
    [[nodiscard]] virtual std::string DM_PhysicalDesignator() const = 0;
    [[nodiscard]] virtual std::vector<std::shared_ptr<INetItem>> DM_Pins() const = 0;
    // The schematic document the part is placed on (name and full path), and the texts a
    // cross-probe to the part names it by; empty when the host does not say.
    [[nodiscard]] virtual std::string DM_OwnerDocumentName() const { return {}; }
    [[nodiscard]] virtual std::string DM_OwnerDocumentFullPath() const { return {}; }
    [[nodiscard]] virtual std::string DM_ObjectKindStringForCrossProbe() const { return {}; }
    [[nodiscard]] virtual std::string DM_PrimaryCrossProbeString() const { return {}; }
    [[nodiscard]] virtual std::string DM_SecondaryCrossProbeString() const { return {}; }
};

struct TParameter {
    std::string name;
    std::string value;
};

class IComponent : public IInterface {
public:
    [[nodiscard]] virtual std::string DM_PhysicalDesignator() const = 0;
    [[nodiscard]] virtual std::vector<TParameter> DM_Parameters() const = 0;
    [[nodiscard]] virtual std::vector<std::shared_ptr<IPart>> DM_SubParts() const = 0;
    [[nodiscard]] virtual std::shared_ptr<IComponentImplementation>
    DM_CurrentImplementation(std::string const& model_kind) const = 0;
};

} // namespace host::sdk
