// The model parameter names of the BSIM3 card in id order, and the lookup from a name to its id
// at compile time, so that the code names each card value by its parameter name:
//
//   card.get(bsim3_mid("tox"))      // id 1
//   card.get(bsim3_mid("pvth0"))    // id 264: the product term of vth0
//
// The table has three blocks: the core parameters (ids 0-108); the length, width and product
// terms of 76 binnable parameters ("l", "w" or "p" followed by the base name; ids 109-336);
// and the later additions (ids 337-422).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace voltaic::plugin::device {

inline constexpr std::array<std::string_view, 109> csBsim3CoreNames = {
    "level", "tox",     "xj",      "nch",     "nsub",   "vth0",   "k1",     "k2",    "k3",
    "k3b",   "w0",      "nlx",     "dvt0",    "dvt1",   "dvt2",   "vbm",    "u0",    "ua",
    "ub",    "uc",      "vsat",    "a0",      "b0",     "b1",     "keta",   "ags",   "a1",
    "a2",    "rdsw",    "prwg",    "prwb",    "wr",     "wint",   "lint",   "dwg",   "dwb",
    "voff",  "nfactor", "eta0",    "etab",    "dsub",   "cit",    "cdsc",   "cdscd", "cdscb",
    "pclm",  "pdiblc1", "pdiblc2", "pdiblcb", "drout",  "pscbe1", "pscbe2", "pvag",  "delta",
    "ngate", "alpha0",  "beta0",   "pb",      "pbsw",   "rsh",    "js",     "xpart", "cgso",
    "cgdo",  "cgbo",    "cj",      "mj",      "mjsw",   "cjsw",   "cgsl",   "cgdl",  "ckappa",
    "cf",    "clc",     "cle",     "dlc",     "dwc",    "elm",    "wl",     "wln",   "ww",
    "wwn",   "wwl",     "ll",      "lln",     "lw",     "lwn",    "lwl",    "tnom",  "ute",
    "kt1",   "kt1l",    "kt2",     "ua1",     "ub1",    "uc1",    "at",     "prt",   "lmin",
    "lmax",  "wmin",    "wmax",    "gamma1",  "gamma2", "vbx",    "xt",     "dvt0w", "dvt1w",
    "dvt2w"};

// The bases of the length ("l"), width ("w") and product ("p") terms of ids 109 to 336.
inline constexpr std::array<std::string_view, 76> csBsim3BinBases = {
    "xj",    "nch",    "nsub",   "vth0",  "k1",    "k2",    "k3",      "k3b",     "w0",
    "nlx",   "dvt0",   "dvt1",   "dvt2",  "vbm",   "u0",    "ua",      "ub",      "uc",
    "vsat",  "a0",     "b0",     "b1",    "keta",  "ags",   "a1",      "a2",      "rdsw",
    "prwg",  "prwb",   "wr",     "dwg",   "dwb",   "voff",  "nfactor", "eta0",    "etab",
    "dsub",  "cit",    "cdsc",   "cdscd", "cdscb", "pclm",  "pdiblc1", "pdiblc2", "pdiblcb",
    "drout", "pscbe1", "pscbe2", "pvag",  "delta", "ngate", "alpha0",  "beta0",   "cgsl",
    "cgdl",  "ckappa", "cf",     "clc",   "cle",   "elm",   "ute",     "kt1",     "kt1l",
    "kt2",   "ua1",    "ub1",    "uc1",   "at",    "prt",   "gamma1",  "gamma2",  "vbx",
    "xt",    "dvt0w",  "dvt1w",  "dvt2w"};

inline constexpr std::array<std::string_view, 86> csBsim3LateNames = {
    "cfringout", "cfringmax", "noia",     "noib",    "noic",    "em",          "ef",      "af",
    "kf",        "cox",       "cof1",     "cof2",    "cof3",    "cof4",        "vcrit",   "factor1",
    "mobmod",    "capmod",    "noimod",   "binunit", "tempmin", "tempmax",     "vbsmax",  "vbdmax",
    "vgsmax",    "vdsmax",    "vgbmax",   "nj",      "xti",     "jsw",         "pbswg",   "mjswg",
    "vfbcv",     "cjswg",     "lvfbcv",   "wvfbcv",  "pvfbcv",  "paramchk",    "version", "toxm",
    "acde",      "lacde",     "wacde",    "pacde",   "moin",    "lmoin",       "wmoin",   "pmoin",
    "vfb",       "lvfb",      "wvfb",     "pvfb",    "tpb",     "tcj",         "tpbsw",   "tcjsw",
    "tpbswg",    "tcjswg",    "noff",     "lnoff",   "wnoff",   "pnoff",       "voffcv",  "lvoffcv",
    "wvoffcv",   "pvoffcv",   "llc",      "lwc",     "lwlc",    "wlc",         "wwc",     "wwlc",
    "alpha1",    "lalpha1",   "walpha1",  "palpha1", "ijth",    "nlev",        "a",       "b",
    "f",         "nqsmod",    "acnqsmod", "lintnoi", "t_abs",   "t_rel_global"};

inline constexpr std::uint64_t csBsim3BinStart = csBsim3CoreNames.size(); // 109
inline constexpr std::uint64_t csBsim3LateStart =
    csBsim3BinStart + 3 * csBsim3BinBases.size(); // 337
inline constexpr std::uint64_t csBsim3ModelCount =
    csBsim3LateStart + csBsim3LateNames.size(); // 423
static_assert(csBsim3LateStart == 337 && csBsim3ModelCount == 423);

// The id of a model parameter by name; a name the table lacks does not compile.
consteval std::uint64_t bsim3_mid(std::string_view name) {
    for (std::uint64_t k = 0; k < csBsim3CoreNames.size(); ++k) {
        if (csBsim3CoreNames[k] == name) {
            return k;
        }
    }
    for (std::uint64_t k = 0; k < csBsim3LateNames.size(); ++k) {
        if (csBsim3LateNames[k] == name) {
            return csBsim3LateStart + k;
        }
    }
    if (name.size() > 1) {
        std::string_view const base = name.substr(1);
        std::uint64_t block = 3;
        if (name[0] == 'l') {
            block = 0;
        } else if (name[0] == 'w') {
            block = 1;
        } else if (name[0] == 'p') {
            block = 2;
        }
        for (std::uint64_t k = 0; block < 3 && k < csBsim3BinBases.size(); ++k) {
            if (csBsim3BinBases[k] == base) {
                return csBsim3BinStart + block * csBsim3BinBases.size() + k;
            }
        }
    }
    throw "not a bsim3 model parameter";
}

static_assert(bsim3_mid("pvth0") == 264 && bsim3_mid("version") == 375 &&
              bsim3_mid("t_rel_global") == 422 && bsim3_mid("lvth0") == 112 &&
              bsim3_mid("wvth0") == 188 && bsim3_mid("rsh") == 59 && bsim3_mid("acnqsmod") == 419);

} // namespace voltaic::plugin::device
