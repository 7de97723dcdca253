/*
 * Copies the named values of an HDL statement into one target record: a control, a file, a connect
 * module, a search map or a macro set. The constructor chosen fixes the target, since it sets that
 * one pointer and registers only the handlers that use it. The walk over the tree then calls the
 * handlers, which write to the target as they go. An alias, an aliased name or a search map type
 * stays in the walker, and the caller reads it after the walk, so the walker must live until then.
 */
#include "granite/circuit/ast2hco/hdl_walker.h"

#include "granite/circuit/ast2hco/builder_utils.h"
#include "nested_walk.h"

#include <granite/ast/node.h>
#include <granite/circuit/hierarchical/hdl_file.h>
#include <granite/circuit/hierarchical/hdl_macros.h>
#include <granite/circuit/hierarchical/hdl_records.h>
#include <granite/circuit/hierarchical/hdl_search_map.h>
#include <granite/circuit/hierarchical/hierarchical.h>

namespace granite::circuit::ast2hco {

using detail::register_handler;

// Shared start of the other constructors. It sets no target and registers nothing, so a walker
// made this way alone reacts to no node.
hdl_walker::hdl_walker(hierarchical& database) : database_(&database) {}

// All three types enter the skip set for every target, even where only named values have a
// handler. The root is skipped because it is the statement itself; its children hold the settings.
void hdl_walker::prepare(ast::walker& tree) {
    for (auto type : {ast::evNamedValue, ast::evHdlSupplies, ast::evHdlDigitalWrapper}) {
        tree.skip_set.insert(type);
    }
    tree.skip_root = true;
}

// The only target with supplies and a digital wrapper, hence three handlers where the others have
// one. The handlers keep a pointer to this object, so it must stay in place while the tree is
// walked.
hdl_walker::hdl_walker(ast::walker& tree, hierarchical& database, hierarchy::hdl_control& control)
    : hdl_walker(database) {
    control_ = &control;
    register_handler(tree, ast::evNamedValue, this, &hdl_walker::on_named_value_control);
    register_handler(tree, ast::evHdlSupplies, this, &hdl_walker::on_hdl_supplies_control);
    register_handler(tree, ast::evHdlDigitalWrapper, this, &hdl_walker::on_hdl_digital_wrapper);
    prepare(tree);
}

hdl_walker::hdl_walker(ast::walker& tree, hierarchical& database, hierarchy::hdl_file& file)
    : hdl_walker(database) {
    file_ = &file;
    register_handler(tree, ast::evNamedValue, this, &hdl_walker::on_named_value_file);
    prepare(tree);
}

hdl_walker::hdl_walker(ast::walker& tree, hierarchical& database,
                       hierarchy::hdl_connect_module& connect_module)
    : hdl_walker(database) {
    connect_module_ = &connect_module;
    register_handler(tree, ast::evNamedValue, this, &hdl_walker::on_named_value_cm);
    prepare(tree);
}

hdl_walker::hdl_walker(ast::walker& tree, hierarchical& database,
                       hierarchy::hdl_search_map& search_map)
    : hdl_walker(database) {
    search_map_ = &search_map;
    register_handler(tree, ast::evNamedValue, this, &hdl_walker::on_named_value_searchmap);
    prepare(tree);
}

hdl_walker::hdl_walker(ast::walker& tree, hierarchical& database, hierarchy::hdl_macros& macros)
    : hdl_walker(database) {
    macros_ = &macros;
    register_handler(tree, ast::evNamedValue, this, &hdl_walker::on_named_value_macros);
    prepare(tree);
}

hdl_walker::~hdl_walker() = default;

namespace {

// The name and the value text of a named value.
std::pair<std::string const&, std::string const&> name_and_value(ast::node const* named) {
    // The value is the text of the first child, so the node must have one. Both results are
    // references into the tree and last only as long as it does.
    return {named->get_value(), (*named)[0]->get_value()};
}

} // namespace

// Names other than these two are passed over without a report.
void hdl_walker::on_named_value_control(boost::any& n, boost::any& d, boost::any& l) {
    auto const [name, value] = name_and_value(callback_values(n, d, l).node);
    if (name == "inst") {
        control_->instance = value;
    } else if (name == "name") {
        control_->name = value;
    }
}

// The text of the supplies node says which list its children fill. A node without children changes
// nothing.
void hdl_walker::on_hdl_supplies_control(boost::any& n, boost::any& d, boost::any& l) {
    ast::node const* supplies = callback_values(n, d, l).node;
    std::string const& kind = supplies->get_value();
    if (!supplies->has_children()) {
        return;
    }
    for (ast::node const* child : supplies->get_children()) {
        if (child->get_type() == ast::evNamedValue) {
            // A named child is a pair: under "high", a child vdd with value 1.8 gives
            // high_map["vdd"] = "1.8". Pairs under another kind go to the low map. Plain children
            // are sorted by the exact kind below.
            auto const [name, value] = name_and_value(child);
            (kind == "high" ? control_->high_map : control_->low_map)[name] = value;
        } else if (kind == "high") {
            control_->high_set.push_back(child->get_value());
        } else if (kind == "low") {
            control_->low_set.push_back(child->get_value());
        } else if (kind == "default_high") {
            // There is one default per side, so with several children the last one stands.
            control_->default_high = child->get_value();
        } else if (kind == "default_low") {
            control_->default_low = child->get_value();
        }
    }
}

void hdl_walker::on_hdl_digital_wrapper(boost::any& n, boost::any& d, boost::any& l) {
    control_->digital_wrapper = callback_values(n, d, l).node->get_value();
}

// The alias and the aliased name are kept in the walker and not in the file, as the caller still
// has to find a base name for the alias.
void hdl_walker::on_named_value_file(boost::any& n, boost::any& d, boost::any& l) {
    auto const [name, value] = name_and_value(callback_values(n, d, l).node);
    if (name == "file") {
        file_->path = value;
        // The file's type follows from its path, so both are updated together.
        file_->extract_file_type(value);
    } else if (name == "options") {
        file_->options = value;
    } else if (name == "force") {
        file_->forced = true;
    } else if (name == "is_digital") {
        // Only the exact text "yes" means digital; "Yes" or "1" gives false.
        file_->digital = value == "yes";
    } else if (name == "alias") {
        alias_ = value;
    } else if (name == "orig") {
        aliased_name_ = value;
    }
}

// "type" is taken out as the module's own type, and type_given records that it was stated. Every
// other name is a parameter, and one that cannot be extracted marks the database failed without
// stopping the walk.
void hdl_walker::on_named_value_cm(boost::any& n, boost::any& d, boost::any& l) {
    callback_values const v(n, d, l);
    if (v.node->get_value() == "type") {
        connect_module_->type = (*v.node)[0]->get_value();
        connect_module_->type_given = true;
    } else if (!extract_named_value(&connect_module_->parameters, v.node, v.directory, v.language,
                                    false)) {
        mark_failed(*database_);
    }
}

// These go to the walker's own fields, not to the search map: an entry needs type, alias and
// original name together, and they arrive one node at a time.
void hdl_walker::on_named_value_searchmap(boost::any& n, boost::any& d, boost::any& l) {
    auto const [name, value] = name_and_value(callback_values(n, d, l).node);
    if (name == "type") {
        type_ = value;
    } else if (name == "alias") {
        alias_ = value;
    } else if (name == "orig") {
        aliased_name_ = value;
    }
}

// Every named value is a macro here, so no name has a special meaning.
void hdl_walker::on_named_value_macros(boost::any& n, boost::any& d, boost::any& l) {
    auto const [name, value] = name_and_value(callback_values(n, d, l).node);
    macros_->set_macro(name, value);
}

} // namespace granite::circuit::ast2hco
