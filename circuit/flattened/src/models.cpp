/*
 * Owns the model cards of a circuit and evaluates them again when scopes change. An override card
 * keeps only its own values and marks the matching slots of its parent as mixed; each read then
 * picks the parent or the card from that mark. A mismatch card adds two scopes between its own and
 * the outer one. models creates cards under unique ids, parents before the cards that refer to
 * them, and reevaluate extracts all cards in parallel before it runs their preprocessors one by
 * one.
 */
#include "granite/circuit/flattened/models.h"

#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/model_preprocessor.h"
#include "granite/circuit/flattened/subcircuits.h"

#include "model_values.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include <ostream>
#include <sstream>

namespace granite::circuit {

// ---- model_override
// ------------------------------------------------------------------------------

model_override::~model_override() = default;

// The map accepts any id, so the range check comes from mark_mixed, which throws std::out_of_range
// for an id beyond the parent's slots. Without a parent nothing limits the id.
template <typename T> void model_override::store(std::uint64_t id, T const& value) {
    values_[id] = value;
    if (parent_ != nullptr) {
        parent_->mark_mixed(id);
    }
}

void model_override::set_parameter(std::uint64_t id, double value) {
    store(id, value);
}

void model_override::set_parameter(std::uint64_t id, int value) {
    store(id, value);
}

void model_override::set_parameter(std::uint64_t id, std::string const& value) {
    store(id, value);
}

// Decides where a read goes. A slot the parent holds as evBase wins even over an own value;
// otherwise the own value comes first, and a mixed slot without one falls back to the parent. So
// if another card has overridden id 4, this card still reads the parent's value there.
model_override::et_origin model_override::origin(std::uint64_t id) const {
    if (parent_ != nullptr && parent_->get_source(id) == model_base_value::evBase) {
        return et_origin::evParent;
    }
    if (values_.count(id) != 0) {
        return et_origin::evOwn;
    }
    if (parent_ != nullptr && parent_->get_source(id) == model_base_value::evMixed) {
        return et_origin::evParent;
    }
    // Neither side can answer: there is no own value, and the parent is absent or its slot is
    // evOverride.
    throw invalid_parameter();
}

// After evOwn the lookup in values_ cannot fail, but the type can still be wrong, which throws
// invalid_parameter_type.
double model_override::get_double_parameter(std::uint64_t id) const {
    return origin(id) == et_origin::evParent ? parent_->get_double_parameter(id)
                                             : model_values::typed<double>(values_.at(id));
}

int model_override::get_int_parameter(std::uint64_t id) const {
    return origin(id) == et_origin::evParent ? parent_->get_int_parameter(id)
                                             : model_values::typed<int>(values_.at(id));
}

// The reference points into the parent's slot or into values_, and the latter is emptied by each
// new evaluation.
std::string const& model_override::get_string_parameter(std::uint64_t id) const {
    return origin(id) == et_origin::evParent ? parent_->get_string_parameter(id)
                                             : model_values::typed<std::string>(values_.at(id));
}

// A parameter given on the parent's card counts as given here too.
bool model_override::is_user_parameter(std::uint64_t id) const {
    if (model::is_user_parameter(id)) {
        return true;
    }
    return parent_ != nullptr && parent_->is_user_parameter(id);
}

// Without this, a parameter no longer given would keep its old override. The parent's slot stays
// mixed, which origin answers with the parent's value.
void model_override::cleanup_before_extract_parameters() {
    values_.clear();
}

std::string model_override::to_string() const {
    std::ostringstream os;
    os << "model_override(" << get_name() << " - ";
    bool first = true;
    for (auto const& [id, value] : values_) {
        model_values::write_entry(os, id, value, first);
        os << "\n";
        first = false;
    }
    os << ")"
       << "scope(" << get_scope() << ")";
    if (parent_ != nullptr) {
        os << *parent_;
    } else {
        os << "model_base(NULL)";
    }
    return os.str();
}

std::uint64_t model_override::get_mem_usage() const {
    // A map node: the entry and three links and a colour word.
    constexpr std::uint64_t csEntry = sizeof(std::pair<std::uint64_t const, boost::any>) + 32;
    std::uint64_t bytes = model::get_mem_usage() + sizeof(values_);
    for (auto const& entry : values_) {
        bytes += csEntry + model_values::payload_bytes(entry.second, sizeof(std::string));
    }
    return bytes;
}

// ---- model_mismatch
// ------------------------------------------------------------------------------

model_mismatch::model_mismatch() {
    chain();
}

model_mismatch::model_mismatch(model_base* parent) : model_override(parent) {
    chain();
}

model_mismatch::~model_mismatch() = default;

// Links the scopes from the inside out: the card's own, then mismatch_, then instance_, whose
// parent is the outer scope.
void model_mismatch::chain() {
    get_scope().set_parent(&mismatch_);
    mismatch_.set_parent(&instance_);
}

// The outer scope goes to the end of the chain. Set on the card's own scope, as the base class
// does, it would cut out mismatch_ and instance_.
void model_mismatch::set_parent_scope(granite::scope const* parent) {
    instance_.set_parent(parent);
}

// Cleared first so that no parameter of an earlier set remains. The card's values follow only at
// the next override_global_scope.
void model_mismatch::set_instance_parameters(granite::scope const& parameters) {
    instance_.clear();
    instance_.copy_from(parameters);
}

void model_mismatch::set_mismatch_parameters(granite::scope const& parameters) {
    mismatch_.clear();
    mismatch_.copy_from(parameters);
}

// Resolves from the outermost scope inward, so that expressions in an inner scope meet outer
// values that are already up to date. The base class then resolves the card's own scope and
// extracts.
void model_mismatch::override_global_scope() {
    chain();
    instance_.unresolve_expressions();
    static_cast<void>(instance_.resolve_expressions(2));
    mismatch_.unresolve_expressions();
    static_cast<void>(mismatch_.resolve_expressions(2));
    model::override_global_scope();
}

std::string model_mismatch::to_string() const {
    std::ostringstream os;
    os << "model_mismatch(" << get_name() << " - "
       << "inst_params(" << instance_ << ") - "
       << "mismatch_params(" << mismatch_ << ")"
       << ")" << model_override::to_string();
    return os.str();
}

std::uint64_t model_mismatch::get_mem_usage() const {
    return model_override::get_mem_usage() + mismatch_.get_mem_usage() + instance_.get_mem_usage();
}

// ---- models
// --------------------------------------------------------------------------------------

models::models(subcircuits const& records) : records_(records) {}

models::~models() {
    // The map holds plain pointers to the cards, so it goes before their owner.
    by_id_.clear();
    owned_.clear();
}

// A duplicate id throws before anything is built. If the map insertion throws, created still owns
// the card and frees it.
template <typename M, typename... A> M* models::enter(id const& model_id, A&&... args) {
    if (by_id_.count(model_id) != 0) {
        throw duplicate_id(model_id);
    }
    auto created = std::make_unique<M>(std::forward<A>(args)...);
    M* card = created.get();
    owned_.reserve(owned_.size() + 1); // so that nothing can fail once the map holds the card
    by_id_.emplace(model_id, card);
    owned_.push_back(std::move(created));
    return card;
}

// Throws invalid_id both for an unknown id and for a card that is not a model_base, so an override
// cannot be the parent of another.
model_base* models::find_base(id const& parent_id) const {
    auto const found = by_id_.find(parent_id);
    auto* base = found != by_id_.end() ? dynamic_cast<model_base*>(found->second) : nullptr;
    if (base == nullptr) {
        throw invalid_id(parent_id);
    }
    return base;
}

model_full* models::create_model_full(id const& model_id, std::uint64_t count) {
    return enter<model_full>(model_id, count);
}

model_base* models::create_model_base(id const& model_id, std::uint64_t count) {
    return enter<model_base>(model_id, count);
}

model_override* models::create_model_override(id const& model_id, id const& parent_id) {
    // Looked up before enter, so a bad parent leaves the collection unchanged. The new card keeps
    // a plain pointer to it.
    model_base* parent = find_base(parent_id);
    return enter<model_override>(model_id, parent);
}

model_mismatch* models::create_model_mismatch(id const& model_id, id const& parent_id) {
    model_base* parent = find_base(parent_id);
    return enter<model_mismatch>(model_id, parent);
}

// Does nothing when either id is unknown. The card receives the address of the record's scope, so
// the record must stay in place while the card uses it.
void models::set_parent_subcircuit(id const& model_id, id const& subcircuit_id) {
    model* card = find_model(model_id);
    if (card == nullptr) {
        return;
    }
    subcircuit const* record = records_.find_subcircuit(subcircuit_id);
    if (record == nullptr) {
        return;
    }
    card->set_parent_scope(&record->scope);
}

model* models::find_model(id const& model_id) const {
    auto const found = by_id_.find(model_id);
    return found != by_id_.end() ? found->second : nullptr;
}

// The parallel pass touches shared state only where override cards mark slots of a common parent,
// which model_base locks. Preprocessors wait until that pass has ended, so the values they read
// are complete.
bool models::reevaluate() {
    if (!owned_.empty()) {
        ::tbb::task_group_context context;
        ::tbb::parallel_for(
            ::tbb::blocked_range<std::size_t>(0, owned_.size(), 1),
            [this](::tbb::blocked_range<std::size_t> const& range) {
                for (std::size_t i = range.begin(); i != range.end(); ++i) {
                    owned_[i]->override_global_scope();
                }
            },
            ::tbb::auto_partitioner(), context);
    }
    // Every card is prepared again, also after one was refused, so that each reports.
    bool accepted = true;
    // owned_ is in order of creation, so a parent is prepared before its overrides.
    for (auto const& card : owned_) {
        if (model_preprocessor const* preprocessor = card->get_preprocessor()) {
            // The call stands to the left of && so that it runs even when accepted is already
            // false.
            accepted = (*preprocessor)(*card) && accepted;
        }
    }
    return accepted;
}

// This and restore_global_scope do the same work: cards are computed from the scopes as they
// stand, so the caller must change the scopes first.
bool models::override_global_scope() {
    return reevaluate();
}

bool models::restore_global_scope() {
    return reevaluate();
}

std::uint64_t models::get_mem_usage() const {
    constexpr std::uint64_t csEntry = sizeof(model_map::value_type) + 32;
    std::uint64_t bytes = sizeof(*this) + owned_.capacity() * sizeof(void*);
    for (auto const& [model_id, card] : by_id_) {
        bytes += card->get_mem_usage() + csEntry;
    }
    return bytes;
}

} // namespace granite::circuit
