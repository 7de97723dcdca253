// A transfer function: its value and the input and output resistances, with the nodes of the
// input and output ports as string properties.
#pragma once

#include "wavxapi/context.h"
#include "wavxapi/export.h"

#include <string>

namespace wavxapi {

class WAVX_API context_transfer_function : public context {
public:
    context_transfer_function(std::string const& name, std::string const& title);
    ~context_transfer_function() override;

    static context* create_context(std::string const& name, std::string const& title);

    // The context owns the block from now on.
    void set_input_resistance(data* block);
    void set_output_resistance(data* block);
    void set_value(data* block);
    // Each sets its string property; a name held with another type stays as it is.
    void set_input_node1(std::string const& node);
    void set_input_node2(std::string const& node);
    void set_output_node1(std::string const& node);
    void set_output_node2(std::string const& node);

    void debug(std::string const& indent) override;
    void free_data() override;
};

} // namespace wavxapi
