/*
 * Turns root-level statements into entries of a hierarchical database, such as definitions, supply
 * nets, scales, mismatch scopes, ageing settings and root parameters. register_statements connects
 * one handler per node type to a tree walker, which then keeps out of those subtrees; a handler
 * wraps its work in run_guarded and, where it needs the clauses, walks them with a nested walker
 * that fills a local object or a database member. Failures meet in mark_failed, either directly
 * after a refused value or through report_statement_fault, which turns an exception into an error
 * packet.
 */
#include "granite/circuit/ast2hco/statement_handlers.h"

#include "channels.h"
#include "definitions.h"
#include "granite/circuit/ast2hco/age_walkers.h"
#include "granite/circuit/ast2hco/exceptions.h"
#include "granite/circuit/ast2hco/hdl_walker.h"
#include "granite/circuit/ast2hco/statement_walkers.h"
#include "guard.h"
#include "nested_walk.h"

#include <granite/ast/node.h>
#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/language/base.h>

#include <filesystem>
#include <system_error>

namespace granite::circuit::ast2hco {

namespace detail {

// Rethrows the exception in flight to sort it by type, so it may only be called while a catch
// block is handling one; elsewhere the bare throw ends the program. The database is marked failed
// afterwards whatever the type was. With a null statement the fallback location is empty.
void report_statement_fault(hierarchical& database, ast::node const* statement) {
    std::string const here =
        statement != nullptr ? location_text(statement->get_parser_info()) : std::string();
    // A location the fault carries, else the statement's.
    auto const where = [&here](std::string const& own) { return own.empty() ? here : own; };
    try {
        // Clauses are tried from top to bottom, so the specific types have to stand above
        // std::exception.
        throw;
    } catch (invalid_condition const& e) {
        std::string const location = where(e.get_location());
        // Empty only if neither the fault nor the statement has a location; the .1 packet then
        // goes out without the location argument.
        if (location.empty()) {
            channels::error().do_named_packet("EXPRESSION-10.1", e.get_condition());
        } else {
            channels::error().do_named_packet("EXPRESSION-10.2", e.get_condition(), location);
        }
    } catch (invalid_number const& e) {
        std::string const location = where(e.get_location());
        if (location.empty()) {
            channels::error().do_named_packet("EXPRESSION-11.1", e.get_text());
        } else {
            channels::error().do_named_packet("EXPRESSION-11.2", e.get_text(), location);
        }
    } catch (duplicate_supply const& e) {
        // add_supply_map throws this with an empty location, so for its faults the statement's
        // location is the one sent.
        channels::error().do_named_packet("HCO-32", e.get_node(), where(e.get_location()));
    } catch (std::exception const& e) {
        channels::error().do_named_packet("HCO-31", here, std::string(e.what()));
    } catch (...) {
        channels::error().do_named_packet("HCO-31", here, std::string("unknown exception"));
    }
    mark_failed(database);
}

} // namespace detail

using detail::run_guarded;

// Keeps the address of root, so that subcircuit must outlive this object and must not move.
statement_handlers::statement_handlers(hierarchical& database, hierarchy::subcircuit& root,
                                       std::int32_t change_kind)
    : database_(database), root_subcircuit_(&root), change_kind_(change_kind) {}

statement_handlers::~statement_handlers() = default;

// Called from the derived constructor and not from this one. evInstance and evConditional are not
// connected here; netlist_walker has its own handlers for them. A type registered here also enters
// the skip set, so its children are seen only if the handler looks at them or walks them itself.
void statement_handlers::register_statements(ast::walker& tree) {
    using w = statement_handlers;
    using detail::register_handler;
    register_handler(tree, ast::evSubcircuit, this, &w::on_subcircuit);
    register_handler(tree, ast::evPrimitiveSubcircuit, this, &w::on_primitive_subcircuit);
    register_handler(tree, ast::evModel, this, &w::on_model);
    register_handler(tree, ast::evModelSelect, this, &w::on_model_select);
    register_handler(tree, ast::evParamset, this, &w::on_paramset);
    register_handler(tree, ast::evHdlFile, this, &w::on_hdl_file);
    register_handler(tree, ast::evHdl, this, &w::on_hdl);
    register_handler(tree, ast::evHdlSearch, this, &w::on_hdl_search);
    register_handler(tree, ast::evHdlSearchMap, this, &w::on_hdl_search_map);
    register_handler(tree, ast::evHdlConnectModule, this, &w::on_hdl_connect_module);
    register_handler(tree, ast::evHdlMacros, this, &w::on_hdl_macros);
    register_handler(tree, ast::evHdlIncludeDir, this, &w::on_hdl_include_dir);
    register_handler(tree, ast::evScaleInstance, this, &w::on_scale_instance);
    register_handler(tree, ast::evScaleInstanceByModel, this, &w::on_scale_instance_by_model);
    register_handler(tree, ast::evScaleModel, this, &w::on_scale_model);
    register_handler(tree, ast::evExpand, this, &w::on_expand);
    register_handler(tree, ast::evMismatch, this, &w::on_mismatch);
    register_handler(tree, ast::evMismatchParam, this, &w::on_mismatch_param);
    register_handler(tree, ast::evNodeset, this, &w::on_nodeset);
    register_handler(tree, ast::evInitialCondition, this, &w::on_initial_condition);
    register_handler(tree, ast::evFunction, this, &w::on_function);
    register_handler(tree, ast::evNamedValue, this, &w::on_named_value);
    register_handler(tree, ast::evTitle, this, &w::on_title);
    register_handler(tree, ast::evAge, this, &w::on_age);
    register_handler(tree, ast::evAgeModel, this, &w::on_age_model);
}

void statement_handlers::on_subcircuit(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l, [this](callback_values const& v) {
        detail::define_subcircuit(database_, nullptr, v, false,
                                  detail::walkers_of(nested_, database_));
    });
}

void statement_handlers::on_primitive_subcircuit(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l, [this](callback_values const& v) {
        detail::define_subcircuit(database_, nullptr, v, true,
                                  detail::walkers_of(nested_, database_));
    });
}

void statement_handlers::on_model(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l,
                [this](callback_values const& v) { detail::define_model(database_, nullptr, v); });
}

void statement_handlers::on_model_select(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l, [this](callback_values const& v) {
        detail::define_model_select(database_, nullptr, v);
    });
}

void statement_handlers::on_paramset(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l, [this](callback_values const& v) {
        detail::define_paramset(database_, nullptr, v);
    });
}

void statement_handlers::on_hdl_file(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l, [this](callback_values const& v) {
        extract_hdl_file(v.node, v.directory, v.language, database_, nullptr);
    });
}

void statement_handlers::on_hdl(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l, [this](callback_values const& v) {
        // Filled on its own first and shared out below by what it holds, so nothing from it
        // reaches the database if the walk throws.
        hierarchy::hdl_control control;
        detail::walk_nested<hdl_walker>(v.node, v.directory, v.language, database_, control);
        // The supply sets come first: with high_set {vdd} and low_set {gnd} both are merged into
        // the global sets and the rest of control is not looked at. With an empty low_set the
        // second insert adds nothing.
        if (!control.high_set.empty()) {
            database_.high_global_supply_nets.insert(control.high_set.begin(),
                                                     control.high_set.end());
            database_.low_global_supply_nets.insert(control.low_set.begin(), control.low_set.end());
        } else if (control.low_set.empty()) {
            // Both defaults are needed to replace the database's pair. With default_high alone the
            // test moves on to digital_wrapper, and if that is empty the whole control is kept in
            // hdl_controls.
            if (!control.default_high.empty() && !control.default_low.empty()) {
                database_.default_high_supply = control.default_high;
                database_.default_low_supply = control.default_low;
            } else if (!control.digital_wrapper.empty()) {
                database_.digital_wrapper = control.digital_wrapper;
            } else {
                database_.hdl_controls.push_back(control);
            }
        } else {
            database_.low_global_supply_nets.insert(control.low_set.begin(), control.low_set.end());
        }
    });
}

void statement_handlers::on_hdl_search(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l, [this](callback_values const& v) {
        extract_hdl_search(v.node, v.directory, v.language, database_);
    });
}

void statement_handlers::on_hdl_search_map(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l, [this](callback_values const& v) {
        // The walk is written out here instead of using walk_nested because the entry is still
        // read after it.
        ast::walker tree;
        hdl_walker entry(tree, database_, database_.hdl_search);
        tree.real_walk_hierarchy(v.node, v.directory, v.language, tree.skip_root);
        // An entry needs type, alias and aliased name; with one of them empty it is dropped
        // without a packet and without failing the database.
        if (entry.get_type().empty() || entry.get_alias().empty() ||
            entry.get_aliased_name().empty()) {
            return;
        }
        std::string const& type = entry.get_type();
        // The match is exact and case-sensitive, so another word, "VERILOG" included, is entered
        // under ftNone.
        auto const file_type = type == "verilog"      ? hierarchy::hdl_file::ftVerilog
                               : type == "veriloga"   ? hierarchy::hdl_file::ftVerilogA
                               : type == "verilogams" ? hierarchy::hdl_file::ftVerilogAms
                                                      : hierarchy::hdl_file::ftNone;
        database_.hdl_search.insert_alias(file_type, entry.get_aliased_name(), entry.get_alias());
        database_.apply_search_map(file_type, entry.get_aliased_name(),
                                   get_language(v.language).lower_case_names);
    });
}

void statement_handlers::on_hdl_connect_module(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l, [this](callback_values const& v) {
        // The walker is given the database's own hdl_connect, so several such statements work on
        // one object, unlike on_hdl with its fresh control each time.
        detail::walk_nested<hdl_walker>(v.node, v.directory, v.language, database_,
                                        database_.hdl_connect);
    });
}

void statement_handlers::on_hdl_macros(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l, [this](callback_values const& v) {
        detail::walk_nested<hdl_walker>(v.node, v.directory, v.language, database_,
                                        database_.hdl_text_macros);
    });
}

void statement_handlers::on_hdl_include_dir(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l, [this](callback_values const& v) {
        // Kept as written, in statement order; no directory is joined to it here.
        database_.hdl_include_directories.push_back(v.node->get_value());
    });
}

namespace {

enum class scale_kind { instance, instance_by_model, model };

// The device a scale of a device kind and level applies to: the level's entry of the kind's
// level map, else the default level's, else the fallback; the kind itself when none is known.
std::string scaled_device(granite::language::base const& language, std::string const& kind,
                          std::string const& level) {
    granite::language::device const* device = language.find_device(kind);
    // No device of this kind means no level map to consult, so the kind passes through unchanged.
    if (device == nullptr) {
        return kind;
    }
    std::string name;
    // With a level_map of 1 to a and 49 to b and a default_level of 1, level 49 gives b, and level
    // 7, which has no entry, gives a. fallback_kind is used only if the default level has no entry
    // either.
    if (auto const at = device->level_map.find(level); at != device->level_map.end()) {
        name = at->second;
    } else if (auto const fallback = device->level_map.find(device->default_level);
               fallback != device->level_map.end()) {
        name = fallback->second;
    } else {
        name = device->fallback_kind;
    }
    return name.empty() ? kind : name;
}

void read_scale(hierarchical& database, callback_values const& v, scale_kind kind) {
    std::string const& name = v.node->get_value();
    hierarchy::scale& scale = kind == scale_kind::instance ? database.create_instance_scale(name)
                              : kind == scale_kind::model
                                  ? database.create_model_scale(name)
                                  : database.create_instance_by_model_scale(name);
    ast::walker tree;
    // Declared after the tree it registers with and kept past the walk, because the level stays in
    // the walker and not in the scale.
    scale_walker fill(tree, scale);
    tree.real_walk_hierarchy(v.node, v.directory, v.language, tree.skip_root);
    // An instance_by_model scale does not get its master from a level here; for the other two the
    // statement's value is the device kind that scaled_device looks up.
    if (kind != scale_kind::instance_by_model && !fill.get_level().empty()) {
        scale.master = scaled_device(get_language(v.language), name, fill.get_level());
    }
}

} // namespace

void statement_handlers::on_scale_instance(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l, [this](callback_values const& v) {
        read_scale(database_, v, scale_kind::instance);
    });
}

void statement_handlers::on_scale_instance_by_model(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l, [this](callback_values const& v) {
        read_scale(database_, v, scale_kind::instance_by_model);
    });
}

void statement_handlers::on_scale_model(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l,
                [this](callback_values const& v) { read_scale(database_, v, scale_kind::model); });
}

void statement_handlers::on_expand(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l, [this](callback_values const& v) {
        root_subcircuit_->body.expands.push_back(detail::read_expand(v));
    });
}

void statement_handlers::on_mismatch(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l, [this](callback_values const& v) {
        // Only the first child counts; a statement without one, or with another type there,
        // changes nothing.
        if (!v.node->has_children() || (*v.node)[0]->get_type() != ast::evNamedValue) {
            return;
        }
        ast::node const& entry = *(*v.node)[0];
        // A later statement for the same name replaces the suffix, while try_emplace leaves an
        // existing scope alone, so parameters already stored in it are kept.
        database_.mismatch_suffixes[entry.get_value()] = entry[0]->get_value();
        database_.mismatch_scopes.try_emplace(entry.get_value());
    });
}

void statement_handlers::on_mismatch_param(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l, [this](callback_values const& v) {
        if (!v.node->has_children() || (*v.node)[0]->get_type() != ast::evNamedValue) {
            return;
        }
        // Indexing creates the scope if it is not there yet, so storing a parameter does not
        // depend on an earlier evMismatch.
        granite::scope& scope = database_.mismatch_scopes[v.node->get_value()];
        if (!extract_named_value(&scope, (*v.node)[0], v.directory, v.language, true)) {
            mark_failed(database_);
        }
    });
}

void statement_handlers::on_nodeset(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l, [this](callback_values const& v) {
        // The values go into the root subcircuit's own node_sets, the container that on_analysis
        // of netlist_walker also fills for a single analysis.
        detail::walkers_of(nested_, database_).fill_nodesets(root_subcircuit_->body.node_sets, v);
    });
}

void statement_handlers::on_initial_condition(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l, [this](callback_values const& v) {
        detail::walkers_of(nested_, database_)
            .fill_initial_conditions(root_subcircuit_->body.init_conditions, v);
    });
}

void statement_handlers::on_function(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l, [this](callback_values const& v) {
        granite::function const made = detail::read_function(v);
        // Stored under its own name in the parameter scope that on_named_value uses for names
        // without a dot.
        root_subcircuit_->body.parameters.set_function(made.name, made, false);
    });
}

void statement_handlers::on_title(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l,
                [this](callback_values const& v) { database_.title = v.node->get_value(); });
}

void statement_handlers::on_named_value(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l, [this](callback_values const& v) {
        std::string const& name = v.node->get_value();
        // The last dot separates path from parameter: in x1.r1.w it is at index 5, leaving x1.r1
        // and w.
        std::size_t const dot = name.rfind('.');
        bool stored = true;
        if (dot == std::string::npos) {
            stored = extract_named_value(&root_subcircuit_->body.parameters, v.node, v.directory,
                                         v.language, true);
        } else {
            // The full dotted name is the key here, since extract_named_value without a name
            // argument uses the node's value.
            stored = extract_named_value(&database_.instance_override_scope, v.node, v.directory,
                                         v.language, true);
            // The second store is tried only after the first succeeded, so a bad value is reported
            // once.
            if (stored && v.language == "voltaic3") {
                // The native dialect also reads x1.r1.w as a mismatch parameter w of x1.r1.
                granite::scope& scope = database_.mismatch_scopes[name.substr(0, dot)];
                stored = extract_named_value(&scope, name.substr(dot + 1), v.node, v.directory,
                                             v.language);
            }
        }
        if (!stored) {
            mark_failed(database_);
        }
    });
}

void statement_handlers::on_age(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l, [this](callback_values const& v) {
        std::string const location = location_text(v.node->get_parser_info());
        // The setting can be made once: if the mode is no longer disabled, the new statement is
        // refused before its walk, so the setting already there stays as it was.
        if (database_.age_setting.mode != hierarchy::age::evModeDisabled) {
            channels::error().do_named_packet("AGE-6", location);
            mark_failed(database_);
            return;
        }
        detail::walk_nested<age_walker>(v.node, v.directory, v.language, database_,
                                        database_.age_setting);
        // The ageing data a run reads is found from the directory of the netlist that names
        // it first, as its other files are; one not there is taken as written (from the
        // working directory). The file measure mode writes is a result: its name stays.
        hierarchy::age& age = database_.age_setting;
        // For example, directory /work/net and file stress.dat give /work/net/stress.dat if that
        // is a regular file, else stress.dat stays. A file with a root directory, or an empty
        // directory, skips the lookup.
        if (age.mode == hierarchy::age::evModeAge && !age.file.empty() && !v.directory.empty() &&
            !std::filesystem::path(age.file).has_root_directory()) {
            // The overload with an error code returns false for a path that cannot be examined,
            // instead of throwing out of the handler.
            std::error_code error;
            std::filesystem::path const beside = std::filesystem::path(v.directory) / age.file;
            if (std::filesystem::is_regular_file(beside, error))
                age.file = beside.generic_string();
        }
        // Runs last, so it judges the setting with the file name already resolved.
        if (!database_.age_setting.check_valid(location)) {
            mark_failed(database_);
        }
    });
}

void statement_handlers::on_age_model(boost::any& n, boost::any& d, boost::any& l) {
    run_guarded(database_, n, d, l, [this](callback_values const& v) {
        // Built outside the map and assigned after the walk, so a walk that throws never reaches
        // the assignment, and a second model of the same name replaces the first as a whole.
        hierarchy::age_model model;
        model.name = v.node->get_value();
        detail::walk_nested<age_model_walker>(v.node, v.directory, v.language, database_, model);
        database_.age_models[model.name] = model;
    });
}

} // namespace granite::circuit::ast2hco
