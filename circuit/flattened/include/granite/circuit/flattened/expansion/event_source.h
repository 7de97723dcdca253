// What the listeners of an expansion see of the circuit expander: the hierarchical circuit it
// walks and the subscription to its events. A listener (the expansion walker that builds the
// flattened circuit) takes this interface, so it needs neither the expander's headers nor its
// library; the expander implements it.
//
//   source.register_callback(event_source::evDevice, event_source::listener_2(
//       [](boost::any& status, boost::any& item) {
//           auto const* d = boost::any_cast<expansion::device const*>(item); ...
//       }));
//
// Two-argument listeners receive the event's granite::status* first and a const pointer to the
// item second (valid only during the call); the pre- and post-expansion events carry the
// status alone; the memory-usage event carries an osprey::mem_info* first and an empty value.
// The item types of the events are the records of this directory, hdl_file, initial_conditions,
// nodesets, ibis_file and, for the HDL search directory and supply, std::string. The initial
// conditions and node sets come as a pointer that is not const: the expander reads them no
// more after the event, and a listener may take their values (a later listener then finds
// what it left).
#pragma once

#include "granite/circuit/flattened/export.h"

#include <boost/any.hpp>
#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <functional>

namespace granite::circuit {

class hierarchical;

namespace expansion {

class GRANITE_CIRCUIT_FLATTENED_API event_source {
public:
    // Listeners are registered by value: the values are fixed.
    enum et_callback_type : std::int32_t {
        evSubcircuit = 0,
        evDevice = 1,
        evHdlModule = 2,
        evHdlAllFiles = 3,
        evHdlSearchDirectory = 4,
        evHdlFile = 5,
        evHdlSupply = 6,
        evModelFull = 7,
        evModelBase = 8,
        evModelOverride = 9,
        evModelMismatch = 10,
        evModelAged = 11,
        evNet = 12,
        evHierPin = 13,
        evInitialConditions = 14,
        evNodesets = 15,
        evIbisFile = 16,
        evPreExpansion = 17,
        evPostExpansion = 18,
        evMemUsage = 19,
    };

    using listener_1 = std::function<void(boost::any&)>;
    using listener_2 = std::function<void(boost::any&, boost::any&)>;

    event_source(event_source const&) = delete;
    event_source& operator=(event_source const&) = delete;
    virtual ~event_source();

    // Connects a listener to the kind's event; listeners of one kind are called in connection
    // order. The connection disconnects or blocks it.
    virtual boost::signals2::connection register_callback(et_callback_type kind,
                                                          listener_1 listener) = 0;
    virtual boost::signals2::connection register_callback(et_callback_type kind,
                                                          listener_2 listener) = 0;

    // The circuit walked; it outlives the source.
    hierarchical const& hierarchy;

protected:
    explicit event_source(hierarchical const& walked) : hierarchy(walked) {}
};

} // namespace expansion
} // namespace granite::circuit
