/*
 * Fills an instance, a paramset or a function from the children of its statement. Each walker
 * registers handlers on a tree, which calls them for the matching child nodes, and they write
 * straight into the target passed to the constructor. Instances have a second way in:
 * fill_directly reads simple statements in a plain loop and refuses those that need the real walk.
 * Both ways end in the same add and set methods, so they give the same instance. A parameter that
 * cannot be extracted marks the database failed, and the remaining children are still read.
 */
#include "granite/circuit/ast2hco/instance_walkers.h"

#include "granite/circuit/ast2hco/builder_utils.h"
#include "nested_walk.h"
#include "special_function.h"

#include <granite/ast/node.h>
#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/circuit/hierarchical/instance.h>
#include <granite/circuit/hierarchical/paramset.h>
#include <granite/params/function.h>

#include <string_view>

namespace granite::circuit::ast2hco {

using detail::register_handler;

// ---- instance_walker ------------------------------------------------------------------------

instance_walker::instance_walker(ast::walker& tree, hierarchical& database,
                                 hierarchy::instance& instance)
    : database_(database), instance_(&instance) {
    // Each handler is bound to this object, so the walker must outlive the walk. A type added here
    // also belongs in both switches of fill_directly, or the two ways would treat it differently.
    register_handler(tree, ast::evPin, this, &instance_walker::on_pin);
    register_handler(tree, ast::evInstanceMaster, this, &instance_walker::on_instance_master);
    register_handler(tree, ast::evInstanceMasterAlias, this,
                     &instance_walker::on_instance_master_alias);
    register_handler(tree, ast::evInstanceMasterType, this,
                     &instance_walker::on_instance_master_type);
    register_handler(tree, ast::evSpecialFunction, this, &instance_walker::on_special_function);
    register_handler(tree, ast::evNamedValue, this, &instance_walker::on_named_value);
    tree.skip_root = true;
}

instance_walker::~instance_walker() = default;

void instance_walker::on_pin(boost::any& n, boost::any& d, boost::any& l) {
    add_pin(callback_values(n, d, l));
}

void instance_walker::on_instance_master(boost::any& n, boost::any& d, boost::any& l) {
    set_master(callback_values(n, d, l));
}

void instance_walker::on_instance_master_alias(boost::any& n, boost::any& d, boost::any& l) {
    set_master_alias(callback_values(n, d, l));
}

void instance_walker::on_instance_master_type(boost::any& n, boost::any& d, boost::any& l) {
    set_master_type(callback_values(n, d, l));
}

void instance_walker::on_special_function(boost::any& n, boost::any& d, boost::any& l) {
    set_special_function(callback_values(n, d, l));
}

void instance_walker::on_named_value(boost::any& n, boost::any& d, boost::any& l) {
    add_named_value(callback_values(n, d, l));
}

// Returns false, with the instance untouched, when the statement needs the real walk; the caller
// can then start that walk without undoing anything. This is why a first loop checks all children
// before a second one stores them.
bool instance_walker::fill_directly(ast::node& statement, std::string const& directory,
                                    std::string const& language) {
    // The walk fires a handled child and does not enter it (the handlers keep the walk out of
    // their types' subtrees); it passes over an ignored node, a section container, a null and
    // a leaf of any other type. Anything else (a child to enter, a directory or language of
    // its own) is left to the walk.
    auto const handled = [](ast::et_node_type type) {
        // Must name the same types as the storing switch below. A type accepted here but missing
        // there would be dropped in silence.
        switch (type) {
        case ast::evPin:
        case ast::evInstanceMaster:
        case ast::evInstanceMasterAlias:
        case ast::evInstanceMasterType:
        case ast::evSpecialFunction:
        case ast::evNamedValue:
            return true;
        default:
            return false;
        }
    };
    // The children read in place: a list of more than one child is a vector already (asking for
    // it changes nothing), a single child is taken as it is held.
    std::size_t const count = statement.child_count();
    // With no children this stays null and neither loop runs, so an empty statement counts as
    // filled. A single child is read through the address of this local, which lets both loops
    // treat one and many alike.
    ast::node* only = count == 1 ? statement.child(0) : nullptr;
    ast::node* const* const children = count > 1 ? statement.get_children().data() : &only;
    std::size_t pins = 0;
    for (std::size_t i = 0; i < count; ++i) {
        ast::node const* child = children[i];
        // Null entries are legal and are passed over in both loops.
        if (child == nullptr) {
            continue;
        }
        ast::et_node_type const type = child->get_type();
        // Counted on the way for the reserve below. For the children pin, pin, null, master, named
        // value the count is 2, and an instance without pins then reserves room for 2.
        pins += type == ast::evPin ? 1 : 0;
        if (handled(type) || type == ast::evIgnoreNode || type == ast::evSectionContainer) {
            continue;
        }
        // The three container types are refused even when childless, since they may bring a
        // directory or language of their own. Any other unhandled type is refused only if it has
        // children to enter.
        if (type == ast::evIncludeContainer || type == ast::evLanguage ||
            type == ast::evNetlistContainer || child->child_count() != 0) {
            return false;
        }
    }
    // One allocation for the pins in place of a growing vector.
    instance_->pins.reserve(instance_->pins.size() + pins);
    // The handlers change no tree, so the children counted are the children walked.
    for (std::size_t i = 0; i < count; ++i) {
        ast::node* child = children[i];
        if (child == nullptr) {
            continue;
        }
        // One directory and language serve all children. That holds because the first loop has
        // refused the nodes that could change them.
        callback_values const v(child, directory, language);
        switch (child->get_type()) {
        case ast::evPin:
            add_pin(v);
            break;
        case ast::evInstanceMaster:
            set_master(v);
            break;
        case ast::evInstanceMasterAlias:
            set_master_alias(v);
            break;
        case ast::evInstanceMasterType:
            set_master_type(v);
            break;
        case ast::evSpecialFunction:
            set_special_function(v);
            break;
        case ast::evNamedValue:
            add_named_value(v);
            break;
        // Reached by the ignored nodes, section containers and leaves that the first loop let
        // through; they add nothing to the instance.
        default:
            break;
        }
    }
    return true;
}

// Pins are appended in the order of the children, and that order is the only position they have
// here.
void instance_walker::add_pin(callback_values const& v) {
    append_pin(instance_->pins, v.node);
}

void instance_walker::set_master(callback_values const& v) {
    instance_->master = v.node->get_value();
}

// An alias uses the same master field as a plain master; the flag alone tells them apart. It is
// added to the flags already set, and a plain master read later does not clear it.
void instance_walker::set_master_alias(callback_values const& v) {
    instance_->master = v.node->get_value();
    instance_->flags |= hierarchy::instance::csFlagAlias;
}

void instance_walker::set_master_type(callback_values const& v) {
    // As views: the length decides first, where a comparison with a character array first
    // measures the array and calls the library's comparison (every instance has its kind).
    std::string_view const word = v.node->get_value();
    // The view refers to the node's own text, so nothing is copied. A word other than these three
    // leaves the instance type as it was.
    if (word == std::string_view("device")) {
        instance_->set_instance_type(hierarchy::instance::evTypeDevice);
    } else if (word == std::string_view("model")) {
        instance_->set_instance_type(hierarchy::instance::evTypeModel);
    } else if (word == std::string_view("hdl")) {
        instance_->set_instance_type(hierarchy::instance::evTypeHdl);
    }
}

// The function is read in full before the instance takes it, so an exception while reading leaves
// the earlier one in place. A later clause replaces the function of an earlier one.
void instance_walker::set_special_function(callback_values const& v) {
    instance_->special_function =
        std::make_unique<hierarchy::function>(detail::read_special_function(database_, v));
}

// Passes compile_later_ on, which the paramset walker below does not do.
void instance_walker::add_named_value(callback_values const& v) {
    if (!extract_named_value(&instance_->parameters, v.node, v.directory, v.language, true,
                             compile_later_)) {
        mark_failed(database_);
    }
}

// ---- paramset_walker ------------------------------------------------------------------------

paramset_walker::paramset_walker(ast::walker& tree, hierarchical& database,
                                 hierarchy::paramset& paramset)
    : database_(database), paramset_(paramset) {
    // Only these three types are handled for a paramset: it takes no pins, no master alias and no
    // special function.
    register_handler(tree, ast::evNamedValue, this, &paramset_walker::on_named_value);
    register_handler(tree, ast::evInstanceMaster, this, &paramset_walker::on_instance_master);
    register_handler(tree, ast::evInstanceMasterType, this,
                     &paramset_walker::on_instance_master_type);
    tree.skip_root = true;
}

paramset_walker::~paramset_walker() = default;

// A parameter that fails marks the database and the walk goes on, so one statement can show
// several faults.
void paramset_walker::on_named_value(boost::any& n, boost::any& d, boost::any& l) {
    callback_values const v(n, d, l);
    if (!extract_named_value(&paramset_.parameters, v.node, v.directory, v.language, true)) {
        mark_failed(database_);
    }
}

void paramset_walker::on_instance_master(boost::any& n, boost::any& d, boost::any& l) {
    paramset_.master = callback_values(n, d, l).node->get_value();
}

// Only "hdl" changes the kind; with any other word the paramset keeps the master kind it came
// with.
void paramset_walker::on_instance_master_type(boost::any& n, boost::any& d, boost::any& l) {
    if (callback_values(n, d, l).node->get_value() == "hdl") {
        paramset_.master_kind = hierarchy::paramset::csMasterHdl;
    }
}

// ---- function_walker ------------------------------------------------------------------------

function_walker::function_walker(ast::walker& tree, granite::function& function)
    : function_(function) {
    // Needs no database: arguments and body are stored as plain text, with no parameter extraction
    // that could fail.
    register_handler(tree, ast::evFunctionArg, this, &function_walker::on_function_arg);
    register_handler(tree, ast::evFunctionExpression, this,
                     &function_walker::on_function_expression);
    tree.skip_root = true;
}

function_walker::~function_walker() = default;

// Arguments are added in tree order, so the children must stand in the order of the function's
// parameters.
void function_walker::on_function_arg(boost::any& n, boost::any& d, boost::any& l) {
    function_.args.push_back(callback_values(n, d, l).node->get_value());
}

// The body is kept as text and not parsed here. A second expression would replace the first.
void function_walker::on_function_expression(boost::any& n, boost::any& d, boost::any& l) {
    function_.body = callback_values(n, d, l).node->get_value();
}

} // namespace granite::circuit::ast2hco
