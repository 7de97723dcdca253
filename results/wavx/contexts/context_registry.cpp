#include "wavxapi/context_registry.h"

#include "wavxapi/context.h"

#include <map>
#include <mutex>

namespace wavxapi {

namespace {

// A file object is made with its path (add_wavxfile), never by its kind alone: one made
// without its file would drop everything put into it.
context* no_context(std::string const&, std::string const&) {
    return nullptr;
}

// The kinds this library holds, in registration order. Each kind's class joins this table
// when it lands; until then a writer must not use its kind.
struct kind_entry {
    char const* kind;
    context_functor::creator create;
};
constexpr kind_entry csKinds[] = {
    {"set", &context::create_context},
    {"wavxfile", &no_context},
};

std::map<std::string, context_functor> nsContextFuncs;
std::once_flag nsContextFuncsDefined;

} // namespace

void init_context_functions() {
    std::call_once(nsContextFuncsDefined, [] {
        for (auto const& entry : csKinds) {
            nsContextFuncs.insert_or_assign(entry.kind, context_functor(entry.create));
        }
    });
}

context_functor const* find_context_function(std::string const& kind) {
    init_context_functions();
    auto it = nsContextFuncs.find(kind);
    return it == nsContextFuncs.end() ? nullptr : &it->second;
}

} // namespace wavxapi
