// Model expansion: the model of an instance resolved in the right scope, fired as one full
// model or as a shared base with a derived model per enclosing instance (nested models), per
// device (mismatch and aged models); model selections pick their first accepted candidate.
#include "internal.h"

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/language/framework.h>
#include <granite/params/expression_impl/param.h>

namespace granite::circuit {

using expansion::state;

namespace {

// Ends the base name of an aged model in expand_nested_model, so that it does not share a name
// with the base made from the same key without ageing.
constexpr char const* csAgedSuffix = "___aged___";

// The parameters the statement gives as expressions (true) or as plain values (false).
std::vector<std::string> given_as(hierarchy::model_actual const& model, bool expressions) {
    std::vector<std::string> names;
    for (auto const& [name, entry] : model.parameters.get_params()) {
        if (entry.is_expression() == expressions) {
            names.push_back(name);
        }
    }
    return names;
}

// Rebuilds the scope from the entries that are not named and then replaces the original. The
// parent is carried over first, so that the entries kept can still refer to names outside the
// scope. Names that the scope does not hold are ignored.
void erase_params(granite::scope& s, std::vector<std::string> const& names) {
    granite::scope kept;
    kept.set_parent(s.get_parent());
    for (auto const& [name, entry] : s.get_params()) {
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            kept.override_param_from(name, s, name);
        }
    }
    s = kept;
}

} // namespace

namespace {

// The device type an entry gives a level: the level's type, else the default level's, else
// the entry's own; the master itself when that is empty or the kind has no entry.
std::string mapped_type(granite::language::et_id language, std::string const& master,
                        std::string const& level) {
    auto const* l = granite::language::framework::instance().find_language(language);
    auto const* entry = l == nullptr ? nullptr : l->find_device(master);
    if (entry == nullptr) {
        return master;
    }
    // The choice starts from the weakest answer and is overwritten by a better one. With a level
    // map of 1 to "a" and 2 to "b" and a default level of 1, level 2 gives "b" and level 9 gives
    // "a"; with no entry for 1 either, level 9 gives the fallback kind, or the master when that is
    // empty.
    std::string kind = entry->fallback_kind;
    if (auto const found = entry->level_map.find(level); found != entry->level_map.end()) {
        kind = found->second;
    } else if (auto const dflt = entry->level_map.find(entry->default_level);
               dflt != entry->level_map.end()) {
        kind = dflt->second;
    }
    return kind.empty() ? master : kind;
}

} // namespace

namespace expansion {

// Works in two passes: the first collects the names to change and the second rewrites them, so the
// scope is not modified while its entries are being walked.
void keep_text_parameters_as_words(granite::scope& model_scope,
                                   hierarchy::model_actual const& statement) {
    parameter_table const* const table = devices::find_model_parameter_table(
        mapped_type(statement.language, statement.master, statement.level));
    if (table == nullptr) {
        return;
    }
    std::vector<std::string> texts;
    for (auto const& [name, entry] : model_scope.get_params()) {
        if (entry.type != granite::scope::param::evExpression) {
            continue;
        }
        auto const alias = table->get_aliases().find(name);
        // The alias serves only to find the declaration in the table. The name collected is the
        // one written in the scope, since that is the entry to be rewritten.
        std::string const& target = alias != table->get_aliases().end() ? alias->second : name;
        auto const found = table->get_parameters().find(target);
        if (found != table->get_parameters().end() &&
            found->second.get_type() == parameter::evText) {
            texts.push_back(name);
        }
    }
    for (std::string const& name : texts) {
        // The expression is taken out as a copy before the same entry is written again as a text
        // expression.
        granite::expression const word = model_scope.get_expression(name);
        model_scope.set_param_str_expr(name, word, false);
    }
}

// Follows the same two passes as the version for models, but takes the kind as already mapped and
// looks in the instance table.
void keep_text_instance_parameters_as_words(granite::scope& instance_scope,
                                            std::string const& kind) {
    // Most instances give numbers only: no table look-up for them.
    bool any = false;
    for (auto const& [name, entry] : instance_scope.get_params()) {
        if (entry.type == granite::scope::param::evExpression) {
            any = true;
            break;
        }
    }
    if (!any) {
        return;
    }
    parameter_table const* const table = devices::find_instance_parameter_table(kind);
    if (table == nullptr) {
        return;
    }
    std::vector<std::string> texts;
    for (auto const& [name, entry] : instance_scope.get_params()) {
        if (entry.type != granite::scope::param::evExpression) {
            continue;
        }
        // As for models, the table is searched under the name behind the alias while the scope
        // entry keeps its written name.
        auto const alias = table->get_aliases().find(name);
        std::string const& target = alias != table->get_aliases().end() ? alias->second : name;
        auto const found = table->get_parameters().find(target);
        if (found != table->get_parameters().end() &&
            found->second.get_type() == parameter::evText) {
            texts.push_back(name);
        }
    }
    for (std::string const& name : texts) {
        granite::expression const word = instance_scope.get_expression(name);
        instance_scope.set_param_str_expr(name, word, false);
    }
}

} // namespace expansion

// Maps the state's master through the instance's language, with no level given, so the kind comes
// from the default level or the fallback unless the map has an entry for the empty level. Without
// the language tables the master is returned as it stands.
std::string expander::map_instance_master(state const& s, hierarchy::instance const& inst) {
    if (!use_language) {
        return s.instmaster;
    }
    // The language tables stay put while a circuit expands, and instances of one master
    // mostly follow each other: the last answer is kept.
    if (!mapped_master_.valid || mapped_master_.language != inst.language ||
        mapped_master_.master != s.instmaster) {
        mapped_master_.kind = mapped_type(inst.language, s.instmaster, "");
        mapped_master_.language = inst.language;
        mapped_master_.master = s.instmaster;
        mapped_master_.valid = true;
    }
    return mapped_master_.kind;
}

// The version for a model statement goes by the model's own language and level, which can differ
// from the instance's, and so does not use the answer kept above.
std::string expander::map_instance_master(hierarchy::model_actual const& model) {
    return use_language ? mapped_type(model.language, model.master, model.level) : model.master;
}

// Expands the model first and the device second. The order matters because the model step settles
// realmaster, which may change with the level or the nonlinear check, and returns the name that
// the device refers to.
void expander::expand_device_from_model(state& s, hierarchy::instance const& inst,
                                        hierarchy::model const& model, pin_map const& pins,
                                        net_set const& globals) {
    // The aged flag has to be set before the model is expanded: it sends the instance to
    // expand_nested_model, which makes a derived model for this device alone.
    if (auto const* age = active_age(); age != nullptr && age->mode == hierarchy::age::evModeAge &&
                                        age_file.is_open() && age_file.has_instance(s.name)) {
        s.aged = true;
    }
    std::string model_name;
    hierarchy::function const* function = nullptr;
    if (model.kind == hierarchy::model::csKindActual) {
        auto const& actual = static_cast<hierarchy::model_actual const&>(model);
        model_name = (s.found || s.mismatch_found || s.aged) ? expand_nested_model(s, inst, actual)
                                                             : expand_model(s, inst, actual);
        // A plain pointer into the model statement, which keeps the ownership; the statement must
        // outlive the use of the state.
        function = actual.special_function.get();
    } else if (model.kind == hierarchy::model::csKindSelect) {
        model_name =
            expand_model_select(s, inst, static_cast<hierarchy::model_select const&>(model));
    }
    // The device expands on the instance's own state, which the walk sets up afresh for the
    // next instance: it is given what a copy of it held (a copy left the supplies, the
    // suffixes and the flags below at their empty values), and the pins and the record's
    // parameters move to the device instead of being copied.
    s.supply_pins.clear();
    s.high_supply.clear();
    s.low_supply.clear();
    s.mismatch_suffix.clear();
    s.model_suffix.clear();
    s.expand_conflict = false;
    s.unusable_master = false;
    // The device is expanded under the type that the model step settled, no longer under the name
    // written on the instance.
    s.instmaster = s.realmaster;
    s.model = model_name;
    s.function = function;
    expand_device(s, inst, pins, globals);
}

// Returns the prepared scope and type kept for a top-level model, or null when the caller must
// expand the statement itself. An entry holds for one statement and one root scope; when either
// differs it is reset, which also clears the record of having been fired.
expander::top_model_memo* expander::reusable_top_model(state const& s,
                                                       hierarchy::model_actual const& model) {
    granite::scope const* const root = &s.root_state().scope;
    auto [found, made] = top_models_.try_emplace(model.key);
    top_model_memo& memo = found->second;
    if (!made && memo.statement == &model && memo.root == root) {
        // A statement found not reusable is remembered as such, so the parameters are not examined
        // again for each instance.
        return memo.reusable ? &memo : nullptr;
    }
    memo = top_model_memo{};
    memo.statement = &model;
    memo.root = root;
    // Expressions may draw random numbers or read values that change; scale warnings name the
    // card each time it is made.
    bool plain =
        model.parameters.get_functions().empty() && !hierarchy.has_model_scale(model.master);
    for (auto const& [name, entry] : model.parameters.get_params()) {
        plain = plain && !entry.is_expression();
    }
    // When the expansion fails the half-made scope is dropped and null is returned. expand_model
    // then expands the statement again itself and reports the failure there, for each instance.
    if (!plain || !s.expand_top_level_model_scope(memo.prepared, model)) {
        memo.prepared = granite::scope();
        return nullptr;
    }
    memo.reusable = true;
    memo.type = map_instance_master(model);
    return &memo;
}

// Fires a model that does not depend on the instance's place in the hierarchy and returns its key
// as the name for the device. With a reusable memo the scope is prepared once and the firing is
// skipped while the type and the parent stay the same.
std::string expander::expand_model(state& s, hierarchy::instance const& inst,
                                   hierarchy::model_actual const& model) {
    // expand_model_select calls this method directly for a top-level candidate, without looking at
    // the mismatch flag, so the flag must be tested here as well.
    if (s.mismatch_found) {
        return expand_nested_model(s, inst, model);
    }
    top_model_memo* const memo = reusable_top_model(s, model);
    std::string type = memo != nullptr ? memo->type : map_instance_master(model);
    s.realmaster = type;
    s.scalemaster = model.master;
    s.scalemodel = model.name;
    granite::scope fresh;
    // The right-hand tests run only when nothing was kept and the expansion failed. If
    // process_failed_resolve_for_snd accepts the scope there is no error; otherwise the error is
    // reported and the model is still fired with what the scope holds.
    if (memo == nullptr && !s.expand_top_level_model_scope(fresh, model) &&
        (!allow_snd_parameters || !process_failed_resolve_for_snd(fresh))) {
        error("EXPANDER-11", model.name, model.get_parser_info());
        report_scope_unresolved(fresh);
    }
    granite::scope const& prepared = memo != nullptr ? memo->prepared : fresh;
    // The check takes the instance, so two instances of one model may end with different types.
    // That is why the memo compares the type it fired last, and why realmaster is written a second
    // time.
    if (devices::has_nonlinear_check(type)) {
        type = check_model_nonlinear(s, type, inst, prepared);
        s.realmaster = type;
    }
    // Only the last firing is remembered. Three instances of one type under parents A, A and B
    // fire the model twice, for the first and the third; a fourth under A fires it again.
    if (memo != nullptr && memo->fired && memo->fired_master == type &&
        memo->fired_instparent == s.instparent) {
        return model.key;
    }
    expansion::model record(model.key);
    record.master = type;
    record.polarity = model.type;
    record.language = model.language;
    record.instparent = s.instparent;
    record.parameters = prepared;
    // The scaling reads the record's name, master and polarity and changes its parameters, so it
    // has to follow all those assignments. It works on the record's copy, which leaves the kept
    // scope unscaled for the next use.
    apply_model_scale(record, s.scalemaster);
    fire_model_full(record);
    if (memo != nullptr) {
        memo->fired = true;
        memo->fired_master = type;
        memo->fired_instparent = s.instparent;
    }
    return model.key;
}

// Splits a model into a base with the plain values and a derived model with the parameters given
// as expressions, whose values depend on where the instance stands. Returns the derived name, or
// the key when there is nothing to split off and one full model is enough.
std::string expander::expand_nested_model(state& s, hierarchy::instance const& inst,
                                          hierarchy::model_actual const& model) {
    std::string type = map_instance_master(model);
    s.realmaster = type;
    s.scalemaster = model.master;
    std::string base_name = model.key;
    granite::scope prepared;
    // Owned here so that the prepared scope's parents outlive it.
    granite::scope defaults;
    granite::scope instance_scope;
    granite::scope mismatch_scope;
    granite::scope prepared_instance;
    if (!s.mismatch_found) {
        if (!s.expand_model_scope(prepared, model) &&
            (!allow_snd_parameters || !process_failed_resolve_for_snd(prepared))) {
            error("EXPANDER-11", model.name, model.get_parser_info());
            report_scope_unresolved(prepared);
        }
    } else {
        if (active_report != nullptr) {
            auto& entry = active_report->mismatches[s.name];
            entry.suffix = s.model_suffix;
            for (auto const& variable : model.parameters.get_expression_variables()) {
                // Variables are sorted for the report by the end of their names, with case
                // ignored: "vth_MM" is listed under this instance, "tox_snd" under the report as a
                // whole.
                if (expansion::ends_with_nocase(variable, "_mm")) {
                    entry.variables.insert(variable);
                }
                if (expansion::ends_with_nocase(variable, "_snd")) {
                    active_report->snd_parameters.insert(variable);
                }
            }
        }
        if (!allow_snd_parameters) {
            instance_scope = inst.parameters;
            // An instance without a mismatch scope of its own goes on with an empty one.
            if (auto const found = hierarchy.global_mismatch_scopes.find(s.name);
                found != hierarchy.global_mismatch_scopes.end()) {
                mismatch_scope = found->second;
            }
            if (default_scope_getter) {
                defaults = default_scope_getter(type);
            }
            prepared_instance = defaults;
            if (!s.expand_model_scope(prepared, model, instance_scope, prepared_instance,
                                      mismatch_scope)) {
                error("EXPANDER-44", s.name, model.name, model.get_parser_info());
            }
        }
    }
    if (devices::has_nonlinear_check(type)) {
        // The check has to see scaled values, but the prepared scope must stay unscaled because
        // each record made from it below is scaled on its own. The scaling is therefore done on a
        // probe that is never fired.
        expansion::model probe(model.key);
        probe.master = type;
        probe.polarity = model.type;
        probe.parameters = prepared;
        apply_model_scale(probe, s.scalemaster);
        type = check_model_nonlinear(s, type, inst, probe.parameters);
        s.realmaster = type;
    }
    granite::scope base_part = prepared;
    granite::scope instance_part = prepared;
    // The base loses what the statement gives as expressions and the instance part loses what it
    // gives as plain values. From tox=2 and vth='v0+dv' the base keeps tox and the instance part
    // keeps vth.
    erase_params(base_part, given_as(model, true));
    erase_params(instance_part, given_as(model, false));
    granite::scope aged_instance;
    if (s.aged) {
        base_name += csAgedSuffix;
        // May move parameters from the base part to the instance part, so it must run before the
        // test for an empty instance part and before either record is filled.
        age_model(s, inst, model, type, base_part, instance_part, aged_instance);
    }
    auto const fill = [&](expansion::model& record) {
        record.master = type;
        record.polarity = model.type;
        record.language = model.language;
        record.instparent = s.instparent;
    };
    if (instance_part.get_params().empty()) {
        expansion::model full(model.key);
        fill(full);
        full.parameters = prepared;
        apply_model_scale(full, s.scalemaster);
        fire_model_full(full);
        return model.key;
    }
    expansion::model base(base_name);
    fill(base);
    base.parameters = base_part;
    // The base lists the names that its derived models supply, including those that ageing has
    // just moved over.
    for (auto const& [name, entry] : instance_part.get_params()) {
        base.override_params.insert(name);
    }
    apply_model_scale(base, s.scalemaster);
    fire_model_base(base);
    // Mismatch and ageing give values for one device, so the derived model is named after the
    // device; otherwise all instances under one parent share a name. For device x1.m1 under x1 and
    // the key nch the names are "inst(x1.m1)nch" and "inst(x1)nch".
    bool const per_device = s.mismatch_found || s.aged;
    std::string const derived_name =
        "inst(" + (per_device ? s.name : s.instparent) + ")" + model.key;
    expansion::model derived(derived_name);
    fill(derived);
    derived.base_model = base_name;
    derived.parameters = instance_part;
    if (s.mismatch_found) {
        derived.instance_parameters = instance_scope;
        derived.mismatch_parameters = mismatch_scope;
    }
    apply_model_scale(derived, s.scalemaster);
    // Mismatch is tested first, so a device that has both mismatch and ageing is fired as a
    // mismatch model, with its aged values in the parameters.
    if (s.mismatch_found) {
        fire_model_mismatch(derived);
    } else if (s.aged) {
        fire_model_aged(derived);
    } else {
        fire_model_override(derived);
    }
    return derived_name;
}

// Replaces each parameter named by the age model with its aged value and puts it in the instance
// part, so that the base no longer carries it. A model without an age model is left unchanged.
void expander::age_model(state& s, hierarchy::instance const& inst,
                         hierarchy::model_actual const& model, std::string const& type,
                         granite::scope& base_part, granite::scope& instance_part,
                         granite::scope& instance_scope) {
    hierarchy::age_model const* age_model = nullptr;
    try {
        age_model = &hierarchy.get_age_model(model.name);
    } catch (hierarchy::invalid_age_model const&) {
        return;
    }
    auto const* age = active_age();
    granite::scope defaults;
    if (default_scope_getter) {
        defaults = default_scope_getter(type);
    }
    instance_scope = defaults;
    s.prepare_instance_scope(inst.parameters, instance_scope);
    for (auto const& [param, entry] : age_model->parameters.get_params()) {
        double current = 0.0;
        // The instance part is asked before the base. A value found in the base is erased there,
        // as it returns in the instance part; a parameter in neither starts from 0. With vth=0.4
        // in the base and the expression 'age:curr_value+0.05', the base loses vth and the
        // instance part gets 0.45.
        if (instance_part.find_entry(param) != nullptr) {
            current = instance_part.get_double(param);
        } else if (base_part.find_entry(param) != nullptr) {
            current = base_part.get_double(param);
            erase_params(base_part, {param});
        }
        double aged_value = 0.0;
        // A plain number in the age model replaces the current value outright, without reading the
        // age data.
        if (!entry.is_expression()) {
            aged_value = age_model->parameters.get_double(param);
        } else {
            granite::expression e = age_model->parameters.get_expression(param);
            e.set_variable("age:curr_value", current);
            e.set_variable("age:cycle_time", age == nullptr ? 0.0 : age->cycle_time);
            e.set_variable("age:life_time", age == nullptr ? 0.0 : age->life_time);
            using granite::expression_impl::param;
            for (auto const& variable : e.get_param_names(false, param::evNormal)) {
                // A value in the age file takes precedence over an instance parameter of the same
                // name. A variable in neither is reported and left unset, and the evaluation is
                // still tried.
                if (age_file.is_open() && age_file.has_value(s.name, variable)) {
                    e.set_variable(variable, age_file.get_value(s.name, variable));
                } else if (instance_scope.find_entry(variable) == nullptr) {
                    error("AGE-7", model.name, s.name, variable);
                } else {
                    double v = 0.0;
                    try {
                        v = instance_scope.get_double(variable);
                    } catch (std::exception const&) {
                        v = 0.0;
                    }
                    e.set_variable(variable, v);
                }
            }
            try {
                // A null result, one that is not a real number, or an exception from the
                // evaluation gives an aged value of 0.
                auto const value = e.eval(0);
                aged_value = value != nullptr && value->is_real() ? value->get_double() : 0.0;
            } catch (std::exception const&) {
                aged_value = 0.0;
            }
        }
        instance_part.set_param(param, aged_value, false);
        if (active_report != nullptr) {
            active_report->aged_values[s.name + "." + model.name][param] = {current, aged_value};
        }
    }
}

// Tries the candidates in order and expands the first that check_mselect accepts. The last one is
// expanded even when it is refused, so of three refused candidates the third is used. An empty
// list gives an empty name.
std::string expander::expand_model_select(state& s, hierarchy::instance const& inst,
                                          hierarchy::model_select const& select) {
    expansion::model_select record(select.name);
    record.candidates = select.candidates;
    for (std::size_t i = 0; i < select.candidates.size(); ++i) {
        std::string const& candidate = select.candidates[i];
        bool const last = i + 1 == select.candidates.size();
        search_list models = s.search;
        // The search is narrowed to models on a copy, leaving the state's own search list as it
        // was. A nested model takes precedence over a top-level one of the same name.
        models.remove_all_but(search_list::itModel);
        auto const [key, found, kind] = s.find_nested_block(candidate, models);
        try {
            hierarchy::model const& model =
                found ? hierarchy.get_nested_model(key) : hierarchy.get_model(candidate);
            if (model.kind != hierarchy::model::csKindActual) {
                // A candidate that is itself a selection is treated like an unknown model. Either
                // one ends the whole selection with an error and an empty name; later candidates
                // are not tried.
                throw hierarchy::invalid_model(candidate);
            }
            auto const& actual = static_cast<hierarchy::model_actual const&>(model);
            // The test runs for the last candidate too, so its errors are reported even though its
            // answer no longer decides anything.
            bool const accepted = check_mselect(s, inst, actual, !found);
            if (accepted || last) {
                return found ? expand_nested_model(s, inst, actual) : expand_model(s, inst, actual);
            }
        } catch (hierarchy::invalid_model const&) {
            error("EXPANDER-5", candidate, select.name, select.get_parser_info());
            return "";
        }
    }
    return "";
}

// Prepares the device and the model as they would be for firing, scaling included, and lets the
// kind's own check decide on them. Neither record is fired. A kind without such a check accepts
// the first candidate offered.
bool expander::check_mselect(state& s, hierarchy::instance const& inst,
                             hierarchy::model_actual const& model, bool top_level) {
    std::string const type = map_instance_master(model);
    if (!devices::has_mselect(type)) {
        return true;
    }
    // The scaling of the trial device reads this, so it must name the present candidate and not
    // the one tried before.
    s.scalemaster = model.master;
    expansion::full_device d(s.name, s.instparent);
    d.local_name = inst.name;
    d.master = type;
    d.model = model.key;
    granite::scope instance_scope;
    if (!s.expand_instance_scope(instance_scope, inst)) {
        error("EXPANDER-10", s.name, inst.get_parser_info());
    }
    d.parameters = instance_scope;
    apply_instance_scale(d, s.scalemaster);
    apply_instance_by_model_scale(d, s.scalemaster, s.scalemodel);
    granite::scope prepared;
    granite::scope prepared_instance;
    granite::scope mismatch_scope;
    bool ok = false;
    if (!s.mismatch_found) {
        ok = top_level ? s.expand_top_level_model_scope(prepared, model)
                       : s.expand_model_scope(prepared, model);
    } else {
        if (auto const found = hierarchy.global_mismatch_scopes.find(s.name);
            found != hierarchy.global_mismatch_scopes.end()) {
            mismatch_scope = found->second;
        }
        ok = top_level ? s.expand_top_level_model_scope(prepared, model, prepared_instance,
                                                        mismatch_scope)
                       : s.expand_model_scope(prepared, model, inst.parameters, prepared_instance,
                                              mismatch_scope);
        if (top_level) {
            prepared_instance.copy_from(inst.parameters);
        }
    }
    // A candidate whose parameters do not resolve counts as refused, so the selection moves on to
    // the next one after the report.
    if (!ok) {
        error("EXPANDER-11", model.name, model.get_parser_info());
        report_scope_unresolved(prepared);
        return false;
    }
    expansion::model record(model.key);
    record.master = type;
    record.polarity = model.type;
    record.language = model.language;
    record.instparent = s.instparent;
    record.parameters = prepared;
    // The limits are compared with scaled values on both sides, so the scaling has to come before
    // the check.
    apply_model_scale(record, s.scalemaster);
    return devices::get_mselect(type).check(d.parameters, record.parameters, record.polarity);
}

// Gives the master as written in the statement; map_instance_master is what turns it into a device
// type.
std::string expander::get_master_from_model(state& /*s*/, hierarchy::model_actual const& model) {
    return model.master;
}

// Takes the first candidate to stand for the whole selection, without testing whether it would be
// accepted for an instance. The look-up and the error are those of expand_model_select.
std::string expander::get_master_from_model_select(state& s,
                                                   hierarchy::model_select const& select) {
    if (select.candidates.empty()) {
        return "";
    }
    std::string const& candidate = select.candidates.front();
    search_list models = s.search;
    models.remove_all_but(search_list::itModel);
    auto const [key, found, kind] = s.find_nested_block(candidate, models);
    try {
        hierarchy::model const& model =
            found ? hierarchy.get_nested_model(key) : hierarchy.get_model(candidate);
        if (model.kind != hierarchy::model::csKindActual) {
            throw hierarchy::invalid_model(candidate);
        }
        return static_cast<hierarchy::model_actual const&>(model).master;
    } catch (hierarchy::invalid_model const&) {
        error("EXPANDER-5", candidate, select.name, select.get_parser_info());
        return "";
    }
}

void expander::apply_model_scale(expansion::model& m, std::string const& scale_master) {
    if (!hierarchy.has_model_scale(scale_master)) {
        return;
    }
    // The key for the scale is what stands in a closing "mod(...)": a model named "x1.mod(nch)" is
    // looked up as "nch", while "nch" does not match and is looked up as it is. The pattern is
    // static so that it is compiled once.
    static osprey::regex::pattern const marker(R"(^.*mod\(([^\)]+)\)$)");
    std::string key = m.name;
    std::vector<std::string> match;
    if (marker.match(m.name, match)) {
        key = match[1];
    }
    std::vector<std::string> left;
    // The names that scale_parameter puts in the list are each reported with a warning; the model
    // is used all the same.
    m.scale_parameter(hierarchy.get_model_scale(scale_master, key, m.master, m.polarity), &left);
    for (auto const& p : left) {
        expansion::channels::send_warning("EXPANDER-60", m.name, p);
    }
}

} // namespace granite::circuit
