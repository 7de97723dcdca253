// The level 1 evaluation: the square law with body effect and channel-length modulation and the
// bulk junctions (static part), then the junction, overlap and charge-conserving channel
// charges with their capacitances (full evaluation); the status and acceptance reports. One
// device is computed; the multiplicity scales the stamped slots at the end of each part.
#include "voltaic/devpack_mos123/mos1.h"

#include <voltaic/base/device_input.h>
#include <voltaic/devices/device_output.h>
#include <voltaic/devpack_common/passive_support.h>

#include <granite/util/math.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;
using granite::util::math::expfun;

namespace {

void scale_slots(std::vector<double*> const& slots, double m) {
    for (double* s : slots) {
        *s *= m;
    }
}

// A value that is not positive (NaN included) counts as 0.
double positive(double v) {
    return v > 0.0 ? v : 0.0;
}

} // namespace

// ---- static part -------------------------------------------------------------------------------

void mos1::evaluate_dc(double* x, vd::device_input const& input) {
    double const p = (flags & evNPolarity) != 0 ? 1.0 : -1.0;
    double const vt_dev = (inst_values[evTemp] + csKelvinOffset) * csBoltzmannVolts;
    mos_previous const last{vgs_last, vgd_last, vbs_last, vbd_last, von, vt_dev, vcrit_s, vcrit_d};
    mos_bias const v = mos_read_bias(x, bias_nodes[0], bias_nodes[1], bias_nodes[2], bias_nodes[3],
                                     p, (input.mode_flags & vd::device_input::evLimiting) != 0,
                                     (input.mode_flags & vd::device_input::evNewFetLimiting) != 0,
                                     last, vgs_ref, vgd_ref);

    double gbs = 0.0;
    double cbs = 0.0;
    double gbd = 0.0;
    double cbd = 0.0;
    mos_junction(bs_junction, v.vbs, is_s, vt_dev, gbs, cbs);
    mos_junction(bd_junction, v.vbd, is_d, vt_dev, gbd, cbd);

    // The square law at the effective source: the source in normal mode, the drain in inverse.
    mode = v.vds >= 0.0 ? 1.0 : -1.0;
    bool const normal = mode > 0.0;
    double const vgsx = normal ? v.vgs : v.vgd;
    double const vbsx = normal ? v.vbs : v.vbd;
    double const vdsx = mode * v.vds;
    double const beta = inst_values[evW] * tkp / leff;
    double sarg = 0.0;
    if (vbsx <= 0.0) {
        sarg = std::sqrt(tphi - vbsx);
    } else {
        double const sphi = std::sqrt(tphi);
        sarg = std::max(0.0, sphi - vbsx / (2.0 * sphi));
    }
    von = p * tvbi + gamma_ * sarg;
    double const vgst_x = vgsx - von;
    vdsat = std::max(vgst_x, 0.0);
    double const arg = sarg > 0.0 ? gamma_ / (2.0 * sarg) : 0.0;
    mos_channel c;
    if (vgst_x <= 0.0) {
        region = evCutoff;
    } else {
        double const betap = beta * (1.0 + lambda_ * vdsx);
        if (vdsx < vgst_x) {
            double const shape = vdsx * (vgst_x - 0.5 * vdsx);
            c.cd = betap * shape;
            c.gm = betap * vdsx;
            c.gds = betap * (vgst_x - vdsx) + lambda_ * beta * shape;
            region = evLinear;
        } else {
            c.cd = 0.5 * betap * vgst_x * vgst_x;
            c.gm = betap * vgst_x;
            c.gds = 0.5 * lambda_ * beta * vgst_x * vgst_x;
            region = evSaturation;
        }
        c.gmbs = c.gm * arg;
    }
    c.cd = positive(c.cd);
    c.gm = positive(c.gm);
    c.gds = positive(c.gds);
    c.gmbs = positive(c.gmbs);
    vt = p * von;
    vgst = vgst_x;

    bool const limited = mos_store_static({dgbd, dgbs, gds, gsd, gm, gmbs, ids, dibs, dibd}, c,
                                          mode, v, p, gbs, cbs, gbd, cbd);
    mos_mark_limited(state_flags, limited);
    vgs_last = v.vgs;
    vgd_last = v.vgd;
    vbs_last = v.vbs;
    vbd_last = v.vbd;
    vgb_last = v.vgs - v.vbs;

    double const m = get_multiplicity();
    if (m != 1.0) {
        scale_slots(lists().nl_static_values, m);
        scale_slots(lists().rhs_values, m);
    }
}

// ---- charges -----------------------------------------------------------------------------------

void mos1::evaluate_all(double* x, vd::device_input const& input) {
    evaluate_dc(x, input);
    double const p = (flags & evNPolarity) != 0 ? 1.0 : -1.0;
    // The charges follow the voltages the static part used (limited ones included).
    double const v_gs = vgs_last;
    double const v_gd = vgd_last;
    double const v_bs = vbs_last;
    double const v_bd = vbd_last;
    double const v_gb = vgb_last;

    // The bulk junctions: the depletion charge below the forward corner tdepcap, its
    // quadratic continuation above.
    auto junction = [&](double v, double czb, double czbsw, double f2, double f3, double f4,
                        double& q, double& c) {
        if (czb == 0.0 && czbsw == 0.0) {
            q = 0.0;
            c = 0.0;
        } else if (v < tdepcap) {
            double const a = 1.0 - v / tbulkpot;
            double const ln_a = std::log(a);
            double const s = expfun(-mj_ * ln_a);
            double const ssw = expfun(-mjsw_ * ln_a);
            q = tbulkpot * p *
                (czb * mos_depletion_integral(a, mj_, s) +
                 czbsw * mos_depletion_integral(a, mjsw_, ssw));
            c = czb * s + czbsw * ssw;
        } else {
            c = f2 + f3 * v;
            q = p * (f4 + v * (f2 + 0.5 * f3 * v));
        }
    };
    junction(v_bs, czbs, czbssw, f2s, f3s, f4s, qbs, dcbs);
    junction(v_bd, czbd, czbdsw, f2d, f3d, f4d, qbd, dcbd);

    double const w = inst_values[evW];
    double const cgs_ov = cgso_ * w;
    double const cgd_ov = cgdo_ * w;
    double const cgb_ov = cgbo_ * leff;
    double const ctot = leff * cox_ * w;

    double qd_m = 0.0, qg_m = 0.0, qb_m = 0.0, qs_m = 0.0;
    double cgd_m = 0.0, cgs_m = 0.0, cgb_m = 0.0, cbd_m = 0.0, cbs_m = 0.0, cbg_m = 0.0;
    double cdb_m = 0.0, cdg_m = 0.0, cds_m = 0.0, csb_m = 0.0, csg_m = 0.0, csd_m = 0.0;
    if (ctot != 0.0) {
        compute_channel_charge(std::max(v_gs, v_gd), std::fabs(v_gs - v_gd), std::max(v_bs, v_bd),
                               qd_m, qg_m, qb_m, qs_m, cgd_m, cgs_m, cgb_m, cbd_m, cbs_m, cbg_m,
                               cdb_m, cdg_m, cds_m, csb_m, csg_m, csd_m);
    }
    // The intrinsic terms at the physical drain and source by mode.
    bool const normal = mode > 0.0;
    cgs = ctot * (normal ? cgs_m : cgd_m) + cgs_ov;
    cgd = ctot * (normal ? cgd_m : cgs_m) + cgd_ov;
    cgb = ctot * cgb_m + cgb_ov;
    cbsi = ctot * (normal ? cbs_m : cbd_m);
    cbdi = ctot * (normal ? cbd_m : cbs_m);
    cbg = ctot * cbg_m + cgb_ov;
    cds = ctot * (normal ? cds_m : csd_m);
    cdg = ctot * (normal ? cdg_m : csg_m) + cgd_ov;
    cdbi = ctot * (normal ? cdb_m : csb_m);
    csg = ctot * (normal ? csg_m : cdg_m) + cgs_ov;
    csd = ctot * (normal ? csd_m : cds_m);
    csbi = ctot * (normal ? csb_m : cdb_m);
    cgd_fixed = cgd_ov;
    cgs_fixed = cgs_ov;

    double const qdx = normal ? qd_m : qs_m;
    qg = p * (ctot * qg_m + cgs_ov * v_gs + cgd_ov * v_gd + cgb_ov * v_gb);
    qd_node = p * (ctot * qdx - cgd_ov * v_gd) - qbd;
    qb_channel = qbs + qbd + p * (ctot * qb_m - cgb_ov * v_gb);

    double const m = get_multiplicity();
    if (m != 1.0) {
        scale_slots(lists().nl_dynamic_values, m);
        scale_slots(lists().charge_values, m);
    }
}

// The charge-conserving model: the gate charge is the depletion charge below threshold and the
// inversion charge above, the bulk charge its negative below threshold and the depletion charge
// at threshold above; the channel charge splits equally between drain and source at vd = 0 and
// lies wholly at the source in saturation. The four charges sum to 0 in every region.
void mos1::compute_channel_charge(double vg, double vd, double vb, double& qd_m, double& qg_m,
                                  double& qb_m, double& qs_m, double& cgd_m, double& cgs_m,
                                  double& cgb_m, double& cbd_m, double& cbs_m, double& cbg_m,
                                  double& cdb_m, double& cdg_m, double& cds_m, double& csb_m,
                                  double& csg_m, double& csd_m) const {
    double const p = (flags & evNPolarity) != 0 ? 1.0 : -1.0;
    double const vbi = p * tvbi;
    bool const depleted_bulk = vb < tphi;
    double const psi = depleted_bulk ? tphi - vb : tphi;
    double const vgbf = depleted_bulk ? vg - vbi + tphi - vb : vg - vbi;
    double const a = 0.5 * gamma_ / std::sqrt(psi);
    double const vgst_q = vg - von;

    if (vgbf < 0.0) {
        // Accumulation: the gate charge faces the bulk alone.
        qg_m = vgbf;
        qb_m = -vgbf;
        qd_m = 0.0;
        qs_m = 0.0;
        if (depleted_bulk) {
            cgb_m = 1.0;
            cbg_m = 1.0;
        } else {
            cgs_m = 1.0;
            cbs_m = -1.0;
            cbg_m = 1.0;
        }
        return;
    }
    if (vgst_q < 0.0) {
        // Depletion.
        double const s = std::sqrt(4.0 * vgbf + gamma_ * gamma_);
        qg_m = 0.5 * gamma_ * (s - gamma_);
        qb_m = -qg_m;
        qd_m = 0.0;
        qs_m = 0.0;
        double const c = gamma_ / s;
        if (depleted_bulk) {
            cgb_m = c;
            cbg_m = c;
        } else {
            cgs_m = c;
            cbs_m = -c;
            cbg_m = c;
        }
        return;
    }
    constexpr double csTwelfth = 0.08333333333333333;
    qb_m = vbi - von;
    if (vd >= vgst_q) {
        // Saturation: the channel charge at the source.
        qg_m = vg - vbi - vgst_q / 3.0;
        qs_m = -(2.0 / 3.0) * vgst_q;
        qd_m = 0.0;
        cgb_m = a / 3.0;
        cbg_m = 0.0;
        csg_m = 2.0 / 3.0;
        csb_m = (2.0 / 3.0) * a;
        cbs_m = cgb_m - cbg_m + csb_m;
        cgs_m = cbg_m - cgb_m + csg_m;
        return;
    }
    double u = 0.0;
    double w = 0.0;
    if (vd != 0.0) {
        double const r = 1.0 / (vgst_q - 0.5 * vd);
        u = vd * r;
        w = vd * (0.5 - u * csTwelfth);
    }
    double const u2 = u * u * csTwelfth;
    qg_m = vg - vbi - w;
    qd_m = 1.5 * w - 0.5 * vgst_q;
    qs_m = -0.5 * vgst_q - 0.5 * w;
    cgd_m = 0.5 - u * csTwelfth * (0.5 * u + 2.0);
    cgb_m = a * u2;
    cbd_m = 0.0;
    cbg_m = 0.0;
    cdb_m = 0.5 * a - 1.5 * cgb_m;
    cdg_m = 0.5 - 1.5 * u2;
    csb_m = 0.5 * (a + cgb_m);
    csg_m = 0.5 * (1.0 + u2);
    csd_m = 0.5 * cgd_m;
    cbs_m = cdb_m - cbd_m + csb_m + cgb_m - cbg_m;
    cds_m = csd_m - cdb_m + cbd_m - cdg_m + cgd_m;
    cgs_m = cdg_m - cgd_m + csg_m + cbg_m - cgb_m;
}

void mos1::evaluate_rhs(double* x, vd::device_input const& input) {
    evaluate_all(x, input);
}

// ---- status ------------------------------------------------------------------------------------

void mos1::update_status(vd::device_output& out) {
    mos_update_status(state_flags, get_id(), out);
}

void mos1::accept_dcpoint(double* /*x*/, vd::device_input const& /*input*/) {
    mos_accept_dcpoint(name_for_messages(), bd_junction, bs_junction);
}

void mos1::accept_timepoint(double* /*x*/, vd::device_input const& input,
                            voltaic::analysis::breakpoints& /*breakpoints*/) {
    mos_accept_timepoint(state_flags, name_for_messages(), bd_junction, bs_junction, input.time);
    // The restart record carries what this point's last evaluation left.
    mos_restart::keep(*this);
}

void mos1::reset_state() {
    accepted_state_kept_ = false;
    state_flags &= ~static_cast<std::uint32_t>(evBdTangent | evBsTangent);
    vgs_last = 0.0;
    vgd_last = 0.0;
    vbs_last = 0.0;
    vbd_last = 0.0;
    vgb_last = 0.0;
    bd_junction.linearised = false;
    bs_junction.linearised = false;
}

} // namespace voltaic::plugin::device
