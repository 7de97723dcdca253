/*
 * Keeps an ordered list of item kinds to search, with a bit for each kind beside it for quick
 * membership tests. A group is not stored itself: adding one adds its plain members in a fixed
 * order, and removal tests against the same member table. The operations that narrow or reorder
 * the list collect the survivors first and hand them to rebuild, which refills the list and the
 * bits together so that the two agree.
 */
#include "granite/circuit/hierarchical/search_list.h"

#include <algorithm>
#include <span>
#include <stdexcept>

namespace granite::circuit {

namespace {

bool is_plain(search_list::et_item item) {
    return item >= search_list::itParamset && item < search_list::itCount;
}

bool is_group(search_list::et_item item) {
    return item >= search_list::itNative && item <= search_list::itHdlVerilog;
}

// The plain members of a group, in the order the group adds them (empty for a plain item).
std::span<search_list::et_item const> members_of(search_list::et_item group) {
    using s = search_list;
    static constexpr s::et_item csNative[] = {s::itParamset, s::itSubcircuit, s::itModel,
                                              s::itIbisBuffer};
    // The three Verilog groups are slices of this array, so its order and the subspan offsets
    // below belong together: entries 0 to 1, 2 to 4, and 5. Static storage keeps the returned
    // spans valid.
    static constexpr s::et_item csHdl[] = {
        s::itHdlVerilogAParamset, s::itHdlVerilogAModule,          s::itHdlVerilogAMSParamset,
        s::itHdlVerilogAMSModule, s::itHdlVerilogAMSConnectModule, s::itHdlVerilogModule};
    switch (group) {
    case s::itNative:
        return csNative;
    case s::itHdl:
        return csHdl;
    case s::itHdlVerilogA:
        return std::span(csHdl).subspan(0, 2);
    case s::itHdlVerilogAMS:
        return std::span(csHdl).subspan(2, 3);
    case s::itHdlVerilog:
        return std::span(csHdl).subspan(5, 1);
    default:
        return {};
    }
}

bool contains(std::span<search_list::et_item const> items, search_list::et_item item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

} // namespace

void search_list::add_item(et_item item) {
    if (is_group(item)) {
        for (et_item const member : members_of(item)) {
            add_item(member);
        }
        return;
    }
    if (!is_plain(item)) {
        throw std::out_of_range("bitset::set");
    }
    items.push_back(item);
    present.set(static_cast<std::size_t>(item));
}

// survivors must not be items itself, which is emptied before the loop reads.
void search_list::rebuild(std::vector<et_item> const& survivors) {
    items.clear();
    present.reset();
    for (et_item const item : survivors) {
        add_item(item);
    }
}

// Keeps the items both lists hold, in this list's order.
void search_list::filter_from(search_list const& other) {
    std::vector<et_item> survivors;
    for (et_item const item : items) {
        if (other.has_item(item)) {
            survivors.push_back(item);
        }
    }
    rebuild(survivors);
}

// Keeps the items both lists hold, but in other's order: A, B, C here and C, A in other give C, A.
void search_list::merge_order_from(search_list const& other) {
    std::vector<et_item> survivors;
    for (et_item const item : other.items) {
        if (has_item(item)) {
            survivors.push_back(item);
        }
    }
    rebuild(survivors);
}

search_list& search_list::remove_item(et_item item) {
    if (!is_plain(item) && !is_group(item)) {
        throw std::out_of_range("bitset::reset");
    }
    std::vector<et_item> survivors;
    for (et_item const kept : items) {
        bool const drop = is_group(item) ? contains(members_of(item), kept) : kept == item;
        if (!drop) {
            survivors.push_back(kept);
        }
    }
    rebuild(survivors);
    return *this;
}

// A plain item becomes the sole entry even when the list lacked it; a group only keeps those of
// its members that are already listed.
search_list& search_list::remove_all_but(et_item item) {
    if (!is_group(item)) {
        if (!is_plain(item)) {
            throw std::out_of_range("bitset::set");
        }
        rebuild({item});
        return *this;
    }
    std::vector<et_item> survivors;
    for (et_item const kept : items) {
        if (contains(members_of(item), kept)) {
            survivors.push_back(kept);
        }
    }
    rebuild(survivors);
    return *this;
}

bool search_list::has_item(et_item item) const {
    return is_plain(item) && present.test(static_cast<std::size_t>(item));
}

} // namespace granite::circuit
