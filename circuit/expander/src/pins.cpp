// Binding an instance's connections to its master's pins, and the port map of a subcircuit
// body from the pins its instance bound.
#include "internal.h"

#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/language/framework.h>
#include <osprey/os/os.h>

#include <optional>
#include <set>

namespace granite::circuit {

using expansion::master_pins;
using expansion::state;

namespace expansion {

master_pins::~master_pins() = default;

// Records the lowered spelling only when it differs: "Out" becomes reachable as "out", while "out"
// needs no entry. build_instance_pins_explicit uses these entries to get from the written name to
// the master's own spelling.
void master_pins::add_alias(hierarchy::pin const& p) {
    std::string const lower = lowered(p.node);
    if (lower != p.node) {
        aliases.insert_alias(lower, p.node);
    }
}

// The list fixes the order for binding by position and the alias serves binding by name, so a pin
// has to be entered in both.
void master_pins::add_master_pin(hierarchy::pin const& p) {
    pins.push_back(p);
    add_alias(p);
}

void master_pins::add_master_opt_pin(hierarchy::pin const& p) {
    opt_pins.push_back(p);
    add_alias(p);
}

// Replaces the required pins and starts the aliases afresh. Optional pins stay in their list but
// lose their aliases, so they should be added after this call.
void master_pins::set_master_pins(std::vector<hierarchy::pin> const& list) {
    pins = list;
    aliases = granite::alias_map();
    for (auto const& p : pins) {
        add_alias(p);
    }
}

} // namespace expansion

namespace {

// Only the presence of this environment variable is tested, not its value; it turns off the checks
// on the number of supplies.
constexpr char const* csNoWrappers = "VOLTAIC_NO_AMS_WRAPPERS";

granite::language::base const* language_of(granite::language::et_id id) {
    return granite::language::framework::instance().find_language(id);
}

// True when the language is unknown or compares names exactly.
bool exact_names(granite::language::et_id id) {
    auto const* l = language_of(id);
    return l == nullptr || !l->lower_case_names;
}

struct resolved_net {
    std::string net;
    bool through_port = false;
};

// Looks first in the ports, then among the globals, and expands the name under the parent last. A
// local net "a" bound to "n3" gives "n3" with through_port set; a global name that is also a port
// goes to the port's net.
resolved_net resolve_net(state const& parent, std::string const& local,
                         expander::pin_map const& ports, expander::net_set const& globals) {
    // The top level binds no ports: its nets skip the look-up.
    if (!ports.empty()) {
        if (auto const found = ports.find(local); found != ports.end()) {
            return {found->second, true};
        }
    }
    if (globals.count(local) != 0) {
        return {local, false};
    }
    return {parent.expand_name(local), false};
}

} // namespace

// Fills master from the language tables. The result says whether it may be kept: master_pins_for
// stores the pins only on true, so a failure is looked up and reported again for the next
// instance.
bool expander::find_device_master_pins(state const& child, hierarchy::instance const& inst,
                                       master_pins& master) {
    try {
        auto const& languages = granite::language::framework::instance();
        granite::language::device const* entry = nullptr;
        if (auto const* l = languages.find_language(inst.language)) {
            entry = l->find_device(child.realmaster);
        }
        // The base language is asked when the instance's language is unknown or does not list the
        // master.
        if (entry == nullptr) {
            if (auto const* core = languages.find_language(granite::language::evIdBase)) {
                entry = core->find_device(child.realmaster);
            }
        }
        if (entry == nullptr) {
            error("EXPANDER-27", child.realmaster);
            return false;
        }
        for (auto const& p : entry->pins) {
            master.add_master_pin(hierarchy::pin(p, ""));
        }
        for (auto const& p : entry->opt_pins) {
            master.add_master_opt_pin(hierarchy::pin(p, ""));
        }
        master.optional_open = (entry->flags & granite::language::device::csOptionalPinsOpen) != 0;
    } catch (std::exception const&) {
        // What was built stays: binding goes on with it.
        return false;
    }
    return true;
}

master_pins expander::find_master_pins(state const& child, hierarchy::instance const& inst) {
    master_pins master;
    switch (child.discovertype) {
    case expansion::evDevice:
    case expansion::evModel:
    case expansion::evModelMismatch:
        (void)find_device_master_pins(child, inst, master);
        break;
    case expansion::evSubcircuit:
        // The cast throws unless the object found for a subcircuit is held exactly as a pointer to
        // a const subcircuit, so the code that sets it must store that type.
        master.set_master_pins(
            boost::any_cast<hierarchy::subcircuit const*>(child.primary_discover_obj)->pins);
        break;
    case expansion::evHdlVerilogAModule:
    case expansion::evHdlVerilogAMSModule:
    case expansion::evHdlVerilogModule:
    case expansion::evHdlVerilogAParamset:
    case expansion::evHdlVerilogAMSParamset:
        find_hdl_master_pins(child, inst, master);
        break;
    case expansion::evIbisBuffer:
        find_ibis_master_pins(child, inst, master);
        break;
    default:
        // Other types get no pins, which makes the binding accept the connections without checking
        // them against a list.
        break;
    }
    return master;
}

// The reference returned points either into the kept pins or into scratch, so the caller's scratch
// must live as long as the reference is used. Device kinds are kept by language and master; the
// others are built anew for each instance.
master_pins const& expander::master_pins_for(state const& child, hierarchy::instance const& inst,
                                             std::optional<master_pins>& scratch) {
    switch (child.discovertype) {
    case expansion::evDevice:
    case expansion::evModel:
    case expansion::evModelMismatch: {
        // A device's pins depend only on the language and the master, and the language tables
        // stay put while a circuit expands; a master that was not found is looked for again,
        // so that each instance reports it. Instances of one master mostly follow each other:
        // the last one found is compared before the map is searched.
        if (last_master_pins_ != nullptr && last_master_pins_->first.first == inst.language &&
            last_master_pins_->first.second == child.realmaster) {
            return last_master_pins_->second;
        }
        auto key = std::make_pair(inst.language, child.realmaster);
        auto found = device_master_pins_.find(key);
        if (found == device_master_pins_.end()) {
            // A failed look-up is handed back from scratch and not stored, including whatever pins
            // were added before the failure.
            if (!find_device_master_pins(child, inst, scratch.emplace())) {
                return *scratch;
            }
            found = device_master_pins_.emplace(std::move(key), *scratch).first;
        }
        // Points at the entry inside the container, so the container must keep its entries in
        // place as it grows.
        last_master_pins_ = &*found;
        return found->second;
    }
    default:
        scratch = find_master_pins(child, inst);
        return *scratch;
    }
}

// Binds by name when there are connections and each of them is named. With none, or with even one
// unnamed, binding goes by position and the written names are not read.
void expander::build_instance_pins(state& parent, state& child, hierarchy::instance const& inst,
                                   pin_map const& ports, net_set const& globals) {
    // Made only when the pins are not kept from an earlier instance.
    std::optional<master_pins> scratch;
    master_pins const& master = master_pins_for(child, inst, scratch);
    // Copied so that the device step can tell that the master was unusable and keep quiet about
    // what was reported here.
    child.unusable_master = master.unusable;
    bool all_named = !inst.pins.empty();
    for (auto const& p : inst.pins) {
        all_named = all_named && !p.name.empty();
    }
    if (all_named) {
        build_instance_pins_explicit(parent, child, inst, master, ports, globals);
    } else {
        build_instance_pins_implicit(parent, child, inst, master, ports, globals);
    }
}

// Binds each connection to the pin of the same name, then looks for pins left over. Errors do not
// stop the method, so one pass reports all the wrong and missing names it meets.
void expander::build_instance_pins_explicit(state& parent, state& child,
                                            hierarchy::instance const& inst,
                                            master_pins const& master, pin_map const& ports,
                                            net_set const& globals) {
    bool const exact = exact_names(inst.language);
    std::set<std::string> bound;
    std::set<std::string> required;
    std::set<std::string> optional;
    for (auto const& p : master.pins) {
        required.insert(p.node);
    }
    for (auto const& p : master.opt_pins) {
        optional.insert(p.node);
    }
    // A supply is known either to the whole hierarchy or from the sets on the child. High is
    // tested before low, so a name in both counts as high.
    auto const is_high = [&](std::string const& n) {
        return hierarchy.is_global_supply_pin_high(n) || child.high_set.count(n) != 0;
    };
    auto const is_low = [&](std::string const& n) {
        return hierarchy.is_global_supply_pin_low(n) || child.low_set.count(n) != 0;
    };
    // The location is formatted only for a message.
    auto const location = [&inst]() { return inst.get_parser_info(); };
    child.pins.reserve(child.pins.size() + inst.pins.size());
    for (auto const& connection : inst.pins) {
        auto const [net, through_port] = resolve_net(parent, connection.node, ports, globals);
        std::string const& written = connection.name;
        // With no pin list to check against, the written names are taken as they are.
        if (master.pins.empty()) {
            child.pins.emplace_back(net, written);
            bound.insert(written);
            if (through_port) {
                child.hier_pins.emplace_back(parent.name, connection.node, child.name, written);
            }
        } else {
            std::string canonical = written;
            try {
                canonical = master.aliases.lookup(written, false);
            } catch (granite::duplicate_alias const&) {
                // After an ambiguous name the written spelling is used, so the connection still
                // binds if a pin has exactly that name.
                error("EXPANDER-56", written, child.name, location());
            }
            // Only a name that is neither a pin nor a supply of a wrapped master is an error. Such
            // a supply gets no pin here, but its net is noted below.
            if (required.count(canonical) != 0 || optional.count(canonical) != 0) {
                child.pins.emplace_back(net, canonical);
                bound.insert(canonical);
                if (through_port) {
                    child.hier_pins.emplace_back(parent.name, connection.node, child.name,
                                                 canonical);
                }
            } else if (!(master.wrapped && (is_high(canonical) || is_low(canonical)))) {
                error("EXPANDER-9", canonical, child.name, location());
            }
        }
        // Done apart from the binding above, so a supply that is also a pin is both bound and
        // noted as a supply.
        if (master.wrapped) {
            if (is_high(written)) {
                child.high_supply = net;
                child.add_supply_pin(written, exact, net);
            } else if (is_low(written)) {
                child.low_supply = net;
                child.add_supply_pin(written, exact, net);
            }
        }
    }
    if (master.pins.empty()) {
        return;
    }
    for (auto const& p : master.pins) {
        if (bound.count(p.node) == 0) {
            error("EXPANDER-24", p.node, child.name, location());
        }
    }
    for (auto const& p : master.opt_pins) {
        // An optional pin without a connection is tied to net "0", unless the master wants such
        // pins left open. With optional pins b and t and only b connected, t goes to "0".
        if (bound.count(p.node) == 0 && !master.optional_open) {
            child.pins.emplace_back("0", p.node);
        }
    }
    for (auto const& p : master.wrapper_pins) {
        // Supplies may be missing from the connections; the other pins of the wrapper may not.
        if (bound.count(p.node) == 0 && !is_high(p.node) && !is_low(p.node)) {
            error("EXPANDER-24", p.node, child.name, location());
        }
    }
}

void expander::build_instance_pins_implicit(state& parent, state& child,
                                            hierarchy::instance const& inst,
                                            master_pins const& master, pin_map const& ports,
                                            net_set const& globals) {
    if (master.pins.empty()) {
        build_instance_pins_implicit_without_master_pins(parent, child, inst, ports, globals);
    } else {
        build_instance_pins_implicit_with_master_pins(parent, child, inst, master, ports, globals);
    }
}

void expander::build_instance_pins_implicit_without_master_pins(state& parent, state& child,
                                                                hierarchy::instance const& inst,
                                                                pin_map const& ports,
                                                                net_set const& globals) {
    // The pins get empty names, by which build_local_pins later knows that it has to match them to
    // the ports by position. Passages through ports are not recorded, as there is no pin name to
    // give.
    for (auto const& connection : inst.pins) {
        child.pins.emplace_back(resolve_net(parent, connection.node, ports, globals).net, "");
    }
}

// Binds by position in numbered steps: compare the wrapper's pins with the master's, check the
// number of supplies, bind the connections, then deal with the pins left over. An error in one
// step ends the method, so the child may keep only part of its pins.
void expander::build_instance_pins_implicit_with_master_pins(state& parent, state& child,
                                                             hierarchy::instance const& inst,
                                                             master_pins const& master,
                                                             pin_map const& ports,
                                                             net_set const& globals) {
    // The language's name rule matters only to a wrapped master's supplies and wrapper pins.
    bool const exact =
        (master.wrapped || !master.wrapper_pins.empty()) ? exact_names(inst.language) : true;
    bool const fold = !exact;
    auto const is_high = [&](std::string const& n) {
        return hierarchy.is_global_supply_pin_high(n) || child.high_set.count(n) != 0;
    };
    auto const is_low = [&](std::string const& n) {
        return hierarchy.is_global_supply_pin_low(n) || child.low_set.count(n) != 0;
    };
    // The location is formatted only for a message.
    auto const location = [&inst]() { return inst.get_parser_info(); };
    std::string high_name;
    std::string low_name;
    int supply_positions = 0;
    std::size_t high_position = 0;
    std::size_t low_position = 0;
    bool extra_supply = false;
    // 2.
    if (!master.wrapper_pins.empty()) {
        if (master.wrapper_pins.size() < master.pins.size()) {
            error("EXPANDER-22", child.instmaster);
            return;
        }
        // Walks both lists together; the cursor moves only when the names match, so the master's
        // pins must come in the wrapper's order with nothing but supplies in between. For wrapper
        // pins d vdd s vss and master pins d s, vdd and vss are passed over, extra_supply is set
        // and the supply positions are 1 and 3.
        auto cursor = master.pins.begin();
        for (std::size_t i = 0; i < master.wrapper_pins.size(); ++i) {
            std::string const& w = master.wrapper_pins[i].node;
            bool const supply = is_high(w) || is_low(w);
            if (is_high(w)) {
                high_name = w;
                high_position = i;
                ++supply_positions;
            } else if (is_low(w)) {
                low_name = w;
                low_position = i;
                ++supply_positions;
            } else if (cursor == master.pins.end()) {
                error("EXPANDER-21", w, child.instmaster);
                return;
            }
            if (cursor != master.pins.end()) {
                // Only the master's name is lowered; the wrapper's is compared as it stands.
                std::string const pin_name = fold ? expansion::lowered(cursor->node) : cursor->node;
                if (w == pin_name) {
                    ++cursor;
                } else if (supply) {
                    extra_supply = true;
                } else {
                    error("EXPANDER-23", child.instmaster, cursor->node, w);
                    return;
                }
            } else if (supply) {
                extra_supply = true;
            }
        }
    }
    // 3.
    // Read only for a wrapped master, the only one it concerns.
    bool const wrappers_on = master.wrapped && !osprey::os::hasenv(csNoWrappers);
    // Either no supply or exactly two may appear among the wrapper's pins; the loop below relies
    // on both positions being known when the count is 2.
    if (master.wrapped && wrappers_on && supply_positions != 0 && supply_positions != 2) {
        error("EXPANDER-20", child.name, location());
        return;
    }
    // 4.
    // The pin list mostly has the room already (it comes back from the previous device).
    if (std::size_t const wanted = child.pins.size() + inst.pins.size() + master.opt_pins.size();
        child.pins.capacity() < wanted) {
        child.pins.reserve(wanted);
    }
    auto pin = master.pins.begin();
    auto opt = master.opt_pins.begin();
    std::size_t position = 0;
    int supply_connections = 0;
    for (auto const& connection : inst.pins) {
        bool const pins_done = pin == master.pins.end();
        // Too many connections are an error at the first one without a pin. A wrapped master is
        // let through, because its supply connections may have no pin of their own.
        if (pins_done && opt == master.opt_pins.end() && !master.wrapped) {
            error("EXPANDER-7", child.name, location());
            return;
        }
        auto [net, through_port] = resolve_net(parent, connection.node, ports, globals);
        bool bind = true;
        // The supplies are picked out by position. In the example with d vdd s vss, nets n1 n2 n3
        // n4 bind d to n1 and s to n3, while n2 and n4 become the high and low supply.
        if (master.wrapped && supply_positions == 2) {
            if (position == high_position || position == low_position) {
                bool const high = position == high_position;
                (high ? child.high_supply : child.low_supply) = net;
                ++supply_connections;
                child.add_supply_pin(high ? high_name : low_name, exact, net);
                // When the wrapper adds supplies that the master lacks, the connection must not
                // use up a master pin, or the following ones would shift by one.
                bind = !extra_supply;
            }
        } else if (master.wrapped && pin != master.pins.end()) {
            // Without two known positions, the name of the next master pin tells whether the
            // connection is a supply.
            std::string const& name = pin->node;
            if (is_high(name) || is_low(name)) {
                (is_high(name) ? child.high_supply : child.low_supply) = net;
                ++supply_connections;
                if (!extra_supply) {
                    child.add_supply_pin(name, exact, net);
                } else {
                    bind = false;
                }
            }
        }
        // The required pins are used up before the optional ones. A connection that is not bound
        // moves neither iterator.
        if (bind) {
            // The net is read no more for this connection: it moves into the pin.
            if (pin != master.pins.end()) {
                child.pins.emplace_back(std::move(net), pin->node);
                if (through_port) {
                    child.hier_pins.emplace_back(parent.name, connection.node, child.name,
                                                 pin->node);
                }
                ++pin;
            } else if (opt != master.opt_pins.end()) {
                child.pins.emplace_back(std::move(net), opt->node);
                if (through_port) {
                    child.hier_pins.emplace_back(parent.name, connection.node, child.name,
                                                 opt->node);
                }
                ++opt;
            }
        }
        // Counts every connection, bound or not, because the supply positions are places in the
        // wrapper's full list.
        ++position;
    }
    // 5.
    if (pin != master.pins.end()) {
        // Reached when connections ran out before the required pins did; the optional pins are
        // then not filled in.
        error("EXPANDER-8", child.name, location());
        return;
    }
    // The optional pins not reached go to net "0", as in the binding by name.
    for (; opt != master.opt_pins.end() && !master.optional_open; ++opt) {
        child.pins.emplace_back("0", opt->node);
    }
    if (master.wrapped && wrappers_on && supply_connections != 2) {
        error("EXPANDER-20", child.name, location());
    }
}

// Fills the port map that the body's nets are resolved with, and fires one net for each port
// entered. The state must have at least one pin, since the first one decides for all whether they
// are matched by name or by position.
void expander::build_local_pins(state& s, hierarchy::instance const& inst, pin_map& ports) {
    auto const* language = language_of(s.subcircuit->language);
    bool const repeats = language != nullptr && language->repeated_pins_allowed;
    std::string const location = inst.get_parser_info();
    if (!s.pins.front().name.empty()) {
        for (auto const& p : s.pins) {
            // The first binding of a name is the one kept. A repeated name is passed over in
            // languages that allow it and otherwise ends the method with an error.
            if (ports.emplace(p.name, p.node).second) {
                fire_net(expansion::net(s.expand_name(p.name), p.node));
            } else if (!repeats) {
                error("EXPANDER-6", p.name, s.name, location);
                return;
            }
        }
        return;
    }
    auto bound = s.pins.begin();
    auto port = s.subcircuit->pins.begin();
    while (bound != s.pins.end() && port != s.subcircuit->pins.end()) {
        // On an allowed repeat only the port moves on, so the connection waits for the next new
        // name. Ports a a b with nets n1 n2 give a to n1 and b to n2.
        if (ports.emplace(port->node, bound->node).second) {
            fire_net(expansion::net(s.expand_name(port->node), bound->node));
            ++bound;
        } else if (!repeats) {
            error("EXPANDER-48", port->name, s.subcircuit->name, s.subcircuit->get_parser_info());
            return;
        }
        ++port;
    }
    if (bound != s.pins.end()) {
        error("EXPANDER-8", s.name, location);
    } else if (port != s.subcircuit->pins.end()) {
        error("EXPANDER-7", s.name, location);
    }
}

} // namespace granite::circuit
