// The level 1 output tables: their layout (names, value types, units, flags, aliases) and the
// values their readers give for an operating point set by hand in the record and in the
// results, read through the table as the output controller reads them: terminal currents
// and their sum, power, the polarity and mode rules of gm and gds, the gate capacitances with
// the drain on the source, the multiplicity of the per-unit fields, the capacitive currents
// of a time step and the small-signal currents and power of an AC point.
#include "mos1_access.h"
#include "mos1_fixture.h"

#include <voltaic/circuit/results.h>
#include <voltaic/devices/noise_data.h>
#include <voltaic/output/output_parameter.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/model.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace mos1_output_test {
namespace {

namespace gc = granite::circuit;
namespace gd = granite::circuit::device_info;
namespace vo = voltaic::output;
using mos1_fixture::circuit;
using mos1_fixture::params;
using voltaic::plugin::device::mos1;
using access = voltaic::plugin::device::mos1_test_access;
using cplx = std::complex<double>;

// Used for the expected ft and to turn the 1 MHz of the AC point into rad/s.
constexpr double csTwoPi = 6.283185307179586;

// Tests that look at the tables alone take the manifest from here, without a circuit. The kinds
// are registered before the lookup on each call, so a test finds the manifest whatever ran before
// it, and repeated registration has to stay harmless.
gd::manifest const& kind() {
    mos1_fixture::register_kinds();
    return gd::manifest::lookup(mos1::csType);
}

// Checks the table as plain data: no device is evaluated and no reader runs.
TEST(mos1_outputs, real_table_layout) {
    gd::manifest const& m = kind();
    EXPECT_EQ(m.default_current_pin, "d");
    gd::output_parameter_table const& t = m.real_outputs;

    // The count together with the five lookups below fixes the exact set of pins. A pin added to
    // the table fails here, a missing or renamed one fails at its find.
    ASSERT_EQ(t.pin_currents.size(), 5U);
    for (char const* pin : {"d", "g", "s", "b", "ds"}) {
        SCOPED_TRACE(pin);
        auto const found = t.pin_currents.find(pin);
        ASSERT_NE(found, t.pin_currents.end());
        EXPECT_EQ(found->second.unit, "amps");
        EXPECT_EQ(found->second.value_type, 1U);
        // ds is the channel current alone, not a terminal's: dc_point reads 1e-4 for it against
        // 1e-4 + 3e-12 for d. It is the one pin current left out when everything is put out.
        EXPECT_EQ(found->second.out_with_all, std::string(pin) != "ds");
    }
    EXPECT_EQ(t.pin_currents.at("g").description, "total gate current");
    EXPECT_EQ(t.get_power().name, "power");
    EXPECT_EQ(t.get_power().unit, "watts");
    EXPECT_EQ(t.get_power().description, "power dissipated");

    // Aliases live in a map of their own and are not counted here. Adding or removing a parameter
    // means changing this number.
    ASSERT_EQ(t.parameters.size(), 74U);
    std::set<std::string> defaults;
    for (auto const& [name, entry] : t.parameters) {
        if (entry.out_with_init) {
            defaults.insert(name);
        }
        // The value type must fit the getter used on the entry: 1 goes with get_double, 3 with
        // get_int, 5 with get_string, and 7 in the complex table with get_complex.
        std::uint32_t const type = name == "region"                          ? 3U
                                   : name == "region_str" || name == "model" ? 5U
                                                                             : 1U;
        EXPECT_EQ(entry.value_type, type) << name;
        EXPECT_TRUE(entry.out_with_all) << name;
        EXPECT_FALSE(entry.reader.empty()) << name;
    }
    // Compared as whole sets, so an additional default output fails just as a missing one does.
    EXPECT_EQ(defaults, (std::set<std::string>{
                            "id",   "vgs",   "vds",    "vbs",        "vth",   "gm",   "gds", "gmbs",
                            "dcbd", "dcbs",  "cgs",    "cgsv",       "cgd",   "cgdv", "cgb", "cgbv",
                            "vgst", "vdsat", "region", "region_str", "model", "p"}));
    // The entries whose label differs from the empty one. The loop below runs over the whole
    // table, so a label given to any other parameter fails too.
    std::map<std::string, std::string> const labels = {
        {"vth", "vt"},      {"dcbd", "cbd(d)"}, {"dcbs", "cbs(d)"}, {"cgsv", "cgs(v)"},
        {"cgdv", "cgd(v)"}, {"cgbv", "cgb(v)"}, {"p", "power"}};
    for (auto const& [name, entry] : t.parameters) {
        auto const found = labels.find(name);
        EXPECT_EQ(entry.label, found == labels.end() ? "" : found->second) << name;
    }
    // A sample of the table, not all of it. The descriptions are compared letter for letter, and
    // at() throws when a name is gone, which also fails the test.
    struct unit_row {
        char const* name;
        char const* unit;
        char const* description;
    } const units[] = {
        {"gm", "mhos", "drain-to-source gate transconductance"},
        {"ft", "hertz", "gain-bandwidth product"},
        {"ad", "square microns", "drain area"},
        {"pd", "microns", "drain perimeter"},
        {"model", "", "model name"},
        {"phi", "volts", "2.0 * Vtm0 * log(obMOS1npeak / ni)"},
        {"t", "Celsius", "temperature"},
        {"tk", "Kelvin", "Kelvin temperature"},
        {"vt", "volts", "thermal voltage"},
        {"region_str", "region", "operating region string"},
    };
    for (unit_row const& u : units) {
        EXPECT_EQ(t.parameters.at(u.name).unit, u.unit) << u.name;
        EXPECT_EQ(t.parameters.at(u.name).description, u.description) << u.name;
    }
    // Alias on the left, the entry it leads to on the right. dc_point follows some of them to a
    // value: cdo gives ids, cggbo gives cgb, and mode gives the region code, not the sign of the
    // operating mode.
    std::map<std::string, std::string> const aliases = {
        {"cap_bd", "cbd"}, {"cap_bs", "cbs"}, {"cbso", "dibs"},  {"cbdo", "dibd"}, {"cbgbo", "cbg"},
        {"cdo", "ids"},    {"cggbo", "cgb"},  {"gbdo", "dgbd"},  {"gbso", "dgbs"}, {"gdso", "gds"},
        {"gmbso", "gmbs"}, {"gmo", "gm"},     {"mode", "region"}};
    // Copied into an ordered map so that the comparison does not depend on how the table stores or
    // orders its aliases.
    std::map<std::string, std::string> const declared(t.aliases.begin(), t.aliases.end());
    EXPECT_EQ(declared, aliases);
    // The noise entries belong to the complex table, where the next test counts them.
    EXPECT_TRUE(t.noise_currents.empty());
    EXPECT_TRUE(t.noise_voltages.empty());
}

// The AC counterpart: terminal currents, branch voltages and power as phasors, with the noise
// entries beside them.
TEST(mos1_outputs, complex_table_layout) {
    gd::output_parameter_table const& t = kind().complex_outputs;
    ASSERT_EQ(t.pin_currents.size(), 4U);
    EXPECT_EQ(t.pin_currents.count("ds"), 0U);
    EXPECT_EQ(t.get_power().value_type, 7U);
    std::set<std::string> names;
    for (auto const& [name, entry] : t.parameters) {
        names.insert(name);
        EXPECT_EQ(entry.value_type, 7U) << name;
        EXPECT_FALSE(entry.out_with_init) << name;
    }
    // The conductances and capacitances of the real table have no entry here; small_signal_point
    // relies on that when it expects a lookup of gm to throw.
    EXPECT_EQ(names,
              (std::set<std::string>{"id",   "ig",   "is",   "ib",   "vgs",  "vds", "vbs", "p",
                                     "vpdg", "vpds", "vpdb", "vpgs", "vpsb", "vdg", "vgd", "vsd",
                                     "vdb",  "vbd",  "vsg",  "vgb",  "vbg",  "vsb"}));
    EXPECT_TRUE(t.aliases.empty());
    ASSERT_EQ(t.noise_currents.size(), 4U);
    // One more than the currents: total exists as an output contribution but has no source current
    // of its own.
    ASSERT_EQ(t.noise_voltages.size(), 5U);
    for (auto const& [name, entry] : t.noise_currents) {
        EXPECT_EQ(entry.unit, "amp^2/hz") << name;
        // Noise densities are real numbers, so these entries have type 1 although they sit in the
        // complex table.
        EXPECT_EQ(entry.value_type, 1U) << name;
        EXPECT_EQ(entry.flicker_noise, name == "fn") << name;
    }
    for (auto const& [name, entry] : t.noise_voltages) {
        EXPECT_EQ(entry.unit, "volt^2/hz") << name;
        EXPECT_EQ(entry.flicker_noise, name == "fn") << name;
    }
    EXPECT_EQ(t.noise_currents.at("sh").description, "shot noise");
    EXPECT_EQ(t.noise_voltages.at("total").description, "total noise");
    // The device's noise record counts its sources from these entries.
    voltaic::devices::noise_data const n(kind(), false);
    // rd, rs and sh carry no flicker flag and count as white, fn counts as flicker. The total
    // among the voltages is not a source and must not raise either number.
    EXPECT_EQ(n.n_white, 3U);
    EXPECT_EQ(n.n_flicker, 1U);
}

// Each noise entry reads its own source: distinct values in the noise record come back under
// their names; a transient record has no contributions or total to give.
TEST(mos1_outputs, noise_entries_read_their_sources) {
    gd::output_parameter_table const& t = kind().complex_outputs;
    for (bool transient : {false, true}) {
        SCOPED_TRACE(transient ? "transient" : "small-signal");
        // A bare device that was never set up is enough, because the noise readers need nothing
        // but the record attached below.
        mos1 d;
        auto n = std::make_unique<voltaic::devices::noise_data>(kind(), transient);
        n->allocate();
        // The order matters: positions 0, 1 and 2 of the white sources belong to rd, rs and sh, as
        // the sources map below expects.
        n->white = {1.0, 2.0, 3.0};
        n->flicker = {4.0};
        if (!transient) {
            n->white_out = {10.0, 20.0, 30.0};
            n->flicker_out = {40.0};
        }
        // Set in both modes, so the 0 expected of a transient record must come from the reader
        // looking at the mode and not from a field left empty. 100 is also the sum of the
        // contributions, 10 + 20 + 30 + 40.
        n->total = 100.0;
        // The device takes over the record; n is null from here on.
        d.set_noise(std::move(n));
        voltaic::solver::results const r;
        std::map<std::string, double> const sources = {
            {"rd", 1.0}, {"rs", 2.0}, {"sh", 3.0}, {"fn", 4.0}};
        for (auto const& [name, value] : sources) {
            EXPECT_EQ(vo::get_double(*vo::find_noise_current(t, name), d, r), value) << name;
            EXPECT_EQ(vo::get_double(*vo::find_noise_voltage(t, name), d, r),
                      transient ? 0.0 : 10.0 * value)
                << name;
        }
        EXPECT_EQ(vo::get_double(*vo::find_noise_voltage(t, "total"), d, r),
                  transient ? 0.0 : 100.0);
    }
    // A device without a record must read as 0 and not fail.
    mos1 quiet;
    EXPECT_EQ(vo::get_double(*vo::find_noise_current(t, "sh"), quiet, voltaic::solver::results()),
              0.0)
        << "no noise record";
}

// One transistor on its own nets d, g, s, b (rd and rs make d' and s'); the record and the
// results are then set by hand.
class point {
public:
    explicit point(double m = 1.0, std::int32_t polarity = gc::model::evNType) {
        EXPECT_TRUE(c.model("n", polarity, {{"rd", 10.0}, {"rs", 5.0}}));
        // Drain and source get different areas and perimeters, so a reader that takes the wrong
        // side gives a wrong number in the multiplicity test.
        c.add_mos("m1", {"d", "g", "s", "b"}, "n",
                  {{"w", 4e-6},
                   {"l", 2e-6},
                   {"ad", 1e-11},
                   {"as", 2e-11},
                   {"pd", 3e-6},
                   {"ps", 5e-6},
                   {"m", m},
                   {"icvds", 0.25}});
        // The sources tie the four nets into the circuit. Their 0 V does not reach the readers,
        // which see what volts and phasors write into the results.
        for (char const* net : {"d", "g", "s", "b"}) {
            c.two_pin(std::string("v") + net, "vsource", net, "0",
                      {controlled_test::num("dc", 0.0)});
        }
        // The results are sized after set_up, when the node count covers d' and s' as well; volts
        // and phasors write to those rows.
        EXPECT_TRUE(c.set_up());
        r.size = c.c.num_nodes();
        r.allocate_history_mem();
        r.allocate_solution_mem();
        ac.size = c.c.num_nodes();
        ac.allocate_solution_mem();
    }
    mos1& d() { return c.get("m1"); }
    // Gives the slot itself, so it can be assigned. Slot names are not output names: slot vt holds
    // the threshold that is read as vth, while the output vt is the thermal voltage; tphi is read
    // as phi, qd_node as qd and qb_channel as qb.
    double& f(char const* name) { return access::field(d(), name); }
    // Node voltages by position d, g, s, b, d', s' (level: 0 now, 1 the point before).
    void volts(std::array<double, 6> const& v, std::uint64_t level = 0) {
        // This needs six separate rows. The nonzero rd and rs of the constructor give d' and s'
        // theirs; if two positions shared a row, the later one would overwrite the earlier.
        for (std::uint64_t k = 0; k < v.size(); ++k) {
            r.solutions[level][d().node(k)] = v[k];
        }
    }
    void phasors(std::array<cplx, 6> const& x) {
        for (std::uint64_t k = 0; k < x.size(); ++k) {
            // A complex solution holds the real and imaginary parts side by side: node n has its
            // real part at 2n and its imaginary part at 2n + 1.
            ac.solutions[0][2 * d().node(k)] = x[k].real();
            ac.solutions[0][2 * d().node(k) + 1] = x[k].imag();
        }
    }
    gd::output_parameter_table const& table() {
        return d().get_device_info_manifest().real_outputs;
    }
    // Goes by name through the table, so aliases such as gmo work here. It throws for an entry
    // that has no real value, such as region_str.
    double real(std::string const& name) {
        return vo::get_double(vo::get_parameter(table(), name), d(), r);
    }
    std::int32_t integer(std::string const& name) {
        return vo::get_int(vo::get_parameter(table(), name), d(), r);
    }
    std::string text(std::string const& name) {
        return vo::get_string(vo::get_parameter(table(), name), d(), r);
    }
    // The name must be a pin of the table, as the entry found is dereferenced at once.
    double pin(std::string const& name) {
        return vo::get_double(*vo::find_pin_current(table(), name), d(), r);
    }
    cplx phasor(std::string const& name) {
        gd::output_parameter_table const& t = d().get_device_info_manifest().complex_outputs;
        return vo::get_complex(vo::get_parameter(t, name), d(), ac);
    }
    cplx complex_pin(std::string const& name) {
        gd::output_parameter_table const& t = d().get_device_info_manifest().complex_outputs;
        return vo::get_complex(*vo::find_pin_current(t, name), d(), ac);
    }
    // The table keeps its power entry apart from the parameters. The parameter p is a second way
    // to the same value, and the tests compare the two.
    cplx complex_power() {
        return vo::get_complex(d().get_device_info_manifest().complex_outputs.get_power(), d(), ac);
    }

    circuit c;
    // volts fills levels 0 and 1 of this one with a double per node; level 1 matters to the time
    // step test alone.
    voltaic::solver::results r{2, 1};
    voltaic::solver::results ac{1, 2};
};

// A normal-mode n-channel point: V(d) 3, V(g) 2, V(s) 0.5, V(b) -1, V(d') 2.9, V(s') 0.6.
void normal_point(point& p) {
    // These voltages are not a solution: 1e-4 A through rd = 10 would drop 1 mV, not 0.1 V. The
    // wide gap separates readers of the terminals from readers of the internal nodes, as vds is
    // 2.5 and vpds 2.3.
    p.volts({3.0, 2.0, 0.5, -1.0, 2.9, 0.6});
    p.f("ids") = 1e-4;
    // Junction currents count from the bulk into the diffusion, so a negative value adds to the
    // current into the drain pin: id = ids - dibd.
    p.f("dibd") = -3e-12;
    p.f("dibs") = -2e-12;
    p.f("gm") = 5e-5;
    p.f("gmbs") = 1e-5;
    p.f("gsd") = 1e-6;
    // In normal mode the slot gds holds the whole source-side sum, 6.1e-5, and gsd the bare
    // channel conductance 1e-6. The output gds has to give 1e-6, so it cannot simply return the
    // slot of its name.
    p.f("gds") = 1e-6 + 5e-5 + 1e-5;
    p.f("vt") = 0.9;
    p.f("vgst") = 0.5;
    p.f("vdsat") = 0.5;
    p.f("cgs") = 3e-15;
    p.f("cgd") = 1e-15;
    p.f("cgb") = 0.5e-15;
    // The overlap parts contained in cgs and cgd. The cgsv and cgdv outputs take them off again:
    // 3e-15 - 0.4e-15 = 2.6e-15.
    p.f("cgs_fixed") = 0.4e-15;
    p.f("cgd_fixed") = 0.3e-15;
    access::region(p.d()) = 2;
}

TEST(mos1_outputs, dc_point) {
    point p;
    normal_point(p);
    double const id = 1e-4 + 3e-12;
    double const is = -1e-4 + 2e-12;
    // The bulk feeds both junctions, so ib = dibd + dibs = -3e-12 - 2e-12.
    double const ib = -5e-12;
    EXPECT_DOUBLE_EQ(p.real("id"), id);
    EXPECT_DOUBLE_EQ(p.pin("d"), id);
    EXPECT_DOUBLE_EQ(p.real("is"), is);
    EXPECT_DOUBLE_EQ(p.real("ib"), ib);
    EXPECT_EQ(p.real("ig"), 0.0) << "no time derivative at a DC point";
    // The limit is well above the rounding of sums near 1e-4, about 1e-20, yet less than a
    // millionth of either junction current, so a wrong sign on one of them shows.
    EXPECT_NEAR(p.real("id") + p.real("ig") + p.real("is") + p.real("ib"), 0.0, 1e-18);
    EXPECT_DOUBLE_EQ(p.pin("ds"), 1e-4);
    EXPECT_DOUBLE_EQ(p.real("cdo"), 1e-4) << "alias of ids";
    // Terminal voltage times terminal current, summed over the pins, about 2.5e-4 W. The gate term
    // is left out because ig is 0 here. Using V(d) and V(s) rather than V(d') and V(s') counts the
    // loss in rd and rs as well.
    double const power = 3.0 * id + 0.5 * is - 1.0 * ib;
    EXPECT_DOUBLE_EQ(p.real("p"), power);
    EXPECT_DOUBLE_EQ(vo::get_double(p.table().get_power(), p.d(), p.r), power);

    // The vp names take the internal nodes: vpdg = 2.9 - 2 = 0.9 and vpsb = 0.6 + 1 = 1.6. ft is
    // gm over 2π times the stored sum cgs + cgd + cgb = 4.5e-15 F, about 1.77 GHz.
    struct row {
        char const* name;
        double value;
    } const rows[] = {
        {"vgs", 1.5},       {"vds", 2.5},
        {"vbs", -1.5},      {"vdg", 1.0},
        {"vgd", -1.0},      {"vsd", -2.5},
        {"vdb", 4.0},       {"vbd", -4.0},
        {"vsg", -1.5},      {"vgb", 3.0},
        {"vbg", -3.0},      {"vsb", 1.5},
        {"vpdg", 0.9},      {"vpds", 2.3},
        {"vpdb", 3.9},      {"vpgs", 1.4},
        {"vpsb", 1.6},      {"vth", 0.9},
        {"gm", 5e-5},       {"gmo", 5e-5},
        {"gds", 1e-6},      {"gsd", 1e-6},
        {"gdso", 1e-6},     {"gmbs", 1e-5},
        {"vgst", 0.5},      {"vdsat", 0.5},
        {"cgs", 3e-15},     {"cgsv", 2.6e-15},
        {"cgd", 1e-15},     {"cgdv", 0.7e-15},
        {"cgb", 0.5e-15},   {"cgbv", 0.5e-15},
        {"cggbo", 0.5e-15}, {"ft", 5e-5 / (csTwoPi * 4.5e-15)},
        {"l", 2e-6},        {"icvds", 0.25},
    };
    for (row const& r : rows) {
        // A relative limit, which would demand an exact match for an expected 0; no row has one.
        EXPECT_NEAR(p.real(r.name), r.value, 1e-12 * std::fabs(r.value)) << r.name;
    }
    EXPECT_EQ(p.integer("region"), 2);
    EXPECT_EQ(p.integer("mode"), 2);
    EXPECT_EQ(p.text("region_str"), "SATURATION");
    EXPECT_EQ(p.text("model"), "n");
    EXPECT_THROW(static_cast<void>(p.real("region_str")), std::exception)
        << "a text has no real value";
}

TEST(mos1_outputs, temperatures_and_region_texts) {
    point p;
    p.f("tk") = 300.15;
    p.f("tphi") = 0.65;
    // Here vt is the thermal voltage k·tk/q, about 0.0259 V at 300.15 K, and has nothing to do
    // with the threshold slot vt.
    EXPECT_DOUBLE_EQ(p.real("vt"), 8.6170869e-5 * 300.15);
    EXPECT_NEAR(p.real("t"), 27.0, 1e-12);
    EXPECT_EQ(p.real("tk"), 300.15);
    EXPECT_EQ(p.real("phi"), 0.65);
    // 7 and -1 stand for codes outside the known range: the text falls back to UNKNOWN while the
    // integer output still passes the code on unchanged.
    std::map<std::int32_t, std::string> const texts = {
        {0, "CUTOFF"},    {1, "LINEAR"},  {2, "SATURATION"}, {3, "SUBTHRESHOLD"},
        {4, "BREAKDOWN"}, {7, "UNKNOWN"}, {-1, "UNKNOWN"}};
    for (auto const& [code, text] : texts) {
        access::region(p.d()) = code;
        EXPECT_EQ(p.text("region_str"), text) << code;
        EXPECT_EQ(p.integer("region"), code);
    }
}

// gm, gmbs and gds by polarity P and the sign S of the terminal vds. The slots carry the mode:
// inverse mode stores -gm, -gmbs, gds = g0 and gsd = g0 + gm + gmbs; the outputs are the
// magnitudes and the channel conductance g0 in every case.
TEST(mos1_outputs, polarity_and_mode) {
    double const gm = 4e-5;
    double const gmbs = 8e-6;
    double const g0 = 2e-6;
    struct row {
        char const* what;
        std::int32_t polarity;
        double vd, vs; // terminals
        double mode;   // as the evaluation found it
    } const rows[] = {
        {"n normal", gc::model::evNType, 2.0, 0.0, 1.0},
        {"n inverse", gc::model::evNType, 0.0, 2.0, -1.0},
        {"p normal", gc::model::evPType, -2.0, 0.0, 1.0},
        {"p inverse", gc::model::evPType, 0.0, -2.0, -1.0},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.what);
        point p(1.0, r.polarity);
        double const pol = r.polarity == gc::model::evNType ? 1.0 : -1.0;
        EXPECT_EQ(p.d().flags & voltaic::devices::device::evNPolarity,
                  pol > 0 ? voltaic::devices::device::evNPolarity : 0U);
        // d' and s' sit on their terminals, so inner and outer vds agree. The mode follows from
        // polarity times the sign of vds: p normal has -1 times -2 V, which is positive; n inverse
        // has +1 times -2 V, which is negative.
        p.volts({r.vd, pol * 1.5, r.vs, 0.0, r.vd, r.vs});
        p.f("gm") = r.mode * gm;
        p.f("gmbs") = r.mode * gmbs;
        // The sum g0 + gm + gmbs = 5e-5 changes slots with the mode, so the reader must pick gsd
        // in normal and gds in inverse mode to give g0 = 2e-6 each time.
        p.f("gds") = r.mode > 0 ? g0 + gm + gmbs : g0;
        p.f("gsd") = r.mode > 0 ? g0 : g0 + gm + gmbs;
        p.f("vgst") = 0.6;
        p.f("vdsat") = 0.6;
        // The threshold is stored with its polarity, whereas vgst and vdsat are stored as positive
        // numbers and get the sign from their readers. Applying the sign to vth as well would turn
        // a p-channel's -0.7 into +0.7.
        p.f("vt") = pol * 0.7;
        EXPECT_DOUBLE_EQ(p.real("gm"), gm);
        EXPECT_DOUBLE_EQ(p.real("gmbs"), gmbs);
        EXPECT_DOUBLE_EQ(p.real("gds"), g0);
        EXPECT_DOUBLE_EQ(p.real("gsd"), g0);
        EXPECT_DOUBLE_EQ(p.real("vgst"), pol * 0.6);
        EXPECT_DOUBLE_EQ(p.real("vdsat"), pol * 0.6);
        EXPECT_DOUBLE_EQ(p.real("vth"), pol * 0.7) << "stored signed";
        EXPECT_DOUBLE_EQ(p.real("vds"), r.vd - r.vs) << "no polarity on voltages";
    }
}

// With the drain on the source the gate-source part is reported with the gate-drain one; ft
// keeps the stored sum.
TEST(mos1_outputs, drain_on_source) {
    point p;
    normal_point(p);
    // V(d) = V(s) = 1, so vds is exactly 0. The expected cgd is then 3e-15 + 1e-15, and cgdv takes
    // off both overlap parts: 4e-15 - (0.4e-15 + 0.3e-15) = 3.3e-15.
    p.volts({1.0, 2.0, 1.0, 0.0, 1.0, 1.0});
    EXPECT_EQ(p.real("cgs"), 0.0);
    EXPECT_EQ(p.real("cgsv"), 0.0);
    EXPECT_DOUBLE_EQ(p.real("cgd"), 4e-15);
    EXPECT_DOUBLE_EQ(p.real("cgdv"), 4e-15 - 0.7e-15);
    EXPECT_DOUBLE_EQ(p.real("ft"), 5e-5 / (csTwoPi * 4.5e-15));
    // With all three cleared the quotient for ft would divide by 0; the reader must give 0
    // instead.
    p.f("cgs") = p.f("cgd") = p.f("cgb") = 0.0;
    EXPECT_EQ(p.real("ft"), 0.0) << "no gate capacitance";
}

// m = 2: the stamped slots are whole-device values; the per-unit fields (geometry, overlap
// parts, and on level 1 the unstamped source-row capacitances and junction charges) are
// doubled by the readers, the length and the voltages not.
TEST(mos1_outputs, multiplicity) {
    for (double m : {1.0, 2.0}) {
        SCOPED_TRACE(m);
        point p(m);
        normal_point(p);
        // These five, csg to qbs, are written per unit and must come back times m; the three
        // charges after them are whole-device values and must come back as written.
        p.f("csg") = 2e-15;
        p.f("csd") = 1e-16;
        p.f("csbi") = 4e-16;
        p.f("qbd") = 1e-14;
        p.f("qbs") = 2e-14;
        p.f("qg") = 5e-14;
        p.f("qd_node") = -3e-14;
        p.f("qb_channel") = -1e-14;
        // For m = 2, cgsv is 3e-15 - 2·0.4e-15 = 2.2e-15: the whole-device slot less the per-unit
        // overlap of both units. qs has no slot here and closes the balance of the other charges:
        // -(-3 + 5 - 1)e-14 = -1e-14.
        struct row {
            char const* name;
            double value;
        } const rows[] = {
            {"w", m * 4e-6},
            {"ad", m * 1e-11},
            {"as", m * 2e-11},
            {"pd", m * 3e-6},
            {"ps", m * 5e-6},
            {"l", 2e-6},
            {"csg", m * 2e-15},
            {"csd", m * 1e-16},
            {"qbd", m * 1e-14},
            {"qbs", m * 2e-14},
            {"cgsv", 3e-15 - m * 0.4e-15},
            {"cgdv", 1e-15 - m * 0.3e-15},
            {"cgs", 3e-15},
            {"qg", 5e-14},
            {"qb", -1e-14},
            {"qd", -3e-14},
            {"qs", -(-3e-14 + 5e-14 - 1e-14)},
            {"vgs", 1.5},
        };
        for (row const& r : rows) {
            EXPECT_NEAR(p.real(r.name), r.value, 1e-12 * std::fabs(r.value)) << r.name;
        }
    }
}

// A backward-Euler step of 1 ns: each capacitive part is the capacitance times the change of
// its branch voltage over the step.
TEST(mos1_outputs, currents_of_a_time_step) {
    for (double m : {1.0, 2.0}) {
        SCOPED_TRACE(m);
        point p(m);
        normal_point(p);
        double const h = 1e-9;
        // With order 1 the derivative is (level 0 - level 1) / steps[0], so both levels and the
        // step must be set before a current is read.
        p.r.order = 1;
        p.r.steps[0] = h;
        // Before: every node 0.1 V lower except the gate, 0.3 V lower.
        p.volts({2.9, 1.7, 0.4, -1.1, 2.8, 0.5}, 1);
        // The capacitances of unchanged branches (cds, cdbi, dcbd and others) are nonzero on
        // purpose: they must add nothing, and a reader that pairs one with the gate voltage fails.
        p.f("cdg") = 2e-15;
        p.f("cds") = 1e-16;
        p.f("cdbi") = 3e-16;
        p.f("dcbd") = 5e-15;
        p.f("dcbs") = 6e-15;
        p.f("cbsi") = 7e-16;
        p.f("cbdi") = 8e-16;
        p.f("cbg") = 9e-16;
        p.f("csg") = 1e-15;
        p.f("csd") = 2e-16;
        p.f("csbi") = 4e-16;
        // Branch changes: d'-g, s'-g -0.2 (the gate rose more); d'-s', d'-b, s'-b 0; g-b +0.2.
        double const dgate = -0.2 / h;
        // dgate is -2e8 V/s, so the cdg part is 2e-15 · -2e8 = -4e-7 A on top of the DC current.
        double const id = 1e-4 + 3e-12 + 2e-15 * dgate;
        // 4e-15 · 2e8 + 0.5e-15 · 2e8 = 9e-7 A. The hand-picked capacitances do not balance
        // between the terminals, so this test does not ask the four currents to sum to zero.
        double const ig = -(3e-15 + 1e-15) * dgate + 0.5e-15 * 0.2 / h;
        // m appears here because csg is a per-unit slot; the drain, gate and bulk rows use
        // whole-device slots.
        double const is = -1e-4 + 2e-12 + m * 1e-15 * dgate;
        double const ib = -5e-12 - 9e-16 * 0.2 / h;
        EXPECT_NEAR(p.real("id"), id, 1e-12 * std::fabs(id));
        EXPECT_NEAR(p.real("ig"), ig, 1e-12 * std::fabs(ig));
        EXPECT_NEAR(p.real("is"), is, 1e-12 * std::fabs(is));
        EXPECT_NEAR(p.real("ib"), ib, 1e-12 * std::fabs(ib));
        EXPECT_NEAR(p.pin("g"), ig, 1e-12 * std::fabs(ig));
        // The voltages are those of the present point, level 0. Unlike in dc_point the gate term
        // counts now, since ig is no longer 0.
        double const power = 3.0 * id + 2.0 * ig + 0.5 * is - 1.0 * ib;
        EXPECT_NEAR(p.real("p"), power, 1e-12 * std::fabs(power));
    }
}

// Small-signal currents from unit phasors on one node at a time (the others 0), and the power
// as the plain product of the phasors.
TEST(mos1_outputs, small_signal_point) {
    point p;
    normal_point(p);
    p.f("dgbd") = 1e-9;
    p.f("dgbs") = 2e-9;
    p.f("cdg") = 2e-15;
    p.f("cds") = 1e-16;
    p.f("cdbi") = 3e-16;
    p.f("dcbd") = 5e-15;
    p.f("dcbs") = 6e-15;
    p.f("cbsi") = 7e-16;
    p.f("cbdi") = 8e-16;
    p.f("cbg") = 9e-16;
    p.f("csg") = 1e-15;
    p.f("csd") = 2e-16;
    p.f("csbi") = 4e-16;
    double const w = csTwoPi * 1e6;
    // The readers take ω from the results, so it must be set before any phasor is read.
    p.ac.omega = w;
    cplx const j(0.0, 1.0);
    double const gds = 1e-6 + 5e-5 + 1e-5;
    // A unit phasor on one node makes the four currents one column of the admittance matrix. For
    // the gate, id is gm - jω·cdg and ig is jω times the full 4.5e-15 F.
    struct row {
        char const* what;
        std::uint64_t node;
        cplx id, ig, is, ib;
    } const rows[] = {
        {"gate", mos1::csG, 5e-5 - j * w * 2e-15, j * w * 4.5e-15, -5e-5 - j * w * 1e-15,
         -j * w * 9e-16},
        {"internal drain", mos1::csDi, 1e-6 + 1e-9 + j * w * (5e-15 + 3e-16 + 2e-15 + 1e-16),
         -j * w * 1e-15, -1e-6 - j * w * 2e-16, -1e-9 - j * w * (5e-15 + 8e-16)},
        {"internal source", mos1::csSi, -gds - j * w * 1e-16, -j * w * 3e-15,
         gds + 2e-9 + j * w * (6e-15 + 4e-16 + 1e-15 + 2e-16), -2e-9 - j * w * (6e-15 + 7e-16)},
        {"bulk", mos1::csB, 1e-5 - 1e-9 - j * w * (5e-15 + 3e-16), -j * w * 0.5e-15,
         -1e-5 - 2e-9 - j * w * (6e-15 + 4e-16),
         3e-9 + j * w * (5e-15 + 8e-16 + 6e-15 + 7e-16 + 9e-16)},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.what);
        std::array<cplx, 6> x{};
        x[r.node] = 1.0;
        p.phasors(x);
        // The first element spells out its type so that the list has one; the other braces are
        // converted to it.
        for (auto const& [name, want] :
             {std::pair{"id", r.id}, {"ig", r.ig}, {"is", r.is}, {"ib", r.ib}}) {
            cplx const got = p.phasor(name);
            EXPECT_LT(std::abs(got - want), 1e-12 * std::abs(want)) << name << " " << got;
        }
        EXPECT_LT(std::abs(p.complex_pin("d") - r.id), 1e-12 * std::abs(r.id));
        // Only internal or bulk nodes driven: the power sees the bulk phasor alone.
        cplx const power = r.node == mos1::csB ? r.ib : cplx();
        // The power takes terminal phasors, and d' and s' are not terminals, so driving them gives
        // 0. The gate row is left out because X(g) = 1 would add ig; the gate gets its own check
        // below.
        if (r.node != mos1::csG) {
            EXPECT_LT(std::abs(p.complex_power() - power), 1e-12 * std::abs(r.ib));
        }
    }
    // X(g) = 1 + j alone: p = X(g)·Ig, not conjugated: (1 + j)² jωC = -2ωC.
    std::array<cplx, 6> x{};
    // The phase is what makes this check work: a conjugated product would give |1 + j|²·jωC =
    // 2jωC, purely imaginary, instead of the real -2ωC.
    x[mos1::csG] = cplx(1.0, 1.0);
    p.phasors(x);
    EXPECT_LT(std::abs(p.complex_power() - cplx(-2.0 * w * 4.5e-15, 0.0)), 1e-12 * w * 9e-15);
    EXPECT_LT(std::abs(p.phasor("p") - p.complex_power()), 1e-30);
    // Branch phasors.
    p.phasors({cplx(1.0, 0.5), cplx(0.0, 2.0), cplx(0.25, 0.0), cplx(0.0, -1.0), cplx(0.5, 0.5),
               cplx(-0.5, 0.0)});
    // Exact comparison is possible because the phasors are binary fractions and their differences
    // carry no rounding: vgs = 2j - 0.25, vpds = (0.5 + 0.5j) + 0.5.
    EXPECT_EQ(p.phasor("vgs"), cplx(-0.25, 2.0));
    EXPECT_EQ(p.phasor("vds"), cplx(0.75, 0.5));
    EXPECT_EQ(p.phasor("vpds"), cplx(1.0, 0.5));
    EXPECT_EQ(p.phasor("vpgs"), cplx(0.5, 2.0));
    EXPECT_EQ(p.phasor("vbg"), cplx(0.0, -3.0));
    // At ω = 0 the conductance parts of the four currents sum to zero.
    p.ac.omega = 0.0;
    // ω has to be 0 for this: the hand-set capacitances leave a remainder, in the gate column (4.5
    // - 2 - 1 - 0.9)e-15 = 0.6e-15 F, while the conductances cancel column by column.
    cplx const sum = p.phasor("id") + p.phasor("ig") + p.phasor("is") + p.phasor("ib");
    EXPECT_LT(std::abs(sum), 1e-18);
    // The lookup by name throws, so no reader is ever reached.
    EXPECT_THROW(static_cast<void>(
                     vo::get_parameter(p.d().get_device_info_manifest().complex_outputs, "gm")),
                 std::exception)
        << "gm is no small-signal output";
}

} // namespace
} // namespace mos1_output_test
