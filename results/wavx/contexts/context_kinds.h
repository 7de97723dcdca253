// What the context kinds share inside the library: typed access to their blocks, the number
// texts of their debug prints and the presence tests of their settings.
#pragma once

#include "wavxapi/data.h"
#include "wavxapi/data_single.h"
#include "wavxapi/data_table.h"
#include "wavxapi/data_vector.h"
#include "wavxapi/proplist.h"

#include <cstdint>
#include <sstream>
#include <string>

namespace wavxapi::detail {

// The block as a vector of T with its values loaded (read from the file when needed); null for
// a missing block or another shape or element type.
template <class T> data_vector<T>* loaded_vector(data* block) {
    auto* vector = dynamic_cast<data_vector<T>*>(block);
    if (vector != nullptr && !vector->loaded) {
        vector->read_data();
    }
    return vector;
}

// Element i of a vector, or 0 past its values (a block that holds fewer than asked).
template <class T> T value_or_zero(data_vector<T> const* vector, std::uint32_t i) {
    if (vector == nullptr || vector->values == nullptr || i >= vector->count) {
        return T{};
    }
    return vector->values[i];
}

// The vector takes array (from new[]) as its n values, loaded and dirty; its old values go.
template <class T> void replace_values(data_vector<T>* vector, T* array, std::uint32_t n) {
    vector->free_data(); // also its filter and statistics, which fit the old values
    vector->values = array;
    vector->count = n;
    vector->borrowed = false;
    vector->loaded = true;
    vector->set_dirty();
}

// The number of elements: a vector's length, a table's rows, 1 for a single value; the values
// are loaded first. 0 for no block.
inline std::uint32_t element_count(data* block) {
    if (block == nullptr) {
        return 0;
    }
    if (!block->loaded) {
        block->read_data();
    }
    switch (block->get_group_type()) {
    case data::group_vector:
        if (auto* d = dynamic_cast<data_vector<double>*>(block)) {
            return d->count;
        }
        if (auto* f = dynamic_cast<data_vector<float>*>(block)) {
            return f->count;
        }
        if (auto* i = dynamic_cast<data_vector<std::int32_t>*>(block)) {
            return i->count;
        }
        if (auto* s = dynamic_cast<data_vector<std::string>*>(block)) {
            return s->count;
        }
        return 0;
    case data::group_table:
        if (auto* d = dynamic_cast<data_table<double>*>(block)) {
            return d->rows;
        }
        if (auto* f = dynamic_cast<data_table<float>*>(block)) {
            return f->rows;
        }
        if (auto* i = dynamic_cast<data_table<std::int32_t>*>(block)) {
            return i->rows;
        }
        if (auto* s = dynamic_cast<data_table<std::string>*>(block)) {
            return s->rows;
        }
        return 0;
    default:
        return 1;
    }
}

// A number as a stream in its default state shows it (six significant digits, fixed or
// exponent form), whatever state earlier prints left standard output in.
template <class T> std::string number_text(T value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// Whether the list holds the name at all, and whether it holds it with that type.
inline bool has_prop(proplist& list, std::string const& name) {
    return list.properties.count(name) != 0;
}
inline bool has_prop_of(proplist& list, std::string const& name, prop::et_prop_type type) {
    auto it = list.properties.find(name);
    return it != list.properties.end() && it->second.type == type;
}

inline double get_double(proplist& list, std::string const& name) {
    return list.prop_get_val<double, prop::prop_double>(name);
}
inline std::int32_t get_int(proplist& list, std::string const& name) {
    return list.prop_get_val<std::int32_t, prop::prop_int>(name);
}

// The data block of that name, or null.
template <class Context> data* find_block(Context& owner, std::string const& name) {
    auto it = owner.data_items.find(name);
    return it == owner.data_items.end() ? nullptr : it->second;
}

// Destroys a view block (one never saved) of that name. Unlike remove_data it leaves the file
// unchanged: the index never listed the view.
template <class Context> void drop_view_block(Context& owner, std::string const& name) {
    auto it = owner.data_items.find(name);
    if (it == owner.data_items.end()) {
        return;
    }
    data* block = it->second;
    if (block->write_flag) {
        owner.remove_data(name);
        return;
    }
    owner.data_items.erase(it);
    delete block;
}

} // namespace wavxapi::detail
