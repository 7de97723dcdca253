#include "voltaic/base/device_input.h"

#include <osprey/options.h>

#include <iostream>

namespace voltaic::devices {

namespace {

char const* analysis_name(std::int32_t kind) {
    switch (kind) {
    case device_input::evAc:
        return "AC";
    case device_input::evDc:
        return "DC";
    case device_input::evLf:
        return "LF";
    case device_input::evNoise:
        return "NOISE";
    case device_input::evOp:
        return "OP";
    case device_input::evPz:
        return "PZ";
    case device_input::evStb:
        return "STB";
    case device_input::evTran:
        return "TRAN";
    case device_input::evXf:
        return "XF";
    case device_input::evNoAnalysis:
    case -1:
        return "Unknown";
    default:
        return "";
    }
}

char const* phase_name(std::int32_t phase) {
    switch (phase) {
    case device_input::evMatrix:
        return "Matrix";
    case device_input::evInitOp:
        return "InitOp";
    case device_input::evRunning:
        return "Running";
    case device_input::evFinishing:
        return "Finishing";
    case device_input::evNoPhase:
        return "Unknown";
    default:
        return "";
    }
}

char const* yes_no(bool on) {
    return on ? "yes" : "no";
}

} // namespace

device_input::device_input() {
    update_global_options();
}

device_input::~device_input() = default;

void device_input::update_global_options() {
    osprey::options const& registry = osprey::options::instance();
    osprey::option const* given = registry.find("device_gmin");
    if (given != nullptr && given->get_source() != osprey::option::appdef) {
        device_gmin = registry.get_option_as<double>("device_gmin");
    } else {
        device_gmin = registry.get_option_as<double>("gmin");
    }
    gmin = registry.get_option_as<double>("gmin");
    rmin = registry.get_option_as<double>("rmin");
}

void device_input::print_status() const {
    std::ostream& os = std::cout;
    bool const first = step_position == evFirstStep || step_position == evFirstAndLastStep;
    bool const last = step_position == evLastStep || step_position == evFirstAndLastStep;
    os << "DEVICE INPUT STATUS\n";
    os << "Current analysis: " << analysis_name(analysis_kind) << '\n';
    os << "Current phase: " << phase_name(phase) << '\n';
    os << "Current flags:\n";
    os << "Limitling: " << yes_no((mode_flags & evLimiting) != 0)
       << " FET limiting: " << ((mode_flags & evNewFetLimiting) != 0 ? "new" : "old") << '\n';
    os << "First step: " << yes_no(first) << '\n';
    os << "Middle step: " << yes_no(step_position == evMiddleStep) << '\n';
    os << "Last step: " << yes_no(last) << '\n';
    os << "Init: " << yes_no((mode_flags & (evInitDevices | evInitMatrix)) != 0) << '\n';
    os << "Init device: " << yes_no((mode_flags & evInitDevices) != 0) << '\n';
    os << "Init matrix: " << yes_no((mode_flags & evInitMatrix) != 0) << '\n';
    os << "Source scale: " << yes_no((mode_flags & evSourceScale) != 0) << '\n';
    os << "Self-heating: " << yes_no((mode_flags & evSelfHeatingOff) == 0) << '\n';
    os << "Event Search: " << yes_no((mode_flags & evEventSearch) != 0) << '\n';
    os << "Current values:\n";
    os << "Time: " << time << '\n';
    os << "Frequency: " << frequency << '\n';
    os << "Temperature: " << temperature << '\n';
    os << "GMIN: " << gmin << '\n';
    os << "DEVICE_GMIN: " << device_gmin << '\n';
    os << "RMIN: " << rmin << '\n';
    os << "TVS abstol: " << tvs_abstol << '\n';
    os << "TVS reltol: " << tvs_reltol << '\n';
    os << "Minimum step: " << min_step << '\n';
    os << "Previous step: " << previous_step << '\n';
    os << "Iteration: " << iteration << '\n';
    os << "Source scale ratio: " << source_scale_ratio << '\n';
}

} // namespace voltaic::devices
