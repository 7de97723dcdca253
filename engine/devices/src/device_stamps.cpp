// Stamp bookkeeping: the value slots the multiplicity scales, the scaling itself (once per
// slot), unloading, removal of stamps without matrix positions, the stamp listing and the
// generic partial update.
#include "voltaic/devices/device.h"

#include "voltaic/base/device_input.h"
#include "voltaic/circuit/stamp.h"

#include <algorithm>
#include <iostream>
#include <span>
#include <unordered_set>
#include <utility>

namespace voltaic::devices {

namespace {

// The distinct slots, in order of first appearance. A slot several entries share (a conductance
// written once and loaded at four positions, or by two stamps of one branch) is one value the
// device wrote, so it is scaled once.
template <typename List> void collect_slots(List const& entries, std::vector<double*>& slots) {
    // Clearing first lets a repeated call rebuild the list instead of appending to it.
    // insert().second is true only for a slot not met before, so entries with slots a, b, a give
    // the list a, b.
    slots.clear();
    std::unordered_set<double*> seen;
    for (auto const* e : entries) {
        if (e != nullptr && e->value != nullptr && seen.insert(e->value).second) {
            slots.push_back(e->value);
        }
    }
}

// Expects distinct slots: one listed twice would be multiplied by m twice.
void scale(std::vector<double*> const& slots, double m) {
    for (double* s : slots) {
        *s *= m;
    }
}

// Scales the slots of the entries, each slot once, without keeping a list.
void scale_entries(std::span<solver::stamp* const> entries, double m) {
    // A single entry cannot share its slot with another, so the set and the list, which allocate
    // memory, are skipped.
    if (entries.size() == 1) {
        if (entries.front() != nullptr && entries.front()->value != nullptr) {
            *entries.front()->value *= m;
        }
        return;
    }
    std::vector<double*> slots;
    collect_slots(entries, slots);
    scale(slots, m);
}

void print_pairs(std::vector<solver::rhs_pair*> const& pairs) {
    for (solver::rhs_pair const* p : pairs) {
        if (p != nullptr) {
            std::cout << "row1 = " << p->row1 << ", row2 = " << p->row2 << std::endl;
        }
    }
}

} // namespace

// Fills the value lists that the apply_multiplicity methods for nonlinear values scale. They hold
// plain pointers into the entries' slots, so this must run after the slots are assigned, and again
// if entries or slots change. At multiplicity 1 those methods return before reading the lists, so
// nothing is collected.
void device::fix_stamps() {
    double const m = get_multiplicity();
    if (m == 1.0 || !has_lists()) {
        return; // without lists there are no entries to collect from
    }
    nonlinear_lists& l = own_lists();
    collect_slots(l.nl_static_stamps, l.nl_static_values);
    collect_slots(l.nl_dynamic_stamps, l.nl_dynamic_values);
    collect_slots(l.rhs_pairs, l.rhs_values);
    collect_slots(l.charge_rhs_pairs, l.charge_values);
}

void device::note_linear_change(device_input const& input) {
    if (input.linear_values_changed != nullptr) {
        // Relaxed order is enough to raise a flag, but it publishes nothing else: a thread that
        // sees true needs other synchronization before it reads the changed values.
        input.linear_values_changed->store(true, std::memory_order_relaxed);
    }
}

// Scales in place, so it must run exactly once after the device writes fresh values. With m = 3, a
// value of 2 becomes 6, and a second call would make it 18.
void device::apply_multiplicity_all() {
    double const m = get_multiplicity();
    if (m == 1.0) {
        return;
    }
    nonlinear_lists const& l = lists();
    scale(l.nl_static_values, m);
    scale(l.rhs_values, m);
    scale(l.nl_dynamic_values, m);
    scale(l.charge_values, m);
}

// Covers the static and charge right-hand sides but leaves the Jacobian slots alone, for use when
// only the former were rewritten.
void device::apply_multiplicity_rhs() {
    double const m = get_multiplicity();
    if (m == 1.0) {
        return;
    }
    scale(lists().rhs_values, m);
    scale(lists().charge_values, m);
}

void device::apply_multiplicity_charge_rhs() {
    double const m = get_multiplicity();
    if (m == 1.0) {
        return;
    }
    scale(lists().charge_values, m);
}

// Finds the distinct slots anew at each call, so it does not depend on fix_stamps. The factor is
// returned even when it is 1 and nothing was scaled.
double device::apply_multiplicity_linear() {
    double const m = get_multiplicity();
    if (m != 1.0) {
        scale_entries(linear_stamps, m);
    }
    return m;
}

double device::apply_multiplicity_ac() {
    double const m = get_multiplicity();
    if (m != 1.0) {
        scale_entries(lists().freq_stamps, m);
    }
    return m;
}

void device::unload_jacobian() {
    using stamp_span = std::span<solver::stamp* const>;
    // Frequency stamps are not part of this pass.
    for (stamp_span list : {stamp_span(linear_stamps), stamp_span(lists().nl_static_stamps),
                            stamp_span(lists().nl_dynamic_stamps)}) {
        for (solver::stamp* s : list) {
            if (s != nullptr) {
                s->unload();
            }
        }
    }
}

// Survivors keep their order but move to lower positions. update_dmu pairs stamps with the update
// maps by position, and the maps are not adjusted here, so they must be built after the removal.
// The same goes for the value lists of fix_stamps, which may still name slots of removed stamps.
void device::remove_invalid_stamps() {
    auto invalid = [](solver::stamp const* s) { return s == nullptr || !s->is_valid(); };
    linear_stamps.erase(std::remove_if(linear_stamps.begin(), linear_stamps.end(), invalid),
                        linear_stamps.end());
    // own_lists() is called only once lists are known to exist; a device without them is finished
    // after its linear stamps.
    if (!has_lists()) {
        return;
    }
    for (auto* list : {&own_lists().nl_static_stamps, &own_lists().nl_dynamic_stamps}) {
        list->erase(std::remove_if(list->begin(), list->end(), invalid), list->end());
    }
}

void device::print_stamps() const {
    std::cout << get_name() << ": stamps and rhs terms " << std::endl;
    std::cout << " static stamps " << std::endl;
    for (solver::stamp const* s : lists().nl_static_stamps) {
        if (s != nullptr) {
            s->print();
        }
    }
    std::cout << " static rhs pairs " << std::endl;
    print_pairs(lists().rhs_pairs);
    std::cout << " dynamic stamps " << std::endl;
    for (solver::stamp const* s : lists().nl_dynamic_stamps) {
        if (s != nullptr) {
            s->print();
        }
    }
    std::cout << " dynamic rhs pairs " << std::endl;
    print_pairs(lists().charge_rhs_pairs);
}

void device::get_rhs_stamp_values(std::vector<double>& values) const {
    values.clear();
    // Static pairs come first, then charge pairs, one value per pair: 2 static and 1 charge pair
    // give 3 values. A shared slot is repeated. Each pair and its value pointer must be non-null,
    // as neither is tested.
    for (auto const* list : {&lists().rhs_pairs, &lists().charge_rhs_pairs}) {
        for (solver::rhs_pair const* p : *list) {
            values.push_back(*p->value);
        }
    }
}

void device::update_dmu(double* dx) {
    // The maps hold pair positions (the same order as the value lists); the pairs' own slots
    // are used, so the update works whether or not the multiplicity collected value lists.
    nonlinear_lists const& l = lists();
    // Stops at the shorter of stamps and map, so an empty map means no update. A negative target
    // skips the stamp. With the map {0, -1, 0}, stamps 0 and 2 both add to pair 0 and stamp 1 adds
    // nothing. A target past the last pair makes at() throw.
    for (std::size_t k = 0; k < l.nl_static_stamps.size() && k < l.static_update_map.size(); ++k) {
        solver::stamp const* s = l.nl_static_stamps[k];
        std::int32_t const target = l.static_update_map[k];
        if (s != nullptr && target >= 0) {
            *l.rhs_pairs.at(static_cast<std::size_t>(target))->value += s->update(dx);
        }
    }
    for (std::size_t k = 0; k < l.nl_dynamic_stamps.size() && k < l.dynamic_update_map.size();
         ++k) {
        solver::stamp const* s = l.nl_dynamic_stamps[k];
        std::int32_t const target = l.dynamic_update_map[k];
        if (s != nullptr && target >= 0) {
            *l.charge_rhs_pairs.at(static_cast<std::size_t>(target))->value += s->update(dx);
        }
    }
}

// ---- partial update ---------------------------------------------------------------------------

bool device::is_active(bool const* mask) const {
    // Tested before the mask is touched, so a device with this flag never reads it.
    if ((flags & evAlwaysEvaluate) != 0) {
        return true;
    }
    // The mask is indexed by node index, not by pin, and must reach every index the device holds.
    // One marked node is enough; a device without nodes counts as inactive.
    return std::any_of(node_indices.begin(), node_indices.end(),
                       [mask](std::uint64_t i) { return mask[i]; });
}

// An inactive device is not evaluated at x; its stamps' response to dx is added to the right-hand
// side values it already holds. Those must therefore come from an earlier evaluation, so the first
// pass has to treat the device as active.
void device::evaluate_all_dmu(double* x, double* dx, bool const* mask, device_input const& input) {
    if (is_active(mask)) {
        evaluate_all(x, input);
    } else {
        update_dmu(dx);
    }
}

void device::evaluate_all_dmu_run(std::uint64_t count, std::uint64_t stride, double* x, double* dx,
                                  bool const* mask, device_input const& input) {
    // The stride is in bytes because the devices in a run may be larger than the base class, and
    // stepping a device pointer would land inside an object. With a stride of 512, device 2 starts
    // 1024 bytes after this one. The run needs count devices at that even spacing.
    auto* const bytes = reinterpret_cast<unsigned char*>(this);
    for (std::uint64_t i = 0; i < count; ++i) {
        reinterpret_cast<device*>(bytes + i * stride)->evaluate_all_dmu(x, dx, mask, input);
    }
}

void device::evaluate_rhs_dmu(double* x, double* dx, bool const* mask, device_input const& input) {
    if (is_active(mask)) {
        evaluate_rhs(x, input);
    } else {
        update_dmu(dx);
    }
}

void device::update_status_dmu(device_output& status, bool const* mask) {
    // There is no incremental counterpart here: an inactive device leaves the status as it was.
    if (is_active(mask)) {
        update_status(status);
    }
}

bool device::check_dmu_rules() const {
    auto matched = [](std::vector<solver::stamp*> const& stamps,
                      std::vector<solver::rhs_pair*> const& pairs) {
        for (solver::stamp* s : stamps) {
            if (s == nullptr) {
                continue;
            }
            // A stamp needs at least one related pair of its own kind, static with rhs_pairs and
            // dynamic with charge_rhs_pairs. One stamp without a match fails the check, while an
            // empty stamp list passes.
            bool const found =
                std::any_of(pairs.begin(), pairs.end(), [s](solver::rhs_pair const* p) {
                    return p != nullptr && s->is_related(*p);
                });
            if (!found) {
                return false;
            }
        }
        return true;
    };
    return matched(lists().nl_static_stamps, lists().rhs_pairs) &&
           matched(lists().nl_dynamic_stamps, lists().charge_rhs_pairs);
}

} // namespace voltaic::devices
