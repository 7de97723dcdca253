/*
 * Finds an output parameter by name and reads its value from a device through a reader stored in
 * type-erased form. A lookup walks from a table through its parents; get_parameter throws when the
 * name is unknown, while the pin current and noise lookups return null. The getters accept only an
 * entry of their own value type and throw invalid_parameter_type otherwise. Separately,
 * choose_output_table picks the real or complex table of a device kind.
 */
#include "voltaic/output/output_parameter.h"

#include <granite/circuit/flattened/device_info/exceptions.h>
#include <granite/circuit/flattened/device_info/manifest.h>

namespace voltaic::output {

namespace {

namespace di = granite::circuit::device_info;

// The reader of the plain or the named form, called with the name when named. A plain
// reader may also be a function of a read-only device (what the device plug-ins declare).
template <class Plain, class Named, class Value>
Value read(output_parameter const& p, devices::device& d, solver::results const& r,
           std::uint32_t plain_type, char const* type_text) {
    using function = Value (*)(devices::device const&, solver::results const&);
    // Value types come in pairs, the plain form at plain_type and the named form one above it. For
    // get_int, 3 calls the reader without a name and 4 passes p.name.
    if (p.value_type == plain_type) {
        if (Plain const* f = boost::any_cast<Plain>(&p.reader); f != nullptr && *f) {
            return (*f)(d, r);
        }
        // any_cast matches the stored type exactly and yields null on a mismatch, so the function
        // of a read-only device needs a try of its own.
        if (function const* f = boost::any_cast<function>(&p.reader);
            f != nullptr && *f != nullptr) {
            return (*f)(d, r);
        }
    } else if (p.value_type == plain_type + 1) {
        if (Named const* f = boost::any_cast<Named>(&p.reader); f != nullptr && *f) {
            return (*f)(d, r, p.name);
        }
    }
    // Reached for a foreign value type, for a reader stored under another signature and for an
    // empty reader alike.
    throw di::invalid_parameter_type(p.name, type_text);
}

// The name itself or, failing that, the name an alias of the table stands for.
output_parameter const* own_entry(output_parameter_table::parameter_map const& map,
                                  output_parameter_table const& table, std::string const& name) {
    if (auto it = map.find(name); it != map.end()) {
        return &it->second;
    }
    if (auto alias = table.aliases.find(name); alias != table.aliases.end()) {
        if (auto it = map.find(alias->second); it != map.end()) {
            return &it->second;
        }
    }
    return nullptr;
}

// Each table is searched completely, name and then alias, before its parent. A child's entry
// therefore hides the parent's, and so does a child's alias whose target is in the same map. An
// alias whose target is missing there is dropped: the parent is asked for the original name, not
// for the target.
output_parameter const*
find_in_chain(output_parameter_table const& table, std::string const& name,
              output_parameter_table::parameter_map const output_parameter_table::*map) {
    for (output_parameter_table const* t = &table; t != nullptr; t = t->parent) {
        if (output_parameter const* p = own_entry(t->*map, *t, name); p != nullptr) {
            return p;
        }
    }
    return nullptr;
}

} // namespace

// The number passed to read is the plain value type: double uses 1 and 2, int 3 and 4, string 5
// and 6, complex 7 and 8.
double get_double(output_parameter const& p, devices::device& d, solver::results const& r) {
    return read<real_reader, named_real_reader, double>(p, d, r, 1, "double");
}

std::int32_t get_int(output_parameter const& p, devices::device& d, solver::results const& r) {
    return read<int_reader, named_int_reader, std::int32_t>(p, d, r, 3, "int");
}

std::string get_string(output_parameter const& p, devices::device& d, solver::results const& r) {
    return read<string_reader, named_string_reader, std::string>(p, d, r, 5, "string");
}

std::complex<double> get_complex(output_parameter const& p, devices::device& d,
                                 solver::results const& r) {
    return read<complex_reader, named_complex_reader, std::complex<double>>(p, d, r, 7, "complex");
}

bool has_parameter(output_parameter_table const& table, std::string const& name) {
    return find_in_chain(table, name, &output_parameter_table::parameters) != nullptr;
}

output_parameter const& get_parameter(output_parameter_table const& table,
                                      std::string const& name) {
    if (output_parameter const* p = find_in_chain(table, name, &output_parameter_table::parameters);
        p != nullptr) {
        return *p;
    }
    throw di::invalid_parameter(name);
}

output_parameter const* find_pin_current(output_parameter_table const& table,
                                         std::string const& name) {
    return find_in_chain(table, name, &output_parameter_table::pin_currents);
}

output_parameter const* find_noise_voltage(output_parameter_table const& table,
                                           std::string const& name) {
    return find_in_chain(table, name, &output_parameter_table::noise_voltages);
}

output_parameter const* find_noise_current(output_parameter_table const& table,
                                           std::string const& name) {
    return find_in_chain(table, name, &output_parameter_table::noise_currents);
}

// The result refers into a manifest, so it is valid only as long as that manifest is. Any
// table_type other than 1 means the real outputs.
di::output_parameter_table const& choose_output_table(di::manifest const& kind,
                                                      std::int32_t table_type) {
    di::manifest const* m = &kind;
    auto table_of = [table_type](di::manifest const& of) -> di::output_parameter_table const& {
        return table_type == 1 ? of.complex_outputs : of.real_outputs;
    };
    // A kind whose table has no entry of any sort defers to its related kind. The last kind of the
    // chain is not tested, so its table is returned even when empty; the chain has to end in a
    // null link.
    while (m->related != nullptr) {
        di::output_parameter_table const& t = table_of(*m);
        if (!t.parameters.empty() || !t.pin_currents.empty() || !t.noise_voltages.empty() ||
            !t.noise_currents.empty() || !t.aliases.empty()) {
            break;
        }
        m = m->related;
    }
    return table_of(*m);
}

} // namespace voltaic::output
