// HDL search directories and HDL file records from the statements of a netlist.
#include "channels.h"
#include "granite/circuit/ast2hco/builder_utils.h"
#include "granite/circuit/ast2hco/hdl_walker.h"
#include "nested_walk.h"

#include <granite/ast/node.h>
#include <granite/circuit/hierarchical/errors.h>
#include <granite/circuit/hierarchical/hdl_file.h>
#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/language/base.h>

#include <osprey/os/os.h>

#include <filesystem>
#include <iostream>
#include <locale>

namespace granite::circuit::ast2hco {

namespace fs = std::filesystem;
using hierarchy::hdl_file;

// Environment references are expanded first, so the root test below sees the real path and not the
// written text. With directory "/proj", "va/res.va" becomes "/proj/va/res.va", while "/lib/res.va"
// stays as it is.
std::string resolve_hdl_path(std::string const& text, std::string const& directory) {
    fs::path path(osprey::os::expand_from_env(text));
    // An empty directory leaves a relative path relative, to be resolved against the working
    // directory of the process.
    if (!path.has_root_directory() && !directory.empty()) {
        path = fs::path(directory) / path;
    }
    // The generic form has forward slashes on every platform. The result also serves as part of
    // the record key, so the spelling matters beyond opening the file.
    return path.generic_string();
}

// Adds one directory to the database's search list, in statement order and without a check for
// repeats. The block and the language play no part: a search statement inside a block still acts
// on the whole database.
void extract_hdl_search(ast::node* node, std::string const& directory,
                        std::string const& /*language_name*/, hierarchical& database,
                        hierarchy::block* /*block*/) {
    std::string const path = resolve_hdl_path(node->get_value(), directory);
    std::error_code error;
    // The overload with an error code does not throw: a missing path, a plain file and a failed
    // query all give false and end in the HCO-23 report.
    if (fs::is_directory(path, error)) {
        database.hdl_search_directories.push_back(path);
        return;
    }
    error_output("HCO-23", path, node->get_parser_info());
    mark_failed(database);
}

// The path is resolved here, yet the directory is passed on as well, because the nested walk over
// the statement's settings needs it. The final false marks the record as named by a statement and
// not requested through the builder.
void extract_hdl_file(ast::node* node, std::string const& directory,
                      std::string const& language_name, hierarchical& database,
                      hierarchy::block* block) {
    extract_hdl_file(resolve_hdl_path(node->get_value(), directory), node, directory, language_name,
                     database, block, false);
}

namespace {

// Works on its own copy, one char at a time, under the global locale as it stands at the call.
std::string to_lower(std::string text) {
    std::locale const locale;
    for (char& c : text) {
        c = std::tolower(c, locale);
    }
    return text;
}

// One item of a record registered under its name N: L, the lower-case form, becomes an alias
// of N in the record's table when it differs (always, for the connect kinds), and in the
// block's or the database's table of the kind once the item exists.
template <class Create>
void register_item(std::string const& name, bool lower_case_names, bool record_always,
                   granite::alias_map& record_aliases, hierarchy::et_alias_kind kind,
                   hierarchical& database, hierarchy::block* block, Create&& create) {
    // With lower-case names on, "Res" gives res -> Res in the record's table and, after creation,
    // in the outer table. "res" gives nothing for a module, but for a connect kind the record's
    // table still gets res -> res.
    std::string const lower = to_lower(name);
    if (lower_case_names && (lower != name || record_always)) {
        record_aliases.insert_alias(lower, name);
    }
    // The outer alias waits for this call: if creation throws, no block or database alias is left
    // pointing at an item that does not exist. The record's own alias is already in place by then.
    create();
    if (lower_case_names && lower != name) {
        // An item created in a block has its alias in that block alone; the database's table
        // serves those created without one.
        granite::alias_map& map =
            block != nullptr ? block->aliases.edit(kind) : database.aliases[kind];
        map.insert_alias(lower, name);
    }
}

// Reports the exception in flight for the record of path (a plain line for the unexpected).
void report_hdl_failure(std::string const& path, ast::node const* node) {
    // A record may be requested without a statement; the location is then built from a null info.
    granite::parser::info const* info = node != nullptr ? node->get_parser_info() : nullptr;
    std::string const location = location_text(info);
    try {
        // Rethrows the current exception to sort it by type, so this function may be called only
        // from inside a catch handler. With no exception in flight, a bare throw ends the program.
        throw;
    } catch (hierarchy::invalid_hdl_file const&) {
        error_output("HCO-9", path, info);
    } catch (hierarchy::invalid_hdl_file_path const&) {
        error_output("HCO-10", path, info);
    } catch (hierarchy::invalid_hdl_file_extension const&) {
        error_output("HCO-11", path, info);
    } catch (hierarchy::duplicate_hdl_module_in_file const& e) {
        // These content faults carry the name of the offending item, which the packet needs
        // besides the path and the location; the path faults above need only the file.
        channels::error().do_named_packet("HCO-17", e.get_name(), path, location);
    } catch (hierarchy::invalid_hdl_module_in_file const& e) {
        channels::error().do_named_packet("HCO-25.2", e.get_name(), path, location);
    } catch (hierarchy::duplicate_hdl_discipline_in_file const& e) {
        channels::error().do_named_packet("HCO-26", e.get_name(), path, location);
    } catch (hierarchy::duplicate_hdl_connect_rules_in_file const& e) {
        channels::error().do_named_packet("HCO-18", e.get_name(), path, location);
    } catch (std::exception const& e) {
        std::cout << "utils:982 - Unhandled exception caught: " << e.what() << std::endl;
    }
}

// Steps of a new record after its creation: the statement's settings and alias, macros,
// include directories, extraction and registration.
void fill_new_record(hdl_file& record, std::string const& path, ast::node* node,
                     std::string const& directory, std::string const& language_name,
                     granite::language::base const& language, hierarchical& database,
                     hierarchy::block* block) {
    // Without a statement there are no settings and no alias to read, and the work goes straight
    // on to macros and include directories.
    if (node != nullptr) {
        record.set_parser_info_ptr(node->get_parser_info());
        ast::walker tree;
        // Constructing the walker registers its handlers on the tree, so it must come before the
        // walk. It is held here as a named object because the alias and the aliased name are read
        // from it afterwards.
        hdl_walker settings(tree, database, record);
        tree.real_walk_hierarchy(node, directory, language_name, tree.skip_root);
        // An aliased name given by the statement is stored before any extraction runs, and it is
        // also the first choice as the base of the alias below.
        if (!settings.get_aliased_name().empty()) {
            record.aliased_module = settings.get_aliased_name();
        }
        // The statement's alias needs a base name. With alias "fast" and orig "res", the search
        // map gets "fast" for "res". With the alias alone, the base is the record's
        // aliased_module, and the file is extracted early if that is still empty.
        if (!settings.get_alias().empty()) {
            record.alias = settings.get_alias();
            std::string base = settings.get_aliased_name();
            if (base.empty()) {
                if (record.aliased_module.empty()) {
                    record.extract();
                }
                base = record.aliased_module;
            }
            database.hdl_search.insert_alias(record.type, base, record.alias);
        }
    }
    // The record points at the database's macros and does not copy them, so the database must
    // outlive this use and later macro changes show through the pointer.
    record.macros = &database.hdl_text_macros;
    record.include_directories.clear();
    // The database's own directories come first, then those of each parent outwards. A child with
    // [a] under a parent with [b, c] gives [a, b, c], so nearer directories come before inherited
    // ones.
    for (hierarchical const* d = &database; d != nullptr; d = d->get_parent()) {
        record.include_directories.insert(record.include_directories.end(),
                                          d->hdl_include_directories.begin(),
                                          d->hdl_include_directories.end());
    }
    // Extraction needs the macros and include directories set above, and registration reads the
    // modules, paramsets and connect items of the extracted record. The three steps must keep this
    // order.
    record.extract();
    register_hdl_file_contents(record, path, language, database, block);
}

} // namespace

// Creates and fills a record the first time a file is named for a given key, and only refreshes
// the settings after that. builder_flag is stored as the record's extraction_call in both cases.
// The node may be null, the block too.
void extract_hdl_file(std::string const& path, ast::node* node, std::string const& directory,
                      std::string const& language_name, hierarchical& database,
                      hierarchy::block* block, bool builder_flag) {
    // Looked up outside the try block below, so an exception from it goes to the caller and is not
    // reported as a fault of the HDL file.
    granite::language::base const& language = get_language(language_name);
    // The key takes in the block when there is one, so a lookup made for a block differs from one
    // made for the database as a whole. It has to match the key under which create_hdl_file stores
    // the record.
    std::string const key = block != nullptr ? hierarchical::get_hdl_file_map_name(*block, path)
                                             : hierarchical::build_hco_name("hdlfile", path);

    if (auto const existing = database.hdl_files.find(key); existing != database.hdl_files.end()) {
        // Named again: only the settings are read again.
        hdl_file& record = *existing->second;
        // Options and force are cleared first because the walker only sets what the statement
        // names, and it can turn force on but not off. Without the reset, a repeat without "force"
        // would keep the earlier one.
        record.extraction_call = builder_flag;
        record.options.clear();
        record.forced = false;
        if (node != nullptr) {
            record.set_parser_info_ptr(node->get_parser_info());
            detail::walk_nested<hdl_walker>(node, directory, language_name, database, record);
        }
        return;
    }

    // Creation, settings, extraction and registration share this block, so a standard exception
    // from any of them gives one report and a failed database, and the caller carries on.
    // Exceptions of other types pass through.
    try {
        hdl_file& record = block != nullptr ? database.create_hdl_file(*block, path)
                                            : database.create_hdl_file(path);
        record.extraction_call = builder_flag;
        fill_new_record(record, path, node, directory, language_name, language, database, block);
    } catch (std::exception const&) {
        report_hdl_failure(path, node);
        mark_failed(database);
    }
}

// Makes the contents of an extracted record known to the block, or to the database when the block
// is null. The record's type decides which kinds of item are created, and every created item keeps
// the path and the record's key as its way back to the file.
void register_hdl_file_contents(hdl_file& record, std::string const& path,
                                granite::language::base const& language, hierarchical& database,
                                hierarchy::block* block) {
    bool const lower_case_names = language.lower_case_names;

    // The creating functions are picked as member pointers, one for the database and one for a
    // block, so the registration below is written once for all three languages. The type of each
    // pointer selects the overload.
    for (auto const& [name, module] : record.modules) {
        using create_fn = hierarchy::hdl_module& (hierarchical::*)(std::string const&);
        using create_in_fn =
            hierarchy::hdl_module& (hierarchical::*)(hierarchy::block&, std::string const&);
        create_fn create = nullptr;
        create_in_fn create_in = nullptr;
        // The Verilog-A kind is the starting value, which is why its case below sets only the two
        // functions.
        hierarchy::et_alias_kind kind = hierarchy::evAliasHdlVaModule;
        switch (record.type) {
        case hdl_file::ftVerilogAms:
            create = &hierarchical::create_hdl_vams_module;
            create_in = &hierarchical::create_hdl_vams_module;
            kind = hierarchy::evAliasHdlVamsModule;
            break;
        case hdl_file::ftVerilog:
            create = &hierarchical::create_hdl_v_module;
            create_in = &hierarchical::create_hdl_v_module;
            kind = hierarchy::evAliasHdlVModule;
            break;
        case hdl_file::ftVerilogA:
            create = &hierarchical::create_hdl_va_module;
            create_in = &hierarchical::create_hdl_va_module;
            break;
        default:
            continue; // no module kind of that language
        }
        // The name and the module enter the lambda through init captures because C++17 does not
        // let a lambda capture a structured binding directly.
        register_item(name, lower_case_names, false, record.module_aliases, kind, database, block,
                      [&, &item_name = name, &source = module] {
                          hierarchy::hdl_module& made =
                              block != nullptr ? (database.*create_in)(*block, item_name)
                                               : (database.*create)(item_name);
                          // The copy comes first, so that the name, file and key assigned after it
                          // stand whatever the source held.
                          made.copy_data(source);
                          made.name = item_name;
                          made.file = path;
                          made.file_key = record.key;
                      });
        // Runs once the module is registered, so the search map is applied to a name that already
        // exists. Paramsets below follow the same order; connect items get no such step.
        database.apply_search_map(record.type, name, lower_case_names);
    }

    for (auto const& [name, paramset] : record.paramsets) {
        // Only Verilog-AMS and Verilog-A have a paramset kind here. Those of a record of another
        // type are passed over without a report.
        bool const ams = record.type == hdl_file::ftVerilogAms;
        if (!ams && record.type != hdl_file::ftVerilogA) {
            continue;
        }
        register_item(
            name, lower_case_names, false, record.paramset_aliases,
            ams ? hierarchy::evAliasHdlVamsParamset : hierarchy::evAliasHdlVaParamset, database,
            block, [&, &item_name = name, &source = paramset] {
                hierarchy::hdl_paramset& made =
                    ams ? (block != nullptr ? database.create_hdl_vams_paramset(*block, item_name)
                                            : database.create_hdl_vams_paramset(item_name))
                        : (block != nullptr ? database.create_hdl_va_paramset(*block, item_name)
                                            : database.create_hdl_va_paramset(item_name));
                made.file = path;
                made.file_key = record.key;
                // Of the source paramset only the module it refers to is carried over; the rest of
                // its data stays in the file record.
                made.module = source.module;
            });
        database.apply_search_map(record.type, name, lower_case_names);
    }

    if (record.type != hdl_file::ftVerilogAms) {
        return; // connect modules and rules are Verilog-AMS only
    }
    for (auto const& [name, module] : record.connect_modules) {
        // The true asks for the record's alias even when the name is already in lower case. The
        // outer table still gets one only when the two forms differ.
        register_item(name, lower_case_names, true, record.connect_module_aliases,
                      hierarchy::evAliasHdlVamsConnectModule, database, block,
                      [&, &item_name = name, &source = module] {
                          hierarchy::hdl_module& made =
                              block != nullptr
                                  ? database.create_hdl_vams_connect_module(*block, item_name)
                                  : database.create_hdl_vams_connect_module(item_name);
                          made.copy_data(source);
                          made.file = path;
                          made.file_key = record.key;
                      });
    }
    for (auto const& [name, rules] : record.connect_rules) {
        // The rules themselves are not copied: the registered item has the name it is created
        // under and the way back to the file. The cast only marks the binding as used.
        static_cast<void>(rules);
        register_item(name, lower_case_names, true, record.connect_rules_aliases,
                      hierarchy::evAliasHdlVamsConnectRules, database, block,
                      [&, &item_name = name] {
                          hierarchy::hdl_connect_rules& made =
                              block != nullptr
                                  ? database.create_hdl_vams_connect_rules(*block, item_name)
                                  : database.create_hdl_vams_connect_rules(item_name);
                          made.file = path;
                          made.file_key = record.key;
                      });
    }
}

} // namespace granite::circuit::ast2hco
