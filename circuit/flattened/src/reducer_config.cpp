/*
 * Supplies the reducer's default settings: the numeric limits and the switches the engine reads to
 * choose its reduction steps. These defaults switch the reductions on and lock nothing, while
 * value_config::standard returns settings with five of the steps switched off.
 */
#include "granite/circuit/flattened/reducer/config.h"

namespace granite::circuit::reducer {

config::~config() = default;

std::uint64_t config::get_max_deg() const {
    return 10;
}
double config::get_fmax() const {
    return 1e10;
}
double config::get_fmin() const {
    return 1000.0;
}
// The engine passes this one number as both the slow and the quick tolerance; 1.0 leaves the time
// limits unscaled.
double config::get_tol() const {
    return 1.0;
}
double config::get_gmin_val() const {
    return 1e-15;
}
double config::get_gmax_val() const {
    return 1e15;
}
bool config::get_parallel_merging_flag() const {
    return true;
}
bool config::get_dangling_node_remove_flag() const {
    return true;
}
bool config::get_r_only_reduction_flag() const {
    return true;
}
bool config::get_c_only_reduction_flag() const {
    return true;
}
bool config::get_pure_rc_reduction_flag() const {
    return true;
}
bool config::get_gmin_operation_flag() const {
    return true;
}
bool config::get_gmax_operation_flag() const {
    return true;
}
bool config::get_rc_reduction_flag() const {
    return true;
}
bool config::get_locked_net_flag() const {
    return false;
}
bool config::get_locked_dev_flag() const {
    return false;
}
std::vector<circuit::id> const* config::get_locked_net_list_ptr() const {
    return nullptr;
}
std::vector<circuit::id> const* config::get_locked_dev_list_ptr() const {
    return nullptr;
}

// Fields not assigned here keep the defaults of value_config.
value_config value_config::standard() {
    value_config settings;
    settings.r_only_reduction = false;
    settings.c_only_reduction = false;
    settings.gmin_operation = false;
    settings.gmax_operation = false;
    settings.rc_reduction = false;
    return settings;
}

} // namespace granite::circuit::reducer
