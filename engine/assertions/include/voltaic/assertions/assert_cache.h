// The device assertions that apply to a device, by its primitive and model: entries are
// grouped by primitive name and model pattern, and the answer for one combination of
// primitive and model is worked out once and then remembered for every later device of it.
// The cache neither owns nor copies the selectors and factories it is given.
#pragma once

#include "voltaic/base/export.h"

#include <osprey/regex.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace voltaic::devices {
class device;
}

namespace voltaic::output {

class assert_factory;
class measure_selector;

class VOLTAIC_SOLVER_API assert_cache {
public:
    using entry = std::pair<measure_selector const*, assert_factory const*>;
    using entry_list = std::vector<entry>;

    class by_model {
    public:
        // A model pattern that Boost.Regex refuses throws its error; the entry is not added.
        void add_assert(std::string const& pattern_text, measure_selector const* s,
                        assert_factory const* f);
        // Appends the entries when the pattern is found anywhere in the model name.
        void lookup_asserts(std::string const& model_name, entry_list& out) const;

        entry_list entries;
        osprey::regex::pattern pattern;
    };

    class by_prim {
    public:
        void add_assert(measure_selector const* s, assert_factory const* f);
        // The matching model groups, in ascending order of their pattern texts.
        void lookup_asserts(std::string const& model_name, entry_list& out) const;

        std::map<std::string, by_model> models;
    };

    void add_assert(measure_selector const* s, assert_factory const* f);
    // The entries for the device's "prim(<type>)mod(<real model>)"; the list lives as long as
    // the cache and is fixed at the first look-up of its key.
    [[nodiscard]] entry_list const& lookup_asserts(devices::device const& device);

    std::map<std::string, by_prim> prims;
    std::map<std::string, entry_list> lookups;
};

} // namespace voltaic::output
