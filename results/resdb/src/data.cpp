/*
 * Turns points given as structures into columns, one slot per member, held in a variant of double,
 * int or string storage. A data has arrays of fixed capacity: create_storage must make them before
 * extract appends a point. A mem_data makes its lists in its constructor and they take points
 * without a count given ahead; copy_mem_data then turns them into arrays. Throughout, slot i
 * belongs to member i of the layout, and the sweep's (x) slots are handled before the values' (y).
 */
#include "resdbapi/data.h"

#include "resdbapi/exceptions.h"

#include <iostream>

namespace resdbapi {

namespace {

// Appending to the arrays (which raise "array::range_check" when full) and to the lists.
template <class T> void add(osprey::array<T>& values, T const& v) {
    values.append(v);
}
template <class T> void add(osprey::chunk_list<T>& values, T const& v) {
    values.push_back(v);
}
// Declared without a body, as append_values names them only inside decltype, to get the element
// type T from either kind of container.
template <class T> T element_of(osprey::array<T> const&);
template <class T> T element_of(osprey::chunk_list<T> const&);

// Appends every member value of s to the slot of its index; a member of another type than its
// slot raises invalid_member_type.
template <class Slots> void append_values(Slots& slots, structure const& s) {
    // Checked before anything is appended, so a structure with too many members leaves the slots
    // as they were. One with fewer members passes, and the slots past its last member get no
    // value.
    if (s.size() > slots.size())
        throw std::out_of_range("data::member_range_check");
    for (std::uint64_t i = 0; i < s.size(); ++i) {
        std::visit(
            [&](auto& values) {
                using T = decltype(element_of(values));
                add(values, s.get_value_ref<T>(i));
            },
            slots[i]);
    }
}

// The memory estimate of a structure's values as the data's members: 4 per int, 8 per double,
// the capacity of the structure's current string.
std::uint64_t member_bytes(structure const& s) {
    // For example, a double, an int and a string of capacity 15 give 8 + 4 + 15 = 27.
    std::uint64_t bytes = 0;
    for (std::uint64_t i = 0; i < s.size(); ++i) {
        switch (s.get_member_type(i)) {
        case structure::type_double:
            bytes += 8;
            break;
        case structure::type_int:
            bytes += 4;
            break;
        case structure::type_string:
            bytes += s.get_value_ref<std::string>(i).capacity();
            break;
        }
    }
    return bytes;
}

// Gives a member left out by a non-empty `only` an array of capacity 0 instead of no slot, so that
// indexes still match the layout. With 100 points and `only` naming just "v", "v" gets room for
// 100 values and the others for none; a reader must then skip their values, as an append to a full
// array raises. The in_place_index numbers must follow the order of the variant's types.
template <class Slot>
void make_slots(std::vector<Slot>& slots, structure const& s, std::uint64_t points,
                std::set<std::string> const& only) {
    slots.clear();
    slots.reserve(s.size());
    for (std::uint64_t i = 0; i < s.size(); ++i) {
        std::uint64_t const capacity =
            only.empty() || only.count(s.get_member_name(i)) != 0 ? points : 0;
        switch (s.get_member_type(i)) {
        case structure::type_double:
            slots.emplace_back(std::in_place_index<0>, capacity);
            break;
        case structure::type_int:
            slots.emplace_back(std::in_place_index<1>, capacity);
            break;
        case structure::type_string:
            slots.emplace_back(std::in_place_index<2>, capacity);
            break;
        }
    }
}

} // namespace

data::data(structure x, structure y, std::uint64_t points)
    : x_structure(std::move(x)), y_structure(std::move(y)), num_points(points) {}

// Drops any values stored before, since the slots are cleared and made anew for num_points points.
void data::create_storage(std::set<std::string> const& only) {
    make_slots(x_values, x_structure, num_points, only);
    make_slots(y_values, y_structure, num_points, only);
}

void data::extract(structure const& x, structure const& y) {
    append_values(x_values, x);
    append_values(y_values, y);
}

namespace {

// The array is sized to the list, so the appends cannot overrun it, and the slot is replaced only
// once the copy is complete.
template <class T> void copy_list(data::array_slot& slot, osprey::chunk_list<T> const& list) {
    osprey::array<T> values(list.size());
    for (T const& v : list)
        values.append(v);
    slot = std::move(values);
}

// `points` is shared by both calls in copy_mem_data: 0 means not known yet, and a list's length
// then sets it for those after it. If the first x list holds 3 values, a y list of 4 raises
// invalid_data. Slots are replaced one by one, so an exception can leave some already copied.
void copy_lists(std::vector<data::array_slot>& out, std::vector<mem_data::list_slot> const& in,
                structure const& layout, std::uint64_t& points) {
    out.clear();
    out.resize(layout.size());
    for (std::uint64_t i = 0; i < layout.size(); ++i) {
        if (i >= in.size())
            throw std::out_of_range("data::copy_mem_data");
        std::visit(
            [&](auto const& list) {
                if (points != 0 && points != list.size())
                    throw invalid_data();
                points = list.size();
                copy_list(out[i], list);
            },
            in[i]);
    }
}

} // namespace

void data::copy_mem_data(mem_data const& m) {
    copy_lists(x_values, m.x_values, x_structure, num_points);
    copy_lists(y_values, m.y_values, y_structure, num_points);
}

void data::debug(std::string const& indent) const {
    std::cout << indent;
    // The header and the rows walk the same index maps, x then y, which keeps names and values in
    // the same order.
    for (auto const& [name, i] : x_structure.get_member_index_map())
        std::cout << name << "    ";
    for (auto const& [name, i] : y_structure.get_member_index_map())
        std::cout << name << "    ";
    std::cout << std::endl;
    auto print = [](std::vector<array_slot> const& slots, structure const& s, std::uint64_t k) {
        for (auto const& [name, i] : s.get_member_index_map())
            std::visit([&](auto const& values) { std::cout << values.at(k) << "    "; },
                       slots.at(i));
    };
    for (std::uint64_t k = 0; k < num_points; ++k) {
        std::cout << indent;
        print(x_values, x_structure, k);
        print(y_values, y_structure, k);
        std::cout << std::endl;
    }
}

std::uint64_t data::get_mem_usage() const {
    return sizeof(data) + x_structure.get_mem_usage() + y_structure.get_mem_usage() +
           8 * x_values.capacity() + 8 * y_values.capacity() + member_bytes(x_structure) +
           member_bytes(y_structure);
}

// Makes a list per member in member order, because append_values and copy_lists pair slots with
// members by index alone.
mem_data::mem_data(structure const& x, structure const& y) : x_structure(x), y_structure(y) {
    auto lists = [](std::vector<list_slot>& slots, structure const& s) {
        slots.reserve(s.size());
        for (std::uint64_t i = 0; i < s.size(); ++i) {
            switch (s.get_member_type(i)) {
            case structure::type_double:
                slots.emplace_back(std::in_place_index<0>, 64);
                break;
            case structure::type_int:
                slots.emplace_back(std::in_place_index<1>, 64);
                break;
            case structure::type_string:
                slots.emplace_back(std::in_place_index<2>, 64);
                break;
            }
        }
    };
    lists(x_values, x_structure);
    lists(y_values, y_structure);
}

// The lists grow by push_back, so there is no capacity to run out of here, unlike in
// data::extract.
void mem_data::extract(structure const& x, structure const& y) {
    append_values(x_values, x);
    append_values(y_values, y);
}

std::uint64_t mem_data::get_mem_usage() const {
    return sizeof(mem_data) + x_structure.get_mem_usage() + y_structure.get_mem_usage() +
           8 * x_values.capacity() + 8 * y_values.capacity() + member_bytes(x_structure) +
           member_bytes(y_structure);
}

} // namespace resdbapi
