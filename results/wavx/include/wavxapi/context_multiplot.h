// A multiplot: references to plots of one kind, kept in its child "References"; the first
// accepted reference fixes that kind ("PlotContext"), and references to contexts of another
// kind are refused.
#pragma once

#include "wavxapi/context.h"
#include "wavxapi/export.h"

#include <string>

namespace wavxapi {

class WAVX_API context_multiplot : public context {
public:
    context_multiplot(std::string const& name, std::string const& title);
    ~context_multiplot() override;

    static context* create_context(std::string const& name, std::string const& title);

    // Adds a reference titled title to the context the path names (the multiplot owns the
    // path). A path that does not resolve yet is kept and checks nothing; one to a context of
    // another kind than "PlotContext" is removed again.
    void add_reference(std::string const& title, data_vector_string* path);
    // A reference to that context, titled by its unique identifier (or by title); nothing when
    // its kind differs from "PlotContext".
    void add_reference(context* plotted);
    void add_reference(std::string const& title, context* plotted);

    void debug(std::string const& indent) override;
    void free_data() override {}
};

} // namespace wavxapi
