// The records of expanded model statements the circuit expander hands to its listeners. A model
// record is valid only during its event; the flattening listener copies what it keeps into the
// circuit's model store under `name`.
#pragma once

#include "granite/circuit/flattened/export.h"

#include <granite/language/id.h>
#include <granite/params/scope.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace granite::circuit::hierarchy {
class scale;
}

namespace granite::circuit::expansion {

class GRANITE_CIRCUIT_FLATTENED_API model {
public:
    // Three empty scopes, the name from the argument, other texts empty, language 0.
    explicit model(std::string model_name);
    model(model const&) = default;
    model& operator=(model const&) = default;
    virtual ~model();

    // As full_device::scale_parameter: named parameters are scaled into plain reals, named ones
    // without a numeric value are left (and listed in `left`), the others keep their kind.
    bool scale_parameter(hierarchy::scale const& scale, std::vector<std::string>* left = nullptr);

    // A base model: the names of the parameters the derived per-instance models set.
    std::unordered_set<std::string> override_params;
    // The whole resolved set of a full model, the base part of a base model, the
    // instance-dependent part of a derived model.
    granite::scope parameters;
    granite::scope instance_parameters; // a mismatch model: the instance's line parameters
    granite::scope mismatch_parameters; // a mismatch model: the instance's global mismatch scope
    std::string name;                   // the name the circuit registers the model under
    std::string master;                 // the device type the model belongs to
    std::string instparent;             // the enclosing subcircuit instance; empty at the top level
    std::string base_model;             // a derived model: the base model it refines
    std::string polarity;               // as written: "n" n-type, "p" p-type, anything else neither
    language::et_id language = language::evIdBase;
};

// A model selection (binning) statement as the expander meets it.
class GRANITE_CIRCUIT_FLATTENED_API model_select {
public:
    model_select() = default;
    explicit model_select(std::string select_name) : name(std::move(select_name)) {}

    std::vector<std::string> candidates;
    std::string name;
};

} // namespace granite::circuit::expansion
