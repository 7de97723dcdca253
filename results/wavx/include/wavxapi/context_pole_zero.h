// A pole-zero analysis: its settings as properties and its roots in four lists ("Significant
// Poles", "Significant Zeros", "Cancelled Poles", "Cancelled Zeros"), each list made on first
// use; every root is a context_pole_zero_root.
#pragma once

#include "wavxapi/context.h"
#include "wavxapi/export.h"

#include <string>

namespace wavxapi {

class context_pole_zero_root;

class WAVX_API context_pole_zero : public context {
public:
    context_pole_zero(std::string const& name, std::string const& title);
    ~context_pole_zero() override;

    static context* create_context(std::string const& name, std::string const& title);

    // Each sets its property; a name held with another type stays as it is.
    void set_input_node1(std::string const& node);
    void set_input_node2(std::string const& node);
    void set_output_node1(std::string const& node);
    void set_output_node2(std::string const& node);
    void set_type(std::string const& type);
    void set_scale_factor(double factor);
    void set_scale_power(int power);

    // The list owns the root from now on (an earlier root of its name is replaced); when the
    // list's name is held by a context of another kind the root stays with the caller.
    void add_sig_pole(context_pole_zero_root* root);
    void add_sig_zero(context_pole_zero_root* root);
    void add_cancel_pole(context_pole_zero_root* root);
    void add_cancel_zero(context_pole_zero_root* root);

    void debug(std::string const& indent) override;
    void free_data() override {}

private:
    void add_root(char const* root_list, context_pole_zero_root* root);
};

} // namespace wavxapi
