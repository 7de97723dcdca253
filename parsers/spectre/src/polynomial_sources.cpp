// Spectre polynomial controlled sources (pvcvs, pvccs, pccvs, pcccs): the nonlinear native
// source of the same output kind with a "poly" function of its controls and coefficients.
#include "spectre_driver.h"

#include <granite/ast/node.h>

#include <memory>
#include <vector>

namespace granite_parser_implementation {

namespace {

using granite::ast::node;
using node_ptr = std::unique_ptr<node>;

// The elements are the children of the parameter's first child, the vector. A missing parameter,
// one without a value and a value without elements all count as 0.
std::size_t element_count(node const* parameter) {
    if (parameter == nullptr || !parameter->has_children() || !(*parameter)[0]->has_children())
        return 0;
    return (*parameter)[0]->get_children().size();
}

} // namespace

namespace {

// The second walk of both forms: parameters renamed, refused or removed by the table, the
// master renamed; pins were taken by the first walk.
void rebuild(spectre_driver& driver, spectre_driver::location const& where,
             std::string const& master, node* instance, std::vector<node*>& kept, bool current) {
    std::vector<node_ptr> children;
    {
        // The holder is a passing stop: its list is cleared after the pointers have gone to the
        // unique_ptrs, which from then on delete whatever is not added back.
        node holder;
        holder.take_children(*instance);
        for (node* child : holder.get_children())
            children.emplace_back(child);
        holder.get_children().clear();
    }
    // The kept nodes go in first, so the pins and the function come before the master and the
    // parameters. The instance takes them over.
    for (node* k : kept)
        instance->add_child(k);
    for (node_ptr& child : children) {
        switch (child->get_type()) {
        case granite::ast::evPin:
            continue; // taken or dropped by the first walk
        case granite::ast::evInstanceMaster:
            // Drops the leading p of the master: pvcvs becomes nonlinear_vcvs and pcccs becomes
            // nonlinear_cccs.
            child->set_value("nonlinear_" + master.substr(1));
            instance->add_child(child.release());
            continue;
        case granite::ast::evInstanceMasterType:
            instance->add_child(child.release());
            continue;
        case granite::ast::evNamedValue:
            break;
        default:
            continue;
        }
        std::string const name = child->get_value();
        auto const [found, target] = spectre_driver::translate_param(master, name);
        if (!found) {
            // Names the table does not know stay as written, except coeffs and probes of a
            // current-controlled source, whose values are already in the poly function.
            if (!current || (name != "coeffs" && name != "probes"))
                instance->add_child(child.release());
        } else if (target == "voltaic::not_support") {
            driver.context_warning(where, "parameter " + name + " is not supported yet!");
        } else if (target == "voltaic::check_value") {
            std::string const value =
                child->has_children() ? (*child)[0]->get_value() : std::string();
            if (value != master)
                driver.context_warning(where, master + " type=" + value + " is not supported yet!");
        } else if (target != "voltaic::skip") {
            child->set_value(target);
            instance->add_child(child.release());
        }
    }
}

// When a parameter is given more than once, the last one counts; null means there is none. The
// result points into the instance and is valid only until its children are rebuilt. Callers test
// has_children before they call this.
node const* last_named(node const* instance, std::string const& name) {
    node const* found = nullptr;
    for (node const* child : instance->get_children())
        if (child->get_type() == granite::ast::evNamedValue && child->get_value() == name)
            found = child;
    return found;
}

} // namespace

// Converts a voltage-controlled polynomial source. A pvcvs with pins out 0 a b c d and three
// coefficients keeps out and 0 and gets a poly function with dimension 2, ctrl1p=a, ctrl1n=b,
// ctrl2p=c, ctrl2n=d and num_coeff 3.
void spectre_driver::prepare_pvcs(location const& where, std::string const& master,
                                  node* instance) {
    if (!instance->has_children())
        return;
    std::vector<node*> pins;
    std::vector<std::string> controls;
    for (node* child : instance->get_children())
        if (child->get_type() == granite::ast::evPin) {
            // The first two pins are the output; the nets of the others become controls, with an
            // empty name for a pin without a net so that the pairs do not shift.
            if (pins.size() < 2)
                pins.push_back(child);
            else
                controls.push_back(child->has_children() ? (*child)[0]->get_value()
                                                         : std::string());
        }
    node const* coeffs = last_named(instance, "coeffs");
    // This check and the next come before any change, so an instance with an error keeps its
    // children as they were.
    if (controls.size() % 2 != 0) {
        context_error(where, master + " " + instance->get_value() +
                                 ": its control pins must come in pairs (" +
                                 std::to_string(controls.size()) + " given).");
        return;
    }
    if (coeffs == nullptr) {
        context_error(where, master + " coeffs is not found!");
        return;
    }
    auto poly = std::make_unique<node>(granite::ast::evSpecialFunction, "poly");
    poly->add_named_value("dimension", granite::ast::evIntegerValue,
                          std::to_string(controls.size() / 2));
    // Takes the controls in steps of two while the names count from 1: k = 0 gives ctrl1p and
    // ctrl1n, k = 2 gives ctrl2p and ctrl2n.
    for (std::size_t k = 0; k + 1 < controls.size(); k += 2) {
        std::string const index = std::to_string(k / 2 + 1);
        poly->add_named_value("ctrl" + index + "p", granite::ast::evStringValue, controls[k]);
        poly->add_named_value("ctrl" + index + "n", granite::ast::evStringValue, controls[k + 1]);
    }
    // The coefficients still belong to the instance, so they have to be read before the rebuild.
    extract_vector_data(coeffs, poly.get(), "p", "p", 0);
    poly->add_named_value("num_coeff", granite::ast::evIntegerValue,
                          std::to_string(element_count(coeffs)));
    // The output pins and the function first; the control pins leave with the rebuild.
    std::vector<node*> kept;
    // Copies are needed because the original pins are still children of the instance, and the
    // rebuild deletes every pin it finds there.
    for (node* pin : pins)
        kept.push_back(new node(*pin));
    kept.push_back(poly.release());
    rebuild(*this, where, master, instance, kept, false);
}

// The current-controlled counterpart: the controls are the names in probes instead of pins, so all
// pins are kept and the dimension is the number of probes. Both vectors are required, and a
// missing one leaves the instance unchanged after the error.
void spectre_driver::prepare_pccs(location const& where, std::string const& master,
                                  node* instance) {
    if (!instance->has_children())
        return;
    std::vector<node*> pins;
    for (node* child : instance->get_children())
        if (child->get_type() == granite::ast::evPin)
            pins.push_back(child);
    node const* probes = last_named(instance, "probes");
    node const* coeffs = last_named(instance, "coeffs");
    if (probes == nullptr) {
        context_error(where, master + " probes=[ ... ]  is not found!");
        return;
    }
    if (coeffs == nullptr) {
        context_error(where, master + " coeffs=[ ... ] is not found!");
        return;
    }
    auto poly = std::make_unique<node>(granite::ast::evSpecialFunction, "poly");
    poly->add_named_value("dimension", granite::ast::evIntegerValue,
                          std::to_string(element_count(probes)));
    // Both vectors go into the same function under different name prefixes, the probes as controls
    // and the coefficients as p values.
    extract_vector_data(probes, poly.get(), "ctrl", "ctrl", 1);
    extract_vector_data(coeffs, poly.get(), "p", "p", 0);
    poly->add_named_value("num_coeff", granite::ast::evIntegerValue,
                          std::to_string(element_count(coeffs)));
    std::vector<node*> kept;
    // Copied for the same reason as in prepare_pvcs: the rebuild drops the originals.
    for (node* pin : pins)
        kept.push_back(new node(*pin));
    kept.push_back(poly.release());
    // The last argument tells the rebuild to leave out probes and coeffs, which the function now
    // holds.
    rebuild(*this, where, master, instance, kept, true);
}

} // namespace granite_parser_implementation
