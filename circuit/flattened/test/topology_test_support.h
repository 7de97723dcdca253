// Test helpers of the topology checks: a device whose topology hook records a chosen
// electrical role, and a recorder of the messages sent on the topology channels.
#pragma once

#include "granite/circuit/flattened/device.h"
#include "granite/circuit/flattened/topology/check.h"
#include "granite/circuit/flattened/topology/graph.h"

#include <osprey/event/transmitter.h>
#include <osprey/output/packet.h>

#include <boost/any.hpp>

#include <string>
#include <utility>
#include <vector>

namespace granite::circuit::test {

class role_device : public device {
public:
    enum et_role {
        evPassive,  // no role (a capacitor)
        evConducts, // conducts at DC (a resistor, a diode)
        evSource,   // a voltage source that varies
        evConstant, // a constant voltage source
        evInductor, // conducts at DC and is voltage-defined
        evReferrer, // refers to the devices named in `referred` (a mutual inductance)
        evControl,  // its nets are control inputs
        evDigital,  // a digital device on digital nets, driving the net of its last pin
    };

    role_device(std::string const& type_name, et_role role, std::vector<std::string> referred = {})
        : role_(role), referred_(std::move(referred)) {
        set_type_name(type_name);
    }

    void init(expansion::device const& /*expanded*/, granite::status& /*status*/,
              flattened& /*circuit*/) override {}

    void check_topology(topology::graph const& graph, topology::check& check) override {
        // The nets in pin-name order: the first and the second terminal.
        std::vector<id> nets;
        topology::device self = graph.find_device(get_id()); // the listing lives in the handle
        for (auto const& [pin, net] : self.get_nets(false)) {
            nets.push_back(net->get_id());
        }
        auto link = [&](topology::check::link_map& links) {
            if (nets.size() == 2) {
                links[nets[0]].insert(nets[1]);
                links[nets[1]].insert(nets[0]);
            }
        };
        auto branch = [&] {
            if (nets.size() == 2 && !(nets[0] == nets[1])) {
                check.short_loop_branches.emplace(get_id(), std::make_pair(nets[0], nets[1]));
            }
        };
        switch (role_) {
        case evPassive:
            break;
        case evConducts:
            link(check.dc_links);
            break;
        case evConstant:
            link(check.const_source_links);
            [[fallthrough]];
        case evSource:
            link(check.dc_links);
            link(check.source_links);
            branch();
            break;
        case evInductor:
            link(check.dc_links);
            branch();
            break;
        case evReferrer:
            for (std::string const& name : referred_) {
                check.referrers[name].emplace(get_name());
            }
            break;
        case evControl:
            check.control_nets.insert(nets.begin(), nets.end());
            break;
        case evDigital:
            check.digital_devices.insert(get_id());
            check.digital_nets.insert(nets.begin(), nets.end());
            if (!nets.empty()) {
                check.digital_driven_nets.insert(nets.back()); // its output: the last pin
            }
            break;
        }
    }

private:
    et_role role_;
    std::vector<std::string> referred_;
};

// Records the messages of both topology channels as "warn TOPOLOGY-2 a|b" while it lives.
class topology_messages {
public:
    topology_messages() {
        for (char const* channel : {"warn", "error"}) {
            std::string const name = std::string("granite/topology/") + channel;
            connections_.push_back(osprey::event::connect(name, [this, channel](boost::any& a) {
                auto const* p = boost::any_cast<osprey::output::packet const*>(a);
                std::string line = std::string(channel) + " " + p->get_format_name();
                if (auto const* payload = p->get_payload()) {
                    for (std::size_t i = 0; i < payload->get_arg_count(); ++i) {
                        line += (i == 0 ? " " : "|") + payload->arg_text(i);
                    }
                }
                seen.push_back(std::move(line));
            }));
        }
    }
    topology_messages(topology_messages const&) = delete;
    topology_messages& operator=(topology_messages const&) = delete;
    ~topology_messages() {
        for (auto& c : connections_) {
            c.disconnect();
        }
    }

    std::vector<std::string> seen;

private:
    std::vector<boost::signals2::connection> connections_;
};

} // namespace granite::circuit::test
