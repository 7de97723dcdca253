// An initial value set: node voltages that an analysis forces at its start (initial
// conditions) or offers as a starting point (node sets), turned into Norton entries. Each
// voltage V from node a to node b becomes a conductance G between a and b and a current G·V
// into a (out of b); G depends on the netlist dialect the value came from. The set owns the
// entries it reserves, so the forcing can be loaded or left out as a whole.
//
//   set.set_ic_voltage(3, 0, 2.0, "initial_condition", initial_values::pspice);
//   set.generate_stamps(fixed, unforced);   // once; the owner then loads set.entries
//
// Values may still change after the entries exist (the current slots are the entries' own
// fields, the conductance slots the set's conductances), but no further entries are made.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/circuit/stamps.h"

#include "granite/language/id.h"

#include <bitset>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace granite {
class scope;
}
namespace granite::circuit {
class flattened;
}

namespace voltaic::solver {

// How a set finds the node a netlist name stands for: the flattened circuit answers in a run.
class VOLTAIC_SOLVER_API node_finder {
public:
    node_finder() = default;
    node_finder(node_finder const&) = default;
    node_finder& operator=(node_finder const&) = default;
    virtual ~node_finder() = default;

    // The canonical text of the node the name refers to; "" when the name is no node name.
    [[nodiscard]] virtual std::string canonical_text(std::string const& name) const = 0;
    // The index of the circuit node of that text, if there is one.
    [[nodiscard]] virtual std::optional<std::uint64_t>
    node_index(std::string const& text) const = 0;
};

// The nodes of a flattened circuit: a net name stands for the net its alias names (a net
// merged into another answers with the other's text), and a text is a node when the circuit's
// node list holds the net of that name.
class VOLTAIC_SOLVER_API flattened_node_finder : public node_finder {
public:
    explicit flattened_node_finder(granite::circuit::flattened const& circuit)
        : circuit_(circuit) {}
    [[nodiscard]] std::string canonical_text(std::string const& name) const override;
    [[nodiscard]] std::optional<std::uint64_t> node_index(std::string const& text) const override;

private:
    granite::circuit::flattened const& circuit_;
};

// The key of a voltage entry: the higher and the lower node index, and whether the value was
// given in that orientation (+1) or reversed (-1). The factor takes no part in ordering.
struct VOLTAIC_SOLVER_API node_pair {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    double orientation = 1.0;

    bool operator<(node_pair const& o) const {
        return high < o.high || (high == o.high && low < o.low);
    }
};

class VOLTAIC_SOLVER_API initial_values {
public:
    // Where a value came from; it selects the forcing conductance.
    enum et_ic_source : std::int32_t { native = 0, pspice = 1, isspice = 2 };

    struct ic_value {
        double value = 0.0;   // V(high) - V(low)
        double current = 0.0; // G × value once the entries exist
        std::string
            text; // origin: "nodeset", "rdinit_nodeset", "initial_condition" or a device's name
        et_ic_source source = native;
    };

    // Reactions of populate to a name that is no circuit node.
    enum et_unknown_node : std::int32_t {
        abandon_with_warning = 0, // "IC-6": none of the scope is added, populate succeeds
        skip_with_warning = 1,    // "IC-1": the name is passed over
        abandon_with_error = 2    // "IC-7": none of the scope is added, populate fails
        // any other value: the name is passed over silently
    };

    initial_values();
    // A copy of the values and flags; its entry store starts empty (a copy of a set whose
    // entries were made makes none of its own).
    initial_values(initial_values const& other);
    initial_values& operator=(initial_values const&) = delete;
    virtual ~initial_values();

    // Adds one voltage entry to ground per node named in the scope's own parameters (in name
    // order; the first value for a node wins), recording `text` and the source of the
    // language (native 1, PSpice 3, IsSpice 4; any other counts as native). A name without
    // a circuit node (with option "cml::init_internal" an internal node's own name counts)
    // is met as unknown_node_reaction says; false only for abandon_with_error.
    bool populate(granite::scope const& scope, node_finder const& circuit, std::string const& text,
                  granite::language::et_id language);
    // The same against the nodes of a flattened circuit (flattened_node_finder).
    bool populate(granite::scope const& scope, granite::circuit::flattened const& circuit,
                  std::string const& text, granite::language::et_id language);

    // Adds or overwrites the voltage entry of a pair: V(a) - V(b) = value, kept as
    // V(higher) - V(lower). After generate_stamps the forcing current follows as G·value.
    void set_ic_voltage(std::uint64_t a, std::uint64_t b, double value, std::string const& text,
                        et_ic_source source);
    void set_ic_voltage(std::uint64_t a, std::uint64_t b, double value);

    // Reserves the Norton entries once (later calls do nothing). A pair whose higher node is
    // fixed and whose lower node is ground or fixed is not forced: its fixed nodes are marked
    // in `unforced`. Only entries of an enabled source are stamped; a value of 0 gets the
    // conductance only. A source above 2 throws std::out_of_range, as does a node beyond a mask.
    void generate_stamps(std::vector<bool> const& fixed, std::vector<bool>& unforced);

    // The node-set groups a circuit's own set collects, in order.
    [[nodiscard]] std::vector<std::string> const& get_ic_anal_list() const;

    // Bytes: the entries, the set and its values.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    double conductance[3] = {1000.0, 500.0, 1.0}; // S, by source
    stamps entries;
    std::int32_t status = 0;
    std::int32_t unknown_node_reaction = skip_with_warning;
    std::map<node_pair, ic_value> voltages;
    std::map<std::uint64_t, ic_value> currents; // a current into the node, when present
    bool generated = false;
    // Devices adding a value for a pair that has one look here to decide whether to warn.
    bool warn_repeated = true;
    std::bitset<3> enabled_sources{0b111};

    static std::vector<std::string> csIcAnalList;

private:
    // Adds or overwrites one voltage entry.
    void store(node_pair const& key, double value, std::string const& text, et_ic_source source);
};

} // namespace voltaic::solver
