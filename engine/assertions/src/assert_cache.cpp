#include "voltaic/assertions/assert_cache.h"

#include "voltaic/devices/device.h"
#include "voltaic/measures/measure_selector.h"

namespace voltaic::output {

void assert_cache::by_model::add_assert(std::string const& pattern_text, measure_selector const* s,
                                        assert_factory const* f) {
    pattern = osprey::regex::pattern(pattern_text);
    entries.emplace_back(s, f);
}

void assert_cache::by_model::lookup_asserts(std::string const& model_name, entry_list& out) const {
    // A group whose first pattern was refused holds nothing and no compiled pattern to search.
    if (entries.empty())
        return;
    if (pattern.search(model_name))
        out.insert(out.end(), entries.begin(), entries.end());
}

void assert_cache::by_prim::add_assert(measure_selector const* s, assert_factory const* f) {
    // Entries without a model selector have the empty pattern, which every model matches.
    std::string const text = s->model ? s->model->get_regex_str() : std::string();
    models[text].add_assert(text, s, f);
}

void assert_cache::by_prim::lookup_asserts(std::string const& model_name, entry_list& out) const {
    for (auto const& [text, group] : models)
        group.lookup_asserts(model_name, out);
}

void assert_cache::add_assert(measure_selector const* s, assert_factory const* f) {
    prims[s->primitive].add_assert(s, f);
}

assert_cache::entry_list const& assert_cache::lookup_asserts(devices::device const& device) {
    // Without a device assertion every device gets the empty list: no key text is built.
    static entry_list const csNone;
    if (prims.empty())
        return csNone;
    auto const model = device.real_model_name();
    auto const key = "prim(" + device.get_display_device_type() + ")mod(" + model + ")";
    auto const [it, added] = lookups.try_emplace(key);
    if (added)
        prims[device.get_display_device_type()].lookup_asserts(model, it->second);
    return it->second;
}

} // namespace voltaic::output
