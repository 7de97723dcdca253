/*
 * Collects initial voltages and currents for circuit nodes and turns them into conductance and
 * right-hand-side entries. populate resolves names to node indexes through a node_finder, and both
 * it and set_ic_voltage end in store, which keeps one entry per node pair. generate_stamps then
 * registers the stamps once, weighting a voltage by the conductance slot of its source. After
 * that, the generated flag makes store keep the current slot consistent with the stamps already
 * made.
 */
#include "voltaic/circuit/initial_values.h"

#include "voltaic/base/global_objects.h"

#include "granite/circuit/flattened/flattened.h"
#include "granite/params/scope.h"
#include "osprey/options.h"
#include "osprey/utils/string.h"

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

namespace {

// The result also serves as an index into conductance and enabled_sources, so a language without a
// case of its own shares the native slot.
initial_values::et_ic_source source_of(granite::language::et_id language) {
    switch (language) {
    case granite::language::evIdPspice:
        return initial_values::pspice;
    case granite::language::evIdIsspice:
        return initial_values::isspice;
    default:
        return initial_values::native;
    }
}

} // namespace

// Works in two passes: names are first resolved into kept, and entries are stored after the whole
// loop. An abandoned run therefore leaves voltages as it was, although with a warning it still
// returns true; false is reserved for abandon_with_error.
bool initial_values::populate(granite::scope const& scope, node_finder const& circuit,
                              std::string const& text, granite::language::et_id language) {
    bool const internal = osprey::options::instance().get_option_as<bool>("cml::init_internal");
    std::map<std::uint64_t, double> kept;
    for (auto const& [name, param] : scope.get_params()) {
        std::string node_text = circuit.canonical_text(name);
        // With the option on, a name without canonical text is looked up as written; otherwise the
        // empty text goes on to node_index, where flattened_node_finder finds nothing and the
        // reaction below applies.
        if (node_text.empty() && internal)
            node_text = name;
        auto index = circuit.node_index(node_text);
        if (!index) {
            // The names come from init files as well as from the netlist.
            // (the binding named for the lambda: clang 14 captures no structured binding)
            auto quoted = [&key = name] { return osprey::utils::string::quote_for_message(key); };
            switch (unknown_node_reaction) {
            case abandon_with_warning:
                glWarning.do_named_packet("IC-6", quoted());
                return true;
            case skip_with_warning:
                glWarning.do_named_packet("IC-1", quoted());
                continue;
            case abandon_with_error:
                glError.do_named_packet("IC-7", quoted());
                return false;
            default:
                continue;
            }
        }
        // emplace keeps the first value for an index, so if a net and its alias both lead to node
        // 4, the one met first in the scope wins and the other is dropped silently.
        kept.emplace(*index, scope.get_double(name));
    }
    auto const source = source_of(language);
    for (auto const& [index, value] : kept)
        store(node_pair{index, 0, 1.0}, value, text, source);
    return true;
}

bool initial_values::populate(granite::scope const& scope,
                              granite::circuit::flattened const& circuit, std::string const& text,
                              granite::language::et_id language) {
    return populate(scope, flattened_node_finder(circuit), text, language);
}

// Resolves an alias to the name of the net behind it, so that different names of one node give the
// same text. Empty means that the circuit has no such net.
std::string flattened_node_finder::canonical_text(std::string const& name) const {
    using granite::circuit::id;
    id const& net = circuit_.get_names().lookup_id(id::evNet, name);
    if (net.get_type() == id::evNone)
        return {};
    id const& real = circuit_.get_net_alias(net);
    return std::string(real.get_type() == id::evNone ? net.get_name() : real.get_name());
}

std::optional<std::uint64_t> flattened_node_finder::node_index(std::string const& text) const {
    using granite::circuit::id;
    if (text.empty())
        return std::nullopt;
    id const& net = circuit_.get_names().lookup_id(id::evNet, text);
    if (net.get_type() == id::evNone)
        return std::nullopt;
    auto const* n = circuit_.get_nodes().find_node(net);
    if (n == nullptr)
        return std::nullopt;
    return n->get_index();
}

void initial_values::store(node_pair const& key, double v, std::string const& text,
                           et_ic_source source) {
    // A pair that is already present is overwritten, so the latest value, text and source win.
    // After generation, 0.5 V with a conductance of 10 gives a current slot of 5; before it, the
    // slot simply holds 0.5.
    auto& e = voltages.try_emplace(key).first->second;
    e.value = v;
    // Once the entries exist the current slot is loaded as it stands, so it must stay G·V.
    e.current = generated && source >= native && source <= isspice ? v * conductance[source] : v;
    e.text = text;
    e.source = source;
}

// Stores the pair with the larger index first and flips the sign to match: a request for 1.5 V
// from node 2 to node 5 becomes the pair (5, 2) with -1.5 V. Ground, index 0, thus ends up as the
// low node.
void initial_values::set_ic_voltage(std::uint64_t a, std::uint64_t b, double value,
                                    std::string const& text, et_ic_source source) {
    if (a >= b)
        store(node_pair{a, b, 1.0}, value, text, source);
    else
        store(node_pair{b, a, -1.0}, -value, text, source);
}

void initial_values::set_ic_voltage(std::uint64_t a, std::uint64_t b, double value) {
    set_ic_voltage(a, b, value, "", native);
}

// fixed and unforced must cover the indexes in voltages, ground included, because at() throws
// otherwise. A second call returns at once, so entries are not registered twice.
void initial_values::generate_stamps(std::vector<bool> const& fixed, std::vector<bool>& unforced) {
    if (generated)
        return;
    generated = true;
    for (auto& [key, entry] : voltages) {
        std::uint64_t a = key.high, b = key.low;
        bool a_fixed = fixed.at(a);
        bool b_fixed = fixed.at(b);
        // Ground counts as held even if fixed does not say so. With one end still free the pair is
        // stamped as usual.
        if (a_fixed && (b == 0 || b_fixed)) {
            // Both ends hold their values already: nothing to force.
            unforced.at(a) = true;
            if (b_fixed)
                unforced.at(b) = true;
            continue;
        }
        if (!enabled_sources.test(static_cast<std::size_t>(entry.source)))
            continue;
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
        csIcAnalList = {"granite::all_analyses",
                        "op",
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
    // An estimate: text buffers count by capacity, and the containers' own bookkeeping is left
    // out.
    std::uint64_t n = entries.get_mem_usage() + sizeof(*this);
    for (auto const& [k, v] : voltages)
        n += sizeof(k) + sizeof(v) + v.text.capacity();
    for (auto const& [k, v] : currents)
        n += sizeof(k) + sizeof(v) + v.text.capacity();
    return n;
}

} // namespace voltaic::solver
