/*
 * Turns the expander's callbacks into a record that tests can inspect after the walk. The
 * constructor connects a handler for each event kind; a handler appends a line with the item's key
 * fields and, for many kinds, keeps a copy of the item. Copies are cut loose from the expander's
 * scopes so that they stay usable later. A test can also set a kind and a state with which the
 * listener answers, to see how the expander reacts. The look-up methods read only what was
 * recorded.
 */
#include "expander_testing/listener.h"

#include <osprey/event/transmitter.h>
#include <osprey/mem_info.h>
#include <osprey/output/packet.h>

#include <sstream>

namespace expander_testing {

namespace ex = granite::circuit::expansion;

namespace {

// The node comes before the pin's name: node n1 on pin p and node n2 on an unnamed pin give
// "[(n1,p), (n2,)]".
std::string pins_text(std::vector<granite::circuit::hierarchy::pin> const& pins) {
    std::string out = "[";
    for (std::size_t i = 0; i < pins.size(); ++i) {
        out += (i == 0 ? "(" : ", (") + pins[i].node + "," + pins[i].name + ")";
    }
    return out + "]";
}

// A kept copy must not point at the expander's scopes, which end with the walk.
void detach(granite::scope& s) {
    s.set_parent(nullptr);
}

// The cast needs the exact pointer type, const included, and throws boost::bad_any_cast otherwise.
template <class T> T const* item_of(boost::any& a) {
    return boost::any_cast<T const*>(a);
}

} // namespace

// The model part appears only when there is one, as in "x1.r5 resistor [(a,p), (b,n)] model=rmod".
std::string key_of(ex::device const& d) {
    return d.name + " " + d.master + " " + pins_text(d.pins) +
           (d.model.empty() ? "" : " model=" + d.model);
}

listener::listener(expander& x) {
    using E = expander;
    auto const record = [this](E::et_callback_type kind, std::string key) {
        events.push_back({kind, std::move(key)});
    };
    // With fail_state at its default of 0 the expander's status is left untouched.
    auto const answer = [this](E::et_callback_type kind, boost::any& st) {
        if (kind == fail_kind && fail_state != 0) {
            boost::any_cast<granite::status*>(st)->state = fail_state;
        }
    };
    auto const on = [&](E::et_callback_type kind, auto&& handler) {
        connections_.push_back(
            x.register_callback(kind, E::listener_2([=, this](boost::any& st, boost::any& item) {
                                    handler(item);
                                    answer(kind, st);
                                })));
    };
    on(E::evSubcircuit, [=, this](boost::any& a) {
        auto const* s = item_of<ex::subcircuit>(a);
        subcircuits.push_back(*s);
        detach(subcircuits.back().parameters);
        record(E::evSubcircuit, s->name + " " + s->master + " " + pins_text(s->pins));
    });
    for (auto kind : {E::evDevice, E::evHdlModule}) {
        on(kind, [=, this](boost::any& a) {
            auto const* d = item_of<ex::device>(a);
            // Copied through the base pointer, so the derived type is kept and the cast below can
            // find a full_device, which has one more scope to detach.
            devices.push_back(d->copy());
            if (auto* full = dynamic_cast<ex::full_device*>(devices.back().get())) {
                detach(full->parameters);
            }
            detach(devices.back()->function.parameters);
            detach(devices.back()->function.model_parameters);
            record(kind, key_of(*d));
        });
    }
    for (auto kind : {E::evHdlAllFiles, E::evHdlFile}) {
        on(kind, [=, this](boost::any& a) {
            auto const* f = item_of<ex::hdl_file>(a);
            // Both kinds are recorded as events, but only this one keeps the file.
            if (kind == E::evHdlFile) {
                hdl_files.push_back(*f);
            }
            record(kind, f->path);
        });
    }
    for (auto kind : {E::evHdlSearchDirectory, E::evHdlSupply}) {
        on(kind, [=](boost::any& a) { record(kind, *item_of<std::string>(a)); });
    }
    for (auto kind :
         {E::evModelFull, E::evModelBase, E::evModelOverride, E::evModelMismatch, E::evModelAged}) {
        on(kind, [=, this](boost::any& a) {
            auto const* m = item_of<ex::model>(a);
            models.push_back(*m);
            detach(models.back().parameters);
            detach(models.back().instance_parameters);
            detach(models.back().mismatch_parameters);
            record(kind, m->name + " " + m->master);
        });
    }
    on(E::evNet, [=](boost::any& a) {
        auto const* n = item_of<ex::net>(a);
        record(E::evNet, n->name + "=" + n->outer_net);
    });
    on(E::evHierPin, [=](boost::any& a) {
        auto const* p = item_of<ex::hier_pin>(a);
        record(E::evHierPin, p->upper + " / " + p->lower);
    });
    on(E::evInitialConditions, [=, this](boost::any& a) {
        // This item arrives as a pointer to non-const, so item_of, which asks for a const one,
        // would not fit.
        initial_conditions.push_back(*boost::any_cast<granite::circuit::initial_conditions*>(a));
        // The scopes sit two levels deep, by group and then by language, and each one has to be
        // detached.
        for (auto& [group, languages] : initial_conditions.back()) {
            for (auto& [language, values] : languages) {
                detach(values);
            }
        }
        record(E::evInitialConditions, "");
    });
    on(E::evNodesets, [=, this](boost::any& a) {
        node_sets.push_back(*boost::any_cast<granite::circuit::nodesets*>(a));
        for (auto& [group, languages] : node_sets.back()) {
            for (auto& [language, values] : languages) {
                detach(values);
            }
        }
        record(E::evNodesets, "");
    });
    on(E::evIbisFile, [=](boost::any& a) {
        record(E::evIbisFile, item_of<granite::circuit::ibis_file>(a)->path);
    });
    // These two kinds carry only a status and no item, hence the one-argument listener.
    for (auto kind : {E::evPreExpansion, E::evPostExpansion}) {
        connections_.push_back(x.register_callback(kind, E::listener_1([=](boost::any& st) {
                                                       record(kind, "");
                                                       answer(kind, st);
                                                   })));
    }
    // Connected without the helper above, because the first argument here is a memory report and
    // not a status that could be answered.
    connections_.push_back(x.register_callback(
        E::evMemUsage, E::listener_2([=](boost::any& report, boost::any&) {
            record(E::evMemUsage, boost::any_cast<osprey::mem_info*>(report)->get_name());
        })));
}

// The handlers hold this object's address, so an expander that outlives the listener must not be
// able to call them any more.
listener::~listener() {
    for (auto& c : connections_) {
        c.disconnect();
    }
}

std::vector<int> listener::kinds() const {
    std::vector<int> out;
    for (auto const& e : events) {
        out.push_back(e.kind);
    }
    return out;
}

std::vector<std::string> listener::lines() const {
    std::vector<std::string> out;
    for (auto const& e : events) {
        out.push_back(std::to_string(e.kind) + " " + e.key);
    }
    return out;
}

std::vector<std::string> listener::keys(expander::et_callback_type kind) const {
    std::vector<std::string> out;
    for (auto const& e : events) {
        if (e.kind == kind) {
            out.push_back(e.key);
        }
    }
    return out;
}

// The first device of that name wins. The pointer stays valid while more events arrive, because
// the vector holds owning pointers and not the devices themselves.
ex::device const* listener::device(std::string const& name) const {
    for (auto const& d : devices) {
        if (d->name == name) {
            return d.get();
        }
    }
    return nullptr;
}

// Unlike the devices, models are stored by value, so the returned pointer may dangle once another
// model event is recorded. The same goes for subcircuits.
ex::model const* listener::model(std::string const& name) const {
    for (auto const& m : models) {
        if (m.name == name) {
            return &m;
        }
    }
    return nullptr;
}

ex::subcircuit const* listener::subcircuit(std::string const& name) const {
    for (auto const& s : subcircuits) {
        if (s.name == name) {
            return &s;
        }
    }
    return nullptr;
}

} // namespace expander_testing
