// The scale statements of the database and the merged scales along the change chain.
#include "granite/circuit/hierarchical/hierarchical.h"

namespace granite::circuit {

using hierarchy::scale;

namespace {

// Every call appends a new statement, even for a known name; merged later combines them. The list
// holds pointers, so the returned reference survives further calls.
scale& add_scale_to(hierarchical::scale_map& map, std::string const& name) {
    auto& list = map[name];
    list.push_back(std::make_unique<scale>());
    return *list.back();
}

// The database of the chain that answers scale questions: the first with any scale.
hierarchical const* scale_holder(hierarchical const& db) {
    for (hierarchical const* d = &db; d != nullptr; d = d->get_parent()) {
        // The three maps are judged together. If this database has a single model scale, it is the
        // holder for instance scales too, and those of its parents are no longer seen.
        if (d->has_any_scales()) {
            return d;
        }
    }
    return nullptr;
}

// The member pointer picks the map, so the three public tests share this code and the same choice
// of holder.
bool has_scale(hierarchical const& db, hierarchical::scale_map const hierarchical::*map,
               std::string const& name) {
    hierarchical const* holder = scale_holder(db);
    return holder != nullptr && (holder->*map).count(name) != 0;
}

// The product of the scales of name in the holder's map for which applies(scale) is true.
template <class Applies>
scale merged(hierarchical const& db, hierarchical::scale_map const hierarchical::*map,
             std::string const& name, Applies applies) {
    // A default scale is the start value and also the answer when there is no holder, no entry for
    // the name or no statement that applies; callers that must tell these apart ask the has
    // functions.
    scale result;
    hierarchical const* holder = scale_holder(db);
    if (holder == nullptr) {
        return result;
    }
    auto const found = (holder->*map).find(name);
    if (found != (holder->*map).end()) {
        // Statements are combined in the order they were created.
        for (auto const& s : found->second) {
            if (applies(*s)) {
                result.add_scale(*s);
            }
        }
    }
    return result;
}

} // namespace

scale& hierarchical::create_instance_scale(std::string const& name) {
    return add_scale_to(instance_scales, name);
}

scale& hierarchical::create_instance_by_model_scale(std::string const& name) {
    return add_scale_to(instance_by_model_scales, name);
}

scale& hierarchical::create_model_scale(std::string const& name) {
    return add_scale_to(model_scales, name);
}

bool hierarchical::has_any_scales() const {
    // One create call of any kind makes this true and so cuts off the scales of the parents.
    return !instance_scales.empty() || !instance_by_model_scales.empty() || !model_scales.empty();
}

bool hierarchical::has_instance_scale(std::string const& name) const {
    // True means that a statement for the name exists, not that it applies to a given instance.
    return has_scale(*this, &hierarchical::instance_scales, name);
}

bool hierarchical::has_instance_by_model_scale(std::string const& name) const {
    return has_scale(*this, &hierarchical::instance_by_model_scales, name);
}

bool hierarchical::has_model_scale(std::string const& name) const {
    return has_scale(*this, &hierarchical::model_scales, name);
}

scale hierarchical::get_instance_scale(std::string const& name, std::string const& instance_name,
                                       std::string const& master) const {
    // Capturing by reference is enough, as merged runs the test before it returns.
    return merged(*this, &hierarchical::instance_scales, name,
                  [&](scale const& s) { return s.applies_to(instance_name, master); });
}

scale hierarchical::get_instance_by_model_scale(std::string const& name,
                                                std::string const& model_name) const {
    // No master is known here, so an empty string is passed in its place.
    return merged(*this, &hierarchical::instance_by_model_scales, name,
                  [&](scale const& s) { return s.applies_to(model_name, ""); });
}

scale hierarchical::get_model_scale(std::string const& name, std::string const& model_name,
                                    std::string const& master,
                                    std::string const& model_type) const {
    return merged(*this, &hierarchical::model_scales, name,
                  [&](scale const& s) { return s.applies_to(model_name, master, model_type); });
}

} // namespace granite::circuit
