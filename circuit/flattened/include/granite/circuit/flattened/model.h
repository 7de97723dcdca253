// Model cards of the flattened circuit: a model's parameter values by parameter id (the index
// the device type's model parameter table gives each parameter), taken from the card's scope
// under the table's rules, with the defaults of the netlist dialect and the polarity.
//
//   model_full* m = store.create_model_full(model_id, table.get_parameters().size());
//   m->set_name("mod(nch)");
//   m->get_scope().copy_from(card_scope);
//   m->set_parameter_table(&table);
//   m->set_preprocessor(devices::get_model_preprocessor("mos1"));
//   m->set_polarity(1);
//   bool ok = m->extract_parameters(true);              // MODEL-1/MODEL-2 on warnings
//   double vto = m->get_double_parameter(vto_id);
//
// Two stored forms: model_full, a plain vector of values, and model_base, a shared base card
// whose every value carries a source mark (whether override cards supply it) and whose writes
// are serialised by a lock of its own. Values are type-erased and keep their type: a real
// (double), an integer (int) or a text (std::string); getters never convert, an empty slot or
// another type throws invalid_parameter_type, an id beyond the slots std::out_of_range
// ("vector::_M_range_check"), and so do the setters.
#pragma once

#include "granite/circuit/flattened/export.h"

#include <granite/language/id.h>
#include <granite/params/scope.h>

#include <boost/any.hpp>

#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace granite::circuit {

class model_preprocessor;
class parameter;
class parameter_table;

class GRANITE_CIRCUIT_FLATTENED_API model {
public:
    // The polarity a card gives; only evPType selects the p-type defaults.
    static constexpr std::int32_t evNoPolarity = 0;
    static constexpr std::int32_t evNType = 1;
    static constexpr std::int32_t evPType = 2;

    model();
    model(model const&) = delete;
    model& operator=(model const&) = delete;
    virtual ~model();

    virtual void set_parameter(std::uint64_t id, double value) = 0;
    virtual void set_parameter(std::uint64_t id, int value) = 0;
    virtual void set_parameter(std::uint64_t id, std::string const& value) = 0;
    [[nodiscard]] virtual double get_double_parameter(std::uint64_t id) const = 0;
    [[nodiscard]] virtual int get_int_parameter(std::uint64_t id) const = 0;
    [[nodiscard]] virtual std::string const& get_string_parameter(std::uint64_t id) const = 0;

    // The card as text for debugging; empty in the base.
    [[nodiscard]] virtual std::string to_string() const;
    // Whether the card itself gave the parameter.
    [[nodiscard]] virtual bool is_user_parameter(std::uint64_t id) const;
    // The scope the card's parameters are resolved under (a subcircuit's, the global one).
    virtual void set_parent_scope(granite::scope const* parent);
    [[nodiscard]] virtual bool is_override_model() const;
    // The scope's estimate, the name's capacity, 8 per user parameter and 296.
    [[nodiscard]] virtual std::uint64_t get_mem_usage() const;
    // After the global parameters changed: resolves the card's expressions again and extracts
    // the values again (without the preprocessor).
    virtual void override_global_scope();
    // Called before a repeated extraction; the base does nothing.
    virtual void cleanup_before_extract_parameters();

    // Fills the values from the scope: every parameter of the table the card gives, then the
    // values given under an alias (they win over the parameter's own name), then those given
    // under a second name, defaults for the rest (an override card keeps what it lacks), the
    // positional entries of a positional table, and last, when asked and registered, the
    // preprocessor. False without a table, when an alias led nowhere (its line on standard
    // error, the others are still extracted), when a positional entry does not evaluate (the
    // rest not stored), or when the preprocessor refuses.
    bool extract_parameters(bool run_preprocessor);
    // Counts the extractions: a value derived from the card's values (a device's prepared
    // set) is current while it was made at the card's present generation.
    [[nodiscard]] std::uint64_t get_generation() const { return generation_; }
    // A text parameter given as a text in the scope is stored (true); given otherwise, MODEL-2
    // and false. False without a message for a parameter that is no text parameter.
    bool extract_user_param_string(std::string const& scope_name, parameter const& p,
                                   granite::scope const& scope);
    // A parameter of type T (double or int) given as a number or an expression is stored,
    // an int truncated toward zero (and held within the range of int), with MODEL-1 when it
    // lies outside both bounds of its range (true); given as a text, MODEL-2 and false. False
    // without a message for a parameter of another type.
    template <typename T>
    bool extract_user_param_number(std::string const& scope_name, parameter const& p,
                                   granite::scope const& scope);
    // A text parameter gets its text default for the dialect and polarity (true); false for
    // another type.
    bool extract_default(parameter const& p);

    // The name as the user knows it: "x1.sub(amp)mod(nmos)" gives "amp.nmos", "mod(nmos)"
    // gives "nmos", any other name itself.
    [[nodiscard]] std::string get_real_name() const;

    [[nodiscard]] granite::scope& get_scope() { return scope_; }
    [[nodiscard]] granite::scope const& get_scope() const { return scope_; }
    void set_parameter_table(parameter_table const* table) { table_ = table; }
    [[nodiscard]] parameter_table const* get_parameter_table() const { return table_; }
    void set_preprocessor(model_preprocessor const* preprocessor) { preprocessor_ = preprocessor; }
    [[nodiscard]] model_preprocessor const* get_preprocessor() const { return preprocessor_; }
    void set_name(std::string const& name) { name_ = name; }
    [[nodiscard]] std::string const& get_name() const { return name_; }
    void set_polarity(std::int32_t polarity) { polarity_ = polarity; }
    [[nodiscard]] std::int32_t get_polarity() const { return polarity_; }
    void set_language(language::et_id language) { language_ = language; }
    [[nodiscard]] language::et_id get_language() const { return language_; }
    [[nodiscard]] std::set<std::uint64_t> const& get_user_parameters() const { return user_ids_; }
    // Marks the parameter as given by the card (a card filled by its setters, not a scope).
    void add_user_parameter(std::uint64_t id) { user_ids_.insert(id); }
    // A preprocessor's own data for this card; destroyed with the card (what a pointer in it
    // points to is not).
    [[nodiscard]] boost::any& get_extra_data() { return extra_data_; }
    // True the first time it is asked for the identifier on this card: a preprocessor's note
    // that every repeated extraction would give again (a parameter sweep extracts the cards at
    // each point) is sent once per card.
    [[nodiscard]] bool first_notice(std::string const& identifier) {
        return notices_.insert(identifier).second;
    }

protected:
    // Stores the parameter's default for the dialect and polarity through the setters.
    void apply_default(parameter const& p);
    // The three extractions in turn; true when one stored the value.
    bool extract_user_value(std::string const& scope_name, parameter const& p);

private:
    granite::scope scope_;
    parameter_table const* table_ = nullptr;
    model_preprocessor const* preprocessor_ = nullptr;
    std::set<std::uint64_t> user_ids_;
    std::string name_;
    std::int32_t polarity_ = evNoPolarity;
    language::et_id language_ = language::evIdNone;
    boost::any extra_data_;
    std::set<std::string> notices_;
    std::uint64_t generation_ = 0;
};

// One stored value of a base card and where it comes from.
class GRANITE_CIRCUIT_FLATTENED_API model_base_value {
public:
    enum et_source : std::int32_t {
        evBase = 0,     // this card's value serves every card
        evOverride = 1, // every override card supplies its own
        evMixed = 2,    // some override cards supply one; this value is the fallback
    };

    boost::any value;
    et_source source = evBase;
};

// "evBase", "evOverride", "evMixed".
GRANITE_CIRCUIT_FLATTENED_API char const* to_string(model_base_value::et_source source);

class GRANITE_CIRCUIT_FLATTENED_API model_base : public model {
public:
    // A card of `count` empty slots, all from this card (evBase).
    explicit model_base(std::uint64_t count);
    ~model_base() override;

    // Under the lock; a slot marked evOverride or evMixed keeps its value.
    void set_parameter(std::uint64_t id, double value) override;
    void set_parameter(std::uint64_t id, int value) override;
    void set_parameter(std::uint64_t id, std::string const& value) override;
    // Without the lock. The integer and text getters write "throw!" on standard output before
    // they throw invalid_parameter_type.
    [[nodiscard]] double get_double_parameter(std::uint64_t id) const override;
    [[nodiscard]] int get_int_parameter(std::uint64_t id) const override;
    [[nodiscard]] std::string const& get_string_parameter(std::uint64_t id) const override;

    // Source marks, set under the lock; the value stays.
    void set_base(std::uint64_t id) { set_source(id, model_base_value::evBase); }
    void set_override(std::uint64_t id) { set_source(id, model_base_value::evOverride); }
    void set_mixed(std::uint64_t id) { set_source(id, model_base_value::evMixed); }
    [[nodiscard]] model_base_value::et_source get_source(std::uint64_t id) const;
    // Under the lock: a slot still marked evBase becomes evMixed (an override card set the
    // parameter); the test and the change cannot be split by another card doing the same.
    void mark_mixed(std::uint64_t id);
    [[nodiscard]] std::uint64_t size() const { return values_.size(); }

    [[nodiscard]] std::string to_string() const override;
    [[nodiscard]] std::uint64_t get_mem_usage() const override;

    [[nodiscard]] std::vector<model_base_value> const& get_values() const { return values_; }

private:
    template <typename T> void store(std::uint64_t id, T const& value);
    void set_source(std::uint64_t id, model_base_value::et_source source);

    std::vector<model_base_value> values_;
    mutable std::mutex lock_;
};

// "model_base(name - [0]=1.5 @evBase" line end, ",[1]=..." ..., ")scope(" scope ")".
GRANITE_CIRCUIT_FLATTENED_API std::ostream& operator<<(std::ostream& os, model_base const& card);

class GRANITE_CIRCUIT_FLATTENED_API model_full : public model {
public:
    // A card of `count` empty slots.
    explicit model_full(std::uint64_t count);
    ~model_full() override;

    void set_parameter(std::uint64_t id, double value) override;
    void set_parameter(std::uint64_t id, int value) override;
    void set_parameter(std::uint64_t id, std::string const& value) override;
    [[nodiscard]] double get_double_parameter(std::uint64_t id) const override;
    [[nodiscard]] int get_int_parameter(std::uint64_t id) const override;
    [[nodiscard]] std::string const& get_string_parameter(std::uint64_t id) const override;

    [[nodiscard]] std::string to_string() const override;
    // Its own size, the vector's reserved slots and per value its payload.
    [[nodiscard]] std::uint64_t get_mem_usage() const override;

    [[nodiscard]] std::vector<boost::any> const& get_values() const { return values_; }
    [[nodiscard]] std::uint64_t size() const { return values_.size(); }

private:
    std::vector<boost::any> values_;
};

// "model_full(name - [0]=1.5" line end, ",[1]=3" ..., ")scope(" scope ")".
GRANITE_CIRCUIT_FLATTENED_API std::ostream& operator<<(std::ostream& os, model_full const& card);

} // namespace granite::circuit
