// The visualisation file reader on an arbitrary file: its trailer and index, then every
// context, data block and property loaded from their records.
#include "fuzz_support.h"

#include <wavxapi/context.h>
#include <wavxapi/data.h>
#include <wavxapi/data_table.h>
#include <wavxapi/data_vector.h>
#include <wavxapi/wavxfile.h>

#include <algorithm>
#include <any>

namespace {

void load(wavxapi::proplist& list) {
    using wavxapi::prop;
    for (auto& [name, p] : list.properties) {
        switch (p.type) {
        case prop::prop_string:
            (void)list.get_prop_string(name);
            break;
        case prop::prop_int:
            (void)list.prop_get_val<std::int32_t, prop::prop_int>(name);
            break;
        case prop::prop_long:
            (void)list.prop_get_val<std::int32_t, prop::prop_long>(name);
            break;
        case prop::prop_float:
            (void)list.prop_get_val<float, prop::prop_float>(name);
            break;
        case prop::prop_double:
            (void)list.prop_get_val<double, prop::prop_double>(name);
            break;
        case prop::prop_uint:
            (void)list.prop_get_val<std::uint32_t, prop::prop_uint>(name);
            break;
        case prop::prop_ulong:
            (void)list.prop_get_val<std::uint32_t, prop::prop_ulong>(name);
            break;
        case prop::prop_proplist:
            load(*list.obtain_proplist(name));
            break;
        }
    }
}

template <class T> void touch_vector(wavxapi::data* block) {
    if (auto* v = dynamic_cast<wavxapi::data_vector<T>*>(block)) {
        for (std::uint32_t i = 0; i < std::min<std::uint32_t>(v->count, 64); ++i) {
            (void)v->get_value(i);
        }
        v->calculate_stats();
    }
    if (auto* t = dynamic_cast<wavxapi::data_table<T>*>(block)) {
        for (std::uint32_t r = 0; r < std::min<std::uint32_t>(t->get_num_rows(), 8); ++r) {
            (void)t->get_row(r);
        }
    }
}

void load(wavxapi::context& c) {
    load(static_cast<wavxapi::proplist&>(c));
    for (auto& [name, block] : c.data_items) {
        block->read_data();
        load(static_cast<wavxapi::proplist&>(*block));
        touch_vector<double>(block);
        touch_vector<float>(block);
        touch_vector<std::int32_t>(block);
        touch_vector<std::string>(block);
    }
    for (auto& [name, child] : c.contexts) {
        load(*child);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string const path = osprey_fuzz::input_file(data, size, "input.wavx");
    wavxapi::wavxfile file(path, wavxapi::wavxfile::access_read_only);
    load(file);
    file.walk_full_hierarchy(std::any());
    return 0;
}
