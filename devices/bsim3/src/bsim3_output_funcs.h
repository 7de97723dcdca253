// The readers of the BSIM3 output tables: terminal voltages, the stored operating point with
// its signs and multiplicity, the derived quantities (intrinsic voltages, gate stress, region,
// transit frequency), the terminal currents and power in the time domain and as phasors.
#pragma once

#include "voltaic/devpack_bsim3/bsim3.h"

#include <complex>
#include <cstdint>
#include <string>

namespace voltaic::solver {
// A forward declaration is enough here, since the readers take the results by reference.
class results;
}

namespace voltaic::plugin::device {

// Stateless readers with one common argument list, so that their addresses can be stored in an
// output table as plain function pointers. Being nested in bsim3, they may use its private
// members.
struct bsim3::output_funcs {
    using dev = voltaic::devices::device;
    using results = voltaic::solver::results;
    using cplx = std::complex<double>;

    // An unchecked downcast: d has to be a bsim3, because static_cast tests nothing at run time.
    // The reference is good for as long as d lives.
    static bsim3 const& of(dev const& d) { return static_cast<bsim3 const&>(d); }

    // ---- real table
    static double get_id(dev const& d, results const& r);
    // Made of displacement currents alone, so it is zero when the gate voltages do not change.
    static double get_ig(dev const& d, results const& r);
    // The static part is the negated sum of the static drain and bulk currents, which keeps the
    // static terminal currents balanced.
    static double get_is(dev const& d, results const& r);
    static double get_ib(dev const& d, results const& r);
    // Sums voltage times current over the four external terminals, so it has to follow any change
    // in the four current readers.
    static double get_power(dev const& d, results const& r);
    // This and the other external voltages are plain node differences, first letter minus second,
    // with no correction for the channel type.
    static double get_vgs(dev const& d, results const& r);
    static double get_vds(dev const& d, results const& r);
    static double get_vbs(dev const& d, results const& r);
    static double get_vdg(dev const& d, results const& r);
    static double get_vgd(dev const& d, results const& r);
    static double get_vsd(dev const& d, results const& r);
    static double get_vdb(dev const& d, results const& r);
    static double get_vbd(dev const& d, results const& r);
    static double get_vsg(dev const& d, results const& r);
    static double get_vgb(dev const& d, results const& r);
    static double get_vbg(dev const& d, results const& r);
    static double get_vsb(dev const& d, results const& r);
    // The p marks an internal node, on the channel side of the series resistance.
    static double get_vpdg(dev const& d, results const& r);
    static double get_vpds(dev const& d, results const& r);
    static double get_vpdb(dev const& d, results const& r);
    // Gate minus internal source, although the order of the letters suggests the opposite sign.
    static double get_vpgs(dev const& d, results const& r);
    static double get_vpsb(dev const& d, results const& r);
    // The stored value is in the n-channel sense and is turned back into the circuit's sense, so a
    // p-channel threshold of 0.7 inside the model reads as -0.7.
    static double get_vth(dev const& d, results const& r);
    static double get_vgst(dev const& d, results const& r);
    static double get_vdsat(dev const& d, results const& r);
    static double get_gm(dev const& d, results const& r);
    static double get_gmbs(dev const& d, results const& r);
    static double get_gds(dev const& d, results const& r);
    // Returns the same value as get_gds(), whichever way the channel conducts.
    static double get_gsd(dev const& d, results const& r);
    // The stored channel current times m, without the diode, bulk or displacement parts that the
    // terminal current has.
    static double get_ids(dev const& d, results const& r);
    static double get_isub(dev const& d, results const& r);
    // Reads the member cbd, which holds a current here; the capacitance of that name comes from
    // get_cbd().
    static double get_dibd(dev const& d, results const& r);
    static double get_dibs(dev const& d, results const& r);
    static double get_dgbd(dev const& d, results const& r);
    static double get_dgbs(dev const& d, results const& r);
    static double get_dcbd(dev const& d, results const& r);
    static double get_dcbs(dev const& d, results const& r);
    // Already a whole-device value that includes the junction capacitance, so no factor m is
    // applied.
    static double get_cbd(dev const& d, results const& r);
    static double get_cbs(dev const& d, results const& r);
    static double get_cbg(dev const& d, results const& r);
    static double get_cdb(dev const& d, results const& r);
    static double get_cdg(dev const& d, results const& r);
    static double get_cds(dev const& d, results const& r);
    static double get_cgb(dev const& d, results const& r);
    // The source row is stored per unit and without the junction capacitance, so the reader adds
    // capbs and multiplies by m.
    static double get_csb(dev const& d, results const& r);
    static double get_csd(dev const& d, results const& r);
    static double get_csg(dev const& d, results const& r);
    // What is left of cbd once the diode's share is taken out.
    static double get_cbdbo(dev const& d, results const& r);
    static double get_cbsbo(dev const& d, results const& r);
    static double get_cgso(dev const& d, results const& r);
    static double get_cgdo(dev const& d, results const& r);
    static double get_cgbo(dev const& d, results const& r);
    static double get_cgbv(dev const& d, results const& r);
    // Reads zero at exactly zero drain-source voltage, where get_cgd() reports the sum of both;
    // the two have to change together.
    static double get_cgs(dev const& d, results const& r);
    static double get_cgd(dev const& d, results const& r);
    static double get_cgsv(dev const& d, results const& r);
    static double get_cgdv(dev const& d, results const& r);
    static double get_qg(dev const& d, results const& r);
    static double get_qb(dev const& d, results const& r);
    static double get_qd(dev const& d, results const& r);
    static double get_qs(dev const& d, results const& r);
    static double get_qbd(dev const& d, results const& r);
    static double get_qbs(dev const& d, results const& r);
    static double get_betaeff(dev const& d, results const& r);
    static double get_gdeff(dev const& d, results const& r);
    static double get_gseff(dev const& d, results const& r);
    static double get_l(dev const& d, results const& r);
    static double get_w(dev const& d, results const& r);
    static double get_ad(dev const& d, results const& r);
    static double get_as(dev const& d, results const& r);
    static double get_pd(dev const& d, results const& r);
    static double get_ps(dev const& d, results const& r);
    // The drain series resistance, not a resistance between drain and source.
    static double get_rds(dev const& d, results const& r);
    static double get_rss(dev const& d, results const& r);
    static double get_icvds(dev const& d, results const& r);
    static double get_icvgs(dev const& d, results const& r);
    static double get_icvbs(dev const& d, results const& r);
    // Converted from metres to microns, the unit in which the drawn length is stored already.
    static double get_leff(dev const& d, results const& r);
    static double get_weff(dev const& d, results const& r);
    static double get_leffcv(dev const& d, results const& r);
    static double get_weffcv(dev const& d, results const& r);
    static double get_vtm(dev const& d, results const& r);
    static double get_phit(dev const& d, results const& r);
    static double get_phi(dev const& d, results const& r);
    static double get_phib(dev const& d, results const& r);
    static double get_phibsw(dev const& d, results const& r);
    static double get_phibswg(dev const& d, results const& r);
    static double get_phib_min(dev const& d, results const& r);
    static double get_tk(dev const& d, results const& r);
    // The one size reported in SI units, square metres, rather than in microns.
    static double get_garea(dev const& d, results const& r);
    // Measured against the internal node that acts as source at the present voltages, so the
    // reference changes when the channel reverses.
    static double get_vgsi(dev const& d, results const& r);
    static double get_vbsi(dev const& d, results const& r);
    static double get_vstress(dev const& d, results const& r);
    static double get_ft(dev const& d, results const& r);
    // Codes: 0 cutoff, 1 linear, 2 saturation, 3 subthreshold, 4 breakdown. The order of the
    // numbers is not the order of rising gate voltage.
    static std::int32_t get_region(dev const& d, results const& r);
    // Translates the code of get_region(), so a new code needs its text here too.
    static std::string get_region_str(dev const& d, results const& r);
    static std::string get_model_name(dev const& d, results const& r);

    // ---- complex table
    static cplx get_complex_id(dev const& d, results const& r);
    // The complex readers take the same two arguments as the real ones and differ in the result
    // type, so they need a table entry of their own kind.
    static cplx get_complex_ig(dev const& d, results const& r);
    static cplx get_complex_is(dev const& d, results const& r);
    static cplx get_complex_ib(dev const& d, results const& r);
    static cplx get_complex_power(dev const& d, results const& r);
    static cplx get_complex_drain_current(dev const& d, results const& r);
    static cplx get_complex_gate_current(dev const& d, results const& r);
    static cplx get_complex_bulk_current(dev const& d, results const& r);
    static cplx get_complex_source_current(dev const& d, results const& r);
    static cplx get_complex_drain_acnqs_current(dev const& d, results const& r);
    static cplx get_complex_gate_acnqs_current(dev const& d, results const& r);
    static cplx get_complex_bulk_acnqs_current(dev const& d, results const& r);
    static cplx get_complex_source_acnqs_current(dev const& d, results const& r);
    static cplx get_complex_vgs(dev const& d, results const& r);
    static cplx get_complex_vds(dev const& d, results const& r);
    static cplx get_complex_vbs(dev const& d, results const& r);
    static cplx get_complex_vdg(dev const& d, results const& r);
    static cplx get_complex_vgd(dev const& d, results const& r);
    static cplx get_complex_vsd(dev const& d, results const& r);
    static cplx get_complex_vdb(dev const& d, results const& r);
    static cplx get_complex_vbd(dev const& d, results const& r);
    static cplx get_complex_vsg(dev const& d, results const& r);
    static cplx get_complex_vgb(dev const& d, results const& r);
    static cplx get_complex_vbg(dev const& d, results const& r);
    static cplx get_complex_vsb(dev const& d, results const& r);
    static cplx get_complex_vpdg(dev const& d, results const& r);
    static cplx get_complex_vpds(dev const& d, results const& r);
    static cplx get_complex_vpdb(dev const& d, results const& r);
    static cplx get_complex_vpgs(dev const& d, results const& r);
    static cplx get_complex_vpsb(dev const& d, results const& r);
};

// Readers of the device's noise record. The names ending in _i give the source itself, those
// ending in _v its contribution to the output.
struct bsim3::noise {
    using dev = voltaic::devices::device;
    using results = voltaic::solver::results;
    // White sources 0 to 3 and the flicker source 0.
    static constexpr std::uint64_t csRd = 0;
    // These numbers index the white lists of the record and are the ones under which the sources
    // are written, so writers and readers must share them.
    static constexpr std::uint64_t csRs = 1;
    static constexpr std::uint64_t csId = 2;
    static constexpr std::uint64_t csSh = 3;
    // Zero again without a clash, because flicker sources have lists of their own.
    static constexpr std::uint64_t csFn = 0;

    // Valid in both noise analyses: a density at a small-signal point, a random current in a
    // transient run.
    static double get_rd_i(dev const& d, results const& r);
    // Zero unless the record belongs to a small-signal noise point.
    static double get_rd_v(dev const& d, results const& r);
    static double get_rs_i(dev const& d, results const& r);
    static double get_rs_v(dev const& d, results const& r);
    static double get_id_i(dev const& d, results const& r);
    static double get_id_v(dev const& d, results const& r);
    static double get_sh_i(dev const& d, results const& r);
    static double get_sh_v(dev const& d, results const& r);
    static double get_fn_i(dev const& d, results const& r);
    static double get_fn_v(dev const& d, results const& r);
    // Taken from the record as accumulated there, not added up from the readers above.
    static double get_total(dev const& d, results const& r);
};

} // namespace voltaic::plugin::device
