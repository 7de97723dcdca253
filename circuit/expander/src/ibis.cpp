// IBIS buffer instances: the file named by "file" is read once per expander (its cache key is
// the absolute, normalised path), the buffer named by "model" gives the pins, and the instance
// becomes one "ibis_buffer" device.
#include "internal.h"

#include <granite/circuit/flattened/file_system.h>
#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/language/framework.h>

namespace granite::circuit {

using expansion::append_pins;
using expansion::state;

namespace expansion {

std::string ibis_cache::key_of(std::string const& name) {
    return file_system::canonical_key(name);
}

// Returns the one record kept for a normalised path, made on the first request for it. The lock is
// held through the extraction, so a second thread asking for the same file waits and then gets a
// filled record. The record sits behind a unique_ptr, so the pointer handed out stays good while
// further files are added. The aliases flag and the language count only on the call that makes the
// record.
ibis_file* ibis_cache::fetch_ibis_file(std::string const& name, bool aliases,
                                       granite::language::et_id language) {
    std::string const key = key_of(name);
    std::lock_guard<std::mutex> const lock(lock_);
    auto [at, inserted] = files_.try_emplace(key, nullptr);
    if (!inserted) {
        return at->second.get();
    }
    at->second = std::make_unique<ibis_file>(key);
    ibis_file& record = *at->second;
    // A path that is not found still leaves its record in the map, without extraction, so later
    // requests get that same record and the file is not looked for again.
    if (file_system::status_found(key)) {
        record.extract();
        auto const* l = granite::language::framework::instance().find_language(language);
        if (aliases && l != nullptr && l->lower_case_names) {
            record.populate_aliases();
        }
    }
    return &record;
}

std::size_t ibis_cache::size() const {
    std::lock_guard<std::mutex> const lock(lock_);
    return files_.size();
}

// Adds, for each entry, the capacity of its key, a fixed 32 bytes and what the record itself
// reports: a key of capacity 40 adds 72 bytes besides its record.
std::uint64_t ibis_cache::get_mem_usage() const {
    std::lock_guard<std::mutex> const lock(lock_);
    std::uint64_t bytes = sizeof(*this);
    for (auto const& [key, record] : files_) {
        bytes += key.capacity() + 32 + record->get_mem_usage();
    }
    return bytes;
}

} // namespace expansion

namespace {

bool text_param(granite::scope const& s, char const* name) {
    return s.find_entry(name) != nullptr && s.is_string(name);
}

} // namespace

// Fills master from the buffer's pins, or marks it unusable after one error. build_instance_pins
// copies that mark to the state, where expand_device_from_ibis_buffer reads it and stops without a
// second message.
void expander::find_ibis_master_pins(state const& child, hierarchy::instance const& inst,
                                     expansion::master_pins& master) {
    auto const& params = inst.parameters;
    if (!text_param(params, "file") || !text_param(params, "model")) {
        error("EXPANDER-43", child.name);
        master.unusable = true;
        return;
    }
    std::string const file = params.get_string("file");
    std::string const model = params.get_string("model");
    ibis_file const* record = ibis_cache.fetch_ibis_file(file, true, inst.language);
    try {
        if (record->has_buffer_model(model)) {
            auto const& buffer = record->get_buffer_model(model);
            // The first group becomes required pins and the second optional ones, which an
            // instance may leave unconnected without an error.
            for (auto const& p : buffer.first_pins) {
                master.add_master_pin(p);
            }
            for (auto const& p : buffer.second_pins) {
                master.add_master_opt_pin(p);
            }
            return;
        }
    } catch (granite::duplicate_alias const&) {
        // Two buffers answer to the name: as good as none.
    }
    error("EXPANDER-42", model, file);
    master.unusable = true;
}

// Works from the pins already bound on the state, so the port map and the globals go unread here.
void expander::expand_device_from_ibis_buffer(state& s, hierarchy::instance const& inst,
                                              pin_map const& /*pins*/, net_set const& /*globals*/) {
    auto const& params = inst.parameters;
    if (!text_param(params, "file") || !text_param(params, "model")) {
        return; // reported while the pins were bound
    }
    ibis_file const* record =
        ibis_cache.fetch_ibis_file(params.get_string("file"), false, granite::language::evIdNone);
    // The file is fired before the mark is tested, so it is passed on even when the buffer named
    // in it cannot be used.
    fire_ibis_file(*record);
    if (s.unusable_master) {
        return; // the buffer is missing or ambiguous: reported while the pins were bound
    }
    std::string const model = params.get_string("model");
    if (partial_mode) {
        expansion::partial_device d(s.name, s.instparent);
        d.local_name = inst.name;
        d.master = "ibis_buffer";
        d.model = model;
        d.discover_type = s.discovertype;
        d.language = inst.language;
        d.instance = inst.name;
        append_pins(d, s);
        // A suppressed device returns here, so its hierarchical pins, fired at the end, are left
        // out as well.
        if (remove_shorted && suppress_shorted_device(d, true)) {
            return;
        }
        fire_device(d);
    } else {
        expansion::full_device d(s.name, s.instparent);
        d.local_name = inst.name;
        d.master = "ibis_buffer";
        d.written_master = inst.master;
        d.model = model;
        d.discover_type = s.discovertype;
        d.language = inst.language;
        append_pins(d, s);
        granite::scope instance_scope;
        // A failed expansion is reported but does not stop the device, which goes on with what the
        // scope holds.
        if (!s.expand_instance_scope(instance_scope, inst)) {
            error("EXPANDER-10", s.name, inst.get_parser_info());
        }
        // The overrides go into the scope before it is copied to the device, and the two scalings
        // then work on that copy. An override made after the copy would not reach the device.
        apply_global_overrides(instance_scope, s.name);
        d.parameters = instance_scope;
        apply_instance_scale(d, s.scalemaster);
        apply_instance_by_model_scale(d, s.scalemaster, s.scalemodel);
        if (remove_shorted && suppress_shorted_device(d, true)) {
            return;
        }
        fire_device(d);
    }
    for (auto const& p : s.hier_pins) {
        fire_hier_pin(p);
    }
}

} // namespace granite::circuit
