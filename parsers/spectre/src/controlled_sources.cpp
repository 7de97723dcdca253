// Spectre controlled sources (vcvs, vccs, ccvs, cccs): the linear native form with the gain as
// "coeff", or the nonlinear forms of a table ("pwl") or of a smoothed limit (max, min, abs,
// delta).
#include "spectre_driver.h"

#include <granite/ast/node.h>

#include <memory>
#include <vector>

namespace granite_parser_implementation {

namespace {

using granite::ast::node;
using node_ptr = std::unique_ptr<node>;

// Detaches the children of an instance so that the caller can put them back one by one, changed,
// reordered or not at all. Whatever the caller does not release is deleted with the returned
// vector.
std::vector<node_ptr> take_children_of(node* instance) {
    std::vector<node_ptr> owned;
    if (!instance->has_children())
        return owned;
    node holder;
    holder.take_children(*instance);
    for (node* child : holder.get_children())
        owned.emplace_back(child);
    // The pointers now belong to the unique_ptrs; without this the holder would still list them
    // when it is destroyed.
    holder.get_children().clear();
    return owned;
}

// Any other master counts as current-controlled, so callers have to pass one of the four source
// names.
bool voltage_controlled(std::string const& master) {
    return master == "vcvs" || master == "vccs";
}

// The Spectre name of the master's gain.
std::string gain_name(std::string const& master) {
    // The voltage-controlled current source and the current-controlled voltage source have names
    // of their own for the gain; vcvs and cccs share "gain".
    if (master == "vccs")
        return "gm";
    if (master == "ccvs")
        return "rm";
    return "gain";
}

// A pin without a net gives an empty string instead of reading a child that is not there.
std::string pin_net(node const* pin) {
    return pin->has_children() ? (*pin)[0]->get_value() : std::string();
}

// A named value appended to the function, taking over the parameter's value.
void move_argument(node* function, std::string const& name, node& parameter) {
    // The argument is added even when the parameter has no value; it then has no children.
    node* argument = function->add_child(granite::ast::evNamedValue, name);
    if (parameter.has_children())
        argument->take_children(parameter);
}

} // namespace

// Renames "probe" to "vctrl" in place and returns false when the instance has one of the
// multiple-probe parameters. The loop does not stop at the first of them, so each gets its own
// warning.
bool spectre_driver::check_current_probe(location const& where, node* instance) {
    bool pass = true;
    if (!instance->has_children())
        return pass;
    for (node* child : instance->get_children()) {
        if (child->get_type() != granite::ast::evNamedValue)
            continue;
        std::string const name = child->get_value();
        if (name == "probe") {
            child->set_value("vctrl");
            if (child->has_children())
                (*child)[0]->set_type(granite::ast::evStringValue);
        } else if (name == "mprobe" || name == "mprobes" || name == "probes") {
            context_warning(where, "parameter " + name + " is not supported yet!");
            pass = false;
        }
    }
    return pass;
}

// The probe check has to run first, because prepare_vcs looks for the controlling source under the
// name "vctrl". An instance with an unsupported probe parameter is not converted any further.
void spectre_driver::prepare_ccs(location const& where, std::string const& master, node* instance) {
    if (!check_current_probe(where, instance))
        return;
    prepare_vcs(where, master, instance);
}

// Takes all children off the instance and adds back those that stay. For example, a vcvs with pins
// p n cp cn, gain=2 and max=5 becomes nonlinear_vcvs with pins p and n and a pwl_smooth function
// holding dimension 1, ctrl1p=cp, ctrl1n=cn, coeff=2 and max=5.
void spectre_driver::prepare_vcs(location const& where, std::string const& master, node* instance) {
    bool const table = has_child_params(instance, {"pwl", "file"});
    bool const limited = has_child_params(instance, {"max", "min", "abs"});
    bool const voltage = voltage_controlled(master);
    // The parameters are inspected and the probe is read before the next step, which leaves the
    // instance without children.
    std::string const probe = voltage ? std::string() : get_child_param(instance, "vctrl");
    std::vector<node_ptr> children = take_children_of(instance);

    if (!table && !limited) {
        // The linear form: the master stays, parameters renamed or refused by the table.
        for (node_ptr& child : children) {
            if (child->get_type() != granite::ast::evNamedValue) {
                instance->add_child(child.release());
                continue;
            }
            std::string const name = child->get_value();
            // A name the table does not know stays as written. The two marker targets drop the
            // parameter, with or without a warning, and any other target is the new name.
            auto const [found, target] = translate_param(master, name);
            if (!found) {
                instance->add_child(child.release());
            } else if (target == "voltaic::not_support") {
                context_warning(where, "parameter " + name + " is not supported yet!");
            } else if (target == "voltaic::check_value") {
                std::string const value =
                    child->has_children() ? (*child)[0]->get_value() : std::string();
                // A type that only repeats the master says nothing new and is dropped silently.
                if (value != master)
                    context_warning(where, master + " type=" + value + " is not supported yet!");
            } else {
                child->set_value(target);
                instance->add_child(child.release());
            }
        }
        return;
    }
    if (table && limited)
        context_warning(where, "min/max/abs cannot be used for pwl source and will be ignored!");

    // The nonlinear forms: the output pins stay (all pins of a current-controlled source), the
    // control pins of a voltage-controlled one go into the function.
    std::vector<std::string> controls;
    // Counts the pins of a voltage-controlled source only; for a current-controlled one the test
    // below stops before the increment.
    std::size_t pins = 0;
    // Built for both nonlinear forms but added to the instance only in the limited one; in the
    // table form the unique_ptr deletes it.
    auto smooth = std::make_unique<node>(granite::ast::evSpecialFunction, "pwl_smooth");
    if (!table) {
        smooth->add_named_value("dimension", granite::ast::evIntegerValue, "1");
        if (!voltage)
            smooth->add_named_value("ctrl1", granite::ast::evStringValue, probe);
    }
    std::string const gain = gain_name(master);
    for (node_ptr& child : children) {
        switch (child->get_type()) {
        case granite::ast::evPin:
            // With pins p n cp cn the counter is 0 and 1 for the output pins, which stay, and 2
            // and 3 for cp and cn, which become controls.
            if (!voltage || pins++ < 2) {
                instance->add_child(child.release());
            } else {
                controls.push_back(pin_net(child.get()));
                // Only the first control pair is named in the smooth function. The size is tested
                // after the push, so 1 means the positive control and 2 the negative one.
                if (!table && controls.size() <= 2)
                    smooth->add_named_value(controls.size() == 1 ? "ctrl1p" : "ctrl1n",
                                            granite::ast::evStringValue, controls.back());
            }
            continue;
        case granite::ast::evInstanceMaster:
            // The master name is changed in its own node only; the variable master keeps the
            // Spectre name for the tests and messages of this loop.
            child->set_value("nonlinear_" + master);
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
        if (name == "granite::unit") {
            instance->add_child(child.release());
        } else if (name == "vctrl" && !voltage) {
            // The control is in the function.
        } else if (table && (name == "min" || name == "max" || name == "abs")) {
        } else if (table && name == "pwl") {
            std::string input;
            if (voltage) {
                // The controls are collected as the loop meets the pins, so the pins have to come
                // before the pwl parameter among the children. With fewer than two controls no
                // table is added.
                if (controls.size() < 2) {
                    context_warning(where, master + " " + instance->get_value() +
                                               ": a table needs two control pins.");
                    continue;
                }
                // Control nets a and b give the input v(a,b); a current-controlled source with the
                // probe V1 gives i(V1).
                input = "v(" + controls[0] + "," + controls[1] + ")";
            } else {
                input = "i(" + probe + ")";
            }
            node* function = instance->add_child(granite::ast::evSpecialFunction, "table");
            function->add_named_value("input", granite::ast::evExpressionValue, input);
            extract_vector_data(child.get(), function, "val1_", "data_", 0);
        } else if (!table && name == gain) {
            // Only the limited form has a coefficient; in a table source the gain reaches the last
            // branch and is warned about.
            move_argument(smooth.get(), "coeff", *child);
        } else if (!table && (name == "max" || name == "min" || name == "abs" || name == "delta")) {
            move_argument(smooth.get(), name, *child);
        } else {
            context_warning(where, "parameter " + name + " is not supported yet!");
        }
    }
    // Added after the loop, when the controls, the gain and the limits have all been moved into
    // it.
    if (!table)
        instance->add_child(smooth.release());
}

} // namespace granite_parser_implementation
