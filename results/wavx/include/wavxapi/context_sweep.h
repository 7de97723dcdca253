// The sweep context: the points of one swept variable ("SweepValues") and that variable's name
// ("SweepVariable"). The real and complex sweeps and the small-signal kinds build on it.
#pragma once

#include "wavxapi/context.h"
#include "wavxapi/export.h"

#include <string>

namespace wavxapi {

class WAVX_API context_sweep : public context {
public:
    context_sweep(std::string const& name, std::string const& title);
    ~context_sweep() override;

    static context* create_context(std::string const& name, std::string const& title);

    // The context owns the block from now on, as "SweepValues".
    void set_sweep_values(data* block);
    // The length of "SweepValues" (rows of a table); 0 without it or for strings.
    int get_num_points();
    // "" when absent or not a string.
    std::string get_sweep_variable();
    void set_sweep_variable(std::string const& variable);

    void debug(std::string const& indent) override;
    // Drops the loaded values of "SweepValues"; they load again on next use.
    void free_data() override;
};

} // namespace wavxapi
