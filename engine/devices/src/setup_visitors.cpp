/*
 * Applies one setup operation to each circuit device a walk passes in. engine_device() yields the
 * engine's own device, the matching method is called on it, and the answer is merged into result,
 * written through a pointer member or dropped. Pointer members are dereferenced without a test, so
 * they must be set before the walk, and result accumulates over the devices visited.
 */
#include "voltaic/devices/setup_visitors.h"

#include "engine_device.h"

#include <granite/circuit/flattened/node.h>

namespace voltaic::devices {

void preprocess_visitor::operator()(granite::circuit::device& d) {
    merge(result, engine_device(d).preprocess(temperature, circuit));
}

void internal_nodes_visitor::operator()(granite::circuit::device& d) {
    engine_device(d).create_internal_nodes(circuit);
}

void get_unneeded_pins_visitor::operator()(granite::circuit::device& d) {
    merge(result, engine_device(d).get_unneeded_pins());
}

void stamps_visitor::operator()(granite::circuit::device& d) {
    device& dev = engine_device(d);
    // Cleared first, so that a second walk rebuilds the indices instead of appending to the old
    // ones.
    dev.node_indices.clear();
    // Placeholders leave the pin list in one pass (the others keep their order).
    auto kept = dev.pin_nodes.begin();
    // Pins and indices stay parallel. Pins a, placeholder, b with node indices 3, 5, 7 become pins
    // a, b and indices 3, 7. A null pin keeps its position and gets index 0.
    for (granite::circuit::node* n : dev.pin_nodes) {
        if (n != nullptr && n->is_type(granite::circuit::node::evPlaceholder)) {
            continue;
        }
        *kept++ = n;
        dev.node_indices.push_back(n != nullptr ? n->get_index() : 0);
    }
    dev.pin_nodes.erase(kept, dev.pin_nodes.end());
    // Has to follow the compaction, so that the stamp is built with the final pins and indices in
    // place.
    merge(result, dev.get_stamp(*store, circuit));
    dev.check_nodes();
}

void check_fatal_visitor::operator()(granite::circuit::device& d) {
    merge(result, engine_device(d).check_fatal());
}

void check_pnjunc_visitor::operator()(granite::circuit::device& d) {
    engine_device(d).check_pnjunc(*junctions);
}

void fixed_bias_visitor::operator()(granite::circuit::device& d) {
    engine_device(d).get_fixed_bias(*bias, *count);
}

void link_device_visitor::operator()(granite::circuit::device& d) {
    engine_device(d).link_device(*links);
}

void create_id_flag_map_visitor::operator()(granite::circuit::device& d) {
    engine_device(d).create_id_flag_map(*flags_by_id);
}

void capacitance_table_visitor::operator()(granite::circuit::device& d) {
    result += engine_device(d).build_capacitance_table();
}

void get_nodes_visitor::operator()(granite::circuit::device& d) {
    engine_device(d).get_nodes(*marks);
}

void ic_visitor::operator()(granite::circuit::device& d) {
    engine_device(d).get_initial_conditions(*values);
}

void device_stats_visitor::operator()(granite::circuit::device& d) {
    engine_device(d).get_stats(*stats);
}

void apply_param_change_visitor::operator()(granite::circuit::device& d) {
    device& target = engine_device(d);
    // A change of cards alone forces only devices that have a model card; changed forces every
    // device visited.
    bool const force = changed || (cards_changed && target.model_card() != nullptr);
    merge(result, target.apply_param_change(*circuit, temperature, force));
}

void reset_instance_parameters_visitor::operator()(granite::circuit::device& d) {
    static_cast<void>(engine_device(d).reset_instance_parameters(*circuit));
}

void apply_multiplicity_linear_visitor::operator()(granite::circuit::device& d) {
    static_cast<void>(engine_device(d).apply_multiplicity_linear());
}

} // namespace voltaic::devices
