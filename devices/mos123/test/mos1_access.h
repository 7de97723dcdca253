// Sets a level 1 record's operating point by hand (the fields the evaluation writes), so that
// the noise and output readers can be checked against closed forms of a known bias.
#pragma once

#include "voltaic/devpack_mos123/mos1.h"

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

namespace voltaic::plugin::device {

// Gives tests writable references straight into a mos1 record: doubles are looked up by name, the
// region has its own accessor, and the polarity is a bit in flags. Nothing is recomputed after a
// write, so a caller that sets one field must also set those that depend on it.
struct mos1_test_access {
    // The record's double fields by name.
    static double& field(mos1& d, std::string const& name) {
        // Built once, on the first call. Member pointers belong to the class and not to an object,
        // so one table serves every record.
        static std::map<std::string, double mos1::*> const fields = {
            {"gdpr", &mos1::gdpr},
            {"gspr", &mos1::gspr},
            {"dgbd", &mos1::dgbd},
            {"dgbs", &mos1::dgbs},
            {"gds", &mos1::gds},
            {"gsd", &mos1::gsd},
            {"gm", &mos1::gm},
            {"gmbs", &mos1::gmbs},
            {"ids", &mos1::ids},
            {"dibs", &mos1::dibs},
            {"dibd", &mos1::dibd},
            {"dcbs", &mos1::dcbs},
            {"dcbd", &mos1::dcbd},
            {"cgs", &mos1::cgs},
            {"cgd", &mos1::cgd},
            {"cgb", &mos1::cgb},
            {"cbsi", &mos1::cbsi},
            {"cbdi", &mos1::cbdi},
            {"cbg", &mos1::cbg},
            {"cds", &mos1::cds},
            {"cdg", &mos1::cdg},
            {"cdbi", &mos1::cdbi},
            {"csg", &mos1::csg},
            {"csd", &mos1::csd},
            {"csbi", &mos1::csbi},
            {"qbs", &mos1::qbs},
            {"qbd", &mos1::qbd},
            {"qg", &mos1::qg},
            {"qd_node", &mos1::qd_node},
            {"qb_channel", &mos1::qb_channel},
            {"mode", &mos1::mode},
            {"vt", &mos1::vt},
            {"von", &mos1::von},
            {"vdsat", &mos1::vdsat},
            {"vgst", &mos1::vgst},
            {"cgd_fixed", &mos1::cgd_fixed},
            {"cgs_fixed", &mos1::cgs_fixed},
            {"vgs_last", &mos1::vgs_last},
            {"vgd_last", &mos1::vgd_last},
            {"tkp", &mos1::tkp},
            {"tphi", &mos1::tphi},
            {"leff", &mos1::leff},
            {"tk", &mos1::tk},
        };
        auto const found = fields.find(name);
        if (found == fields.end()) {
            // A misspelt name fails the test here instead of leaving the intended field unchanged.
            throw std::invalid_argument("no field " + name);
        }
        // The reference stays valid only while d lives; field(d, "gm") = 2e-5 writes d.gm itself.
        return d.*(found->second);
    }
    // An integer, so it cannot sit in the table of double members.
    static std::int32_t& region(mos1& d) { return d.region; }
    // Changes the bit alone: currents, charges and vt already in the record keep their signs.
    static void set_n_channel(mos1& d, bool n) {
        if (n) {
            d.flags |= mos1::evNPolarity;
        } else {
            d.flags &= ~static_cast<std::uint32_t>(mos1::evNPolarity);
        }
    }
};

} // namespace voltaic::plugin::device
