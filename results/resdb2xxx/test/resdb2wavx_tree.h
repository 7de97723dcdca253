// A visualisation file read back through its library as a flat tree: every context by its path
// ("set/1:ac:ac1/V(out)"), with its kind, title, properties (as texts, nested lists as
// "list/entry") and data blocks (type, shape, units, scale, values). Two conversions compare
// equal when their trees do, whatever order their records were written in.
#pragma once

#include <wavxapi/context.h>
#include <wavxapi/data_single.h>
#include <wavxapi/data_table.h>
#include <wavxapi/data_vector.h>
#include <wavxapi/proplist.h>
#include <wavxapi/wavxfile.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace resdb2wavx_test {

// Recurses from the root context of an opened file through its child contexts and enters one node
// per context in a sorted map. read_tree opens the file and starts read_context, which takes the
// properties through read_props and each data item through read_block, then calls itself for the
// children with a longer path. Comparison rests on the defaulted operators, so whatever the
// readers do not put into a block or node plays no part in it, and a value that is not a number
// makes two trees differ.
struct block {
    int type = 0;  // the library's data type (1 double, 4 int, 5 string)
    int group = 0; // 1 single, 2 vector, 3 table
    std::uint32_t rows = 0, columns = 0;
    std::vector<double> doubles;
    std::vector<std::int32_t> ints;
    std::vector<std::string> strings;
    std::string units, scale;
    bool operator==(block const&) const = default;
};

// The path is the key in the tree and not part of the node, so contexts at different paths can
// hold equal nodes.
struct node {
    std::string kind, title;
    std::map<std::string, std::string> props;
    std::map<std::string, block> blocks;
    bool operator==(node const&) const = default;
};

using tree = std::map<std::string, node>;

// Seventeen significant digits tell any two finite doubles apart: 0.1 becomes
// "0.10000000000000001". With the stream's default of six, 1.0000001 and 1.0 would both read "1".
inline std::string number(double v) {
    std::ostringstream out;
    out.precision(17);
    out << v;
    return out.str();
}

// The letter before a value keeps its type in the comparison: an int 5 becomes "i:5", an unsigned
// 5 "u:5", a letter both unsigned kinds share. A nested list adds no key of its own, so an empty
// one leaves no trace.
inline void read_props(wavxapi::proplist& list, std::string const& prefix,
                       std::map<std::string, std::string>& out) {
    using wavxapi::prop;
    // Names and types are copied first, so the loop does not depend on the list's own map while
    // the getters work on the same non-const list.
    std::vector<std::pair<std::string, prop::et_prop_type>> entries;
    for (auto const& [name, p] : list.properties)
        entries.emplace_back(name, p.type);
    for (auto const& [name, type] : entries) {
        std::string const key = prefix + name;
        switch (type) {
        case prop::prop_string:
            out[key] = "s:" + list.prop_get_val<std::string, prop::prop_string>(name);
            break;
        case prop::prop_int:
            out[key] = "i:" + std::to_string(list.prop_get_val<std::int32_t, prop::prop_int>(name));
            break;
        case prop::prop_double:
            out[key] = "d:" + number(list.prop_get_val<double, prop::prop_double>(name));
            break;
        case prop::prop_ulong:
            out[key] =
                "u:" + std::to_string(list.prop_get_val<std::uint32_t, prop::prop_ulong>(name));
            break;
        case prop::prop_uint:
            out[key] =
                "u:" + std::to_string(list.prop_get_val<std::uint32_t, prop::prop_uint>(name));
            break;
        case prop::prop_proplist:
            read_props(*list.obtain_proplist(name), key + "/", out);
            break;
        default:
            // The key still shows that the property exists, but its value takes no part in a
            // comparison.
            out[key] = "?";
            break;
        }
    }
}

// The cast fails for another element type and leaves out untouched, so read_block can try all
// three types in turn.
template <class T> void vector_values(wavxapi::data* d, std::vector<T>& out) {
    auto* v = dynamic_cast<wavxapi::data_vector<T>*>(d);
    if (v == nullptr)
        return;
    (void)v->begin(); // loads the values
    for (std::uint32_t i = 0; i < v->count; ++i)
        out.push_back(v->get_value(i));
}

inline block read_block(wavxapi::data* d) {
    block b;
    b.type = d->get_data_type();
    b.group = d->get_group_type();
    b.units = d->get_units();
    b.scale = d->prop_get_val<std::string, wavxapi::prop::prop_string>("Scale");
    // This must come before the single values are read: they are plain members, and reading them
    // loads nothing.
    d->read_data();
    if (b.group == wavxapi::data::group_vector) {
        vector_values(d, b.doubles);
        vector_values(d, b.ints);
        vector_values(d, b.strings);
    } else if (b.group == wavxapi::data::group_single) {
        if (auto* s = dynamic_cast<wavxapi::data_single<double>*>(d))
            b.doubles.push_back(s->value);
        if (auto* s = dynamic_cast<wavxapi::data_single<std::int32_t>*>(d))
            b.ints.push_back(s->value);
        if (auto* s = dynamic_cast<wavxapi::data_single<std::string>*>(d))
            b.strings.push_back(s->value);
    } else if (auto* t = dynamic_cast<wavxapi::data_table<double>*>(d)) {
        // The counts stay 0 for singles and vectors. A table of another element type fails the
        // cast and gets neither counts nor values.
        b.rows = t->get_num_rows();
        b.columns = t->get_num_columns();
        // Values are stored row after row, so entry (r, c) is at r * columns + c: with 3 columns,
        // (1, 2) is at 5. A null row is filled with -1.0, which keeps the later rows in place.
        for (std::uint32_t r = 0; r < b.rows; ++r) {
            double const* row = t->get_row(r);
            for (std::uint32_t c = 0; c < b.columns; ++c)
                b.doubles.push_back(row != nullptr ? row[c] : -1.0);
        }
    }
    return b;
}

inline void read_context(wavxapi::context& c, std::string const& path, tree& out) {
    node& n = out[path];
    n.kind = c.get_context_type();
    n.title = c.title;
    read_props(c, "", n.props);
    for (auto const& [name, d] : c.data_items)
        n.blocks[name] = read_block(d);
    // The root's children get no leading slash: "set" under "" stays "set", and "1:ac:ac1" under
    // that becomes "set/1:ac:ac1".
    for (auto const& [name, child] : c.contexts)
        read_context(*child, path.empty() ? name : path + "/" + name, out);
}

// The whole file; "" is the root. An unreadable file gives an empty tree.
inline tree read_tree(std::string const& path) {
    tree t;
    wavxapi::wavxfile f(path, wavxapi::wavxfile::access_read_only);
    // A file that opens gives at least the root's entry, so an empty tree stands for a failed
    // opening and nothing else.
    if (f.status != 0)
        return t;
    read_context(f, "", t);
    return t;
}

// The context at the path; a missing one fails the test, listing what the file holds.
inline node const& at(tree const& t, std::string const& path) {
    // The returned reference points into t, so the tree has to outlive it; a temporary tree is
    // gone at the end of the full expression.
    auto const it = t.find(path);
    if (it != t.end())
        return it->second;
    std::string held;
    for (auto const& [p, n] : t)
        held += "\n  [" + p + "] " + n.kind;
    throw std::out_of_range("no context " + path + " in the file; it holds:" + held);
}

} // namespace resdb2wavx_test
