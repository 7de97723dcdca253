// What the MOSFET levels share in their evaluation, whatever their current law: the terminal
// voltages of the intrinsic device with their limiting between Newton iterations, the bulk
// junctions' currents, the channel's stamp values by mode with the first-order correction
// after limiting, and the status and acceptance reports. Voltages are in the n-channel sense
// (multiplied by the polarity p); currents written to right-hand-side slots carry p again.
#pragma once

#include "voltaic/devpack_mos123/export.h"

#include <voltaic/devices/device.h>
#include <voltaic/devices/pn_junction.h>

#include <granite/util/math.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace voltaic::devices {
class device_output;
}

namespace voltaic::plugin::device {

namespace mos_state {
// The bits of a MOS record's state word that the shared steps keep.
enum et_bits : std::uint32_t {
    evLimitedNow = 0x2,   // the last evaluation was limited
    evLimitedSince = 0x4, // limited since the last status report
    evBdTangent = 0x8,    // the bulk-drain junction's tangent warning is active
    evBsTangent = 0x10,   // the same for the bulk-source junction
};
} // namespace mos_state

// What the next point's first solve reads of a MOS record's last evaluation, the same at every
// level: the bias its limiting starts from (a Newton iterate before the accepted solution,
// which no evaluation at that solution gives back) and the field-effect limiting's second
// references, the results and slots, the region and the state bits. A run interrupted inside
// a point has already evaluated the pending point, so the restart record takes the copy made
// when the last point was accepted (mos_restart.cpp).
struct mos_evaluated_state {
    static constexpr std::size_t csDoubles = 43;
    // The state bits the record carries: the limited bits and the active tangent warnings.
    static constexpr std::uint32_t csBits = mos_state::evLimitedNow | mos_state::evLimitedSince |
                                            mos_state::evBdTangent | mos_state::evBsTangent;
    std::array<double, csDoubles> values{};
    std::int32_t region = 0;
    std::uint32_t bits = 0;
};

// Keeps, writes and puts back a record's evaluated state (friend of the levels' records).
struct mos_restart {
    // Calls f on each double of the record, in the record's order.
    template <class Record, typename F> static void for_each_evaluated(Record& r, F&& f);
    template <class Record> static void keep(Record& r);
    template <class Record> static voltaic::devices::save_restore_return save(Record& r);
    template <class Record> static bool restore(Record& r, voltaic::save_restore& store);
};

// The voltages of one iterate as the evaluation uses them (after limiting), and what the
// limiting changed (used minus read), which carries the currents back to the iterate read.
struct mos_bias {
    double vgs = 0.0, vgd = 0.0, vbs = 0.0, vbd = 0.0, vds = 0.0;
    double d_gs = 0.0, d_gd = 0.0, d_ds = 0.0, d_bs = 0.0, d_bd = 0.0;
    bool limited = false;
};

// What the limiting compares an iterate with: the previous evaluation's voltages, its
// turn-on voltage (which the field-effect limiter ignores), the thermal voltage (the
// field-effect step and the junction limiter's scale) and the junctions' critical voltages.
struct mos_previous {
    double vgs_last, vgd_last, vbs_last, vbd_last;
    double von;
    double vt;
    double vcrit_s, vcrit_d;
};

// Reads vgs, vgd and one of vbs, vbd at the nodes g, b, d', s' of x (the other follows from
// vds), limits them when `limiting` is set, and moves the second references of the
// field-effect limiting: to the raw iterate with `new_reference`, else to the last voltages.
inline mos_bias mos_read_bias(double const* x, std::uint64_t g, std::uint64_t b, std::uint64_t di,
                              std::uint64_t si, double p, bool limiting, bool new_reference,
                              mos_previous const& last, double& vgs_ref, double& vgd_ref) {
    mos_bias v;
    double const raw_gs = p * (x[g] - x[si]);
    double const raw_gd = p * (x[g] - x[di]);
    double const raw_bs = p * (x[b] - x[si]);
    double const raw_bd = p * (x[b] - x[di]);
    v.vgs = raw_gs;
    v.vgd = raw_gd;
    if (limiting) {
        using voltaic::devices::device;
        // The nearer of the two references, a tie to the second one.
        double const old_gs = std::fabs(raw_gs - vgs_ref) <= std::fabs(raw_gs - last.vgs_last)
                                  ? vgs_ref
                                  : last.vgs_last;
        device::limit_fet(v.vgs, old_gs, last.von, last.vt, v.limited);
        v.d_gs = v.vgs - raw_gs;
        double const old_gd = std::fabs(raw_gd - vgd_ref) <= std::fabs(raw_gd - last.vgd_last)
                                  ? vgd_ref
                                  : last.vgd_last;
        device::limit_fet(v.vgd, old_gd, last.von, last.vt, v.limited);
        v.d_gd = v.vgd - raw_gd;
        v.vds = v.vgs - v.vgd;
        v.d_ds = v.d_gs - v.d_gd;
        if (v.vds >= 0.0) {
            v.vbs = raw_bs;
            device::limit_pnj(v.vbs, last.vbs_last, last.vt, last.vcrit_s, v.limited);
            v.d_bs = v.vbs - raw_bs;
            v.vbd = v.vbs - v.vds;
            v.d_bd = v.d_bs - v.d_ds;
        } else {
            v.vbd = raw_bd;
            device::limit_pnj(v.vbd, last.vbd_last, last.vt, last.vcrit_d, v.limited);
            v.d_bd = v.vbd - raw_bd;
            v.vbs = v.vbd + v.vds;
            v.d_bs = v.d_bd + v.d_ds;
        }
    } else {
        v.vds = v.vgs - v.vgd;
        if (v.vds >= 0.0) {
            v.vbs = raw_bs;
            v.vbd = raw_bs - v.vds;
        } else {
            v.vbd = raw_bd;
            v.vbs = raw_bd + v.vds;
        }
    }
    if (new_reference) {
        vgs_ref = raw_gs;
        vgd_ref = raw_gd;
    } else {
        vgs_ref = last.vgs_last;
        vgd_ref = last.vgd_last;
    }
    return v;
}

// A bulk junction at v (n-channel sense): reverse biased the line through the origin with the
// saturation current's slope is/vt, forward the exponential, and from v_lin up its tangent
// (marked in the junction's record). No minimum conductance is added.
inline void mos_junction(voltaic::devices::pn_junction& j, double v, double is, double vt,
                         double& g, double& i) {
    j.linearised = false;
    if (v <= 0.0) {
        g = is / vt;
        i = g * v;
    } else if (v < j.v_lin) {
        double const e = granite::util::math::expfun(v / vt);
        i = is * (e - 1.0);
        g = is * e / vt;
    } else {
        j.linearised = true;
        g = j.g_lin;
        i = (v - j.v_lin) * j.g_lin + j.i_lin;
    }
}

// The channel of one device at the effective source: its current and its conductances by the
// effective gate, drain and bulk voltages, each never negative.
struct mos_channel {
    double cd = 0.0, gm = 0.0, gds = 0.0, gmbs = 0.0;
};

// The static slots of a MOS record, in the order its stamps list them.
struct mos_static_slots {
    double& dgbd;
    double& dgbs;
    double& gds;
    double& gsd;
    double& gm;
    double& gmbs;
    double& ids;
    double& dibs;
    double& dibd;
};

// Writes the static slots from the channel (mode +1 or -1) and the junctions (currents and
// conductances at the used voltages): after limiting the currents are carried back to the
// iterate read, to first order; then the channel's conductances take their rows by mode and
// the currents the polarity p. Returns whether the iterate was limited.
inline bool mos_store_static(mos_static_slots s, mos_channel const& c, double mode,
                             mos_bias const& v, double p, double gbs, double cbs, double gbd,
                             double cbd) {
    double current = mode > 0.0 ? c.cd : -c.cd;
    if (v.limited) {
        if (mode > 0.0) {
            current -= c.gds * v.d_ds + c.gm * v.d_gs + c.gmbs * v.d_bs;
        } else {
            current += c.gds * (v.d_gd - v.d_gs) + c.gm * v.d_gd + c.gmbs * v.d_bd;
        }
        cbs -= gbs * v.d_bs;
        cbd -= gbd * v.d_bd;
    }
    double const total = c.gds + c.gm + c.gmbs;
    s.gds = mode > 0.0 ? total : c.gds;
    s.gsd = mode > 0.0 ? c.gds : total;
    s.gm = mode * c.gm;
    s.gmbs = mode * c.gmbs;
    s.dgbs = gbs;
    s.dgbd = gbd;
    s.ids = p * current;
    s.dibs = p * cbs;
    s.dibd = p * cbd;
    return v.limited;
}

// Sets or clears the limited bits of the state word after an evaluation.
inline void mos_mark_limited(std::uint32_t& state, bool limited) {
    if (limited) {
        state |= mos_state::evLimitedNow | mos_state::evLimitedSince;
    } else {
        state &= ~static_cast<std::uint32_t>(mos_state::evLimitedNow);
    }
}

// The status of the last evaluation: limited (and so not converged) with the device's id, and
// limited since the last report; the second is cleared here.
DEVPACK_MOS123_API void mos_update_status(std::uint32_t& state, granite::circuit::id const& id,
                                          voltaic::devices::device_output& out);

// At an accepted DC point: a warning for each junction on its tangent.
DEVPACK_MOS123_API void mos_accept_dcpoint(std::string const& name,
                                           voltaic::devices::pn_junction const& bd,
                                           voltaic::devices::pn_junction const& bs);

// At an accepted time point: a warning when a junction reaches its tangent and another when it
// leaves it, each once (the state word remembers which are active).
DEVPACK_MOS123_API void mos_accept_timepoint(std::uint32_t& state, std::string const& name,
                                             voltaic::devices::pn_junction const& bd,
                                             voltaic::devices::pn_junction const& bs, double time);

// A junction's depletion charge below its forward corner, per unit of c0·pb: the integral of
// (1 - v/pb)^-m from 0 to v, at the argument a = 1 - v/pb with sarg = a^-m; at m = 1 (where
// the power law's form divides by 0) its limit -ln a.
inline double mos_depletion_integral(double arg, double m, double sarg) {
    return m == 1.0 ? -std::log(arg) : (1.0 - arg * sarg) / (1.0 - m);
}

} // namespace voltaic::plugin::device
