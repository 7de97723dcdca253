// Finding counterparts by name: the first item of a comparison list, in list order, that has
// a given name and tag (a value's kind, a waveform's analysis index) and is not matched yet.
// The index gives that item without scanning the list for every reference item. And the
// report of the items left without one.
#pragma once

#include "compare.h"
#include "context.h"

#include <cstddef>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace punchcmp {

template <class T> class counterpart_index {
public:
    // The items of a list linked through next, each under its name and tag_of(item).
    template <class TagOf> counterpart_index(T* list, TagOf tag_of) {
        for (T* item = list; item != nullptr; item = item->next) {
            entries_[key{item->name, tag_of(*item)}].items.push_back(item);
        }
    }

    // The first unmatched item of that name and tag, or null. Matched flags are only ever set,
    // so the items passed over stay passed over.
    T* find(char const* name, int tag) {
        auto it = entries_.find(key{name, tag});
        if (it == entries_.end()) {
            return nullptr;
        }
        entry& e = it->second;
        while (e.next < e.items.size() && e.items[e.next]->matched == 1) {
            ++e.next;
        }
        return e.next < e.items.size() ? e.items[e.next] : nullptr;
    }

private:
    struct key {
        std::string_view name;
        int tag;
        bool operator==(key const&) const = default;
    };
    struct key_hash {
        std::size_t operator()(key const& k) const {
            return std::hash<std::string_view>{}(k.name) * 31u + static_cast<std::size_t>(k.tag);
        }
    };
    struct entry {
        std::vector<T*> items;
        std::size_t next = 0;
    };
    std::unordered_map<key, entry, key_hash> entries_;
};

// Reports the items of a list that found no counterpart (and that keep accepts) as not present
// in the other file ("comparison" or "reference"), the section header before the first; returns
// their number.
template <class T, class Keep>
int report_unmatched(context& cx, T* list, int index, char const* other_file, Keep keep) {
    int missing = 0;
    for (T* item = list; item != nullptr; item = item->next) {
        if (item->matched != 1 && keep(*item)) {
            print_dp_header(cx, index);
            cx.print("Warning : signal %s  is not present in the %s file.\n", item->name,
                     other_file);
            ++missing;
        }
    }
    return missing;
}

} // namespace punchcmp
