/*
 * Runs a Newton solve repeatedly while a scale factor, lambda, is moved between solves. The base
 * class owns the loop and leaves setup, lambda update and stopping test to overrides. The
 * source-stepping class starts at a small lambda, scales the sources by lambda / lambda_max, and
 * picks the next lambda from how the last solve went.
 */
#include "voltaic/newton/homotopy.h"

#include "voltaic/base/device_input.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/matrix/ija.h"
#include "voltaic/newton/newton_circuit.h"

#include "osprey/exception/signal_stack.h"

#include <algorithm>
#include <string>

namespace voltaic::newton {

namespace {

// Keeps an interrupt watch on the framework's signal stack for one continuation run.
class interrupt_watch {
public:
    interrupt_watch() { osprey::exception::nsSignalStack.push().set_watch(group()); }
    // A copy would pop the signal stack a second time for a single push.
    interrupt_watch(interrupt_watch const&) = delete;
    interrupt_watch& operator=(interrupt_watch const&) = delete;
    ~interrupt_watch() { osprey::exception::nsSignalStack.pop(); }
    [[nodiscard]] static bool seen() { return osprey::exception::seen_signals(group()); }

private:
    static osprey::exception::os_signal_group group() {
        return {2, 15, osprey::exception::csSignalStop1, osprey::exception::csSignalStop2};
    }
};

} // namespace

homotopy::homotopy(solver::results& r) : newton_op(r) {}

homotopy::~homotopy() = default;

bool homotopy::loop() {
    initialize_lvl2();
    {
        // Scoped so that the watch is popped before finalize_lvl2() runs.
        interrupt_watch watch;
        for (;;) {
            solve_modified_ckt();
            if (is_converged())
                save_lambda();
            update_lambda();
            bool const finished = is_finished_lvl2();
            if (interrupt_watch::seen()) {
                // An interrupt ends only the stepping; the return value still reports whether the
                // last solve converged.
                glStdoutStr.output(std::string("INFO: User interrupt.  Stopping dc algorithm.\n"));
                break;
            }
            if (finished)
                break;
        }
    }
    finalize_lvl2();
    return is_converged();
}

void homotopy::initialize_lvl2() {}

void homotopy::finalize_lvl2() {}

bool homotopy::is_finished_lvl2() {
    return step_count > step_limit;
}

void homotopy::save_lambda() {
    saved_lambda = lambda;
}

void homotopy::update_lambda() {}

void homotopy::solve_modified_ckt() {
    // Qualified on purpose: a plain loop() would name homotopy::loop and recurse.
    newton::loop();
    ++step_count;
}

// Fewer iterations give a bolder step: 3 or less double lambda, 5 to 9 hold it, 10 or more halve
// it, and a failed solve quarters it.
double homotopy::get_stepping_ratio_iter() {
    if (!is_converged())
        return 0.25;
    if (iterations <= 3)
        return 2.0;
    if (iterations == 4)
        return 1.5;
    if (iterations < 10)
        return 1.0;
    return 0.5;
}

std::uint64_t homotopy::get_self_size() const {
    return sizeof(homotopy);
}

src_stepping::src_stepping(solver::results& r) : homotopy(r) {}

src_stepping::~src_stepping() = default;

void src_stepping::initialize_lvl2() {
    lambda = 0.01;
    lambda_min = 0.001;
    lambda_max = 1.0;
    max_iterations = 15;
    step_limit = 100;
}

void src_stepping::initialize() {
    newton_op::initialize();
    auto& mode = circuit->get_device_input().mode_flags;
    mode |= devices::device_input::evSourceScale;
    // Reads lambda, so initialize_lvl2() must have set it before the solve starts.
    circuit->get_device_input().source_scale_ratio = lambda / lambda_max;
    if (squelch)
        mode |= devices::device_input::evDcSourceStep;
}

void src_stepping::finalize() {
    circuit->get_device_input().mode_flags &=
        ~(devices::device_input::evSourceScale | devices::device_input::evDcSourceStep);
    newton_op::finalize();
}

void src_stepping::form_rhs() {
    newton::form_rhs();
    // The Norton part is added separately with the same ratio, and only when it has entries.
    if ((control & norton_part) != 0 && gnorton != nullptr && gnorton->nonzeros > 0)
        form_rhs_norton(lambda / lambda_max);
}

void src_stepping::update_lambda() {
    // Clamped at the top: 0.64 doubled gives 1.28, which becomes 1.0.
    lambda = std::min(lambda_max, lambda * get_stepping_ratio_iter());
}

bool src_stepping::is_finished_lvl2() {
    // Two failures from the start give 0.01, 0.0025, 0.000625, and the last falls below
    // lambda_min.
    return step_count >= step_limit || lambda >= lambda_max || lambda < lambda_min;
}

std::uint64_t src_stepping::get_self_size() const {
    return sizeof(src_stepping);
}

} // namespace voltaic::newton
