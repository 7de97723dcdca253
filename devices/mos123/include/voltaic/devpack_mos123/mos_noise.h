// The noise of a MOS transistor, shared by the levels: four sources between fixed node
// positions (white 0 the drain series resistance d'-d, white 1 the source series resistance
// s'-s, white 2 the channel d'-s', flicker 0 the channel d'-s').
//
// The terms are those of one of the m parallel units: the device's noise record multiplies
// every density by m (and transient samples by sqrt(m)), so the whole device gives m times
// the noise of one unit. The levels differ only in the record fields and model ids they read;
// each builds the two records below and hands the terms to the device base's noise calls.
//
// Units: conductances S, currents A, lengths m, capacitance per area F/m², densities A²/Hz.
#pragma once

#include "voltaic/devpack_mos123/export.h"

#include <cstdint>

namespace voltaic::devices {
class device;
}
namespace voltaic::solver {
class results;
}

namespace voltaic::plugin::device {

// The model card's noise constants, read once when the device is preprocessed.
struct DEVPACK_MOS123_API mos_noise_card {
    // The oxide capacitance per area of a card without an oxide thickness (tox = 1e-7 m).
    static constexpr double csDefaultCox = 3.45314379969e-4;
    static constexpr double csOxidePermittivity = 3.45314379969e-11; // F/m

    // From the card's values; cox from tox only when the card gives a non-zero tox.
    static mos_noise_card from(double kf, double af, double nlev, double gdsnoi, bool tox_given,
                               double tox) {
        return {kf, af, nlev, gdsnoi,
                tox_given && tox != 0.0 ? csOxidePermittivity / tox : csDefaultCox};
    }

    double kf = 0.0;
    double af = 1.0;
    double nlev = 2.0; // 0, 1: flicker in the drain current; 3: channel noise from the geometry
    double gdsnoi = 1.0;
    double cox = csDefaultCox;
};

// The bias of the last evaluation as the record holds it (n-channel sense; the slots gm, ids
// and the series conductances of the whole device, m included).
struct DEVPACK_MOS123_API mos_noise_bias {
    double m = 1.0;
    double w = 0.0;    // channel width the channel noise takes (level 3: the effective width)
    double leff = 0.0; // effective channel length
    double tkp = 0.0;  // transconductance parameter at the device temperature
    double gm = 0.0;   // the gm slot (mode times the transconductance)
    double ids = 0.0;  // the ids slot
    double vgst = 0.0;
    double vdsat = 0.0;
    double vgs = 0.0; // the last evaluation's vgs and vgd
    double vgd = 0.0;
    std::int32_t region = 0;
    double gdpr = 0.0; // series conductances as stamped (m included)
    double gspr = 0.0;
};

// One unit's sources: the three thermal conductances and the flicker law K·|I|^ea / f^ef.
struct DEVPACK_MOS123_API mos_noise_terms {
    double g_rd = 0.0;
    double g_rs = 0.0;
    double g_channel = 0.0; // already (2/3) of the channel noise conductance
    double flicker_current = 0.0;
    double flicker_k = 0.0;
    double flicker_ea = 1.0;
    double flicker_ef = 1.0;
};

// The channel noise conductance of the whole device (m included). The gm slot carries the
// mode's sign: a device with drain and source exchanged takes its magnitude, so it is as noisy
// as the same device the right way round. With nlev = 3 the linear-region factor uses |vds|
// for the same reason.
DEVPACK_MOS123_API double mos_channel_noise_conductance(mos_noise_card const& card,
                                                        mos_noise_bias const& bias);

// The four sources of one unit.
DEVPACK_MOS123_API mos_noise_terms mos_noise_sources(mos_noise_card const& card,
                                                     mos_noise_bias const& bias);

// The nine noise readers of the output tables, for every level: the densities of the last
// noise point (A²/Hz) and their contributions to the output (V²/Hz). Without noise data, and
// for the contributions and the total of a transient noise record (which has none), they
// give 0.
struct DEVPACK_MOS123_API mos_noise_getters {
    using results = voltaic::solver::results;
    using dev = voltaic::devices::device;
    // Source indices.
    static constexpr std::uint64_t csRd = 0;
    static constexpr std::uint64_t csRs = 1;
    static constexpr std::uint64_t csChannel = 2;
    static constexpr std::uint64_t csFlicker = 0;

    static double get_rd_i(dev const& d, results const& r);
    static double get_rd_v(dev const& d, results const& r);
    static double get_rs_i(dev const& d, results const& r);
    static double get_rs_v(dev const& d, results const& r);
    static double get_sh_i(dev const& d, results const& r);
    static double get_sh_v(dev const& d, results const& r);
    static double get_fn_i(dev const& d, results const& r);
    static double get_fn_v(dev const& d, results const& r);
    static double get_total(dev const& d, results const& r);
};

} // namespace voltaic::plugin::device
