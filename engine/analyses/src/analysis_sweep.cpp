/*
 * Drives a sweep through hooks that derived analyses override: start, first point, a loop of
 * solve, write and advance, then the final outputs. Most hooks are empty here, so a derived class
 * supplies just the steps it needs. The loop ends on a bad status, a finished sweep or a seen
 * signal, and the closing hooks run in all these cases.
 */
#include "voltaic/analyses/analysis_sweep.h"

#include "voltaic/analyses/circuit_link.h"
#include "voltaic/base/global_objects.h"

#include "osprey/exception/signal_stack.h"
#include "osprey/slot_region.h"

namespace voltaic::analysis {

analysis_sweep::analysis_sweep(statement_view const& statement, task_link& owner)
    : analysis(statement, owner) {}

analysis_sweep::analysis_sweep(task_link& owner, output::output_id const& id)
    : analysis(owner, id) {}

analysis_sweep::~analysis_sweep() = default;

bool analysis_sweep::is_init_finished() {
    return false;
}
bool analysis_sweep::is_start_final() {
    return false;
}
void analysis_sweep::accept_current_point() {}
void analysis_sweep::accept_and_write_current_point() {
    // Accepting comes first, so the outputs see the state of the accepted point.
    accept_current_point();
    write_outputs();
}
void analysis_sweep::write_init_outputs() {}
void analysis_sweep::write_final_outputs() {}
void analysis_sweep::write_outputs() {}
void analysis_sweep::display_sweep_point() {}
void analysis_sweep::advance_to_next_point() {}
void analysis_sweep::set_first_point() {}
void analysis_sweep::check_last_point() {}
void analysis_sweep::start_loop() {
    if (auto* c = task.get_solver_circuit())
        c->init_analysis();
}
void analysis_sweep::stop_loop() {}
bool analysis_sweep::holds_threads() {
    return false;
}
void analysis_sweep::stop_run() {}

std::pair<bool, bool> analysis_sweep::run() {
    if (!start_run()) {
        // After a failed start neither write_final_outputs nor stop_run is called, so whatever
        // start_run has opened by then is its own to close.
        fail();
        return {false, has_output};
    }
    accept_current_point();
    // An interrupt during the start (the operating point, the output headers, on a large
    // circuit a second or more) ends the analysis before its init outputs and its first point;
    // the final outputs below still close its files.
    bool const stopped = osprey::exception::stop_requested();
    if (!stopped)
        write_init_outputs();
    if (stopped) {
        // nothing more to run
    } else if (is_init_finished()) {
        // A sweep that is over after its init counts as failed, unlike one whose start is also its
        // final point.
        fail();
    } else if (is_start_final()) {
        // nothing to solve past the first point
    } else {
        set_first_point();
        start_loop();
        // Split once into the levels' bits: the loop asks at every point.
        osprey::exception::os_signal_mask const stop(
            osprey::exception::os_signal_group{2, 15, 5901, 5902});
        {
            // The inner braces end the region before stop_loop is called.
            osprey::slot_region const region(holds_threads());
            for (;;) {
                // The last point is marked before the solve, because the devices read the step
                // position while they are evaluated.
                check_last_point();
                if (solve_system())
                    accept_and_write_current_point();
                display_sweep_point();
                // A warning status ends the loop here as a fatal one does, while after the advance
                // only a fatal status does.
                if (status.state == granite::status::evWarning ||
                    status.state == granite::status::evFatal)
                    break;
                if (is_finished())
                    break;
                // Signals are looked at after the point is written, so an interrupted sweep keeps
                // its last accepted point whole.
                if (osprey::exception::seen_signals(stop))
                    break;
                advance_to_next_point();
                if (status.state == granite::status::evFatal)
                    break;
            }
        }
        stop_loop();
    }
    write_final_outputs();
    stop_run();
    return {!failed(), has_output};
}

// Tells whether point n is to be reported; the last point always is. A positive frequency f
// reports each f-th point. A negative one reports the first points and then thins out: with f =
// -10 and display_step at 1, points 0 to 10 all show, from 11 on each tenth, from 101 on each
// hundredth, and from 1001 on each thousandth.
bool analysis_sweep::display_current_point(std::uint32_t n) {
    if (is_last_point())
        return true;
    std::int32_t const f = display_frequency;
    if (f == 0) {
        if (n == 0)
            glStdoutStr.output("Sweep point reporting turned off due to .option dispfreq=0\n");
        return false;
    }
    if (f > 0)
        return n % static_cast<std::uint32_t>(f) == 0;
    // Widening to 64 bits first keeps the negation from overflowing for the smallest 32-bit value.
    auto const m = static_cast<std::uint32_t>(-static_cast<std::int64_t>(f));
    if (n <= m)
        return true;
    // The step is kept between calls, so the points have to be asked about in rising order.
    if (n > m * static_cast<std::uint32_t>(display_step) && display_step <= 999)
        display_step *= 10;
    return n % static_cast<std::uint32_t>(display_step) == 0;
}

} // namespace voltaic::analysis
