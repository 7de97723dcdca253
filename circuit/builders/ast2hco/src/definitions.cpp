/*
 * Turns a statement node into an item of the hierarchical database. The functions for named items
 * create the item under the node's name, report a name already taken, record language and
 * location, and then walk the node into the item; a null block means the top level. body_walkers
 * keeps its four kinds of walker from statement to statement, while the other kinds get a new one
 * from walk_nested. Subcircuits and conditionals first take a nesting level, counted per thread,
 * since their bodies can hold more of the same.
 */
#include "definitions.h"

#include "channels.h"
#include "granite/circuit/ast2hco/conditional_walker.h"
#include "granite/circuit/ast2hco/exceptions.h"
#include "granite/circuit/ast2hco/instance_walkers.h"
#include "granite/circuit/ast2hco/model_walkers.h"
#include "granite/circuit/ast2hco/statement_walkers.h"
#include "granite/circuit/ast2hco/subcircuit_walker.h"
#include "nested_walk.h"

#include <granite/ast/node.h>
#include <granite/circuit/hierarchical/errors.h>
#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/language/base.h>
#include <granite/params/function.h>
#include <osprey/os/stack.h>

#include <type_traits>

namespace granite::circuit::ast2hco::detail {

using hierarchy::block;

namespace {

// Subcircuit definitions and conditional blocks hold statements that nested walkers read, one
// chain of stack frames a level: a statement nested deeper than this, or deeper than the stack
// has room for, is refused (HCO-33) and its body left unread, so that a small netlist cannot
// overflow the stack.
constexpr std::uint64_t csMostNestingLevels = 1000;
// Counted per thread because each thread has its own stack; the count runs across all walkers and
// databases the thread works on.
thread_local std::uint64_t glNestingLevels = 0;

// One level of nesting for the life of the object, when the limit allows it.
class nesting_level {
public:
    // With 999 levels open the next one is entered as the 1000th; with 1000 open it is refused.
    // The stack test can refuse sooner, and the packet then shows a count below the limit, which
    // tells the two causes apart.
    nesting_level(hierarchical& database, callback_values const& v)
        : entered_(glNestingLevels < csMostNestingLevels && !osprey::os::stack_nearly_full()) {
        if (entered_) {
            ++glNestingLevels;
            return;
        }
        channels::error().do_named_packet("HCO-33", glNestingLevels, csMostNestingLevels,
                                          location_text(v.node->get_parser_info()));
        mark_failed(database);
    }
    // A copy would give the same level back twice.
    nesting_level(nesting_level const&) = delete;
    nesting_level& operator=(nesting_level const&) = delete;
    ~nesting_level() {
        // A refused object took no level and so returns none. The destructor also runs when an
        // exception leaves the body, so the count stays right for the next statement.
        if (entered_) {
            --glNestingLevels;
        }
    }
    [[nodiscard]] bool entered() const { return entered_; }

private:
    bool entered_;
};

// Language and location of a new item; its body then comes from the walker.
void mark_item(hierarchy::object& item, granite::language::et_id language,
               callback_values const& v) {
    item.language = language;
    item.set_parser_info_ptr(v.node->get_parser_info());
}

// Reports a second definition of the statement's name against the one that holds it.
void report_duplicate(hierarchical& database, char const* id, callback_values const& v,
                      hierarchy::object const* existing) {
    mark_failed(database);
    // A null existing item is allowed: error_output then sends the id and name without locations.
    error_output(id, v.node->get_value(), v.node->get_parser_info(),
                 existing != nullptr ? existing->parser_info.get() : nullptr);
}

// Gives null for a missing key instead of throwing, which report_duplicate accepts.
template <class Map> hierarchy::object const* find_key(Map const& map, std::string const& key) {
    auto const found = map.find(key);
    return found != map.end() ? found->second.get() : nullptr;
}

} // namespace

template <class Walker, class Target>
Walker& body_walkers::aim(reusable<Walker>& with, Target& target) {
    // The handlers are connected to the tree when the walker is constructed, at the first
    // statement of its kind; later statements only change the target.
    if (with.walker) {
        with.walker->retarget(target);
    } else if constexpr (std::is_constructible_v<Walker, ast::walker&, hierarchical&, Target&>) {
        // Chosen at compile time: a walker whose constructor takes the database gets it, the
        // others get the tree and target alone.
        with.walker = std::make_unique<Walker>(with.tree, database_, target);
    } else {
        with.walker = std::make_unique<Walker>(with.tree, target);
    }
    return *with.walker;
}

template <class Walker, class Target>
void body_walkers::fill(reusable<Walker>& with, Target& target, callback_values const& v) {
    aim(with, target);
    with.tree.real_walk_hierarchy(v.node, v.directory, v.language, with.tree.skip_root);
}

void body_walkers::fill_instance(hierarchy::instance& target, callback_values const& v,
                                 bool top_level) {
    instance_walker& walker = aim(instances_, target);
    // Set for every statement, since the reused walker would otherwise keep the choice made for
    // the previous instance.
    walker.set_compile_later(top_level);
    // A statement of pins, master and parameters (nearly every one) needs no walk; the direct
    // fill makes room for the pins itself, from the children it reads anyway.
    if (walker.fill_directly(*v.node, v.directory, v.language)) {
        return;
    }
    // The pins are known before the walk: one allocation in place of a growing vector.
    std::size_t pins = 0;
    std::size_t const count = v.node->child_count();
    if (count > 1) { // a vector already: asking for it changes nothing
        // A child pointer may be null, so it is tested before its type is read.
        for (ast::node const* child : v.node->get_children()) {
            pins += child != nullptr && child->get_type() == ast::evPin ? 1 : 0;
        }
    } else if (count == 1) {
        ast::node const* child = v.node->child(0);
        pins += child != nullptr && child->get_type() == ast::evPin ? 1 : 0;
    }
    // Adds to the pins already there: none present and three pin nodes among five children reserve
    // room for 3.
    target.pins.reserve(target.pins.size() + pins);
    instances_.tree.real_walk_hierarchy(v.node, v.directory, v.language, instances_.tree.skip_root);
}

// Remembers a single name: the registered names A, B, A in turn cost three look-ups, while A, A, B
// cost two.
granite::language::et_id body_walkers::language_id(std::string const& name) {
    if (language_id_ != granite::language::evIdNone && name == language_name_) {
        return language_id_;
    }
    granite::language::et_id const id = get_language_id(name);
    // An unknown name is not kept, so it is looked up again next time and does not push out the
    // good entry.
    if (id != granite::language::evIdNone) {
        language_name_ = name;
        language_id_ = id;
    }
    return id;
}

void body_walkers::fill_subcircuit(hierarchy::subcircuit& target, callback_values const& v) {
    fill(subcircuits_, target, v);
}

void body_walkers::fill_nodesets(granite::circuit::nodesets& target, callback_values const& v) {
    fill(nodesets_, target, v);
}

void body_walkers::fill_initial_conditions(granite::circuit::initial_conditions& target,
                                           callback_values const& v) {
    fill(initial_conditions_, target, v);
}

body_walkers& walkers_of(std::unique_ptr<body_walkers>& slot, hierarchical& database) {
    if (!slot) {
        // The walkers hold a reference to this database, so a slot must stay with one database,
        // which must outlive it.
        slot = std::make_unique<body_walkers>(database);
    }
    return *slot;
}

void define_instance(hierarchical& database, block& in, callback_values const& v,
                     body_walkers& walkers) {
    // Compares addresses, not contents: only the root subcircuit's own body counts as top level.
    define_instance(database, in, v, walkers,
                    &in == &database.get_writeable_root_subcircuit().body);
}

void define_instance(hierarchical& database, block& in, callback_values const& v,
                     body_walkers& walkers, bool top_level) {
    std::string const& name = v.node->get_value();
    hierarchy::instance* made = nullptr;
    // Only the creation is inside the try, so an exception from filling the instance goes on to
    // the caller and is not taken for a duplicate.
    try {
        made = &in.create_instance(name, hierarchy::instance::evTypeUnspecified);
    } catch (hierarchy::duplicate_instance const&) {
        report_duplicate(database, "HCO-1.2", v, &in.get_instance(name));
        return;
    }
    mark_item(*made, walkers.language_id(v.language), v);
    // The top level's values are evaluated once, when its records go to the devices; a body's
    // are copied per instance of its subcircuit, and a compiled copy is cheaper than a compile.
    walkers.fill_instance(*made, v, top_level);
}

void define_subcircuit(hierarchical& database, block* in, callback_values const& v, bool primitive,
                       body_walkers& walkers) {
    granite::language::base const& language = get_language(v.language);
    // A language that does not lower its names asks for a lower-case alias besides the name as
    // written.
    bool const lower_case_alias = !language.lower_case_names;
    // Taken before the creation, so a refused subcircuit leaves no entry in the database, and held
    // to the end of the function, so that it covers the walk of the body.
    nesting_level const level(database, v);
    if (!level.entered()) {
        return;
    }
    std::string const& name = v.node->get_value();
    hierarchy::subcircuit* made = nullptr;
    try {
        made = in != nullptr ? &database.create_subcircuit(*in, name, lower_case_alias)
                             : &database.create_subcircuit(name, lower_case_alias);
    } catch (hierarchy::duplicate_subcircuit const&) {
        // Inside a block the map key is the nested name built from block and name, not the bare
        // name.
        hierarchy::object const* existing =
            in != nullptr ? find_key(database.subcircuits, in->get_nested_subcircuit_name(name))
                          : &database.get_subcircuit(name);
        report_duplicate(database, "HCO-4.2", v, existing);
        return;
    }
    mark_item(*made, language.language_id, v);
    if (primitive) {
        made->primitive = true;
    }
    walkers.fill_subcircuit(*made, v);
}

// Tries a plain creation first and looks at the earlier item only when the name is taken. A
// permitted redefinition copies the old model, removes it, creates the name again, puts the copy
// back and walks the new statement over it.
void define_model(hierarchical& database, block* in, callback_values const& v) {
    granite::language::base const& language = get_language(v.language);
    std::string const& name = v.node->get_value();
    auto const create = [&](bool lower_case_alias) -> hierarchy::model_actual& {
        return in != nullptr ? database.create_model(*in, name, lower_case_alias)
                             : database.create_model(name, lower_case_alias);
    };
    auto const existing_model = [&]() -> hierarchy::model const& {
        return in != nullptr ? database.get_model(*in, name) : database.get_model(name);
    };
    auto const fill = [&](hierarchy::model_actual& model) {
        mark_item(model, language.language_id, v);
        walk_nested<model_walker>(v.node, v.directory, v.language, database, model);
    };

    hierarchy::model_actual* first = nullptr;
    try {
        first = &create(!language.lower_case_names);
    } catch (hierarchy::duplicate_model const&) {
        first = nullptr; // named before: perhaps a redefinition
    }
    if (first != nullptr) {
        fill(*first);
        return;
    }
    hierarchy::model const& existing = existing_model();
    // The name may belong to a model of another class, such as a model_select; the cast then gives
    // null and the statement is a duplicate.
    auto const* actual = dynamic_cast<hierarchy::model_actual const*>(&existing);
    // Only the first child counts, so a special function further on does not permit a
    // redefinition. The test for children comes first because indexing a node without any throws.
    bool const opens_with_function =
        v.node->has_children() && (*v.node)[0]->get_type() == ast::evSpecialFunction;
    // Two plain models clash; a special function on either side is enough to go on.
    if (actual == nullptr || (!opens_with_function && !actual->special_function)) {
        report_duplicate(database, "HCO-3.2", v, &existing);
        return;
    }
    // The new statement adds to and overrides the earlier definition.
    hierarchy::model_actual const earlier = *actual;
    // The name must be free before it is created again, or create would throw duplicate_model.
    // From here on existing and actual must not be used, as the model they refer to has been
    // removed; the copy stands in for it.
    if (in != nullptr) {
        database.remove_model(*in, name);
    } else {
        database.remove_model(name);
    }
    hierarchy::model_actual* made = nullptr;
    try {
        // The alias of the first definition stays with the name; it is not entered twice.
        made = &create(false);
    } catch (hierarchy::duplicate_model const&) {
        report_duplicate(database, "HCO-3.2", v, &existing_model());
        return;
    }
    *made = earlier;
    // Has to follow the assignment: the new language, location and body go over the copied ones,
    // whereas the other order would wipe them out.
    fill(*made);
}

// Shares its names with the models: a name already taken by either arrives here as
// duplicate_model.
void define_model_select(hierarchical& database, block* in, callback_values const& v) {
    granite::language::base const& language = get_language(v.language);
    std::string const& name = v.node->get_value();
    hierarchy::model_select* made = nullptr;
    try {
        made = in != nullptr ? &database.create_model_select(*in, name, !language.lower_case_names)
                             : &database.create_model_select(name, !language.lower_case_names);
    } catch (hierarchy::duplicate_model const&) {
        hierarchy::object const* existing = nullptr;
        if (in != nullptr) {
            // The name may be an alias in the block, so it is resolved before the key of kind
            // "mod" is built from it.
            std::string const& resolved = in->aliases[hierarchy::evAliasModel].lookup(name, true);
            std::string const key = hierarchical::build_hco_name(*in, "mod", resolved);
            existing = find_key(database.models, key);
            // A name refused as taken but absent under its key is not reported as a duplicate: the
            // database is failed and the exception goes to the caller.
            if (existing == nullptr) {
                mark_failed(database);
                throw hierarchy::invalid_model(key);
            }
        } else {
            existing = &database.get_model(name);
        }
        report_duplicate(database, "HCO-3.2", v, existing);
        return;
    }
    mark_item(*made, language.language_id, v);
    walk_nested<model_select_walker>(v.node, v.directory, v.language, *made);
}

void define_paramset(hierarchical& database, block* in, callback_values const& v) {
    granite::language::base const& language = get_language(v.language);
    std::string const& name = v.node->get_value();
    hierarchy::paramset* made = nullptr;
    try {
        made = in != nullptr ? &database.create_paramset(*in, name, !language.lower_case_names)
                             : &database.create_paramset(name, !language.lower_case_names);
    } catch (hierarchy::duplicate_paramset const&) {
        // Paramsets in a block are keyed by the kind "ps" and the name as written, with no alias
        // look-up.
        hierarchy::object const* existing =
            in != nullptr
                ? find_key(database.paramsets, hierarchical::build_hco_name(*in, "ps", name))
                : &database.get_paramset(name);
        report_duplicate(database, "HCO-5.2", v, existing);
        return;
    }
    mark_item(*made, language.language_id, v);
    walk_nested<paramset_walker>(v.node, v.directory, v.language, database, *made);
}

granite::expression make_condition(callback_values const& v) {
    try {
        return make_expression(v.node->get_value(), v.language);
    } catch (granite::invalid_expression const&) {
        // Replaces the expression error by one that carries the netlist location as well as the
        // text.
        throw invalid_condition(v.node->get_value(), location_text(v.node->get_parser_info()));
    }
}

void define_conditional(hierarchical& database, block& in, callback_values const& v) {
    nesting_level const level(database, v);
    if (!level.entered()) {
        return;
    }
    // The condition is compiled before create_conditional is entered, so an invalid one throws
    // without leaving an empty conditional in the block.
    hierarchy::conditional& made = in.create_conditional(make_condition(v));
    // Called without a branch, so the walker made here is the one that looks for the true and
    // false nodes.
    walk_nested<conditional_walker>(v.node, v.directory, v.language, database, made);
}

granite::function read_function(callback_values const& v) {
    granite::function made;
    made.name = v.node->get_value();
    walk_nested<function_walker>(v.node, v.directory, v.language, made);
    return made;
}

hierarchy::expand read_expand(callback_values const& v) {
    hierarchy::expand made;
    try {
        walk_nested<expand_walker>(v.node, v.directory, v.language, made);
    } catch (duplicate_supply const& e) {
        // An exception that already names a place passes unchanged; only one without gets the
        // location of this statement.
        if (!e.get_location().empty()) {
            throw;
        }
        throw duplicate_supply(e.get_node(), location_text(v.node->get_parser_info()));
    }
    return made;
}

void add_global_nets(block& in, callback_values const& v) {
    // A statement without nets is accepted and adds nothing.
    if (!v.node->has_children()) {
        return;
    }
    for (ast::node const* net : v.node->get_children()) {
        in.global_nets.insert(net->get_value());
    }
}

} // namespace granite::circuit::ast2hco::detail
