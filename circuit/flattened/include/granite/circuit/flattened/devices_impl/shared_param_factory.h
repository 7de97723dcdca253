// Per device kind: find or create the shared parameter set of a key in a circuit's store.
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/shared_param.h"

#include <string>

namespace granite::circuit::devices_impl {

class GRANITE_CIRCUIT_FLATTENED_API shared_param_factory_base {
public:
    shared_param_factory_base() = default;
    shared_param_factory_base(shared_param_factory_base const&) = delete;
    shared_param_factory_base& operator=(shared_param_factory_base const&) = delete;

    // The set of the key in the store, created when absent, with one more user; null when
    // the kind shares nothing.
    virtual shared_param* create_shared_param(shared_params& store, std::string const& key) = 0;
    // True when create_shared_param answers null whatever the key: no key need be made.
    [[nodiscard]] virtual bool shares_nothing() const { return false; }
    virtual ~shared_param_factory_base();
};

// Sets of class T (derived from shared_param). A disabled factory shares nothing.
template <typename T>
class GRANITE_CIRCUIT_FLATTENED_API shared_param_factory : public shared_param_factory_base {
public:
    explicit shared_param_factory(bool disabled = false) : disabled_(disabled) {}

    shared_param* create_shared_param(shared_params& store, std::string const& key) override {
        return disabled_ ? nullptr : store.acquire<T>(key);
    }

    [[nodiscard]] bool is_disabled() const { return disabled_; }
    [[nodiscard]] bool shares_nothing() const override { return disabled_; }

private:
    bool disabled_;
};

} // namespace granite::circuit::devices_impl
