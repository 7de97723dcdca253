// The circuit expander: walks a hierarchical circuit from its root subcircuit and fires one
// typed event per expanded item (subcircuit instance, device, model, net, hierarchical pin,
// node set, initial condition, IBIS file, hardware-description item), plus events before and
// after the walk and for memory reports. It builds no flattened circuit itself: listeners do,
// through its event interface (expansion::event_source, in the flattened circuit library).
//
//   granite::circuit::expander ex(db);
//   ex.remove_shorted = true;
//   ex.register_callback(expander::evDevice, [](boost::any& st, boost::any& item) {
//       auto const* d = boost::any_cast<expansion::device const*>(item); ...
//   });
//   bool const failed = ex.expand_hierarchy(); // true on failure (status state 2 or 3)
//
// Two-argument listeners receive the granite::status* first and a const pointer to the item
// second; the item is valid only during the call. Messages go to "granite/expander/error"
// (which also fails the expansion) and "granite/expander/warn".
#pragma once

#include "granite/circuit/expander/export.h"

#include <granite/circuit/expander/ams_wrappers.h>
#include <granite/circuit/expander/force_device.h>
#include <granite/circuit/expander/hdl_file.h>
#include <granite/circuit/expander/ibis_cache.h>
#include <granite/circuit/expander/master_pins.h>
#include <granite/circuit/expander/report.h>
#include <granite/circuit/expander/state.h>
#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/expansion/event_source.h>
#include <granite/circuit/flattened/expansion/model.h>
#include <granite/circuit/flattened/expansion/records.h>
#include <granite/circuit/hierarchical/age.h>
#include <granite/circuit/hierarchical/initial_conditions.h>
#include <granite/circuit/hierarchical/nodesets.h>
#include <granite/params/scope.h>
#include <granite/util/status.h>

#include <agedbapi/file.h>
#include <osprey/event/containers.h>
#include <osprey/regex.h>

#include <boost/any.hpp>
#include <boost/signals2/connection.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace osprey {
class mem_info;
}

namespace granite::language {
class device;
}

namespace granite::circuit {

class hierarchical;
namespace hierarchy {
class block;
class hdl_module;
class hdl_paramset;
class instance;
class model;
class model_actual;
class model_select;
class subcircuit;
} // namespace hierarchy

class GRANITE_CIRCUIT_EXPANDER_API expander : public expansion::event_source {
public:
    using pin_map = std::unordered_map<std::string, std::string>;
    using net_set = std::unordered_set<std::string>;

    explicit expander(hierarchical const& circuit);
    expander(expander const&) = delete;
    expander& operator=(expander const&) = delete;
    ~expander() override;

    boost::signals2::connection register_callback(et_callback_type kind,
                                                  listener_1 listener) override;
    // The kind's signal holds the connection (disconnection, blocking, the containers'
    // final disconnection) and a slot that forwards to the listener; the events themselves
    // call the listeners from the expander's own list, asking each connection what the
    // signal would ask, for a small part of the signal's cost of a call.
    boost::signals2::connection register_callback(et_callback_type kind,
                                                  listener_2 listener) override;

    // Runs the whole walk. Returns true when the expansion FAILED (status state 2 or 3).
    bool expand_hierarchy();
    // The same with the report attached (filled also in the silent mode).
    bool expand_hierarchy(expansion::report& report);

    // Lets the walk free each of the top level's instance records once it is expanded: the top
    // body is walked once and nothing reads its records afterwards, so a large flat circuit
    // no longer holds all its records beside the flattened circuit being built. For the
    // process's last expansion only; database must be the one walked.
    void release_root_records_as_walked(hierarchical& database);

    void populate_global_scope(hierarchical const& circuit);
    void populate_global_inst_scope(hierarchical const& circuit);
    // The base state, then one per change level; null when a change's parameters do not
    // resolve ("EXPANDER-58", the walk ends failed).
    expansion::state* create_initial_state(hierarchy::subcircuit const& root);
    bool create_change_states(hierarchical const& circuit);
    void expand_change_block(expansion::state& s, hierarchical const& circuit);
    // The node values of a working block, taken out of it (nothing reads them there after),
    // prefixed with the state's name, resolved and fired.
    void expand_nodesets(expansion::state& s, hierarchy::block& b);
    void expand_initial_conditions(expansion::state& s, hierarchy::block& b);

    // One level of the walk and its steps.
    void expand_subcircuit(expansion::state& s, hierarchy::instance const* inst);
    void discover_block(expansion::state& s, hierarchy::instance const& inst, search_list list);
    void expand_discovered_subcircuit(expansion::state& s, hierarchy::instance const& inst);
    void expand_discovered_hdl_block(expansion::state& s, hierarchy::instance const& inst,
                                     pin_map const& pins, net_set const& globals);
    bool discover_force_device(expansion::state& s, hierarchy::instance const& inst);
    // Restricts the level at the path to instances the pattern finds (and each level above
    // to the path's components). Throws the regular-expression library's error.
    void add_expand_only_pattern(std::string const& path, std::string const& pattern);
    void add_expand_only_pattern(std::string const& pattern);
    // Looks a block named from outside the walk up in the state's chain, then at the top level,
    // then among the wrapper writer's connect modules (a Verilog-AMS module whose path is its
    // template). An HDL item found fires its file; an ambiguous alias ("EXPANDER-19") or a
    // circular reference ("EXPANDER-17") fails the expansion; a parameter set clears s.found.
    expansion::tda_result expand_referenced_block(expansion::state& s, std::string const& name,
                                                  std::string const& second_name,
                                                  search_list const& list);
    void report_scope_unresolved(granite::scope const& s);
    bool process_failed_resolve_for_snd(granite::scope const& s);

    // Pins.
    expansion::master_pins find_master_pins(expansion::state const& child,
                                            hierarchy::instance const& inst);
    void build_instance_pins(expansion::state& parent, expansion::state& child,
                             hierarchy::instance const& inst, pin_map const& ports,
                             net_set const& globals);
    void build_instance_pins_explicit(expansion::state& parent, expansion::state& child,
                                      hierarchy::instance const& inst,
                                      expansion::master_pins const& master, pin_map const& ports,
                                      net_set const& globals);
    void build_instance_pins_implicit(expansion::state& parent, expansion::state& child,
                                      hierarchy::instance const& inst,
                                      expansion::master_pins const& master, pin_map const& ports,
                                      net_set const& globals);
    void build_instance_pins_implicit_without_master_pins(expansion::state& parent,
                                                          expansion::state& child,
                                                          hierarchy::instance const& inst,
                                                          pin_map const& ports,
                                                          net_set const& globals);
    void build_instance_pins_implicit_with_master_pins(
        expansion::state& parent, expansion::state& child, hierarchy::instance const& inst,
        expansion::master_pins const& master, pin_map const& ports, net_set const& globals);
    void build_local_pins(expansion::state& s, hierarchy::instance const& inst, pin_map& ports);

    // Devices.
    void expand_device(expansion::state& s, hierarchy::instance const& inst, pin_map const& pins,
                       net_set const& globals);
    void expand_partial_device(expansion::state& s, hierarchy::instance const& inst);
    std::string check_model_nonlinear(expansion::state& s, std::string const& type,
                                      hierarchy::instance const& inst,
                                      granite::scope const& model_scope);
    bool suppress_shorted_device(expansion::device const& d, bool require_two_pins);
    bool suppress_too_small_device(expansion::full_device const& d);
    void apply_instance_scale(expansion::full_device& d, std::string const& scale_master);
    void apply_instance_by_model_scale(expansion::full_device& d, std::string const& scale_master,
                                       std::string const& scale_model);

    // Models.
    // s is the instance's own state: the device expands on it, and nothing reads it after.
    void expand_device_from_model(expansion::state& s, hierarchy::instance const& inst,
                                  hierarchy::model const& model, pin_map const& pins,
                                  net_set const& globals);
    std::string expand_model(expansion::state& s, hierarchy::instance const& inst,
                             hierarchy::model_actual const& model);
    std::string expand_nested_model(expansion::state& s, hierarchy::instance const& inst,
                                    hierarchy::model_actual const& model);
    std::string expand_model_select(expansion::state& s, hierarchy::instance const& inst,
                                    hierarchy::model_select const& select);
    bool check_mselect(expansion::state& s, hierarchy::instance const& inst,
                       hierarchy::model_actual const& model, bool top_level);
    std::string get_master_from_model(expansion::state& s, hierarchy::model_actual const& model);
    std::string get_master_from_model_select(expansion::state& s,
                                             hierarchy::model_select const& select);
    std::string map_instance_master(expansion::state const& s, hierarchy::instance const& inst);
    std::string map_instance_master(hierarchy::model_actual const& model);
    void apply_model_scale(expansion::model& m, std::string const& scale_master);

    // Hardware-description modules and parameter sets, IBIS buffers.
    void expand_device_from_hdl_module(expansion::state& s, hierarchy::instance const& inst,
                                       hierarchy::hdl_module const& module);
    void expand_device_from_hdl_paramset(expansion::state& s, hierarchy::instance const& inst,
                                         hierarchy::hdl_module const& module,
                                         hierarchy::hdl_paramset const& set);
    bool is_hdl_module(expansion::state& s, std::string const& name);
    void expand_device_from_ibis_buffer(expansion::state& s, hierarchy::instance const& inst,
                                        pin_map const& pins, net_set const& globals);
    // The connect-rule writer, made when first needed.
    [[nodiscard]] expansion::ams_wrappers& get_wrappers();

    // The fire family: each fires its kind's event unless event_mode is 1.
    void fire_subcircuit(expansion::subcircuit const& item);
    void fire_device(expansion::device const& item);
    void fire_hdl_module(expansion::device const& item, expansion::tda_expander const& context);
    void fire_hdl_all_files(expansion::hdl_file const& item);
    void fire_hdl_search_directory(std::string const& item);
    void fire_hdl_file(expansion::hdl_file const& item);
    void fire_hdl_supply(std::string const& item);
    void fire_model_full(expansion::model const& item);
    void fire_model_base(expansion::model const& item);
    void fire_model_override(expansion::model const& item);
    void fire_model_mismatch(expansion::model const& item);
    void fire_model_aged(expansion::model const& item);
    void fire_net(expansion::net const& item);
    void fire_hier_pin(expansion::hier_pin const& item);
    // The listeners may take the values (the event carries a pointer that is not const).
    void fire_initial_conditions(initial_conditions& item);
    void fire_nodesets(nodesets& item);
    void fire_ibis_file(ibis_file const& item);
    void fire_pre_expansion();
    void fire_post_expansion(expansion::tda_expander const& context);
    // Independent of event_mode; nothing while memory_report_level is 0.
    void print_memory_report(std::string const& label);

    // Sends the message on "granite/expander/error" and fails the expansion (2 unless 3).
    template <class... A> void error(std::string const& id, A const&... args);

    // Settings, set by the owner before expand_hierarchy.
    bool partial_mode = false;
    bool remove_shorted = false;
    bool remove_small = false;
    bool use_language = true;
    bool force_devices_enabled = false;
    bool allow_snd_parameters = false;
    std::function<granite::scope(std::string const&)> default_scope_getter;
    std::int32_t memory_report_level = 0;
    // 1: a silent walk (no events, no listener messages) that still fills an attached report.
    std::int32_t event_mode = 0;

private:
    // Listeners connect through register_callback only: the two-argument ones are called
    // from listeners_2_, so a slot connected to callbacks_2 itself would never be called.
    // (Declared here, before the tables, so that they still go last.)
    osprey::event::container_1arg<et_callback_type> callbacks_1;
    osprey::event::container_2arg<et_callback_type> callbacks_2;
    osprey::event::container_3arg<et_callback_type> callbacks_3; // no event uses it

public:
    std::unordered_multimap<std::string, expansion::suppress> small_rules;
    std::unordered_map<std::string, std::string> master_names;
    std::unordered_map<std::string, std::string> model_names;
    std::unordered_map<std::string, std::string> device_names;
    std::unordered_map<std::string, expansion::force_device> force_devices;
    std::set<std::string> mismatch_instances_seen;
    granite::scope global_scope;
    granite::scope global_instance_scope;
    std::unique_ptr<expansion::ams_wrappers> wrappers; // made when first needed
    expansion::ibis_cache ibis_cache;
    std::string hierarchy_separator = ".";
    std::list<std::unique_ptr<expansion::state>> states;
    std::map<std::string, std::vector<osprey::regex::pattern>> expand_only_patterns;
    agedbapi::file age_file;
    expansion::report* active_report = nullptr;
    granite::status status;
    std::uint64_t device_count = 0;

    // Subcircuit instances nested deeper than this, or deeper than the stack has room for,
    // are refused (EXPANDER-65) and the expansion stops: each level is a chain of frames of
    // the depth-first walk and its listeners, and a netlist of a few kilobytes could
    // otherwise overflow the stack.
    static constexpr std::uint64_t csMostLevels = 1000;

private:
    std::uint64_t levels_ = 0; // subcircuit instances entered and not yet left
    bool too_deep_ = false;    // the depth limit was met: nothing more is expanded

    // A two-argument listener as register_callback connected it.
    struct listener_entry {
        boost::signals2::connection connection;
        std::shared_ptr<listener_2 const> target;
    };
    static constexpr std::size_t csCallbackTypes = evMemUsage + 1;
    // Per kind, in connection order; entries stay (a disconnected one is skipped).
    std::array<std::vector<listener_entry>, csCallbackTypes> listeners_2_;
    // The top body whose records the walk frees as it goes, or null.
    hierarchy::block* released_root_ = nullptr;
    // Calls the kind's connected, unblocked listeners in connection order, as its signal
    // would: a listener disconnected or blocked before its turn is skipped, one connected
    // during the call waits for the next event, and a listener's exception ends the call.
    void dispatch_2(et_callback_type kind, boost::any& first, boost::any& second);
    template <class Item>
    void fire_item(et_callback_type kind, Item const& item, char const* id,
                   std::string const& argument);
    [[nodiscard]] hierarchy::age const* active_age() const;
    bool append_change_state(hierarchical const& change);
    // The global instance overrides keyed name "." parameter, then the scope re-resolved.
    void apply_global_overrides(granite::scope& instance_scope, std::string const& name);
    // A model named by a source function: enclosing blocks first, then the top level.
    hierarchy::model const* find_model_for(expansion::state& s, std::string const& name);
    // A device master's pins from the instance's language, else the base language; false
    // (after "EXPANDER-27" when none has it) when they could not be read whole.
    bool find_device_master_pins(expansion::state const& child, hierarchy::instance const& inst,
                                 expansion::master_pins& master);
    // find_master_pins, with a device master's pins kept for the next instance of it; other
    // kinds are built into scratch (made there when needed).
    expansion::master_pins const& master_pins_for(expansion::state const& child,
                                                  hierarchy::instance const& inst,
                                                  std::optional<expansion::master_pins>& scratch);
    void find_hdl_master_pins(expansion::state const& child, hierarchy::instance const& inst,
                              expansion::master_pins& master);
    void find_ibis_master_pins(expansion::state const& child, hierarchy::instance const& inst,
                               expansion::master_pins& master);
    template <class Device>
    bool fill_hdl_device(Device& d, expansion::state& s, hierarchy::instance const& inst,
                         hierarchy::hdl_module const& module, std::string const& model,
                         std::string const& module_name, granite::scope& instance_scope);
    void finish_partial_hdl_device(expansion::state& s, expansion::partial_device& d);
    void settle_supplies(expansion::state& s, hierarchy::instance const& inst,
                         hierarchy::hdl_module const& module, expansion::full_device& d);
    [[nodiscard]] hierarchical const& connect_settings() const;
    void age_model(expansion::state& s, hierarchy::instance const& inst,
                   hierarchy::model_actual const& model, std::string const& type,
                   granite::scope& base_part, granite::scope& instance_part,
                   granite::scope& instance_scope);
    void write_connect_rules();
    // Parameter sets found while one instance is discovered (a set met twice is a loop).
    std::set<std::string> paramsets_visited_;
    bool discovering_ = false;
    std::shared_ptr<expansion::pattern_cache> patterns_;
    using master_pins_key = std::pair<granite::language::et_id, std::string>;
    std::map<master_pins_key, expansion::master_pins> device_master_pins_;
    // The entry of device_master_pins_ found last (tree entries stay put); null before.
    std::pair<master_pins_key const, expansion::master_pins> const* last_master_pins_ = nullptr;
    // The device entry of a kind in the language's own table (not the core language's), or
    // null; the last answer is kept.
    granite::language::device const* language_device_entry(granite::language::et_id language,
                                                           std::string const& kind);
    struct mapped_master_memo {
        granite::language::et_id language{};
        std::string master;
        std::string kind;
        bool valid = false;
    };
    mapped_master_memo mapped_master_; // map_instance_master's last answer
    // A top-level model whose statement gives plain values only (no expression, no function)
    // and whose master has no model scale resolves to the same card for every device of it: the
    // card is made once per key, and fired again only when its master (after the device's
    // nonlinear check) or its instance parent differs from the last one fired. A listener keeps
    // the first card of a name, so the repeats it would drop are not sent.
    struct top_model_memo {
        hierarchy::model_actual const* statement = nullptr;
        granite::scope const* root = nullptr;
        bool reusable = false;
        std::string type;        // the statement's mapped master
        granite::scope prepared; // the resolved parameters
        bool fired = false;      // the last card fired: its master and parent
        std::string fired_master;
        std::string fired_instparent;
    };
    std::unordered_map<std::string, top_model_memo> top_models_;
    // The key's memo when it can serve, made on first use; null when the card is made afresh.
    top_model_memo* reusable_top_model(expansion::state const& s,
                                       hierarchy::model_actual const& model);
    struct device_entry_memo {
        granite::language::et_id language{};
        std::string master;
        granite::language::device const* entry = nullptr;
        bool valid = false;
    };
    device_entry_memo unit_entry_; // language_device_entry's last answer
    // The status and item values of the device event, reused from one device to the next;
    // busy while an event is out with them.
    struct event_values {
        boost::any first = static_cast<granite::status*>(nullptr);
        boost::any second = static_cast<expansion::device const*>(nullptr);
        bool busy = false;
    };
    event_values device_values_;
    // The device record of the last full device, reset and filled for the next one.
    std::unique_ptr<expansion::full_device> spare_device_;
};

} // namespace granite::circuit
