#include "granite/circuit/hierarchical/block.h"

#include "granite/circuit/hierarchical/errors.h"

#include "channels.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <tuple>
#include <utility>

namespace granite::circuit::hierarchy {

block::block(block const& other) {
    clone(other);
}

block& block::operator=(block const& other) {
    clone(other);
    return *this;
}

block::~block() {
    clear();
}

void block::clone(block const& other) {
    if (this == &other) {
        return;
    }
    conditionals = other.conditionals;
    for (auto& c : conditionals) {
        c.parent = this;
    }
    first_expands = other.first_expands;
    expands = other.expands;
    instances = other.instances;
    nested_item_names = other.nested_item_names;
    global_nets = other.global_nets;
    init_conditions = other.init_conditions;
    node_sets = other.node_sets;
    aliases = other.aliases;
    parameters = other.parameters;
    map_name_ = other.map_name_;
    conditional_counter_ = other.conditional_counter_;
    recent_count_ = 0; // they pointed into the map just replaced
}

void block::clear() {
    conditionals.clear();
    first_expands.clear();
    expands.clear();
    instances.clear();
    nested_item_names.clear();
    global_nets.clear();
    init_conditions.clear();
    node_sets.clear();
    aliases.clear();
    conditional_counter_ = 0;
    recent_count_ = 0;
}

namespace {

// a < b as std::string orders them (bytes as unsigned char, then length), read in place: the
// names compared here are a few characters, where the library's comparison is a call.
[[gnu::always_inline]] inline bool name_less(std::string const& a, std::string const& b) {
    std::size_t const n = std::min(a.size(), b.size());
    auto const* x = reinterpret_cast<unsigned char const*>(a.data());
    auto const* y = reinterpret_cast<unsigned char const*>(b.data());
    for (std::size_t i = 0; i < n; ++i) {
        if (x[i] != y[i]) {
            return x[i] < y[i];
        }
    }
    return a.size() < b.size();
}

} // namespace

std::map<std::string, instance>::iterator block::recent_slot(std::string const& name, bool& found) {
    found = false;
    if (recent_count_ == 0 || recent_size_ != instances.size()) {
        return instances.end();
    }
    for (std::size_t i = 0; i < recent_count_; ++i) {
        auto const recent = recent_[i];
        if (!name_less(recent->first, name)) {
            continue;
        }
        auto const next = std::next(recent);
        if (next == instances.end() || name_less(name, next->first)) {
            found = true;
            return next;
        }
    }
    return instances.end();
}

instance& block::create_instance(std::string const& name, instance::et_type const& kind) {
    bool found = false;
    auto where = recent_slot(name, found);
    if (!found) {
        where = instances.lower_bound(name);
        if (where != instances.end() && where->first == name) {
            throw duplicate_instance(name);
        }
    }
    // Strictly between two neighbours, or at the lower bound of a name not there: a new node.
    auto const made =
        instances.emplace_hint(where, std::piecewise_construct, std::forward_as_tuple(name),
                               std::forward_as_tuple(name, kind));
    for (std::size_t i = recent_.size() - 1; i > 0; --i) {
        recent_[i] = recent_[i - 1];
    }
    recent_[0] = made;
    recent_count_ = std::min<std::size_t>(recent_count_ + 1, recent_.size());
    recent_size_ = instances.size();
    return made->second;
}

void block::add_instance(block& target, instance const& inst) const {
    auto& into = target.instances;
    // Merging walks names in order, so most names go after the target's last one.
    auto const where =
        into.empty() || into.rbegin()->first < inst.name ? into.end() : into.lower_bound(inst.name);
    if (where != into.end() && where->first == inst.name) {
        if (inst.parser_info && where->second.parser_info) {
            channels::error().do_named_packet("HCO-2.2", inst.name, inst.get_parser_info(),
                                              where->second.get_parser_info());
        } else {
            channels::error().do_named_packet("HCO-2.1", inst.name);
        }
        throw duplicate_instance(inst.name);
    }
    into.emplace_hint(where, inst.name, inst);
}

void block::add_global_net(block& target, std::string const& net) const {
    if (!target.global_nets.insert(net).second) {
        throw duplicate_global_net(net);
    }
}

void block::add_nested_item(block& target, std::string const& short_key,
                            std::string const& key) const {
    if (target.nested_item_names.emplace(short_key, key).second) {
        return;
    }
    if (short_key.size() < 4) {
        throw std::out_of_range("basic_string::substr");
    }
    std::string const name = short_key.substr(4, short_key.size() - 5);
    if (short_key.compare(0, 4, "sub(") == 0) {
        throw duplicate_subcircuit(name);
    }
    if (short_key.compare(0, 4, "mod(") == 0) {
        throw duplicate_model(name);
    }
}

bool block::set_nested_item_name(std::string const& prefix, std::string const& name,
                                 std::string const& key) {
    return nested_item_names.emplace(prefix + "(" + name + ")", key).second;
}

std::string block::get_nested_item_name(std::string const& prefix, std::string const& name) const {
    auto const found = nested_item_names.find(prefix + "(" + name + ")");
    return found == nested_item_names.end() ? std::string() : found->second;
}

std::string block::get_nested_subcircuit_name(std::string const& name) const {
    return get_nested_item_name("sub", aliases[evAliasSubcircuit].lookup(name, false));
}

std::string block::get_nested_model_name(std::string const& name) const {
    return get_nested_item_name("mod", aliases[evAliasModel].lookup(name, false));
}

instance const& block::get_instance(std::string const& name) const {
    auto const found = instances.find(name);
    if (found == instances.end()) {
        throw invalid_instance(name);
    }
    return found->second;
}

conditional& block::create_conditional(granite::expression const& condition) {
    conditional& made = conditionals.emplace_back(condition, this);
    made.name = "cond" + std::to_string(conditional_counter_);
    ++conditional_counter_;
    return made;
}

void block::set_map_name(std::string const& name) {
    map_name_ = name;
    for (auto& c : conditionals) {
        c.get_block(true).set_map_name(name + c.name + "(true)");
        c.get_block(false).set_map_name(name + c.name + "(false)");
    }
}

void block::fill_block(block& target) const {
    fill_parts(target, true, true);
}

void block::fill_parts(block& target, bool with_instances, bool with_node_values) const {
    if (with_instances) {
        for (auto const& [name, inst] : instances) {
            add_instance(target, inst);
        }
    }
    for (auto const& net : global_nets) {
        add_global_net(target, net);
    }
    for (auto const& [short_key, key] : nested_item_names) {
        add_nested_item(target, short_key, key);
    }
    if (with_node_values) {
        target.init_conditions += init_conditions;
        target.node_sets += node_sets;
    }
    target.aliases.append(aliases);
    target.first_expands.insert(target.first_expands.end(), first_expands.begin(),
                                first_expands.end());
    target.expands.insert(target.expands.end(), expands.begin(), expands.end());
    target.parameters.copy_from(parameters);
    (void)target.parameters.resolve_expressions(0);
    for (auto const& c : conditionals) {
        if (block const* chosen = c.get_block(target.parameters)) {
            chosen->fill_parts(target, true, with_node_values);
        }
    }
}

void block::fill_block(block& target, granite::scope const& parameters_given) const {
    target.parameters.copy_from(parameters_given);
    target.parameters.lock_params();
    fill_block(target);
}

std::map<std::string, instance> const&
block::fill_block_keeping_instances(block& target, granite::scope const& parameters_given,
                                    bool with_node_values) const {
    bool const copied = !conditionals.empty() || !target.instances.empty();
    target.parameters.copy_from(parameters_given);
    target.parameters.lock_params();
    fill_parts(target, copied, with_node_values);
    return copied ? target.instances : instances;
}

std::uint64_t block::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this);
    bytes += conditionals.size() * sizeof(conditional);
    bytes += (first_expands.capacity() + expands.capacity()) * sizeof(expand);
    for (auto const& c : conditionals) {
        bytes += c.get_mem_usage();
    }
    for (auto const* list : {&first_expands, &expands}) {
        for (auto const& e : *list) {
            bytes += e.get_mem_usage();
        }
    }
    for (auto const& [name, inst] : instances) {
        bytes += name.capacity() + sizeof(inst) + inst.pins.capacity() * sizeof(pin);
        for (auto const& p : inst.pins) {
            bytes += p.node.capacity() + p.name.capacity();
        }
        bytes += inst.parameters.get_mem_usage() + inst.name.capacity() + inst.master.capacity();
    }
    for (auto const& [short_key, key] : nested_item_names) {
        bytes += short_key.capacity() + key.capacity() + 16;
    }
    for (auto const& net : global_nets) {
        bytes += net.capacity() + 8;
    }
    bytes += init_conditions.get_mem_usage() + node_sets.get_mem_usage();
    bytes += aliases.get_mem_usage();
    bytes += parameters.get_mem_usage() + map_name_.capacity();
    return bytes;
}

void block::debug(std::ostream& os) const {
    os << "block---------------------------\n";
    os << "    instances:\n";
    for (auto const& entry : instances) {
        os << "        " << entry.first << "\n";
    }
    os << "    global nets:\n";
    for (auto const& net : global_nets) {
        os << "        " << net << "\n";
    }
    os << "    nested items:\n";
    for (auto const& [short_key, key] : nested_item_names) {
        os << "        " << short_key << " = " << key << "\n";
    }
    os << "    scope:\n";
    os << "        " << parameters << "\n";
}

void block::debug() const {
    debug(std::cout);
}

} // namespace granite::circuit::hierarchy
