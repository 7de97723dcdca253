/*
 * Joins the analog and digital sides of mixed nets in a SPICE netlist. In the initialisation pass
 * NodeFunction records which kinds of pins meet on a net and returns the plain net name.
 * WriteDigitalSupplies then adds sources for VCC and VDD where needed and has WriteNodeBridges
 * write the bridge instances and store the digital-side names. After that pass NodeFunction
 * returns those stored names for digital pins, so the bridges must be written in between. Nets sit
 * in nodes_, sorted without regard to case, with the reference node entered as "0".
 */
#include "lumenta/netlist/node_bridges.h"

#include "lumenta/netlist/netlist_run.h"
#include "lumenta/netlist/netlist_settings.h"
#include "lumenta/netlist/sorted_names.h"
#include "lumenta/netlist/spice_options.h"
#include "lumenta/netlist/xspice_util.h"

#include <algorithm>

namespace lumenta {

namespace {

// A pending list longer than this is written as an instance at once, so that no bridge line
// grows without bound.
constexpr std::size_t cs_bridge_list_limit = 60;
// An instance whose first list reaches this length is split over two lines.
constexpr std::size_t cs_bridge_split_length = 40;

bool same_no_case(std::string const& a, std::string const& b) {
    return CompareNoCase(a, b) == 0;
}

} // namespace

std::string const& TNodeBridgeManager::ReferenceNode() const {
    return fXSpiceGenerator.SpiceOptions().ReferenceNode;
}

// IndexOf searches for the name as given, so names from outside go through here first: with
// reference node GND, "gnd" is looked up as "0".
std::string TNodeBridgeManager::LookupName(std::string const& ANodeName) const {
    return same_no_case(ANodeName, ReferenceNode()) ? std::string("0") : ANodeName;
}

// A binary search, correct only while nodes_ stays sorted by CompareNoCase. The index holds until
// the next AddNode, which may shift entries.
int TNodeBridgeManager::IndexOf(std::string const& ANodeName) const {
    auto const at = std::lower_bound(nodes_.begin(), nodes_.end(), ANodeName,
                                     [](auto const& entry, std::string const& name) {
                                         return CompareNoCase(entry.first, name) < 0;
                                     });
    if (at == nodes_.end() || CompareNoCase(at->first, ANodeName) != 0) {
        return -1;
    }
    return static_cast<int>(at - nodes_.begin());
}

// The first entry for a name wins; data passed for a name already present is destroyed. Inserting
// at the lower bound keeps the order that IndexOf relies on.
void TNodeBridgeManager::AddNode(std::string const& AnalogNodeName,
                                 std::unique_ptr<TBridgeData> NodeData) {
    if (IndexOf(AnalogNodeName) >= 0) {
        return;
    }
    auto const at = std::lower_bound(nodes_.begin(), nodes_.end(), AnalogNodeName,
                                     [](auto const& entry, std::string const& name) {
                                         return CompareNoCase(entry.first, name) < 0;
                                     });
    nodes_.emplace(at, AnalogNodeName, std::move(NodeData));
}

TBridgeData* TNodeBridgeManager::GetNode(std::string const& AnalogNodeName) const {
    if (AnalogNodeName.empty()) {
        return nullptr;
    }
    return GetNodeAt(IndexOf(LookupName(AnalogNodeName)));
}

TBridgeData* TNodeBridgeManager::GetNodeAt(int Index) const {
    if (Index < 0 || Index >= Count()) {
        return nullptr;
    }
    return nodes_[static_cast<std::size_t>(Index)].second.get();
}

std::string TNodeBridgeManager::NodeFunction(std::string const& ANodeName,
                                             TNodeConnection ASetType) {
    std::string const name = LookupName(ANodeName);
    TBridgeData* data = GetNodeAt(IndexOf(name));
    if (data == nullptr) {
        auto fresh = std::make_unique<TBridgeData>();
        // Ground counts as analog from the start, even if no analog pin is ever reported on it.
        fresh->AnalogConnected = name == "0";
        // Taken before the move. It stays valid because the name was just found missing, so
        // AddNode keeps the object, and later inserts move only its owner.
        data = fresh.get();
        AddNode(name, std::move(fresh));
    }
    if (fXSpiceGenerator.ParseMode() == TParseMode::eInitialisationPass) {
        fXSpiceGenerator.NetlistInfo().VoltageNodeNameList.Add(name);
        switch (ASetType) {
        case TNodeConnection::eNode_AnalogConnected:
            data->AnalogConnected = true;
            break;
        case TNodeConnection::eNode_DigInConnected:
            data->DigInConnected = true;
            break;
        case TNodeConnection::eNode_DigOutConnected:
            data->DigOutConnected = true;
            break;
        case TNodeConnection::eNode_DigDavConnected:
            data->DigDavConnected = true;
            break;
        }
        if (data->DigInConnected || data->DigOutConnected || data->DigDavConnected) {
            IncDigital();
        }
        // Bridge names are not made yet in this pass, so the net's own name is returned whatever
        // the pin type.
        return name;
    }
    switch (ASetType) {
    case TNodeConnection::eNode_DigInConnected:
        return data->DigIn;
    case TNodeConnection::eNode_DigOutConnected:
        return data->DigOut;
    case TNodeConnection::eNode_DigDavConnected:
        return data->DigDav;
    case TNodeConnection::eNode_AnalogConnected:
        break;
    }
    return name;
}

// The returned function holds this manager's address and must not be called after the manager is
// gone.
TNodeFunction TNodeBridgeManager::NodeFunction() {
    return [this](std::string const& name, TNodeConnection connection) {
        return NodeFunction(name, connection);
    };
}

void TNodeBridgeManager::WriteDigitalSupplies() {
    if (!DigitalConnectionsFound()) {
        return;
    }
    TSpiceOptions const& options = fXSpiceGenerator.SpiceOptions();
    // Both supplies are settled before the bridges because MakeDigitalSupply marks its net as
    // analog. A VCC net with only digital inputs thus moves from code 2 in WriteNodeBridges, an
    // error, to code 3, an adc bridge.
    std::string const vcc = MakeDigitalSupply(XSpice_Util::FloatToEng(options.DVCC), "VCC");
    std::string const vdd = MakeDigitalSupply(XSpice_Util::FloatToEng(options.DVDD), "VDD");
    WriteNodeBridges();
    if (vcc.empty() && vdd.empty()) {
        return;
    }
    fXSpiceGenerator.WriteLine("*Add Digital Supply(s)");
    for (std::string const* line : {&vcc, &vdd}) {
        if (!line->empty()) {
            fXSpiceGenerator.WriteLine(*line);
        }
    }
    fXSpiceGenerator.WriteLine("");
}

std::string TNodeBridgeManager::MakeDigitalSupply(std::string const& AValue,
                                                  std::string const& ANet) {
    int const index = IndexOf(LookupName(ANet));
    TBridgeData* data = GetNodeAt(index);
    // No source is made for a net that is absent or already has an analog pin, as it could then be
    // driven twice. If the net is itself the reference node, it is found as "0", which is analog,
    // so again none is made.
    if (data == nullptr || data->AnalogConnected) {
        return {};
    }
    data->AnalogConnected = true;
    std::string const ground = ReferenceNode() == "GND" ? "0" : "GND";
    return "V_" + ANet + " " + NameAt(index) + " " + ground + " " +
           XSpice_Util::FloatToEng(XSpice_Util::EngToFloat(AValue));
}

int& TNodeBridgeManager::KindCounter(std::string const& AKind) {
    if (AKind == "AD") {
        return fCounterAD;
    }
    return AKind == "DA" ? fCounterDA : fCounterDV;
}

// For net CLK and kind AD the first try is CLK$AD. If a net already has that name, CLKAD$1,
// CLKAD$2 and so on follow. The counter is shared by the nets of one kind and is not set back
// here, so the next clash starts where this one stopped.
std::string TNodeBridgeManager::MakeBridgeNodeName(std::string const& ANodeName,
                                                   std::string const& AKind) {
    std::string const base = ANodeName == "0" ? ReferenceNode() : ANodeName;
    std::string name = base + "$" + AKind;
    int& counter = KindCounter(AKind);
    while (IndexOf(name) >= 0) {
        name = base + AKind + "$" + std::to_string(counter);
        ++counter;
    }
    return name;
}

// Callers add one name to each list per net, so both hold the same nets in the same order.
// Instance numbers that would spell a net's name are skipped. The lists are emptied so that the
// caller can go on filling them.
void TNodeBridgeManager::WriteBridgeInstance(std::string const& AModel, std::string& AFirstList,
                                             std::string& ASecondList) {
    std::string name;
    do {
        ++fInstanceNumber;
        name = "ADVB" + std::to_string(fInstanceNumber);
    } while (IndexOf(name) >= 0);
    std::string const first = XSpice_Util::Trim(AFirstList);
    std::string const second = XSpice_Util::Trim(ASecondList);
    // The length includes the trailing blank and looks at the first list only. The "+" marks a
    // SPICE continuation line.
    if (AFirstList.size() >= cs_bridge_split_length) {
        fXSpiceGenerator.WriteLine(name + " [" + first + "]");
        fXSpiceGenerator.WriteLine("+ [" + second + "] " + AModel);
    } else {
        fXSpiceGenerator.WriteLine(name + " [" + first + "][" + second + "] " + AModel);
    }
    AFirstList.clear();
    ASecondList.clear();
}

void TNodeBridgeManager::WriteNodeBridges() {
    if (!DigitalConnectionsFound()) {
        return;
    }
    fInstanceNumber = 0;
    fCounterAD = 1;
    fCounterDA = 1;
    fCounterDV = 1;
    std::string adc_analog;
    std::string adc_digital;
    std::string dac_digital;
    std::string dac_analog;
    std::string dav_digital;
    std::string dav_analog;
    bool adc_model = false;
    bool dac_model = false;
    bool dav_model = false;
    fXSpiceGenerator.WriteLine("*Add Node Bridge Data");

    // A name already stored in DigIn is reused. With nine-character net names the list grows by 10
    // per net, so the seventh net brings it to 70, past the limit of 60, and the instance is
    // written at once.
    auto adc_part = [&](std::string const& n, TBridgeData& d) {
        if (d.DigIn.empty()) {
            d.DigIn = MakeBridgeNodeName(n, "AD");
        }
        adc_analog += n + " ";
        adc_digital += d.DigIn + " ";
        if (adc_analog.size() > cs_bridge_list_limit) {
            WriteBridgeInstance("adc_mod", adc_analog, adc_digital);
        }
        adc_model = true;
    };
    // The mirror of adc_part: the digital name goes in the first list, as here the digital outputs
    // feed the analog net.
    auto dac_part = [&](std::string const& n, TBridgeData& d) {
        if (d.DigOut.empty()) {
            d.DigOut = MakeBridgeNodeName(n, "DA");
        }
        dac_digital += d.DigOut + " ";
        dac_analog += n + " ";
        if (dac_digital.size() > cs_bridge_list_limit) {
            WriteBridgeInstance("dac_mod", dac_digital, dac_analog);
        }
        dac_model = true;
    };

    // Bridge names made below are no node names, so the list does not change while it is
    // walked.
    for (int i = 0; i < Count(); ++i) {
        std::string const n = NameAt(i);
        TBridgeData& d = *GetNodeAt(i);
        // Dav pins on an analog net get their own bridge besides those chosen by the switch. Cases
        // 4 and 6 need a net without analog pins, so no net enters the dav lists twice.
        if (d.DigDavConnected && d.AnalogConnected) {
            d.DigDav = MakeBridgeNodeName(n, "DV");
            dav_digital += d.DigDav + " ";
            dav_analog += n + " ";
            dav_model = true;
        }
        // The bits are 1 for analog pins, 2 for digital inputs and 4 for digital outputs. Analog
        // pins with digital outputs give 1 + 4 = 5, a dac bridge; with inputs as well the code is
        // 7 and both bridges are made.
        int const code =
            (d.AnalogConnected ? 1 : 0) + (d.DigInConnected ? 2 : 0) + (d.DigOutConnected ? 4 : 0);
        switch (code) {
        case 3:
            adc_part(n, d);
            break;
        case 5:
            dac_part(n, d);
            break;
        case 7:
            dac_part(n, d);
            adc_part(n, d);
            break;
        case 4:
        case 6:
            // Without analog pins, outputs, inputs and dav pins share one digital name, bridged to
            // the net's own name.
            if (d.DigDav.empty()) {
                d.DigDav = MakeBridgeNodeName(n, "DV");
            }
            dav_digital += d.DigDav + " ";
            dav_analog += n + " ";
            if (dav_digital.size() > cs_bridge_list_limit) {
                WriteBridgeInstance("dav_mod", dav_digital, dav_analog);
            }
            d.DigOut = d.DigDav;
            d.DigIn = d.DigDav;
            dav_model = true;
            break;
        case 2:
            // Nothing drives the inputs: they are told so and keep the net's name rather
            // than an empty node, which would break their lines.
            d.DigIn = n;
            fXSpiceGenerator.AddNetlistMessage(et_netlist_message::error, nullptr,
                                               "Net " + n + " has digital inputs but no driver");
            break;
        default:
            break;
        }
        if (d.DigDavConnected && d.DigDav.empty()) {
            d.DigDav = n; // a dav pin on a net without analog pins or outputs keeps the net
        }
    }
    // Lists that did not pass the limit are still pending and go out here.
    if (!adc_analog.empty()) {
        WriteBridgeInstance("adc_mod", adc_analog, adc_digital);
    }
    if (!dac_digital.empty()) {
        WriteBridgeInstance("dac_mod", dac_digital, dac_analog);
    }
    if (!dav_digital.empty()) {
        WriteBridgeInstance("dav_mod", dav_digital, dav_analog);
    }
    // The flags decide, not the lists, which are empty by now even where instances were written.
    if (adc_model) {
        fXSpiceGenerator.WriteLine(".model adc_mod xadc");
    }
    if (dac_model) {
        fXSpiceGenerator.WriteLine(".model dac_mod xdac");
    }
    if (dav_model) {
        fXSpiceGenerator.WriteLine(".model dav_mod xdav");
    }
    fXSpiceGenerator.WriteLine("");
}

} // namespace lumenta
