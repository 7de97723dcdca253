// The status and acceptance reports every MOSFET level shares.
#include "voltaic/devpack_mos123/mos_evaluation.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/devices/device_output.h>

#include <granite/util/string.h>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;

// Turns the marks that an evaluation leaves behind, state bits and linearised junctions, into
// solver flags and user warnings. The status report runs on the state word alone and hands the
// solver the device's id when it is being limited. The two acceptance reports look at both body
// junctions; the transient one also keeps one bit per junction in the caller's state word, so that
// word must live from one accepted point to the next.
void mos_update_status(std::uint32_t& state, granite::circuit::id const& id,
                       vd::device_output& out) {
    if ((state & mos_state::evLimitedNow) != 0) {
        out.flags |= vd::device_output::evLimited | vd::device_output::evNonConvergence;
        out.limited_ids.insert(id);
        out.valid = true;
    }
    if ((state & mos_state::evLimitedSince) != 0) {
        out.flags |= vd::device_output::evBeenLimited;
        out.valid = true;
    }
    // Only the "since" bit is consumed, so the next report covers limiting after this one;
    // evLimitedNow is left as it was.
    state &= ~static_cast<std::uint32_t>(mos_state::evLimitedSince);
}

void mos_accept_dcpoint(std::string const& name, vd::pn_junction const& bd,
                        vd::pn_junction const& bs) {
    // No bit remembers this warning, so it is given on every call that finds the junction
    // linearised.
    if (bd.linearised) {
        voltaic::glWarning.do_named_packet("DEVICE-39", name, std::string("drain-body"));
    }
    if (bs.linearised) {
        voltaic::glWarning.do_named_packet("DEVICE-39", name, std::string("source-body"));
    }
}

void mos_accept_timepoint(std::uint32_t& state, std::string const& name, vd::pn_junction const& bd,
                          vd::pn_junction const& bs, double time) {
    // The time's text only for a message: most devices at most points have nothing to say.
    auto text = [time] {
        std::string out;
        granite::util::string::to_scaled_string(out, time, "%g", "%s");
        return out;
    };
    auto edge = [&](vd::pn_junction const& j, std::uint32_t bit, char const* which) {
        bool const active = (state & bit) != 0;
        // Reports changes only: a junction linearised at points 3 to 7 gives DEVICE-37 at 3,
        // nothing at 4 to 7, and DEVICE-38 at 8.
        if (j.linearised && !active) {
            voltaic::glWarning.do_named_packet("DEVICE-37", name, std::string(which), text());
            state |= bit;
        } else if (!j.linearised && active) {
            voltaic::glWarning.do_named_packet("DEVICE-38", name, std::string(which), text());
            state &= ~bit;
        }
    };
    edge(bd, mos_state::evBdTangent, "drain-body");
    edge(bs, mos_state::evBsTangent, "source-body");
}

} // namespace voltaic::plugin::device
