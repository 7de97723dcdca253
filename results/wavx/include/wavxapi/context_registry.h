// The registry of context kinds: the kind text of a context (stored as its index type) maps to
// the function that creates a context of its class, so a file read back yields the classes
// that were written. It is filled once, on first use, from the kinds this library holds; a
// kind not registered is created as a plain context of type "set", so a writer must not use a
// kind before it is registered here.
#pragma once

#include "wavxapi/export.h"

#include <string>

namespace wavxapi {

class context;

class WAVX_API context_functor {
public:
    using creator = context* (*)(std::string const& name, std::string const& title);
    explicit context_functor(creator function) : function_(function) {}
    // A new context of the kind (owned by the caller), or null for a kind that is not made this
    // way (a file object is made with its path: add_wavxfile).
    context* operator()(std::string const& name, std::string const& title) const {
        return function_(name, title);
    }

private:
    creator function_;
};

// Fills the registry (once per process; later calls do nothing). Thread safe.
WAVX_API void init_context_functions();
// The kind's creation function, or null when the kind is not registered; fills the registry
// first when needed.
WAVX_API context_functor const* find_context_function(std::string const& kind);

} // namespace wavxapi
