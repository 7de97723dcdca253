#include "wavxapi/context_reference.h"

#include "context_kinds.h"
#include "wavxapi/wavxfile.h"

#include <iostream>
#include <set>

namespace wavxapi {

context_reference::context_reference(std::string const& context_name,
                                     std::string const& context_title)
    : context(context_name, context_title) {
    context_type = "reference";
}

context_reference::~context_reference() = default;

context* context_reference::create_context(std::string const& context_name,
                                           std::string const& context_title) {
    return new context_reference(context_name, context_title);
}

void context_reference::set_hierarchy(data_vector_string* path) {
    set_data("Hierarchy", path);
}

void context_reference::refresh_cache() {
    wavxfile* const file = get_wavxfile();
    std::uint64_t const generation = get_tree_generation();
    if (file != cached_file_ || generation != cached_generation_) {
        resolved_ = nullptr;
        target_ = nullptr;
        cached_file_ = file;
        cached_generation_ = generation;
    }
}

context* context_reference::dereference() {
    refresh_cache();
    if (resolved_ != nullptr) {
        return resolved_;
    }
    auto* path = detail::loaded_vector<std::string>(detail::find_block(*this, "Hierarchy"));
    wavxfile* const file = get_wavxfile();
    if (path == nullptr || file == nullptr) {
        return nullptr;
    }
    context* at = file;
    for (std::uint32_t i = 0; path->values != nullptr && i < path->count; ++i) {
        auto it = at->contexts.find(path->values[i]);
        if (it == at->contexts.end()) {
            return nullptr;
        }
        at = it->second;
    }
    resolved_ = at;
    return resolved_;
}

context* context_reference::get_target_context() {
    refresh_cache();
    if (target_ != nullptr) {
        return target_;
    }
    // The references passed on the way: each gets the target, and meeting one again is a loop.
    std::set<context_reference*> chain{this};
    context* t = dereference();
    while (t != nullptr && t->get_context_type() == "reference") {
        auto* next = dynamic_cast<context_reference*>(t);
        if (next == nullptr || !chain.insert(next).second) {
            return nullptr;
        }
        next->refresh_cache();
        if (next->target_ != nullptr) {
            t = next->target_;
            break;
        }
        t = next->dereference();
    }
    if (t == nullptr) {
        return nullptr;
    }
    for (context_reference* r : chain) {
        r->target_ = t;
    }
    return t;
}

namespace {

// References being printed on this thread. A reference met inside another's print names its
// context instead of printing it again: references that show each other (or contexts holding
// them) would otherwise print without end, or a number of times growing with the factorial of
// their count.
thread_local int glReferencesPrinting = 0;

} // namespace

void context_reference::debug(std::string const& indent) {
    std::cout << indent << "Context Reference [" << name << "] - " << title << std::endl;
    proplist::debug(indent);
    debug_data_item("Hierarchy", indent + "    ");
    context* shown = dereference();
    if (shown == nullptr) {
        std::cout << indent << "    Bad reference" << std::endl;
    } else if (glReferencesPrinting > 0) {
        std::cout << indent << "    Reference to [" << shown->get_unique_id() << "]" << std::endl;
    } else {
        ++glReferencesPrinting;
        shown->debug(indent + "    ");
        --glReferencesPrinting;
    }
}

void context_reference::free_data() {
    free_data_item("Hierarchy");
}

} // namespace wavxapi
