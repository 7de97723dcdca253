/*
 * Collects references to contexts of one kind in a set named "References". The "PlotContext"
 * property holds that kind: the first reference that resolves fixes it, and later ones must match.
 * Adding by context checks the kind first, then passes the hierarchy path to the overload that
 * creates the reference.
 */
#include "wavxapi/context_multiplot.h"

#include "wavxapi/context_reference.h"
#include "wavxapi/data_vector.h"

#include <iostream>

namespace wavxapi {

context_multiplot::context_multiplot(std::string const& context_name,
                                     std::string const& context_title)
    : context(context_name, context_title) {
    context_type = "multiplot";
}

context_multiplot::~context_multiplot() = default;

context* context_multiplot::create_context(std::string const& context_name,
                                           std::string const& context_title) {
    return new context_multiplot(context_name, context_title);
}

// Takes over path, which must come from new: it is deleted when no reference can be made and
// otherwise handed to the reference. Callers must not use it afterwards.
void context_multiplot::add_reference(std::string const& reference_title,
                                      data_vector_string* path) {
    context* refs = obtain_context("set", "References", "");
    if (refs == nullptr) {
        delete path;
        return;
    }
    std::string const id = refs->create_unique_id("wavx");
    auto* ref =
        dynamic_cast<context_reference*>(refs->obtain_context("reference", id, reference_title));
    if (ref == nullptr) {
        delete path;
        return;
    }
    // The path has to be in place first, since the target is found by following it.
    ref->set_hierarchy(path);
    context* target = ref->get_target_context();
    if (target == nullptr) {
        return; // nothing to check yet: it resolves once its target is there
    }
    std::string const kind = get_prop_string("PlotContext");
    if (kind.empty()) {
        prop_set_val<std::string, prop::prop_string>("PlotContext", target->get_context_type());
    } else if (kind != target->get_context_type()) {
        // The kind is known only once the target resolves, so a mismatch is undone after the fact.
        // With "PlotContext" at "noise", a reference to a "pss" context is removed again.
        refs->remove_context(id);
    }
}

void context_multiplot::add_reference(context* plotted) {
    if (plotted == nullptr) {
        return;
    }
    add_reference(plotted->get_unique_id(), plotted);
}

void context_multiplot::add_reference(std::string const& reference_title, context* plotted) {
    if (plotted == nullptr) {
        return;
    }
    // Checking here rejects a mismatch before a path or reference is created.
    std::string const kind = get_prop_string("PlotContext");
    if (!kind.empty() && kind != plotted->get_context_type()) {
        return;
    }
    add_reference(reference_title, plotted->get_hierarchy_position());
}

void context_multiplot::debug(std::string const& indent) {
    std::cout << indent << "Context Multiplot [" << name << "] - " << title << std::endl;
    proplist::debug(indent);
    std::cout << indent << "  plot context: [" << get_prop_string("PlotContext") << "]"
              << std::endl;
    context* refs = obtain_context("set", "References", "");
    if (refs == nullptr) {
        return;
    }
    // Prints a short list first, using the name where the title is empty, and then each reference
    // in full.
    for (auto& [key, ref] : refs->contexts) {
        std::cout << indent << "  ref: " << (ref->title.empty() ? ref->name : ref->title)
                  << std::endl;
    }
    for (auto& [key, ref] : refs->contexts) {
        ref->debug(indent + "    ");
    }
}

} // namespace wavxapi
