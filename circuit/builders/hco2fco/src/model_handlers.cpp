// The model events: full, base, override, mismatch and aged cards become model cards of the
// flattened circuit, each set up from its record and then extracted.
//
// A card that arrives twice under one name keeps the first (quietly, as does a full card of a
// type that has no table at all); a derived card whose parent the circuit does not hold fails
// its event with "EXPANDER-64".
#include "granite/circuit/hco2fco/expansion_walker.h"

#include "channels.h"

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/exceptions.h>
#include <granite/circuit/flattened/expansion/model.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/models.h>

#include <algorithm>
#include <cstdint>

namespace granite::circuit::hco2fco {

namespace {

// What the expander's scopes resolve with: expressions waiting only for node values or for
// the analysis variables are complete.
constexpr int csResolveMode = granite::scope::evModeControlsLater | granite::scope::evModeRuntime;

expansion::model const& model_of(boost::any& value) {
    return *boost::any_cast<expansion::model const*>(value);
}

// Room for a new full or base card: every parameter of the type's table, or, for a table whose
// cards give their values by position, one slot per parameter the card gives. A positional
// table may still declare named parameters, whose defaults the extraction writes under their
// own ids: the card then also reaches the highest of those ids.
std::uint64_t card_size(parameter_table const& table, expansion::model const& item) {
    if (table.is_positional()) {
        std::uint64_t slots = item.parameters.get_params().size();
        for (auto const& [name, declared] : table.get_parameters()) {
            static_cast<void>(name);
            slots = std::max(slots, declared.id + 1);
        }
        return slots;
    }
    return table.get_num_real() + table.get_num_integer() + table.get_num_text();
}

// The card's scope takes the record's parameters and is resolved under the parent that the
// card was given (its subcircuit's scope, or none).
void take_parameters(model& card, expansion::model const& item) {
    granite::scope& target = card.get_scope();
    target.clear();
    target.copy_from(item.parameters);
    target.resolve_expressions(csResolveMode);
}

void take_polarity(model& card, expansion::model const& item) {
    if (item.polarity == "n") {
        card.set_polarity(1);
    } else if (item.polarity == "p") {
        card.set_polarity(2);
    }
}

// The rest of a new card's set-up after its scope, table and language: polarity, the type's
// preprocessor, and the extraction, whose failure fails the event.
void finish_card(model& card, expansion::model const& item, granite::status& event_status) {
    take_polarity(card, item);
    if (devices::has_model_preprocessor(item.master)) {
        card.set_preprocessor(devices::get_model_preprocessor(item.master));
    }
    if (!card.extract_parameters(true)) {
        fail(event_status);
    }
}

void set_up_card(model& card, expansion::model const& item, parameter_table const& table) {
    take_parameters(card, item);
    card.set_parameter_table(&table);
    card.set_language(item.language);
}

void link_to_subcircuit(flattened& circuit, id const& model_id, std::string const& instparent) {
    id const& subcircuit_id = circuit.get_names().get_map(id::evSubcircuit).find(instparent);
    if (!subcircuit_id.empty()) {
        circuit.get_models().set_parent_subcircuit(model_id, subcircuit_id);
    }
}

// The override and aged events are one handler.
void make_override(flattened& circuit, expansion::model const& item,
                   granite::status& event_status) {
    if (!devices::has_model_parameter_table(item.master)) {
        return;
    }
    parameter_table const& table = devices::get_model_parameter_table(item.master);
    model_override* card =
        circuit.create_model_override(item.name, item.base_model, item.instparent);
    set_up_card(*card, item, table);
    finish_card(*card, item, event_status);
}

} // namespace

void expansion_walker::on_model_full(boost::any& status_value, boost::any& item) {
    granite::status& event_status = event_status_of(status_value);
    expansion::model const& record = model_of(item);
    guarded(event_status, record.name, [&] {
        try {
            parameter_table const& table = devices::get_model_parameter_table(record.master);
            id const model_id = fco->get_names().get_map(id::evModel).add_name(record.name);
            // The expander sends the card again for every device of the model: the first card
            // stays, found here where the duplicate's exception cost more than the card itself.
            if (fco->get_models().find_model(model_id) != nullptr) {
                return;
            }
            model_full* card =
                fco->get_models().create_model_full(model_id, card_size(table, record));
            card->set_name(record.name);
            link_to_subcircuit(*fco, model_id, record.instparent);
            set_up_card(*card, record, table);
            finish_card(*card, record, event_status);
        } catch (invalid_device_type const&) {
            // no table for the type, and no fallback's either
        } catch (duplicate_id const&) {
            // the first card of the name stays
        }
    });
}

void expansion_walker::on_model_base(boost::any& status_value, boost::any& item) {
    granite::status& event_status = event_status_of(status_value);
    expansion::model const& record = model_of(item);
    guarded(event_status, record.name, [&] {
        if (!devices::has_model_parameter_table(record.master)) {
            return;
        }
        try {
            parameter_table const& table = devices::get_model_parameter_table(record.master);
            id const model_id = fco->get_names().get_map(id::evModel).add_name(record.name);
            if (fco->get_models().find_model(model_id) != nullptr) {
                return; // as for a full card
            }
            model_base* card =
                fco->get_models().create_model_base(model_id, card_size(table, record));
            card->set_name(record.name);
            set_up_card(*card, record, table);
            take_polarity(*card, record);
            // A base card's own extraction may miss what only its derived cards give.
            static_cast<void>(card->extract_parameters(true));
            for (std::string const& name : record.override_params) {
                try {
                    card->set_override(table.get_parameter(name).id);
                } catch (invalid_parameter const&) {
                    // a name the type does not know: the others are still marked
                }
            }
        } catch (duplicate_id const&) {
            // the first card of the name stays
        }
    });
}

void expansion_walker::on_model_override(boost::any& status_value, boost::any& item) {
    granite::status& event_status = event_status_of(status_value);
    expansion::model const& record = model_of(item);
    guarded(event_status, record.name, [&] {
        try {
            make_override(*fco, record, event_status);
        } catch (duplicate_id const&) {
            // the first card of the name stays
        }
    });
}

void expansion_walker::on_model_aged(boost::any& status_value, boost::any& item) {
    on_model_override(status_value, item);
}

void expansion_walker::on_model_mismatch(boost::any& status_value, boost::any& item) {
    granite::status& event_status = event_status_of(status_value);
    expansion::model const& record = model_of(item);
    guarded(event_status, record.name, [&] {
        if (!devices::has_model_parameter_table(record.master)) {
            return;
        }
        try {
            parameter_table const& table = devices::get_model_parameter_table(record.master);
            names_impl::map& model_names = fco->get_names().get_map(id::evModel);
            id const model_id = model_names.add_name(record.name);
            id const parent_id = model_names.find(record.base_model);
            model_mismatch* card = fco->get_models().create_model_mismatch(model_id, parent_id);
            card->set_name(record.name);
            link_to_subcircuit(*fco, model_id, record.instparent);
            set_up_card(*card, record, table);
            card->set_instance_parameters(record.instance_parameters);
            card->set_mismatch_parameters(record.mismatch_parameters);
            finish_card(*card, record, event_status);
        } catch (duplicate_id const&) {
            // the first card of the name stays
        }
    });
}

} // namespace granite::circuit::hco2fco
