// The output readers of the MOS records, one instantiation per level: terminal currents (with
// the capacitive parts from the solution's history, or the small-signal admittances of an AC
// point), branch voltages, small-signal quantities, charges, geometry, temperatures and power.
//
// The value slots the device stamps already hold the whole device (m applied by the
// evaluation); the other per-unit fields (geometry, overlap capacitances and, on level 1, the
// source-row capacitances and the junction charges, which it does not stamp) are multiplied
// by m here, once. Voltages are plain node differences, without polarity. A record type
// supplies the node positions csD, csG, csS, csB, csDi, csSi (level 3 also csGi and csBi, the
// nodes its terminal currents use) and csLevel.
#pragma once

#include "voltaic/devpack_mos123/mos1.h"

#include <voltaic/circuit/results.h>
#include <voltaic/devpack_common/passive_support.h>

#include <complex>
#include <cstdint>
#include <string>

namespace voltaic::plugin::device {

// Computes what a user can ask of a MOS device from two sources: the quantities its last
// evaluation left in the record, and the node voltages and rates of the solution. All readers are
// static and take a generic device plus the results, so they can be entered in an output table.
// Current and power readers go through currents() or complex_currents(), which build all four pin
// currents together; the others read one field or one node difference. Nothing is cached or
// written, so the record must already be evaluated at the point being read.
template <class Record> struct mos_output_funcs {
    using results = voltaic::solver::results;
    using dev = voltaic::devices::device;
    using cplx = std::complex<double>;
    // Turns the angular frequency gm / C into hertz in get_ft.
    static constexpr double csTwoPi = 6.283185307179586;

    // The currents into the four pins.
    struct terminal {
        // Positive means flowing into the device, so v * i summed over the pins is the power taken
        // in.
        double id, ig, is, ib;
    };
    struct complex_terminal {
        cplx id, ig, is, ib;
    };

    // The cast is unchecked: d must really be a Record, so a table built for one level may only be
    // given devices of that level.
    static Record const& rec(dev const& d) { return static_cast<Record const&>(d); }
    // The multiplier, for fields kept per unit. A field that already holds the whole device must
    // not be multiplied by it again.
    static double m(Record const& t) { return t.inst_values[Record::evM]; }
    // P: +1 n-channel, -1 p-channel.
    static double polarity(Record const& t) {
        // Terminal voltages carry no polarity here, so readers that need the device's own sign
        // multiply by this.
        return (t.flags & Record::evNPolarity) != 0 ? 1.0 : -1.0;
    }
    static double v(dev const& d, results const& r, std::uint64_t a) {
        return real_node(r, d.node(a));
    }
    static double volts(dev const& d, results const& r, std::uint64_t a, std::uint64_t b) {
        return v(d, r, a) - v(d, r, b);
    }
    static cplx x(dev const& d, results const& r, std::uint64_t a) {
        return complex_node(r, d.node(a));
    }
    static cplx across(dev const& d, results const& r, std::uint64_t a, std::uint64_t b) {
        return x(d, r, a) - x(d, r, b);
    }
    // S times P: +1 when the terminal drain-source voltage has the device's own sign.
    static double ps(dev const& d, results const& r) {
        // A p-channel device with drain at -3 V and source at 0 V gives -1 * -1 = +1, its normal
        // direction; with the drain at +3 V it gives -1. Equal voltages count as positive, so
        // there the result is the polarity itself.
        return polarity(rec(d)) * (volts(d, r, Record::csD, Record::csS) >= 0.0 ? 1.0 : -1.0);
    }
    static bool drain_at_source(dev const& d, results const& r) {
        // An exact comparison: it holds when the two pins share a node or solve to the same
        // number, and a difference of 1e-15 V already gives the channel a direction.
        return v(d, r, Record::csD) == v(d, r, Record::csS);
    }
    // The nodes the terminal currents use for the gate and the bulk (level 3: its internal
    // gate and bulk).
    static constexpr std::uint64_t gate_node() {
        // The test is made on the template parameter, so a record without csGi takes the other
        // branch instead of failing to compile.
        if constexpr (requires { Record::csGi; }) {
            return Record::csGi;
        } else {
            return Record::csG;
        }
    }
    static constexpr std::uint64_t bulk_node() {
        // Chosen separately from the gate, by the presence of csBi alone.
        if constexpr (requires { Record::csBi; }) {
            return Record::csBi;
        } else {
            return Record::csB;
        }
    }
    // The source-row capacitances and the junction charges of the whole device.
    static double source_scale(Record const& t) { return Record::csLevel == 1 ? m(t) : 1.0; }
    // These three go through source_scale because level 1 keeps them per unit: with m = 4 a stored
    // 3 fF reads as 12 fF there, and as 3 fF on the other levels.
    static double csg(Record const& t) { return t.csg * source_scale(t); }
    static double csd(Record const& t) { return t.csd * source_scale(t); }
    static double csbi(Record const& t) { return t.csbi * source_scale(t); }

    // Each pin current is the conduction current plus every capacitance at that node times the
    // rate of the voltage across it. The conduction parts cancel over the four pins: ids, dibd and
    // dibs each enter once with plus and once with minus. A changed sign in one row therefore
    // needs its partner changed too.
    static terminal currents(dev const& d, results const& r) {
        Record const& t = rec(d);
        std::uint64_t const di = d.node(Record::csDi);
        std::uint64_t const si = d.node(Record::csSi);
        // Taken through gate_node() and bulk_node(), so that on level 3 the rates are those at the
        // inner nodes, where the capacitances sit, and not at the pins.
        std::uint64_t const g = d.node(gate_node());
        std::uint64_t const b = d.node(bulk_node());
        terminal c{};
        // The junction current dibd flows from bulk to drain and so leaves through the drain pin:
        // it is subtracted here and added to the bulk current.
        c.id = t.ids - t.dibd + t.cdg * r.dvdt(di, g) + t.cds * r.dvdt(di, si) +
               (t.cdbi + t.dcbd) * r.dvdt(di, b);
        // The gate has no conduction term; its current is purely capacitive.
        c.ig = t.cgs * r.dvdt(g, si) + t.cgd * r.dvdt(g, di) + t.cgb * r.dvdt(g, b);
        // Uses the scaled csg, csd and csbi, while dcbs is read directly because it already covers
        // the whole device.
        c.is = -t.ids - t.dibs + csg(t) * r.dvdt(si, g) + csd(t) * r.dvdt(si, di) +
               (csbi(t) + t.dcbs) * r.dvdt(si, b);
        c.ib = t.dibs + t.dibd + (t.dcbs + t.cbsi) * r.dvdt(b, si) +
               (t.dcbd + t.cbdi) * r.dvdt(b, di) + t.cbg * r.dvdt(b, g);
        return c;
    }

    // The small-signal counterpart of currents(): conductances times node phasors, plus the same
    // capacitances with j * omega in place of the time derivative. A capacitance term changed in
    // one of the two functions has to be changed in the other, or AC and transient currents
    // disagree.
    static complex_terminal complex_currents(dev const& d, results const& r) {
        Record const& t = rec(d);
        cplx const jw(0.0, r.omega);
        cplx const xd = x(d, r, Record::csDi);
        cplx const xs = x(d, r, Record::csSi);
        cplx const xg = x(d, r, gate_node());
        cplx const xb = x(d, r, bulk_node());
        complex_terminal c{};
        // gsd multiplies the drain voltage and gds the source voltage, as two separate
        // coefficients. In the source row each conductance returns with the opposite sign, and the
        // junction conductances dgbd and dgbs are balanced by the bulk row, so the conductive
        // parts sum to zero over the pins.
        c.id = (t.gsd + t.dgbd) * xd + t.gm * xg - t.gds * xs + (t.gmbs - t.dgbd) * xb +
               jw * ((t.dcbd + t.cdbi + t.cdg + t.cds) * xd - t.cdg * xg - t.cds * xs -
                     (t.dcbd + t.cdbi) * xb);
        c.ig = jw * ((t.cgs + t.cgd + t.cgb) * xg - t.cgs * xs - t.cgd * xd - t.cgb * xb);
        c.is = (t.gds + t.dgbs) * xs - t.gsd * xd - t.gm * xg - (t.gmbs + t.dgbs) * xb +
               jw * ((t.dcbs + csbi(t) + csg(t) + csd(t)) * xs - csg(t) * xg - csd(t) * xd -
                     (t.dcbs + csbi(t)) * xb);
        // Written as voltage differences: a shift common to all nodes gives no bulk current.
        c.ib = t.dgbd * (xb - xd) + t.dgbs * (xb - xs) +
               jw * ((t.dcbd + t.cbdi) * (xb - xd) + (t.dcbs + t.cbsi) * (xb - xs) +
                     t.cbg * (xb - xg));
        return c;
    }

    // ---- real readers ----------------------------------------------------------------------
    static double get_drain_current(dev const& d, results const& r) { return currents(d, r).id; }
    // Each of these readers computes all four currents and keeps one, so code that needs several
    // should call currents() once, as get_power does.
    static double get_gate_current(dev const& d, results const& r) { return currents(d, r).ig; }
    static double get_source_current(dev const& d, results const& r) { return currents(d, r).is; }
    static double get_bulk_current(dev const& d, results const& r) { return currents(d, r).ib; }
    static double get_id(dev const& d, results const& r) { return get_drain_current(d, r); }
    static double get_ig(dev const& d, results const& r) { return get_gate_current(d, r); }
    static double get_is(dev const& d, results const& r) { return get_source_current(d, r); }
    static double get_ib(dev const& d, results const& r) { return get_bulk_current(d, r); }
    // The channel current alone, without the junction and capacitive parts that get_drain_current
    // adds.
    static double get_ids(dev const& d, results const& /*r*/) { return rec(d).ids; }
    // Uses the outer pin voltages, so the loss in the series resistances is included. During a
    // transient the capacitive currents count as well, so the result can be negative while stored
    // charge is given back.
    static double get_power(dev const& d, results const& r) {
        terminal const c = currents(d, r);
        return v(d, r, Record::csD) * c.id + v(d, r, Record::csG) * c.ig +
               v(d, r, Record::csS) * c.is + v(d, r, Record::csB) * c.ib;
    }

    static double get_vgs(dev const& d, results const& r) {
        return volts(d, r, Record::csG, Record::csS);
    }
    static double get_vds(dev const& d, results const& r) {
        return volts(d, r, Record::csD, Record::csS);
    }
    static double get_vbs(dev const& d, results const& r) {
        return volts(d, r, Record::csB, Record::csS);
    }
    static double get_vt(dev const& d, results const& /*r*/) { return rec(d).vt; }
    // The stored gm is the factor of the gate voltage in the drain pin's current, so its sign
    // turns when drain and source swap roles; ps turns it back.
    static double get_gm(dev const& d, results const& r) { return ps(d, r) * rec(d).gm; }
    static double get_gds(dev const& d, results const& r) {
        // Picks the coefficient of whichever terminal acts as the drain: gsd belongs to the drain
        // pin, and gds to the source pin when the device runs reversed.
        return ps(d, r) >= 0.0 ? rec(d).gsd : rec(d).gds;
    }
    static double get_gsd(dev const& d, results const& r) { return get_gds(d, r); }
    static double get_gmbs(dev const& d, results const& r) { return ps(d, r) * rec(d).gmbs; }
    // The names cbd, dcbd and cdb all read the one drain junction capacitance, and cbs, dcbs and
    // csb the one source junction capacitance.
    static double get_cbd(dev const& d, results const& /*r*/) { return rec(d).dcbd; }
    static double get_dcbd(dev const& d, results const& /*r*/) { return rec(d).dcbd; }
    static double get_cdb(dev const& d, results const& /*r*/) { return rec(d).dcbd; }
    static double get_cbs(dev const& d, results const& /*r*/) { return rec(d).dcbs; }
    static double get_dcbs(dev const& d, results const& /*r*/) { return rec(d).dcbs; }
    static double get_csb(dev const& d, results const& /*r*/) { return rec(d).dcbs; }
    static double get_dgbd(dev const& d, results const& /*r*/) { return rec(d).dgbd; }
    static double get_dgbs(dev const& d, results const& /*r*/) { return rec(d).dgbs; }
    static double get_dibd(dev const& d, results const& /*r*/) { return rec(d).dibd; }
    static double get_dibs(dev const& d, results const& /*r*/) { return rec(d).dibs; }
    // With the drain on the source the channel has no orientation: the gate-source part is
    // reported with the gate-drain one.
    static double get_cgs(dev const& d, results const& r) {
        return drain_at_source(d, r) ? 0.0 : rec(d).cgs;
    }
    static double get_cgsv(dev const& d, results const& r) {
        Record const& t = rec(d);
        // cgs covers the whole device but cgs_fixed is per unit, so m is applied to the fixed part
        // first: 10 fF in all with m = 2 and 1.5 fF fixed leaves 7 fF.
        return drain_at_source(d, r) ? 0.0 : t.cgs - m(t) * t.cgs_fixed;
    }
    static double get_csg(dev const& d, results const& /*r*/) { return csg(rec(d)); }
    static double get_cgd(dev const& d, results const& r) {
        Record const& t = rec(d);
        // Takes over what get_cgs gives up: with cgs = 2 fF and cgd = 3 fF and the drain on the
        // source, the readers give 0 and 5 fF, so their sum does not change.
        return t.cgd + (drain_at_source(d, r) ? t.cgs : 0.0);
    }
    static double get_cgdv(dev const& d, results const& r) {
        Record const& t = rec(d);
        double const own = t.cgd - m(t) * t.cgd_fixed;
        // The same transfer as in get_cgd, made after each part has lost its own fixed share.
        return own + (drain_at_source(d, r) ? t.cgs - m(t) * t.cgs_fixed : 0.0);
    }
    static double get_cdg(dev const& d, results const& /*r*/) { return rec(d).cdg; }
    static double get_cgb(dev const& d, results const& /*r*/) { return rec(d).cgb; }
    static double get_cgbv(dev const& d, results const& /*r*/) { return rec(d).cgb; }
    static double get_cbg(dev const& d, results const& /*r*/) { return rec(d).cbg; }
    static double get_cds(dev const& d, results const& /*r*/) { return rec(d).cds; }
    static double get_csd(dev const& d, results const& /*r*/) { return csd(rec(d)); }
    static double get_vgst(dev const& d, results const& /*r*/) {
        // The record holds this voltage in the device's own sense, so a stored 0.8 V reads as -0.8
        // V on a p-channel device; get_vdsat does the same.
        return polarity(rec(d)) * rec(d).vgst;
    }
    static double get_vdsat(dev const& d, results const& /*r*/) {
        return polarity(rec(d)) * rec(d).vdsat;
    }
    static std::int32_t get_region(dev const& d, results const& /*r*/) { return rec(d).region; }
    static std::string get_region_str(dev const& d, results const& /*r*/) {
        // The cases are the record's region numbers, which get_region returns unchanged; a number
        // added to the evaluation reads as UNKNOWN until it has a case here.
        switch (rec(d).region) {
        case 0:
            return "CUTOFF";
        case 1:
            return "LINEAR";
        case 2:
            return "SATURATION";
        case 3:
            return "SUBTHRESHOLD";
        case 4:
            return "BREAKDOWN";
        default:
            return "UNKNOWN";
        }
    }
    static std::string get_model_name(dev const& d, results const& /*r*/) { return d.model_name(); }
    static double get_vpdg(dev const& d, results const& r) {
        // The vp readers measure at the inner drain or source node, so they differ from the pin
        // readers by the drop over the series resistance.
        return volts(d, r, Record::csDi, Record::csG);
    }
    static double get_vpds(dev const& d, results const& r) {
        return volts(d, r, Record::csDi, Record::csSi);
    }
    static double get_vpdb(dev const& d, results const& r) {
        // The bulk side is the outer pin on every level, not bulk_node(), so on level 3 this is
        // not the voltage that drives the bulk currents.
        return volts(d, r, Record::csDi, Record::csB);
    }
    static double get_vpgs(dev const& d, results const& r) {
        return volts(d, r, Record::csG, Record::csSi);
    }
    static double get_vpsb(dev const& d, results const& r) {
        return volts(d, r, Record::csSi, Record::csB);
    }
    // The frequency gm / (2 pi C), with C the sum of the gate capacitances: 1 mS over 10 fF gives
    // about 15.9 GHz. Both factors cover the whole device, so m cancels. A device without gate
    // capacitance reads 0 instead of dividing by zero.
    static double get_ft(dev const& d, results const& r) {
        Record const& t = rec(d);
        double const c = t.cgs + t.cgd + t.cgb;
        return c == 0.0 ? 0.0 : ps(d, r) * t.gm / (csTwoPi * c);
    }
    static double get_l(dev const& d, results const& /*r*/) {
        // The length is not multiplied by m: parallel units add up in width, not in length.
        return rec(d).inst_values[Record::evL];
    }
    // Reads a per-unit instance value for the whole device: a width of 10 um with m = 4 gives 40
    // um.
    static double scaled(dev const& d, std::uint64_t id) {
        Record const& t = rec(d);
        return t.inst_values[id] * m(t);
    }
    static double get_w(dev const& d, results const& /*r*/) { return scaled(d, Record::evW); }
    static double get_ad(dev const& d, results const& /*r*/) { return scaled(d, Record::evAd); }
    static double get_as(dev const& d, results const& /*r*/) { return scaled(d, Record::evAs); }
    static double get_pd(dev const& d, results const& /*r*/) { return scaled(d, Record::evAsd); }
    // An instance value, unrelated to the orientation sign that ps() computes.
    static double get_ps(dev const& d, results const& /*r*/) { return scaled(d, Record::evAss); }
    static double get_icvds(dev const& d, results const& /*r*/) {
        // A voltage is common to all parallel units, so these three are returned without m.
        return rec(d).inst_values[Record::evIcvds];
    }
    static double get_icvgs(dev const& d, results const& /*r*/) {
        return rec(d).inst_values[Record::evIcvgs];
    }
    static double get_icvbs(dev const& d, results const& /*r*/) {
        return rec(d).inst_values[Record::evIcvbs];
    }
    // Node charges, each junction charge counted once: level 1 folds the junction charges
    // into its channel bulk and drain charges, levels 2 and 3 keep them apart.
    static double get_qb(dev const& d, results const& /*r*/) {
        Record const& t = rec(d);
        return Record::csLevel == 1 ? t.qb_channel : t.qbs + t.qb_channel + t.qbd;
    }
    static double get_qg(dev const& d, results const& /*r*/) { return rec(d).qg; }
    static double get_qd(dev const& d, results const& /*r*/) {
        Record const& t = rec(d);
        // Levels 2 and 3 take qbd off the drain because get_qb has added it to the bulk.
        return Record::csLevel == 1 ? t.qd_node : t.qd_node - t.qbd;
    }
    static double get_qs(dev const& d, results const& /*r*/) {
        Record const& t = rec(d);
        // The source takes what makes the four node charges sum to zero. On level 2 or 3, qd_node
        // = 1, qg = 5, qb_channel = -3, qbs = -0.5 and qbd = -0.25 give qd = 1.25, qb = -3.75 and
        // qs = -2.5, which with qg add up to 0.
        return Record::csLevel == 1 ? -(t.qd_node + t.qg + t.qb_channel)
                                    : -(t.qd_node + t.qg + t.qb_channel + t.qbs);
    }
    static double get_qbd(dev const& d, results const& /*r*/) {
        Record const& t = rec(d);
        // Level 1 keeps the junction charges per unit, so they are brought to the whole device
        // here, as in get_qbs.
        return t.qbd * source_scale(t);
    }
    static double get_qbs(dev const& d, results const& /*r*/) {
        Record const& t = rec(d);
        return t.qbs * source_scale(t);
    }
    static double get_vdg(dev const& d, results const& r) {
        return volts(d, r, Record::csD, Record::csG);
    }
    static double get_vgd(dev const& d, results const& r) {
        return volts(d, r, Record::csG, Record::csD);
    }
    static double get_vsd(dev const& d, results const& r) {
        return volts(d, r, Record::csS, Record::csD);
    }
    static double get_vdb(dev const& d, results const& r) {
        return volts(d, r, Record::csD, Record::csB);
    }
    static double get_vbd(dev const& d, results const& r) {
        return volts(d, r, Record::csB, Record::csD);
    }
    static double get_vsg(dev const& d, results const& r) {
        return volts(d, r, Record::csS, Record::csG);
    }
    static double get_vgb(dev const& d, results const& r) {
        return volts(d, r, Record::csG, Record::csB);
    }
    static double get_vbg(dev const& d, results const& r) {
        return volts(d, r, Record::csB, Record::csG);
    }
    static double get_vsb(dev const& d, results const& r) {
        return volts(d, r, Record::csS, Record::csB);
    }
    static double get_phi(dev const& d, results const& /*r*/) { return rec(d).tphi; }
    static double get_temperature(dev const& d, results const& /*r*/) {
        // The record works in kelvin and this reader gives Celsius: 300.15 K reads as 27. get_tk
        // returns the kelvin value itself.
        return rec(d).tk - csKelvinOffset;
    }
    static double get_tk(dev const& d, results const& /*r*/) { return rec(d).tk; }
    static double get_vth(dev const& d, results const& /*r*/) {
        // The thermal voltage kT/q, about 25.9 mV at 300 K; the record's vt field is read by
        // get_vt.
        return csBoltzmannOverQ * rec(d).tk;
    }

    // ---- complex readers -------------------------------------------------------------------
    static cplx get_complex_drain_current(dev const& d, results const& r) {
        // As with the real readers, each call builds all four phasor currents and returns one.
        return complex_currents(d, r).id;
    }
    static cplx get_complex_gate_current(dev const& d, results const& r) {
        return complex_currents(d, r).ig;
    }
    static cplx get_complex_source_current(dev const& d, results const& r) {
        return complex_currents(d, r).is;
    }
    static cplx get_complex_bulk_current(dev const& d, results const& r) {
        return complex_currents(d, r).ib;
    }
    static cplx get_complex_id(dev const& d, results const& r) {
        return get_complex_drain_current(d, r);
    }
    static cplx get_complex_ig(dev const& d, results const& r) {
        return get_complex_gate_current(d, r);
    }
    static cplx get_complex_is(dev const& d, results const& r) {
        return get_complex_source_current(d, r);
    }
    static cplx get_complex_ib(dev const& d, results const& r) {
        return get_complex_bulk_current(d, r);
    }
    // The plain products of the phasors (the current is not conjugated).
    static cplx get_complex_power(dev const& d, results const& r) {
        complex_terminal const c = complex_currents(d, r);
        // With a voltage of 1j and a current of 1j a term is -1, where the conjugated product
        // would be +1, so the real part is not the average power.
        return x(d, r, Record::csD) * c.id + x(d, r, Record::csG) * c.ig +
               x(d, r, Record::csS) * c.is + x(d, r, Record::csB) * c.ib;
    }
    static cplx get_complex_vgs(dev const& d, results const& r) {
        return across(d, r, Record::csG, Record::csS);
    }
    static cplx get_complex_vds(dev const& d, results const& r) {
        return across(d, r, Record::csD, Record::csS);
    }
    static cplx get_complex_vbs(dev const& d, results const& r) {
        return across(d, r, Record::csB, Record::csS);
    }
    static cplx get_complex_vpdg(dev const& d, results const& r) {
        // As in the real vp readers, the drain side is the inner node and the other side the outer
        // pin.
        return across(d, r, Record::csDi, Record::csG);
    }
    static cplx get_complex_vpds(dev const& d, results const& r) {
        return across(d, r, Record::csDi, Record::csSi);
    }
    static cplx get_complex_vpdb(dev const& d, results const& r) {
        return across(d, r, Record::csDi, Record::csB);
    }
    static cplx get_complex_vpgs(dev const& d, results const& r) {
        return across(d, r, Record::csG, Record::csSi);
    }
    static cplx get_complex_vpsb(dev const& d, results const& r) {
        return across(d, r, Record::csSi, Record::csB);
    }
    static cplx get_complex_vdg(dev const& d, results const& r) {
        // Both orders of a pin pair have a reader, one the negative of the other, which for a
        // phasor is a phase turn of 180 degrees.
        return across(d, r, Record::csD, Record::csG);
    }
    static cplx get_complex_vgd(dev const& d, results const& r) {
        return across(d, r, Record::csG, Record::csD);
    }
    static cplx get_complex_vsd(dev const& d, results const& r) {
        return across(d, r, Record::csS, Record::csD);
    }
    static cplx get_complex_vdb(dev const& d, results const& r) {
        return across(d, r, Record::csD, Record::csB);
    }
    static cplx get_complex_vbd(dev const& d, results const& r) {
        return across(d, r, Record::csB, Record::csD);
    }
    static cplx get_complex_vsg(dev const& d, results const& r) {
        return across(d, r, Record::csS, Record::csG);
    }
    static cplx get_complex_vgb(dev const& d, results const& r) {
        return across(d, r, Record::csG, Record::csB);
    }
    static cplx get_complex_vbg(dev const& d, results const& r) {
        return across(d, r, Record::csB, Record::csG);
    }
    static cplx get_complex_vsb(dev const& d, results const& r) {
        // The first letter after the v is the positive side: source at 1.2 and bulk at 0 give +1.2
        // here and -1.2 from get_complex_vbs.
        return across(d, r, Record::csS, Record::csB);
    }
};

} // namespace voltaic::plugin::device
