// The expansion walker: listens to the circuit expander's events and builds the flattened
// circuit from them. It takes the expander through its event interface
// (expansion::event_source), so this library does not link the expander. One walker serves
// one expansion:
//
//   granite::circuit::expander ex(database);
//   granite::circuit::hdl_ward ward;                      // or a co-simulation handler
//   granite::circuit::hco2fco::expansion_walker walker(ex, ward);
//   bool const failed = ex.expand_hierarchy() || walker.status.failed();
//   if (!failed) { circuit = walker.fco; walker.released = true; }
//   // destroy the walker, then the ward, then the expander
//
// The walker subscribes its handlers when it is built and never disconnects them: its owner
// destroys it before the expander and fires nothing after that. A handler never lets an
// exception reach the expander's walk: anything a device container, a model card or the HDL
// handler throws is reported as "EXPANDER-64" and fails the event. One thread.
#pragma once

#include "granite/circuit/hco2fco/export.h"

#include <granite/circuit/flattened/id.h>
#include <granite/util/status.h>

#include <boost/any.hpp>
#include <boost/function.hpp>

#include <string>
#include <vector>

namespace granite::circuit {

class flattened;
class hdl_ward;
namespace expansion {
class event_source;
}

namespace hco2fco {

class GRANITE_CIRCUIT_HCO2FCO_API expansion_walker {
public:
    // Subscribes the handlers, creates the circuit, hands it to the HDL handler and calls its
    // initialize_interface (false fails the walker's own status).
    expansion_walker(expansion::event_source& source, hdl_ward& handler);
    expansion_walker(expansion_walker const&) = delete;
    expansion_walker& operator=(expansion_walker const&) = delete;
    // Deletes the circuit unless it was released.
    virtual ~expansion_walker();

    // ---- the handlers: the event's status value first, the item second ---------------------
    void on_subcircuit(boost::any& status_value, boost::any& item);
    void on_device(boost::any& status_value, boost::any& item);
    void on_model_full(boost::any& status_value, boost::any& item);
    void on_model_base(boost::any& status_value, boost::any& item);
    void on_model_override(boost::any& status_value, boost::any& item);
    void on_model_mismatch(boost::any& status_value, boost::any& item);
    void on_model_aged(boost::any& status_value, boost::any& item);
    void on_net(boost::any& status_value, boost::any& item);
    void on_hier_pin(boost::any& status_value, boost::any& item);
    void on_initial_conditions(boost::any& status_value, boost::any& item);
    void on_nodesets(boost::any& status_value, boost::any& item);
    void on_ibis_file(boost::any& status_value, boost::any& item);
    void on_pre_expansion(boost::any& status_value);
    void on_post_expansion(boost::any& status_value);
    // The first value holds the memory report node (osprey::mem_info*); the second is unused.
    void on_mem_usage(boost::any& report_value, boost::any& unused);

    // Hardware-description items.
    void on_hdl_module(boost::any& status_value, boost::any& item);
    void on_hdl_all_files(boost::any& status_value, boost::any& item);
    void on_hdl_search_directory(boost::any& status_value, boost::any& item);
    void on_hdl_file(boost::any& status_value, boost::any& item);
    void on_hdl_supply(boost::any& status_value, boost::any& item);

    // ---- members the callers read and set ----------------------------------------------------
    hdl_ward& hdl;
    // Called at the end of a successful post-expansion event with the event's status value
    // and a value holding the flattened circuit.
    boost::function<void(boost::any&, boost::any&)> post_expansion_callback;
    // One, two or three values are handed to every device the walker creates; any other
    // count creates devices without values.
    std::vector<boost::any> device_creation_values;
    // Kept for the walker's lifetime on behalf of the caller; no handler reads them.
    std::vector<boost::any> held_values;
    // Owned by the walker until a caller sets released and takes it.
    flattened* fco = nullptr;
    bool released = false;
    // Failed only when the HDL handler refused to initialise.
    granite::status status;

private:
    void reserve_for(expansion::event_source const& source);

    // The subcircuit id of the last device's parent, and the text its pin names are built in.
    id parent_id_;
    std::string pin_name_;
};

} // namespace hco2fco
} // namespace granite::circuit
