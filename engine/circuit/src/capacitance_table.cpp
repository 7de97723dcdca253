/*
 * Keeps, per node, the value slots whose sum is that node's capacitance. Sets for the same node
 * are combined through merge_caps, and the table by name and the printout both rest on
 * get_node_cap. Slots are pointers read at query time, so they must outlive the queries, and a
 * changed value shows in the next one.
 */
#include "voltaic/circuit/capacitance_table.h"

#include "granite/circuit/flattened/node.h"

#include <ostream>

namespace voltaic::solver {

// A slot found in both sets cancels out: {p, q} merged with {q, r} leaves {p, r}.
void capacitance_table::merge_caps(slot_set& target, slot_set const& source) {
    for (auto* s : source)
        if (!target.erase(s))
            target.insert(s);
}

// The set comes by value, so adding a table to itself does not erase from the set being walked.
void capacitance_table::insert(granite::circuit::node const* node, slot_set slots) {
    auto it = table.find(node);
    if (it == table.end())
        table.emplace(node, std::move(slots));
    else
        merge_caps(it->second, slots);
}

capacitance_table& capacitance_table::operator+=(capacitance_table const& other) {
    for (auto const& [node, slots] : other.table)
        insert(node, slots);
    return *this;
}

double capacitance_table::get_node_cap(granite::circuit::node const* node) const {
    auto it = table.find(node);
    if (it == table.end())
        return 0.0;
    double c = 0.0;
    for (auto const* s : it->second)
        c += *s;
    return c;
}

std::map<std::string, double> capacitance_table::get_cap_table(double& largest) const {
    std::map<std::string, double> out;
    for (auto const& [node, slots] : table) {
        double c = get_node_cap(node);
        out.emplace(node->get_id().get_name(), c);
        // largest is only raised here, so the caller must give it a starting value.
        if (c > largest)
            largest = c;
    }
    return out;
}

std::ostream& operator<<(std::ostream& os, capacitance_table const& t) {
    os << "============================" << std::endl;
    os << "=  NODE CAPACITANCE TABLE  =" << std::endl;
    os << "============================" << std::endl;
    double largest = 0.0;
    for (auto const& [name, c] : t.get_cap_table(largest)) {
        os << " NODE NAME     " << name << std::endl;
        os << " CAPACITANCE   " << c << std::endl;
    }
    return os;
}

} // namespace voltaic::solver
