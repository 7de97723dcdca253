// A working graph of the older RC reducer built from two-pin devices between named nets, for
// the tests of the graph and of the reduction routines.
#pragma once

#include "granite/circuit/flattened/circuit_graph_interface.h"
#include "granite/circuit/flattened/names.h"
#include "granite/circuit/flattened/topology/graph.h"

#include <list>
#include <map>
#include <string>
#include <vector>

namespace granite::circuit::test {

// Two-pin devices between named nets, with their kinds and values in the reducer's tables.
struct rc_setup {
    // The graph gets no device object, so kind and value are found through the side tables under
    // the same id. Add the devices before build(), which makes the node list from the graph.
    void device(std::string const& name, granite::circuit::et_dev_type kind, double value,
                std::string const& p, std::string const& n) {
        granite::circuit::id const d = names.get_map(granite::circuit::id::evDevice).add_name(name);
        graph.add_device(d, nullptr);
        graph.add_connection(d, "p", net(p), true);
        graph.add_connection(d, "n", net(n), true);
        kinds[d] = kind;
        values[d] = value;
    }
    // Devices meet at a net by giving the same name, so adding a name twice has to yield the same
    // id.
    granite::circuit::id net(std::string const& name) {
        return names.get_map(granite::circuit::id::evNet).add_name(name);
    }
    // g keeps pointers to members of this object, so a copy of a built setup would still point
    // into the original. They are set first because the node list is made from them.
    void build() {
        g.dev_type_map = &kinds;
        g.dev_value_map = &values;
        g.topology_graph = &graph;
        g.create_ordered_degree_node_list();
    }
    // Nodes are filed by degree, so a search by name visits all buckets; null means that no such
    // node is filed.
    granite::circuit::ckt_node* node(std::string const& name) {
        for (auto& [degree, bucket] : g.topology_map) {
            for (granite::circuit::ckt_node* n : bucket) {
                if (n->node_id.get_name() == name) {
                    return n;
                }
            }
        }
        return nullptr;
    }
    // Null when the working graph has no device of that name.
    granite::circuit::ckt_device* dev(std::string const& name) {
        for (granite::circuit::ckt_device* d : g.devices) {
            if (d->dev_id.get_name() == name) {
                return d;
            }
        }
        return nullptr;
    }
    static std::vector<std::string> names_of(std::list<granite::circuit::ckt_device*> const& list) {
        std::vector<std::string> out;
        for (granite::circuit::ckt_device const* d : list) {
            // A device's own name wins; without one the name comes from its id.
            out.emplace_back(d->name ? *d->name : d->dev_id.get_name());
        }
        return out;
    }
    static std::vector<std::string> names_of(std::list<granite::circuit::ckt_node*> const& list) {
        std::vector<std::string> out;
        for (granite::circuit::ckt_node const* n : list) {
            out.emplace_back(n->node_id.get_name());
        }
        return out;
    }

    // Members are destroyed in reverse order, so g goes before the tables and the graph it points
    // to.
    granite::circuit::names names;
    granite::circuit::topology::graph graph;
    std::map<granite::circuit::id, granite::circuit::et_dev_type> kinds;
    std::map<granite::circuit::id, double> values;
    granite::circuit::circuit_graph_interface g;
};

} // namespace granite::circuit::test
