#include "voltaic/solver/initial_values.h"

namespace voltaic::solver {

std::vector<std::string> initial_values::csIcAnalList;

initial_values::initial_values() = default;

initial_values::initial_values(initial_values const& o)
    : status(o.status), unknown_node_reaction(o.unknown_node_reaction), voltages(o.voltages),
      currents(o.currents), generated(o.generated), warn_repeated(o.warn_repeated),
      enabled_sources(o.enabled_sources) {
    std::copy(std::begin(o.conductance), std::end(o.conductance), std::begin(conductance));
}

initial_values::~initial_values() = default;

void initial_values::set_ic_voltage(std::uint64_t a, std::uint64_t b, double value,
                                    std::string const& text, et_ic_source source) {
    node_pair key = a >= b ? node_pair{a, b, 1.0} : node_pair{b, a, -1.0};
    double v = a >= b ? value : -value;
    auto& e = voltages.try_emplace(key).first->second;
    e.value = v;
    // Once the entries exist the current slot is loaded as it stands, so it must stay G·V.
    e.current = generated && source >= native && source <= isspice ? v * conductance[source] : v;
    e.text = text;
    e.source = source;
}

void initial_values::set_ic_voltage(std::uint64_t a, std::uint64_t b, double value) {
    set_ic_voltage(a, b, value, "", native);
}

void initial_values::generate_stamps(std::vector<bool> const& fixed, std::vector<bool>& unforced) {
    if (generated) return;
    generated = true;
    for (auto& [key, entry] : voltages) {
        std::uint64_t a = key.high, b = key.low;
        bool a_fixed = fixed.at(a);
        bool b_fixed = fixed.at(b);
        if (a_fixed && (b == 0 || b_fixed)) {
            // Both ends hold their values already: nothing to force.
            unforced.at(a) = true;
            if (b_fixed) unforced.at(b) = true;
            continue;
        }
        if (!enabled_sources.test(static_cast<std::size_t>(entry.source))) continue;
        double* g = &conductance[entry.source];
        entries.get_quartet(a, b, a, b, g, stamp_id::norton);
        if (entry.value != 0.0) {
            entry.current = entry.value * *g;
            // The current enters a and leaves b.
            entries.get_rhs_pair(b, a, &entry.current, stamp_id::norton);
        }
    }
    for (auto& [node, entry] : currents)
        if (enabled_sources.test(static_cast<std::size_t>(entry.source)))
            entries.get_rhs_pair(0, node, &entry.value, stamp_id::norton);
}

std::vector<std::string> const& initial_values::get_ic_anal_list() const {
    if (csIcAnalList.empty())
        csIcAnalList = {"granite::all_analyses", "op",
                        "ac",
                        "dc",
                        "stb",
                        "transient",
                        "granite::rdinit::op",
                        "granite::rdinit::ac",
                        "granite::rdinit::dc",
                        "granite::rdinit::stb",
                        "granite::rdinit::transient"};
    return csIcAnalList;
}

std::uint64_t initial_values::get_mem_usage() const {
    std::uint64_t n = entries.get_mem_usage() + sizeof(*this);
    for (auto const& [k, v] : voltages) n += sizeof(k) + sizeof(v) + v.text.capacity();
    for (auto const& [k, v] : currents) n += sizeof(k) + sizeof(v) + v.text.capacity();
    return n;
}

} // namespace voltaic::solver
