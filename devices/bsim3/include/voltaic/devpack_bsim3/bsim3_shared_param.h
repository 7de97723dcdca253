// The size- and temperature-dependent values of BSIM3 devices: everything that depends only on
// the model card, the channel width and length and the device temperature (binned parameters,
// effective sizes, temperature-adjusted mobility, velocity, resistance and junctions, the
// threshold constants). Devices that agree in these inputs share one set, made by the circuit's
// shared-parameter store under the key the key factory builds.
//
// A set is computed by the first of its devices to be preprocessed, under the set's preprocess
// lock, and published with the generation of the card it was computed from: a card extracted
// again (a swept model parameter, a changed global parameter) has a new generation, and the
// next device preprocessed recomputes the set. Everything written before `publish` (the values
// and the clamps of the device checks) is seen by every device that finds the set current.
#pragma once

#include "voltaic/devpack_bsim3/export.h"

#include <granite/circuit/flattened/shared_param.h>
#include <granite/circuit/flattened/shared_param_key_factory.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace granite::circuit {
class model;
}

namespace voltaic::plugin::device {

// Keys by model, by the instance's w, l, temp and trise where the instance gives them, and by
// the circuit temperature.
class DEVPACK_BSIM3_API bsim3_key_factory : public granite::circuit::shared_param_key_factory {
public:
    bsim3_key_factory();
    ~bsim3_key_factory() override;
};

class DEVPACK_BSIM3_API bsim3_shared_param : public granite::circuit::shared_param {
public:
    bsim3_shared_param();
    ~bsim3_shared_param() override;

    [[nodiscard]] std::uint64_t get_self_size() const override;

    // Computes the set for the card at W and L (micrometres) and T (kelvin). False when an
    // effective size is not positive; the values after the sizes are then left as they were.
    bool preprocess(granite::circuit::model const& card, std::string const& device_name, double w,
                    double l, double kelvin);

    // Whether the set was published for the card generation (acquire: the values published
    // with it are visible).
    [[nodiscard]] bool is_current(std::uint64_t generation) const {
        return published_.load(std::memory_order_acquire) == generation;
    }
    // Publishes the values (release) for the generation, with the verdict of the checks of
    // the computing device, which later devices of the set take over.
    void publish(std::uint64_t generation, bool accepted) {
        accepted_ = accepted;
        published_.store(generation, std::memory_order_release);
        set_preprocessed();
    }
    [[nodiscard]] bool accepted() const { return accepted_; }

    // ---- inputs
    double Width = 0.0, Length = 0.0, Temp = 0.0;
    // ---- operating limits (the card's, after its sign conventions)
    double vbsmax = 0.0, vbdmax = 0.0, vgsmax = 0.0, vgbmax = 0.0, vdsmax = 0.0;
    // ---- binned
    double cdsc = 0.0, cdscb = 0.0, cdscd = 0.0, cit = 0.0, nfactor = 0.0, xj = 0.0, vsat = 0.0,
           at = 0.0, a0 = 0.0, ags = 0.0, a1 = 0.0, a2 = 0.0, keta = 0.0, nsub = 0.0, npeak = 0.0,
           ngate = 0.0, gamma1 = 0.0, gamma2 = 0.0, vbx = 0.0, vbm = 0.0, xt = 0.0, k1 = 0.0,
           kt1 = 0.0, kt1l = 0.0, kt2 = 0.0, k2 = 0.0, k3 = 0.0, k3b = 0.0, w0 = 0.0, nlx = 0.0,
           dvt0 = 0.0, dvt1 = 0.0, dvt2 = 0.0, dvt0w = 0.0, dvt1w = 0.0, dvt2w = 0.0, drout = 0.0,
           dsub = 0.0, vth0 = 0.0, ua = 0.0, ua1 = 0.0, ub = 0.0, ub1 = 0.0, uc = 0.0, uc1 = 0.0,
           u0 = 0.0, ute = 0.0, voff = 0.0, vfb = 0.0, delta = 0.0, rdsw = 0.0, prwg = 0.0,
           prwb = 0.0, prt = 0.0, eta0 = 0.0, etab = 0.0, pclm = 0.0, pdiblc1 = 0.0, pdiblc2 = 0.0,
           pdiblcb = 0.0, pscbe1 = 0.0, pscbe2 = 0.0, pvag = 0.0, wr = 0.0, dwg = 0.0, dwb = 0.0,
           b0 = 0.0, b1 = 0.0, alpha0 = 0.0, alpha1 = 0.0, beta0 = 0.0, elm = 0.0, cgsl = 0.0,
           cgdl = 0.0, ckappa = 0.0, cf = 0.0, clc = 0.0, cle = 0.0, vfbcv = 0.0, noff = 0.0,
           voffcv = 0.0, acde = 0.0, moin = 0.0;
    // ---- effective sizes (m)
    double dl = 0.0, dw = 0.0, dlc = 0.0, dwc = 0.0, leff = 0.0, weff = 0.0, leffCV = 0.0,
           weffCV = 0.0;
    // ---- temperature
    double vtm = 0.0, jctTempSatCurDensity = 0.0, jctSidewallTempSatCurDensity = 0.0,
           unitAreaJctCap = 0.0, unitLengthSidewallJctCap = 0.0, unitLengthGateSidewallJctCap = 0.0,
           PhiB = 0.0, PhiBSW = 0.0, PhiBSWG = 0.0, u0temp = 0.0, vsattemp = 0.0, rds0 = 0.0;
    // ---- capacitance
    double abulkCVfactor = 0.0, cgso = 0.0, cgdo = 0.0, cgbo = 0.0, tconst = 0.0;
    // ---- threshold
    double phi = 0.0, sqrtPhi = 0.0, phis3 = 0.0, phit = 0.0, Xdep0 = 0.0, sqrtXdep0 = 0.0,
           litl = 0.0, vbi = 0.0, cdep0 = 0.0, ldeb = 0.0, vbsc = 0.0, k1ox = 0.0, k2ox = 0.0,
           theta0vb0 = 0.0, thetaRout = 0.0, vfbzb = 0.0;

private:
    std::atomic<std::uint64_t> published_{0}; // the card generation of the values; 0: none
    bool accepted_ = false;
};

} // namespace voltaic::plugin::device
