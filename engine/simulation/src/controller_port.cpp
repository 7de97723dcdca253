#include "voltaic/simulation/simulation_impl/controller_port.h"

#include "voltaic/output_control/controller.h"

namespace voltaic::simulation_impl {

controller_port::~controller_port() = default;

output::output_id controller_port::register_analysis(osprey::id const& task,
                                                     std::string const& kind_name,
                                                     std::string const& title, std::int32_t kind,
                                                     granite::scope const* scope) {
    return controller_.register_analysis(task, kind_name, title,
                                         static_cast<anal_id::et_anal>(kind), scope);
}

void controller_port::start_analysis(osprey::id const& task, output::output_id const& out) {
    controller_.start_analysis(task, out, assertions_);
}

void controller_port::send_header(osprey::id const& task, output::output_id const& out,
                                  output::header& h) {
    controller_.send_header(task, out, h);
}

bool controller_port::send_stoppable_header(osprey::id const& task, output::output_id const& out,
                                            output::header& h) {
    return controller_.send_header(task, out, h, true);
}

void controller_port::send_init_header(osprey::id const& task, output::output_id const& out,
                                       output::header& h) {
    controller_.send_init_header(task, out, h);
}

void controller_port::start_sweep_point(osprey::id const& task, output::output_id const& out,
                                        output::sweep_point const& point) {
    controller_.start_sweep_point(task, out, point);
}

void controller_port::stop_sweep_point(osprey::id const& task, output::output_id const& out) {
    controller_.stop_sweep_point(task, out);
}

void controller_port::send_results(osprey::id const& task, output::output_id const& out,
                                   output::sweep_point const& point, solver::results const& r) {
    controller_.send_results(task, out, point, r);
}

void controller_port::send_init_results(osprey::id const& task, output::output_id const& out,
                                        output::sweep_point const& point, solver::results const& r,
                                        std::string const& file) {
    controller_.send_init_results(task, out, point, r, file);
}

void controller_port::send_final_results(osprey::id const& task, output::output_id const& out,
                                         output::sweep_point const& point, solver::results const& r,
                                         std::string const& file) {
    controller_.send_final_results(task, out, point, r, file);
}

void controller_port::send_force_results(osprey::id const& task, output::output_id const& out,
                                         output::sweep_point const& point, solver::results const& r,
                                         std::string const& file) {
    controller_.send_force_results(task, out, point, r, file);
}

void controller_port::send_tpunch_results(osprey::id const& task, output::output_id const& out,
                                          output::sweep_point const& point,
                                          solver::results const& r) {
    controller_.send_tpunch_results(task, out, point, r);
}

void controller_port::send_projection_results(osprey::id const& task, output::output_id const& out,
                                              output::sweep_point const& point,
                                              solver::results const& r) {
    controller_.send_projection_results(task, out, point, r);
}

bool controller_port::save_output_restart(osprey::id const& task, output::output_id const& out,
                                          save_restore& store) {
    return controller_.save_output_restart(task, out, store);
}

bool controller_port::restore_output_restart(osprey::id const& task, output::output_id const& out,
                                             save_restore& store) {
    return controller_.restore_output_restart(task, out, store);
}

void controller_port::cache_device_extractors(osprey::id const& task,
                                              output::output_id const& out) {
    controller_.cache_device_extractors(task, out);
}

output::collection* controller_port::get_collection(osprey::id const& task,
                                                    output::output_id const& out) {
    return controller_.get_collection(task, out);
}

void controller_port::send_analysis_results(osprey::id const& task, output::output_id const& out,
                                            output::analysis_results const& r) {
    controller_.send_analysis_results(task, out, r);
}

void controller_port::stop_analysis(osprey::id const& task, output::output_id const& out) {
    controller_.stop_analysis(task, out);
}

granite::status const& controller_port::get_status() const {
    return controller_.status;
}

void controller_port::done_with_inits(osprey::id const& task, output::output_id const& out) {
    controller_.done_with_inits(task, out);
}

void controller_port::send_stb_margin_results(osprey::id const& task, output::output_id const& out,
                                              output::stb_margin_results const& r) {
    controller_.send_stb_margin_results(task, out, r);
}

void controller_port::send_pole_zero_results(osprey::id const& task, output::output_id const& out,
                                             output::pz_results const& r) {
    controller_.send_pole_zero_results(task, out, r);
}

} // namespace voltaic::simulation_impl
