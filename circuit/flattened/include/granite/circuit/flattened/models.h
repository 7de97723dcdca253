// The model cards of one flattened circuit and the variants that refine a shared base card.
//
//   models store(circuit_subcircuits);
//   model_base* base = store.create_model_base(base_id, table.get_parameters().size());
//   model_override* o = store.create_model_override(card_id, base_id);   // parent first
//   store.set_parent_subcircuit(card_id, subcircuit_id);                // resolve there
//   ... fill the card (scope, table, dialect, polarity, preprocessor), extract_parameters
//   store.override_global_scope();   // after the subcircuits were re-evaluated
//   store.restore_global_scope();    // the same once the global scope is back
//
// An override card keeps only the values its own card sets and reads the others from its base
// card, by the base card's source mark for the parameter: evBase, the base value always;
// evMixed, the card's own value when it has one, else the base value; evOverride, the card's
// own value, which it must have. A mismatch card also carries the instance and mismatch
// parameters of its device, chained under its card scope so that it can be re-evaluated.
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/id.h"
#include "granite/circuit/flattened/model.h"

#include <granite/params/scope.h>

#include <boost/any.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace granite::circuit {

class subcircuits;

class GRANITE_CIRCUIT_FLATTENED_API model_override : public model {
public:
    model_override() = default;
    explicit model_override(model_base* parent) : parent_(parent) {}
    ~model_override() override;

    // Stores the value as the card's own; a base value still marked evBase becomes evMixed.
    void set_parameter(std::uint64_t id, double value) override;
    void set_parameter(std::uint64_t id, int value) override;
    void set_parameter(std::uint64_t id, std::string const& value) override;
    // By the base card's mark (see above); invalid_parameter_type for an own value of another
    // type, invalid_parameter when neither card gives a usable value.
    [[nodiscard]] double get_double_parameter(std::uint64_t id) const override;
    [[nodiscard]] int get_int_parameter(std::uint64_t id) const override;
    [[nodiscard]] std::string const& get_string_parameter(std::uint64_t id) const override;

    // Given by this card, else by the base card.
    [[nodiscard]] bool is_user_parameter(std::uint64_t id) const override;
    [[nodiscard]] bool is_override_model() const override { return true; }
    // Forgets the own values, so that a repeated extraction starts empty.
    void cleanup_before_extract_parameters() override;
    // "model_override(name - [3]=1.5" ... ")scope(" scope ")" and the base card's text (or
    // "model_base(NULL)").
    [[nodiscard]] std::string to_string() const override;
    [[nodiscard]] std::uint64_t get_mem_usage() const override;

    void set_parent(model_base* parent) { parent_ = parent; }
    [[nodiscard]] model_base* get_parent() const { return parent_; }
    [[nodiscard]] std::map<std::uint64_t, boost::any> const& get_override_values() const {
        return values_;
    }

private:
    // Where a value is read from; invalid_parameter when from nowhere.
    enum class et_origin { evParent, evOwn };
    [[nodiscard]] et_origin origin(std::uint64_t id) const;
    template <typename T> void store(std::uint64_t id, T const& value);

    std::map<std::uint64_t, boost::any> values_;
    model_base* parent_ = nullptr;
};

class GRANITE_CIRCUIT_FLATTENED_API model_mismatch : public model_override {
public:
    // Card scope, then the mismatch parameters, then the instance parameters.
    model_mismatch();
    explicit model_mismatch(model_base* parent);
    ~model_mismatch() override;

    // The instance scope's parent: names resolve through card, mismatch, instance, then it.
    void set_parent_scope(granite::scope const* parent) override;
    // Re-establishes the chain, re-resolves the instance and mismatch scopes, then the card.
    void override_global_scope() override;
    // "model_mismatch(name - inst_params(" ... ") - mismatch_params(" ... "))" and the
    // override card's text.
    [[nodiscard]] std::string to_string() const override;
    [[nodiscard]] std::uint64_t get_mem_usage() const override;

    // Replace the instance (mismatch) parameters by a copy of the scope's.
    void set_instance_parameters(granite::scope const& parameters);
    void set_mismatch_parameters(granite::scope const& parameters);
    [[nodiscard]] granite::scope const& get_instance_parameters() const { return instance_; }
    [[nodiscard]] granite::scope const& get_mismatch_parameters() const { return mismatch_; }

private:
    void chain();

    granite::scope mismatch_;
    granite::scope instance_;
};

// The store: every card of one circuit, owned, by id and in creation order.
class GRANITE_CIRCUIT_FLATTENED_API models {
public:
    using model_map = std::map<id, model*>; // identity order

    explicit models(subcircuits const& records);
    models(models const&) = delete;
    models& operator=(models const&) = delete;
    ~models();

    // A card of `count` slots under the id; duplicate_id when the id has a card.
    model_full* create_model_full(id const& model_id, std::uint64_t count);
    model_base* create_model_base(id const& model_id, std::uint64_t count);
    // A card refining the base card of parent_id: invalid_id for the parent when it has no
    // card or one that is no base card (tested first), then duplicate_id for the id.
    model_override* create_model_override(id const& model_id, id const& parent_id);
    model_mismatch* create_model_mismatch(id const& model_id, id const& parent_id);

    // Resolves the card under the subcircuit's parameter scope; an unknown card or
    // subcircuit is ignored.
    void set_parent_subcircuit(id const& model_id, id const& subcircuit_id);

    // Re-evaluates every card (in parallel), then runs the preprocessors one card at a time in
    // creation order. Called after the global scope was overridden, and after it was restored.
    // False when a preprocessor refused its card (every card is still prepared).
    bool override_global_scope();
    bool restore_global_scope();

    // The card of the id, or null.
    [[nodiscard]] model* find_model(id const& model_id) const;
    [[nodiscard]] model_map const& get_models() const { return by_id_; }
    [[nodiscard]] std::vector<std::unique_ptr<model>> const& get_creation_order() const {
        return owned_;
    }
    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    template <typename M, typename... A> M* enter(id const& model_id, A&&... args);
    model_base* find_base(id const& parent_id) const;
    bool reevaluate();

    model_map by_id_;
    std::vector<std::unique_ptr<model>> owned_;
    subcircuits const& records_;
};

} // namespace granite::circuit
