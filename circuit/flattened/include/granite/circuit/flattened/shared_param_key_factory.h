// Builds the key text under which devices share a parameter set: the device type, the model
// name and the values of a few instance parameters. Device plug-ins derive from it and fill
// the two name sets in their constructors; the default (both empty) keys by type and model.
#pragma once

#include "granite/circuit/flattened/export.h"

#include <set>
#include <string>

namespace granite {
class scope;
}

namespace granite::circuit {

class GRANITE_CIRCUIT_FLATTENED_API shared_param_key_factory {
public:
    shared_param_key_factory();
    shared_param_key_factory(shared_param_key_factory const&) = default;
    shared_param_key_factory& operator=(shared_param_key_factory const&) = default;
    virtual ~shared_param_key_factory();

    // type ":" text, then ":" per optional name (followed by its value when the scope itself
    // holds it), then ":" and the value per required name (resolved through the scope's
    // parents; 0 when none holds it). Numbers in the general notation with 16 significant
    // digits. Example: T:M::0.5:27.
    [[nodiscard]] std::string generate_key(std::string const& type, std::string const& text,
                                           granite::scope const& scope) const;

    [[nodiscard]] std::set<std::string> const& get_optional_names() const { return optional_; }
    [[nodiscard]] std::set<std::string> const& get_required_names() const { return required_; }

protected:
    // Names that enter the key only when the instance scope itself holds them.
    std::set<std::string> optional_;
    // Names that always enter the key.
    std::set<std::string> required_;
};

} // namespace granite::circuit
