/*
 * Implements a linear resistor that holds a separate resistance for DC, operating point, AC,
 * transient and the transient's initial point. preprocess refuses non-positive values, fills a
 * missing initial-transient value and limits the rest before the stamp form is settled. During a
 * run evaluate_dc picks the value for the present analysis and phase and caches it with its
 * conductance, which total_conductance and print_status then read. Stamping is left to the base
 * resistor, and multiplicity is fixed at 1.
 */
#include "voltaic/devpack_common/bias_resistor.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/stamps.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/circuit/flattened/parameter_table_easy_init.h>
#include <osprey/options.h>

#include <iostream>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace gd = granite::circuit::device_info;

namespace {

// The values in the order they are checked and limited, with their labels.
struct labelled {
    std::uint64_t id;
    char const* label;
};
// INTR is left out because error_checking treats it apart: when absent it is filled from TR.
constexpr labelled csChecked[] = {{bias_resistor::evDc, "DC"},
                                  {bias_resistor::evOp, "OP"},
                                  {bias_resistor::evAc, "AC"},
                                  {bias_resistor::evTr, "TR"}};
constexpr labelled csLimited[] = {{bias_resistor::evDc, "DC"},
                                  {bias_resistor::evOp, "OP"},
                                  {bias_resistor::evAc, "AC"},
                                  {bias_resistor::evTr, "TR"},
                                  {bias_resistor::evIntr, "INTR"}};

} // namespace

// One linear stamp and no nonlinear or right-hand-side ones: the resistance changes with the
// analysis, not with the solution.
bias_resistor::bias_resistor() : resistor(1, 0, 0, 0, 0) {
    real_.put(evM, 1.0);
}

// g as chosen, 0 for a resistance of 0.
double bias_resistor::total_conductance() const {
    // Set by the last evaluate_dc, so it belongs to the analysis and phase evaluated then.
    return g_;
}

granite::circuit::parameter_table const* bias_resistor::get_parameter_table() {
    return &gc::devices::get_instance_parameter_table(csType);
}

granite::circuit::parameter_table const* bias_resistor::get_model_table() {
    return &voltaic::devices::device::csDummyModelTable;
}

// States share the ids of the parameters, so this reads the same storage.
double bias_resistor::get_state(std::uint64_t id) {
    return get_value(id);
}
double bias_resistor::get_multiplicity() {
    return 1.0;
}
// The request is dropped, in step with get_multiplicity; get_stamp relies on m staying 1.
void bias_resistor::set_multiplicity(double /*m*/) {}

// No noise of its own: the kind is not in the noise group.
void bias_resistor::evaluate_noise(voltaic::solver::results const&,
                                   voltaic::devices::device_input const&) {}
void bias_resistor::stamp_tran_noise(voltaic::solver::stamps&) {}
void bias_resistor::accept_dcpoint(double*, voltaic::devices::device_input const&) {}

// Analysis kinds and phases are numbered as print_status names them. The small-signal kinds use AC
// only while running (phase 2) and OP before that, so their bias point is solved with OP. A
// transient (7) uses INTR in phase 1 and TR in phase 2. DC (1) ignores the phase, and whatever
// matches no case keeps OP.
double bias_resistor::get_bias_res(voltaic::devices::device_input const& input) {
    std::uint64_t id = evOp;
    std::int32_t const a = input.analysis_kind;
    std::int32_t const phase = input.phase;
    if (a == 0 || a == 3 || a == 5 || a == 6 || a == 8) {
        id = phase == 2 ? evAc : evOp;
    } else if (a == 7) {
        id = phase == 1 ? evIntr : phase == 2 ? evTr : evOp;
    } else if (a == 1) {
        id = evDc;
    }
    return get_value(id);
}

void bias_resistor::evaluate_dc(double* /*x*/, voltaic::devices::device_input const& input) {
    effective_r_ = get_bias_res(input);
    // Avoids dividing by zero; a resistance of 200 gives 0.005.
    g_ = effective_r_ == 0.0 ? 0.0 : 1.0 / effective_r_;
    // The negated resistance must follow each new choice, or the work slot would keep the value of
    // an earlier phase.
    if (small_resistance() || real_.held_extras() != nullptr) {
        work_slots()[evWorkNegR] = -effective_r_;
    }
}

bool bias_resistor::error_checking() {
    bool ok = true;
    for (labelled const& v : csChecked) {
        // Written as a negated comparison so that NaN is refused along with 0 and negative values.
        // Only given values are tested, and the loop goes on after a failure so that each bad one
        // is reported.
        if (real_.is_given(v.id) && !(real_[v.id] > 0.0)) {
            voltaic::glError.do_named_packet("RESISTOR-6", std::string(v.label), real_[v.id],
                                             get_name());
            ok = false;
        }
    }
    if (real_.is_given(evIntr)) {
        if (!(real_[evIntr] > 0.0)) {
            voltaic::glError.do_named_packet("RESISTOR-6", std::string("INTR"), real_[evIntr],
                                             get_name());
            return false;
        }
        // A difference is only warned about and both values stay: with INTR 1e3 and TR 1e6 the
        // resistance steps from 1e3 to 1e6 when the transient starts running.
        if (real_[evIntr] != real_[evTr]) {
            voltaic::glWarning.do_named_packet("RESISTOR-16", get_name(), real_[evIntr],
                                               real_[evTr]);
        }
    } else {
        voltaic::glWarning.do_named_packet("RESISTOR-12", get_name());
        // With TR omitted as well, this copies TR's default of 1e12.
        real_.put(evIntr, real_[evTr]);
    }
    return ok;
}

void bias_resistor::check_resistances() {
    osprey::options const& options = osprey::options::instance();
    granite::language::et_id const dialect = get_language();
    bool const spice =
        dialect == granite::language::evIdPspice || dialect == granite::language::evIdIsspice;
    if (options.get_option_as<bool>("res_limiting") && !spice) {
        double const rmin = options.get_option_as<double>("rmin");
        // The upper limit is the resistance of gmin: a gmin of 1e-12 allows up to 1e12 ohm.
        double const rmax = 1.0 / options.get_option_as<double>("gmin");
        for (labelled const& v : csLimited) {
            if (!real_.is_given(v.id)) {
                continue;
            }
            if (real_[v.id] < rmin) {
                // The warning comes before the replacement because it reports the original value.
                voltaic::glWarning.do_named_packet("RESISTOR-17", get_name(), std::string(v.label),
                                                   real_[v.id], rmin);
                real_.put(v.id, rmin);
            } else if (real_[v.id] > rmax) {
                voltaic::glWarning.do_named_packet("RESISTOR-18", get_name(), std::string(v.label),
                                                   real_[v.id], rmax);
                real_.put(v.id, rmax);
            }
        }
    }
    // Compared after limiting, so a value raised to rmin is judged by rmin. One value below the
    // threshold flags the whole instance: with rthresh 1e-3, an OP of 1e-4 is enough even if the
    // others are 1e6.
    double const rthresh = options.get_option_as<double>("rthresh");
    for (labelled const& v : csLimited) {
        if (real_.is_given(v.id) && real_[v.id] < rthresh) {
            flags_ |= evSmallResistance;
        }
    }
    // Comes last, once the small-resistance flag is settled.
    set_branch_coefficient();
}

voltaic::devices::all_true_return bias_resistor::preprocess(double temperature,
                                                            granite::circuit::flattened*) {
    if (!real_.is_given(evTemp)) {
        // The argument is in kelvin and the parameter in degrees Celsius: 300.15 becomes 27.
        real_.put(evTemp, temperature - csKelvinOffset);
    }
    // Must precede the limiting, which would otherwise raise a negative value to rmin and hide the
    // error.
    if (!error_checking()) {
        return voltaic::devices::all_true_return(false);
    }
    check_resistances();
    return voltaic::devices::all_true_return(true);
}

voltaic::devices::all_true_return bias_resistor::get_stamp(voltaic::solver::stamps& store,
                                                           granite::circuit::flattened* circuit) {
    return resistor::get_stamp(store, circuit); // m is 1: nothing is scaled
}

// Prints the cached pair from the last evaluate_dc, while the analysis and phase come from the
// input passed here.
void bias_resistor::print_status(voltaic::devices::device_input const& input) const {
    auto const analysis = [](std::int32_t a) -> char const* {
        switch (a) {
        case 0:
            return "ac";
        case 1:
            return "dc";
        case 3:
            return "noise";
        case 4:
            return "op";
        case 7:
            return "tran";
        case 8:
            return "xf";
        default:
            return "unknown";
        }
    };
    char const* phase = input.phase == 1 ? "initop" : input.phase == 2 ? "running" : "unknown";
    std::cout << "  R=" << effective_r_ << " G=" << g_ << std::endl;
    std::cout << "  anal=" << analysis(input.analysis_kind) << "  phase=" << phase << std::endl;
}

void bias_resistor::init_device() {
    // Registration comes first; the groups, parameters and manifest below are attached under the
    // same type name.
    gc::devices::register_device<bias_resistor>(csType);
    for (char const* group : {"bias_resistor", "linear", "static"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    // Each name and id pair opens the next parameter, and the calls after it apply to that one.
    // The default of 1e12 ohm makes an omitted value nearly an open circuit: 1 V drives 1 pA.
    gc::devices::add_instance_parameters(csType)("op", evOp)
        .def(1e12)
        .range_lower('[', 0.0)
        .unit("ohm")
        .description("OP resistance value")("dc", evDc)
        .def(1e12)
        .range_lower('[', 0.0)
        .unit("ohm")
        .description("DC resistance value")("ac", evAc)
        .def(1e12)
        .range_lower('[', 0.0)
        .unit("ohm")
        .description("AC resistance value")("intr", evIntr)
        .def(1e12)
        .range_lower('[', 0.0)
        .unit("ohm")
        .description("INTR resistance value")("tr", evTr)
        .def(1e12)
        .range_lower('[', 0.0)
        .unit("ohm")
        .description("TR resistance value")
        .finish();
    gd::manifest& m = gd::manifest::lookup(csType);
    m.display_name = "BIAS RESISTOR";
    declare_pins(m);
    declare_outputs(m, false);
}

} // namespace voltaic::plugin::device
