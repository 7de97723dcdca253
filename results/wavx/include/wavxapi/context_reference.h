// A reference: another context of the same file, named by its path from the file's root
// ("Hierarchy", a string vector as get_hierarchy_position gives it). The file keeps only the
// path; what it leads to is looked up on first use.
//
//   ref->set_hierarchy(run->get_hierarchy_position());
//   context* shown = ref->get_target_context();   // follows references to references
//
// The looked-up contexts are kept together with the file's tree generation and looked up
// again once a context of the tree may have been destroyed, so a kept pointer never outlives
// its context. A chain of references that returns to one of its members has no target.
#pragma once

#include "wavxapi/context.h"
#include "wavxapi/export.h"

#include <cstdint>
#include <string>

namespace wavxapi {

class WAVX_API context_reference : public context {
public:
    context_reference(std::string const& name, std::string const& title);
    ~context_reference() override;

    static context* create_context(std::string const& name, std::string const& title);

    // The context owns the path from now on, as "Hierarchy"; what was looked up stays.
    void set_hierarchy(data_vector_string* path);
    // The context the path names (an empty path: the file object itself); null when the path
    // does not resolve (tried again on the next call) or the reference is in no file.
    context* dereference();
    // The context finally shown: the resolved one, followed through references; null when
    // any link does not resolve or the chain loops.
    context* get_target_context();

    // Prints the path and the resolved context; a reference inside that print only names its
    // context.
    void debug(std::string const& indent) override;
    // Drops the loaded path; it loads again on next use.
    void free_data() override;

private:
    // Forgets what was looked up when the tree changed since (or the reference moved files).
    void refresh_cache();

    context* resolved_ = nullptr;
    context* target_ = nullptr;
    wavxfile* cached_file_ = nullptr;
    std::uint64_t cached_generation_ = 0;
};

} // namespace wavxapi
