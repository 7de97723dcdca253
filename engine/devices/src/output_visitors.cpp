/*
 * Takes an output through the extractor sets that devices hold: it can be removed, cached,
 * processed and finalized. Devices without a set are skipped. Processing and finalizing use
 * whatever extractor the set has cached, so cache_device_output has to run for the same output
 * first.
 */
#include "voltaic/devices/output_visitors.h"

namespace voltaic::devices {

namespace {
// The set's cached extractor; none without the set.
output::device* cached_of(output::device_extractors const* set) {
    return set != nullptr ? set->cached_extractor() : nullptr;
}
} // namespace

void clear_device_output::operator()(granite::circuit::device& gd) {
    auto& d = static_cast<device&>(gd);
    if (output::device_extractors* x = d.held_extractors()) {
        x->remove_extractor(output);
        // Relies on the init set being held whenever the main set is; only the main one is tested.
        d.held_init_extractors()->remove_extractor(output);
    }
}

void cache_device_output::operator()(granite::circuit::device& gd) {
    auto& d = static_cast<device&>(gd);
    if (output::device_extractors* x = d.held_extractors()) {
        static_cast<void>(x->cache_extractor(output));
        static_cast<void>(d.held_init_extractors()->cache_extractor(output));
    }
}

void process_device_output::operator()(granite::circuit::device& gd) {
    auto& d = static_cast<device&>(gd);
    // Null covers both cases, a device without a set and a set with nothing cached.
    if (output::device* x = cached_of(d.held_extractors()); x != nullptr) {
        x->process_extractor(d, d.get_id(), *results, run, output, *point);
    }
}

void finalize_device_output::operator()(granite::circuit::device& gd) {
    auto& d = static_cast<device&>(gd);
    if (output::device* x = cached_of(d.held_extractors()); x != nullptr) {
        x->finalize_extractor(d, output, *point);
    }
}

void process_device_init_output::operator()(granite::circuit::device& gd) {
    auto& d = static_cast<device&>(gd);
    // Reads the init set's own cached extractor, which cache_device_output fills separately from
    // the main one.
    if (output::device const* x = cached_of(d.held_init_extractors()); x != nullptr) {
        x->process_init_extractor(d, d.get_id(), *results, run, output, kind);
    }
}

} // namespace voltaic::devices
