#include "voltaic/analyses/sweep_request.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/devices/device.h"

#include "granite/params/scope.h"

#include <cmath>
#include <limits>

namespace voltaic::analysis {

sweep_lookup::~sweep_lookup() = default;

namespace {

bool has(granite::scope const& s, char const* name) {
    return s.lookup_param(name, 0, "").found();
}

// A point count from "np": whole, at least 0, within 64 bits (anything else counts as 0,
// which the description then refuses as a sweep that would never end).
std::uint64_t point_count(double np) {
    if (!std::isfinite(np) || np < 0.0 || np >= 18446744073709551615.0)
        return 0;
    return static_cast<std::uint64_t>(np);
}

} // namespace

std::unique_ptr<sweep_info> create_sweep_info(granite::scope const& settings,
                                              std::string const& var_name, std::int32_t var_type,
                                              sweep_lookup const& lookup) {
    auto info = std::make_unique<sweep_info>();
    info->var_name = var_name;

    auto const as_parameter = [&]() -> bool {
        if (!lookup.has_global_parameter(var_name)) {
            glError.do_named_packet("SWEEP-5", var_name);
            return false;
        }
        info->var_type = sweep_info::evParameter;
        return true;
    };
    // 1 found and usable, 0 not found, -1 found but not sweepable (reported).
    auto const as_device = [&]() -> int {
        devices::device* d = lookup.find_device(var_name);
        if (d == nullptr)
            return 0;
        if (!d->is_sweepable()) {
            glError.do_named_packet("SWEEP-18", d->get_name());
            return -1;
        }
        info->var_type = sweep_info::evDevice;
        info->device = d;
        return 1;
    };

    switch (var_type) {
    case evVarParam:
        if (!as_parameter())
            return nullptr;
        break;
    case evVarDev: {
        int const found = as_device();
        if (found == 0)
            glError.do_named_packet("SWEEP-5", var_name);
        if (found != 1)
            return nullptr;
        break;
    }
    case evVarTemp:
        info->var_type = sweep_info::evTemperature;
        break;
    case evVarFreq:
        info->var_type = sweep_info::evFrequency;
        break;
    default: {
        int const found = as_device();
        if (found == -1)
            return nullptr;
        if (found == 0) {
            if (var_name == "temp")
                info->var_type = sweep_info::evTemperature;
            else if (var_name == "freq")
                info->var_type = sweep_info::evFrequency;
            else if (!as_parameter())
                return nullptr;
        }
        break;
    }
    }

    std::string const type =
        has(settings, "type") ? settings.get_string("type") : std::string("linear");
    info->hysteresis = has(settings, "hyst");
    info->set_sweep_type(type);
    if (type == "linear" || type == "octave" || type == "decade") {
        if (!has(settings, "np"))
            info->step = settings.get_double("step");
        else
            info->points = point_count(settings.get_double("np"));
        info->start = settings.get_double("start");
        info->stop = settings.get_double("stop");
    } else if (type == "points") {
        info->points = point_count(settings.get_double("np"));
        // The listed values end at the first one the request lacks, so a huge "np" cannot
        // make a list of zeros.
        for (std::uint64_t i = 1; i <= info->points; ++i) {
            std::string const name = "point_" + std::to_string(i);
            if (!has(settings, name.c_str()))
                break;
            info->sweep_points.push_back(settings.get_double(name));
        }
    }
    return info;
}

} // namespace voltaic::analysis
