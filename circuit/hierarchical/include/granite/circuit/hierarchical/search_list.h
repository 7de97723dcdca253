// The kinds of definition an instance's master is looked for among, in order: parameter sets,
// subcircuits, models, the IBIS buffer, the hardware-description modules and parameter sets,
// and built-in devices. Expand statements narrow and reorder a list; the expander's discovery
// steps restrict it to the kinds that fit the step.
//
//   search_list s;
//   s.add_item(search_list::itNative);     // 0, 1, 2, 3
//   s.add_item(search_list::itDevice);     // ... 10
//   s.remove_all_but(search_list::itModel); // [2]
#pragma once

#include "granite/circuit/hierarchical/export.h"

#include <bitset>
#include <cstdint>
#include <vector>

namespace granite::circuit {

class GRANITE_CIRCUIT_HIERARCHICAL_API search_list {
public:
    // 0 to 10 are plain items, the only values a list holds; 11 is no item (adding or removing
    // it fails); 12 to 16 are groups that stand for several plain items.
    enum et_item : std::int32_t {
        itParamset = 0,
        itSubcircuit = 1,
        itModel = 2,
        itIbisBuffer = 3,
        itHdlVerilogAParamset = 4,
        itHdlVerilogAModule = 5,
        itHdlVerilogAMSParamset = 6,
        itHdlVerilogAMSModule = 7,
        itHdlVerilogAMSConnectModule = 8,
        itHdlVerilogModule = 9,
        itDevice = 10,
        itCount = 11,
        itNative = 12,        // 0, 1, 2, 3
        itHdl = 13,           // 14, 15, 16: 4 to 9
        itHdlVerilogA = 14,   // 4, 5
        itHdlVerilogAMS = 15, // 6, 7, 8
        itHdlVerilog = 16,    // 9

        // The same values under the database's names.
        evItemParamset = itParamset,
        evItemSubcircuit = itSubcircuit,
        evItemModel = itModel,
        evItemIbisBuffer = itIbisBuffer,
        evItemHdlVaParamset = itHdlVerilogAParamset,
        evItemHdlVaModule = itHdlVerilogAModule,
        evItemHdlVamsParamset = itHdlVerilogAMSParamset,
        evItemHdlVamsModule = itHdlVerilogAMSModule,
        evItemHdlVamsConnectModule = itHdlVerilogAMSConnectModule,
        evItemHdlVModule = itHdlVerilogModule,
        evItemDevice = itDevice,
        evItemNative = itNative,
        evItemHdl = itHdl,
        evItemHdlVa = itHdlVerilogA,
        evItemHdlVams = itHdlVerilogAMS,
        evItemHdlV = itHdlVerilog,
    };

    // Appends an item: a group adds its members in table order (itHdl: the Verilog-A, the
    // Verilog-AMS and the Verilog group), a plain item is appended even when present and its
    // bit is set. Any other value throws std::out_of_range ("bitset::set"), list unchanged.
    void add_item(et_item item);

    // Keeps, in this list's order and with repeats, the items whose bit is set in other.
    void filter_from(search_list const& other);
    // The order becomes other's order (with its repeats) restricted to this list's members.
    void merge_order_from(search_list const& other);
    // Removes a plain item everywhere, or every member of a group. 11 and values outside 0 to
    // 16 throw std::out_of_range, list unchanged.
    search_list& remove_item(et_item item);
    // A group keeps only its members (in this list's order); a plain item makes the list
    // exactly that item. An invalid value throws std::out_of_range, list unchanged.
    search_list& remove_all_but(et_item item);

    // Whether a plain item is in the list (false for any other value).
    [[nodiscard]] bool has_item(et_item item) const;
    [[nodiscard]] bool empty() const { return items.empty(); }
    [[nodiscard]] bool operator==(search_list const& other) const = default;

    // The plain items in search order, with repeats.
    std::vector<et_item> items;
    // Bit n set exactly when item n occurs in items.
    std::bitset<itCount> present;

private:
    // Empties the list and adds the survivors back one by one.
    void rebuild(std::vector<et_item> const& survivors);
};

} // namespace granite::circuit
