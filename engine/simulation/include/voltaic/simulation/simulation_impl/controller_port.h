// The simulation's output controller as the analyses reach it: the analyses' output port
// forwards each call to the controller, with the simulation's assertions where the controller
// needs them to start an analysis' output.
//
//   voltaic::simulation_impl::controller_port port(sim.output_controller, sim.assertions);
//   output_id oid = port.register_analysis(task, "op", "op0", anal_id::evOp, &scope);
#pragma once

#include "voltaic/analyses/task_link.h"
#include "voltaic/base/export.h"

namespace voltaic::output {
// Declarations are enough here because this header only binds references to both types and takes
// an address; an inline body that called a member of either would need the full definition.
class assertions;
class controller;
} // namespace voltaic::output

namespace voltaic::simulation_impl {

// The port owns neither object it refers to, so both must outlive it. The simulation declares its
// controller and assertions before its port, so they are constructed first and, members being
// destroyed in reverse order, go away after it.
class VOLTAIC_SOLVER_API controller_port : public voltaic::analysis::output_port {
public:
    // Only binds the two references and calls nothing on them, so the port can be built before a
    // netlist has been parsed.
    controller_port(output::controller& controller, output::assertions const& assertions)
        : controller_(controller), assertions_(assertions) {}
    controller_port(controller_port const&) = delete;
    controller_port& operator=(controller_port const&) = delete;
    ~controller_port() override;

    // The returned id is what the per-analysis calls below take, together with the task's id, so a
    // caller registers first and keeps the result.
    output::output_id register_analysis(osprey::id const& task, std::string const& kind_name,
                                        std::string const& title, std::int32_t kind,
                                        granite::scope const* scope) override;
    // The interface has no argument for assertions, which is why the port keeps its own reference
    // to them.
    void start_analysis(osprey::id const& task, output::output_id const& out) override;
    // The header is passed as non-const, unlike the results below, so a caller must not count on
    // it being unchanged after the call.
    void send_header(osprey::id const& task, output::output_id const& out,
                     output::header& h) override;
    bool send_stoppable_header(osprey::id const& task, output::output_id const& out,
                               output::header& h) override;
    void send_init_header(osprey::id const& task, output::output_id const& out,
                          output::header& h) override;
    void start_sweep_point(osprey::id const& task, output::output_id const& out,
                           output::sweep_point const& point) override;
    // Takes no point, unlike the start call: the task and output id alone say whose sweep point
    // ends.
    void stop_sweep_point(osprey::id const& task, output::output_id const& out) override;
    void send_results(osprey::id const& task, output::output_id const& out,
                      output::sweep_point const& point, solver::results const& r) override;
    void send_init_results(osprey::id const& task, output::output_id const& out,
                           output::sweep_point const& point, solver::results const& r,
                           std::string const& file) override;
    void send_final_results(osprey::id const& task, output::output_id const& out,
                            output::sweep_point const& point, solver::results const& r,
                            std::string const& file) override;
    void send_analysis_results(osprey::id const& task, output::output_id const& out,
                               output::analysis_results const& r) override;
    void stop_analysis(osprey::id const& task, output::output_id const& out) override;
    // Takes no task or output id, so a caller cannot ask for one analysis' status. The result is a
    // reference; copy it to keep a value across later calls.
    [[nodiscard]] granite::status const& get_status() const override;
    void done_with_inits(osprey::id const& task, output::output_id const& out) override;
    [[nodiscard]] output::collection* get_collection(osprey::id const& task,
                                                     output::output_id const& out) override;
    void send_stb_margin_results(osprey::id const& task, output::output_id const& out,
                                 output::stb_margin_results const& r) override;
    void send_pole_zero_results(osprey::id const& task, output::output_id const& out,
                                output::pz_results const& r) override;
    void send_force_results(osprey::id const& task, output::output_id const& out,
                            output::sweep_point const& point, solver::results const& r,
                            std::string const& file) override;
    void send_tpunch_results(osprey::id const& task, output::output_id const& out,
                             output::sweep_point const& point, solver::results const& r) override;
    void send_projection_results(osprey::id const& task, output::output_id const& out,
                                 output::sweep_point const& point,
                                 solver::results const& r) override;
    bool save_output_restart(osprey::id const& task, output::output_id const& out,
                             save_restore& store) override;
    bool restore_output_restart(osprey::id const& task, output::output_id const& out,
                                save_restore& store) override;
    void cache_device_extractors(osprey::id const& task, output::output_id const& out) override;
    // Never null, since it is the address of a bound reference: for the simulation's own port it
    // equals &sim.output_controller. The caller gets access without ownership and must not delete
    // it.
    [[nodiscard]] output::controller* get_controller() override { return &controller_; }

private:
    output::controller& controller_;
    // A reference and not a copy, so assertions added to the simulation after the port was built
    // are seen too; const, so the port cannot alter them through it.
    output::assertions const& assertions_;
};

} // namespace voltaic::simulation_impl
