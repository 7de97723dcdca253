// The nodes of a design with the way pins use them, and the bridge block that joins digital
// pins to the analog circuit: analog-to-digital ("xadc"), digital-to-analog ("xdac") and dav
// ("xdav") bridge instances, their models and the digital supply sources.
//
// Recipe: the template parser calls NodeFunction for every pin reference; in the
// initialisation pass it records the node's use and answers the node name. At the start of the
// generation pass WriteDigitalSupplies writes the bridge block and gives every mixed node its
// digital names; from then on NodeFunction answers a digital pin with the digital name.
#pragma once

#include "lumenta/netlist/netlist_template.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumenta {

class TNetlistRun;

struct TBridgeData {
    bool AnalogConnected = false; // an analog pin, the ground or a supply source
    bool DigInConnected = false;
    bool DigOutConnected = false;
    bool DigDavConnected = false;
    std::string DigIn;  // the digital node name digital inputs use
    std::string DigOut; // the digital node name digital outputs use
    std::string DigDav; // the digital node name of the node's dav bridge
};

// Node names sorted without regard to case, each with its bridge data.
class TNodeBridgeManager {
public:
    explicit TNodeBridgeManager(TNetlistRun& AXSpiceGenerator)
        : fXSpiceGenerator(AXSpiceGenerator) {}
    TNodeBridgeManager(TNodeBridgeManager const&) = delete;
    TNodeBridgeManager& operator=(TNodeBridgeManager const&) = delete;

    // Adds the pair; nothing when the name is held already.
    void AddNode(std::string const& AnalogNodeName, std::unique_ptr<TBridgeData> NodeData);
    // The data of the node (the reference net looked up as "0"); none for an empty or unknown
    // name.
    [[nodiscard]] TBridgeData* GetNode(std::string const& AnalogNodeName) const;
    // None outside the list.
    [[nodiscard]] TBridgeData* GetNodeAt(int Index) const;
    [[nodiscard]] int Count() const { return static_cast<int>(nodes_.size()); }
    [[nodiscard]] std::string const& NameAt(int Index) const { return nodes_.at(Index).first; }
    void IncDigital() { ++fDigitalCount; }
    [[nodiscard]] bool DigitalConnectionsFound() const { return fDigitalCount > 0; }

    // The node name the template writes for a pin reference (see the recipe).
    [[nodiscard]] std::string NodeFunction(std::string const& ANodeName, TNodeConnection ASetType);
    // A node function bound to this manager, for the template parser.
    [[nodiscard]] TNodeFunction NodeFunction();

    // The bridge block with the digital supplies; nothing without digital pins.
    void WriteDigitalSupplies();
    // The supply source line of the net ("V_VCC VCC 0 5.000"), or nothing when the net is not
    // in the design or is analog already; marks the net analog.
    [[nodiscard]] std::string MakeDigitalSupply(std::string const& AValue, std::string const& ANet);
    void WriteNodeBridges();
    // A digital node name made from the node's name and the bridge kind that no node has.
    [[nodiscard]] std::string MakeBridgeNodeName(std::string const& ANodeName,
                                                 std::string const& AKind);
    // One bridge instance joining the k-th names of the two lists; empties both.
    void WriteBridgeInstance(std::string const& AModel, std::string& AFirstList,
                             std::string& ASecondList);

private:
    [[nodiscard]] std::string const& ReferenceNode() const;
    [[nodiscard]] std::string LookupName(std::string const& ANodeName) const;
    [[nodiscard]] int IndexOf(std::string const& ANodeName) const;
    [[nodiscard]] int& KindCounter(std::string const& AKind);

    TNetlistRun& fXSpiceGenerator;
    int fDigitalCount = 0;
    std::vector<std::pair<std::string, std::unique_ptr<TBridgeData>>> nodes_;
    int fInstanceNumber = 0;
    int fCounterAD = 1;
    int fCounterDA = 1;
    int fCounterDV = 1;
};

} // namespace lumenta
