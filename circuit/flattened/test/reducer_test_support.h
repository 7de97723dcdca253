// Test helpers of the RC reducer: hand-built topology graphs of resistors, capacitors and
// devices of other kinds, and a readable form of a reducer report.
#pragma once

#include "granite/circuit/flattened/names.h"
#include "granite/circuit/flattened/reducer/report.h"
#include "granite/circuit/flattened/topology/graph.h"

#include "test_devices.h"

#include <algorithm>
#include <deque>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace granite::circuit::test {

class network {
public:
    network() { graph.add_net(net("0")); }

    id net(std::string const& name) { return names.get_map(id::evNet).add_name(name); }
    id dev(std::string const& name) { return names.get_map(id::evDevice).add_name(name); }

    // A device on the nets given in pin order (pins "1", "2", ...).
    void place(std::string const& name, reducer::et_dev_type kind, double value,
               std::vector<std::string> const& nets) {
        rc_device& d = devices.emplace_back(kind, value);
        id const device_id = dev(name);
        d.set_id(device_id);
        graph.add_device(device_id, &d);
        int pin = 1;
        for (std::string const& n : nets) {
            graph.add_connection(device_id, std::to_string(pin++), net(n), true);
        }
    }
    void r(std::string const& name, std::string const& a, std::string const& b, double ohms) {
        place(name, reducer::evResistor, ohms, {a, b});
    }
    void c(std::string const& name, std::string const& a, std::string const& b, double farads) {
        place(name, reducer::evCapacitor, farads, {a, b});
    }
    // A device the reducer cannot touch (a source, a transistor): fixes its nets.
    void other(std::string const& name, std::string const& a, std::string const& b) {
        place(name, reducer::evOther, 0.0, {a, b});
    }

    granite::circuit::names names;
    topology::graph graph;
    std::deque<rc_device> devices;
};

// A report as sorted texts: "node x", "device r1", "new R a-b 500" (ports in name order).
inline std::multiset<std::string> readable(reducer::report const& r) {
    std::multiset<std::string> out;
    for (id const& n : r.removed_nodes) {
        out.insert("node " + std::string(n.get_name()));
    }
    for (id const& d : r.removed_devices) {
        out.insert("device " + std::string(d.get_name()));
    }
    for (reducer::device const& d : r.new_devices) {
        std::string p(d.ports.count("p") ? d.ports.at("p").get_name() : "?");
        std::string n(d.ports.count("n") ? d.ports.at("n").get_name() : "?");
        if (n < p) {
            std::swap(p, n);
        }
        std::ostringstream line;
        line.precision(12);
        line << "new " << (d.type == reducer::evResistor ? "R " : "C ") << p << "-" << n << " "
             << d.value;
        out.insert(line.str());
    }
    return out;
}

} // namespace granite::circuit::test
