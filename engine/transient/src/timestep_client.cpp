#include "voltaic/transient/timestep_client.h"

namespace voltaic::analysis {

timestep_client::~timestep_client() = default;

timestep_client::timestep timestep_client::get_first_step() {
    return timestep(id);
}

timestep_client::timestep timestep_client::check_first_step(timestep const& /*proposal*/) {
    return timestep(id);
}

timestep_client::timestep timestep_client::get_forward_step(timestep_input const& /*input*/) {
    return timestep(id);
}

timestep_client::timestep timestep_client::get_optimal_max_step(timestep_input const& input) {
    return get_forward_step(input);
}

timestep_client::timestep timestep_client::check_forward_step(timestep_input const& /*input*/,
                                                              timestep const& /*proposal*/) {
    return timestep(id);
}

timestep_client::timestep timestep_client::check_optimal_max_step(timestep_input const& input,
                                                                  timestep const& proposal) {
    return check_forward_step(input, proposal);
}

timestep_client::timestep timestep_client::get_backup_step(timestep const& /*failed_step*/,
                                                           timestep const& /*last_step*/,
                                                           timepoint_result const& /*result*/) {
    return timestep(id);
}

timestep_client::backup timestep_client::get_backup(backup_input const& /*input*/,
                                                    timestep const& /*solved_step*/,
                                                    timestep const& /*last_step*/) {
    return backup(id);
}

timestep_client::backup timestep_client::get_cosim_backup(backup_input const& /*input*/,
                                                          timestep const& /*solved_step*/,
                                                          timestep const& /*last_step*/) {
    return backup(id);
}

void timestep_client::accept_timepoint(timepoint const& /*point*/, timestep const& /*step*/,
                                       timepoint_result const& /*result*/) {}

void timestep_client::advance_to(timepoint const& /*point*/) {}

bool timestep_client::allowed_to_output() {
    return true;
}

bool timestep_client::allowed_to_trnoise() {
    return true;
}

bool timestep_client::is_last_step(timestep const& /*step*/) {
    return false;
}

bool timestep_client::at_end() {
    return false;
}

bool timestep_client::save(save_restore& /*store*/) {
    return true;
}

bool timestep_client::restore(save_restore& /*store*/) {
    return true;
}

} // namespace voltaic::analysis
