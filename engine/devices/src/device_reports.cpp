// The device's parts of the engine's reports: instance and model parameter maps for the
// parameter listing, the memory report, the node and stamp listings, and the answers of the
// restart operations for devices that keep no restart state.
#include "voltaic/devices/device.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/circuit/stamp.h"
#include "voltaic/devices/noise_data.h"

#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/parameter.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/circuit/hierarchical/hierarchical.h>

#include <osprey/mem_info.h>

#include <iostream>
#include <span>

namespace voltaic::devices {

// Falls back to csUndefinedStr when the device has no model card. get_model_parameter_map uses
// this result as its map key, so devices without a card would all share one entry there;
// build_model_map turns them away before that.
std::string device::model_name() const {
    if (model_card() == nullptr) {
        return csUndefinedStr;
    }
    return granite::circuit::hierarchical::get_readable_hco_name(model_card()->get_name());
}

std::string device::real_model_name() const {
    if (model_card() == nullptr) {
        return csUndefinedStr;
    }
    return model_card()->get_real_name();
}

// Tests the card rather than the returned name, so a device without one adds no "model" entry
// instead of one holding csUndefinedStr. An entry already under that key is kept, since emplace
// does not overwrite.
void device::get_model_name_parm(parameter_map& parameters) {
    if (model_card() != nullptr) {
        parameters.emplace("model", boost::any(model_name()));
    }
}

void device::get_terminal_name_parms(parameter_map& parameters) {
    std::int32_t const n = get_num_nodes();
    for (std::int32_t p = 0; p < n; ++p) {
        // A position without a usable name is left out of the listing. Two terminals with the same
        // name yield one entry, that of the lower position, because emplace ignores the later one.
        std::string const terminal = get_device_terminal_name(static_cast<std::uint64_t>(p));
        if (terminal.empty() || terminal == csUndefinedStr) {
            continue;
        }
        parameters.emplace(terminal,
                           boost::any(std::string(node_name(static_cast<std::uint64_t>(p)))));
    }
}

void device::get_instance_parameter_map(std::map<std::string, parameter_map>& by_device) {
    parameter_map values;
    // The device's own additions go in before the table's parameters. The emplace calls below
    // never replace an entry, so for a name present in both, the value given here wins.
    get_additional_device_parameters(values);
    if (granite::circuit::parameter_table const* table = get_parameter_table(); table != nullptr) {
        for (auto const& [name, p] : table->get_parameters()) {
            switch (p.get_type()) {
            case granite::circuit::parameter::evReal:
                values.emplace(name, boost::any(get_state(p.id)));
                break;
            case granite::circuit::parameter::evInteger:
                values.emplace(name, boost::any(get_value_int(p.id)));
                break;
            case granite::circuit::parameter::evText:
                values.emplace(name, boost::any(get_value_str(p.id)));
                break;
            default:
                // A parameter of another type still shows up in the listing, with this text in
                // place of its value. The model map below leaves such parameters out instead.
                values.emplace(name, boost::any(std::string("TYPE ERROR")));
                break;
            }
        }
    }
    by_device.emplace(get_name(), std::move(values));
}

void device::output_parameters(parameter_report& report) {
    // Indexing the report creates the map for this device type on first use, so the result is
    // keyed by type, then by device name, then by parameter name.
    get_instance_parameter_map(report[get_device_type_string()]);
}

void device::get_model_parameter_map(std::map<std::string, parameter_map>& by_model) {
    std::string const name = model_name();
    // Devices that share a model arrive here one after another. The first one fills the entry and
    // the rest return before reading the table again, so the entry is built through the first
    // device's getters.
    if (by_model.count(name) != 0) {
        return;
    }
    parameter_map values;
    std::string const& type = get_model_type_string();
    if (type != csUndefinedStr) {
        values.emplace("type", boost::any(type));
    }
    granite::circuit::parameter_table const* table = get_model_table();
    // Both are needed: the table supplies names, types and ids, and the card supplies the values
    // for those ids. If either is absent the model still gets an entry, holding at most its
    // "type".
    if (table != nullptr && model_card() != nullptr) {
        for (auto const& [pname, p] : table->get_parameters()) {
            switch (p.get_type()) {
            case granite::circuit::parameter::evReal:
                values.emplace(pname, boost::any(model_card()->get_double_parameter(p.id)));
                break;
            case granite::circuit::parameter::evInteger:
                values.emplace(pname, boost::any(model_card()->get_int_parameter(p.id)));
                break;
            case granite::circuit::parameter::evText:
                values.emplace(pname, boost::any(model_card()->get_string_parameter(p.id)));
                break;
            default:
                break;
            }
        }
    }
    by_model.emplace(name, std::move(values));
}

void device::build_model_map(parameter_report& report) {
    // Returning before the report is indexed matters: otherwise a device without a card would
    // leave an entry for its type, and a model named csUndefinedStr inside it.
    if (model_card() == nullptr) {
        return;
    }
    get_model_parameter_map(report[get_device_type_string()]);
}

std::int64_t device::get_dev_mem_usage() const {
    // Only noise data is counted here, and a device without any reports 0. extract_mem_usage adds
    // the result to "add_on".
    noise_data const* const n = noise();
    return n != nullptr ? static_cast<std::int64_t>(n->get_mem_usage()) : 0;
}

void device::extract_mem_usage(osprey::mem_info& report) const {
    // The base class reports first. Everything after it is added with +=, so the sizes accumulate
    // when several devices write into the same report.
    granite::circuit::device::extract_mem_usage(report);
    // A released scope is no longer held: nothing to count.
    report.get_member("instance_scope").size +=
        scope_.held() != nullptr ? scope_.held()->get_mem_usage() : 0;
    // The two sets as they report themselves; sets not made yet report as empty ones do.
    output::device_extractors const* const per_point = held_extractors();
    // The init set is dereferenced on the strength of the per-point set alone, so the two must be
    // created and dropped together. If that ever changes, this needs a test for each.
    report.get_member("extractor").size +=
        per_point != nullptr ? per_point->get_mem_usage() + held_init_extractors()->get_mem_usage()
                             : 2 * output::device_extractors().get_mem_usage();
    osprey::mem_info& add_on = report.get_member("add_on");
    add_on.size += static_cast<std::uint64_t>(get_dev_mem_usage());
    // The node and linear stamp lists' first slots lie inside the device object itself: only
    // room beyond them is storage of its own.
    auto const beyond_inline = [](auto const& list) -> std::uint64_t {
        // Once such a list has moved to the heap its whole capacity counts, not just the part
        // above the inline slots; before that it counts as 0.
        return list.on_heap() ? list.capacity() : 0;
    };
    nonlinear_lists const& l = lists();
    // Capacities are summed rather than sizes, because reserved but unused room is memory held
    // too. A new list added to nonlinear_lists has to be added to this sum or to the one below,
    // according to its element size.
    std::uint64_t const pointers =
        beyond_inline(pin_nodes) + beyond_inline(linear_stamps) + l.nl_static_stamps.capacity() +
        l.nl_dynamic_stamps.capacity() + l.freq_stamps.capacity() + l.rhs_pairs.capacity() +
        l.charge_rhs_pairs.capacity() + l.nl_static_values.capacity() +
        l.nl_dynamic_values.capacity() + l.rhs_values.capacity() + l.charge_values.capacity();
    std::uint64_t const integers = beyond_inline(node_indices) + l.static_update_map.capacity() +
                                   l.dynamic_update_map.capacity();
    // Pointer slots count 8 bytes and index slots 4, plus a fixed 16 per device. With 10 pointer
    // slots and 3 index slots this adds 80 + 12 + 16 = 108 bytes.
    add_on.size += 8 * pointers + 4 * integers + 16;
}

void device::print_nodes() const {
    std::cout << "---- device name: " << get_name() << std::endl;
    // An unbound slot prints an empty name with index 0, so an index of 0 means a real node only
    // when a name stands beside it.
    for (granite::circuit::node const* n : pin_nodes) {
        std::cout << "-------- node name: "
                  << (n != nullptr ? n->get_id().get_name() : std::string())
                  << " ---- global index: " << (n != nullptr ? n->get_index() : 0) << std::endl;
    }
    using stamp_span = std::span<solver::stamp* const>;
    // The spans give lists of different container types one common view, without copying them. The
    // order of printing is linear, static, dynamic, then frequency stamps.
    for (stamp_span list :
         {stamp_span(linear_stamps), stamp_span(lists().nl_static_stamps),
          stamp_span(lists().nl_dynamic_stamps), stamp_span(lists().freq_stamps)}) {
        for (solver::stamp const* s : list) {
            if (s == nullptr) {
                continue;
            }
            // The stamp type decides which rows are printed: row 1 alone, row 2 alone, or both.
            // Columns are not shown.
            switch (s->get_stamp_type()) {
            case solver::stamp::type_singleton:
            case solver::stamp::type_row_doublet:
                std::cout << "Row1=" << s->get_row1() << std::endl;
                break;
            case solver::stamp::type_neg_singleton:
                std::cout << "Row2=" << s->get_row2() << std::endl;
                break;
            case solver::stamp::type_col_doublet:
            case solver::stamp::type_quartet:
                std::cout << "Row1=" << s->get_row1() << std::endl;
                std::cout << "Row2=" << s->get_row2() << std::endl;
                break;
            default:
                std::cout << "Unknown stamp type !" << std::endl;
                break;
            }
        }
    }
}

save_restore_return device::save_restart_data() {
    // Saving without restart state is only a warning, with ok set to false for the caller to act
    // on. Restoring below reports the same packet as an error and returns false without reading
    // the store.
    voltaic::glWarning.do_named_packet("RESTART-3", get_name());
    save_restore_return r;
    r.ok = false;
    return r;
}

bool device::restore_restart_data(save_restore& /*store*/) {
    voltaic::glError.do_named_packet("RESTART-3", get_name());
    return false;
}

} // namespace voltaic::devices
