// Netlists of the second bipolar family run by the simulator program as a user runs them: the
// flat common-emitter stage against its closed form and against the first family at DC and in
// AC, a realistic stage equal to the first family, card values swept through global
// parameters, the multiplicity against parallel copies (temperature sweep and noise included),
// the p-type mirror, the structure word of a card, and the bad cards and instances with their
// messages and exit codes.
#include "program_run.h"
#include "result_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <string>
#include <vector>

namespace {

using result_files::point;

class bjt1_program : public program_run::program {
protected:
    program_run::result simulate(std::string const& name, std::string const& netlist,
                                 std::string const& options) {
        std::ofstream(dir / (name + ".vlt")) << netlist;
        return run(name + ".vlt " + options);
    }
    std::vector<point> ascii(std::string const& file) {
        return result_files::read_ascii(dir / file);
    }
    point op_of(std::string const& file) {
        point op;
        static_cast<void>(result_files::read_ascii_and_op(dir / file, op));
        return op;
    }
};

double thermal_voltage() {
    return 8.617086918058125e-5 * 300.15;
}

// VCC 5 V through RC 1 kΩ to the collector, the base held at 0.7 V, the emitter grounded;
// `head` follows the title.
std::string flat_stage(std::string const& card, std::string const& instance = "",
                       std::string const& head = "", char const* type = "NPN") {
    return "Flat CE stage\n" + head +
           "VCC vcc 0 dc 5\nVB b 0 dc 0.7 ac 1\nRC vcc c 1k\nQ1 c b 0 qm " + instance +
           "\n.MODEL qm " + type + " (" + card + ")\n";
}

double imaginary(point const& p, std::string const& node) {
    for (std::string const& name : {"im(v(" + node + "))", "im(v" + node + ")"}) {
        auto const found = p.values.find(name);
        if (found != p.values.end()) {
            return found->second;
        }
    }
    ADD_FAILURE() << "no imaginary part of " << node;
    return std::nan("");
}

bool close(double a, double b, double relative) {
    return std::fabs(a - b) <= relative * std::max(std::fabs(a), std::fabs(b));
}

std::string const csFlatCard = "is=1e-15 bf=100 br=1 tnom=27";

// The two families on one card: level=1 picks this one, the default level the first.
TEST_F(bjt1_program, flat_stage_equals_the_closed_form_and_the_first_family) {
    std::string const analyses = ".OP\n.AC DEC 1 1 1G\n.PUNCH AC V(c)\n.END\n";
    auto const second =
        simulate("flat1", flat_stage(csFlatCard + " level=1 cje=0 cjc=0") + analyses, "-o ascii");
    auto const first = simulate("flat0", flat_stage(csFlatCard) + analyses, "-o ascii");
    ASSERT_EQ(second.code, 0) << second.all();
    ASSERT_EQ(first.code, 0) << first.all();
    point const op = op_of("flat1.vlt.ascii.op");
    point const op0 = op_of("flat0.vlt.ascii.op");
    EXPECT_NE(op.values.find("q1,region"), op.values.end());
    double const vt = thermal_voltage();
    double const vc = result_files::value(op, "c");
    double const vbc = 0.7 - vc;
    double const ibe = 1e-15 * std::expm1(0.7 / vt) + 1e-12 * 0.7;
    double const ibc = 1e-15 * std::expm1(vbc / vt) + 1e-12 * vbc;
    EXPECT_NEAR(vc, 5.0 - 1000.0 * (ibe - 2.0 * ibc), 1e-9);
    EXPECT_NEAR(vc, 4.432531647, 1e-9 * 4.432531647);
    EXPECT_NEAR(result_files::value(op, "q1,ic"), 5.674683528e-4, 1e-9 * 5.674683528e-4);
    for (char const* signal : {"c", "q1,ic", "q1,ib", "q1,gm", "q1,rbe", "q1,ro", "q1,p"}) {
        EXPECT_TRUE(close(result_files::value(op, signal), result_files::value(op0, signal), 1e-12))
            << signal << ": " << result_files::value(op, signal) << " against "
            << result_files::value(op0, signal);
    }
    auto const ac = ascii("flat1.vlt.ascii.ac");
    auto const ac0 = ascii("flat0.vlt.ascii.ac");
    ASSERT_GE(ac.size(), 9U);
    ASSERT_EQ(ac.size(), ac0.size());
    for (std::size_t k = 0; k < ac.size(); ++k) {
        EXPECT_NEAR(result_files::value(ac[k], "c"), -21.9403130, 5e-8) << ac[k].x;
        EXPECT_TRUE(close(result_files::value(ac[k], "c"), result_files::value(ac0[k], "c"), 1e-12))
            << ac[k].x;
        EXPECT_NEAR(imaginary(ac[k], "c"), 0.0, 1e-12) << ac[k].x;
    }
}

// A realistic stage (base, collector and emitter resistances, Early voltage, junction and
// diffusion capacitances): with rbm stated equal to rb (this family has no proxy for it) and
// dcap=1 (the first family's form above fc·vj), the two families agree.
TEST_F(bjt1_program, realistic_stage_equals_the_first_family) {
    std::string const card = "is=1e-15 bf=150 br=2 rb=100 rc=10 re=2 vaf=60 cje=2p cjc=1p "
                             "tf=0.3n tnom=27";
    // Tight tolerances: the two families take different Newton paths to the same point.
    std::string const head = "Stage\nVCC vcc 0 dc 5\nVB bb 0 dc 0.75 ac 1\nRB bb b 2k\n"
                             "RC vcc c 2k\nQ1 c b 0 qm\n"
                             ".options reltol=1e-9 vabstol=1e-14 iabstol=1e-18\n";
    std::string const analyses = ".OP\n.AC DEC 5 1k 10G\n.PUNCH AC V(c)\n.END\n";
    auto const second =
        simulate("real1", head + ".MODEL qm NPN (" + card + " level=1 rbm=100 dcap=1)\n" + analyses,
                 "-o ascii");
    auto const first =
        simulate("real0", head + ".MODEL qm NPN (" + card + ")\n" + analyses, "-o ascii");
    ASSERT_EQ(second.code, 0) << second.all();
    ASSERT_EQ(first.code, 0) << first.all();
    point const a = op_of("real1.vlt.ascii.op");
    point const b = op_of("real0.vlt.ascii.op");
    for (char const* signal : {"c", "b", "q1,ic", "q1,ib", "q1,gm", "q1,cbe", "q1,cbc"}) {
        EXPECT_TRUE(close(result_files::value(a, signal), result_files::value(b, signal), 1e-12))
            << signal << ": " << result_files::value(a, signal) << " against "
            << result_files::value(b, signal);
    }
    auto const x = ascii("real1.vlt.ascii.ac");
    auto const y = ascii("real0.vlt.ascii.ac");
    ASSERT_EQ(x.size(), y.size());
    ASSERT_GE(x.size(), 30U);
    // The gain carries the operating point's last bits times vbe/vt (some 30) and the stage's
    // gain: 4e-12 of it.
    for (std::size_t k = 0; k < x.size(); ++k) {
        std::complex<double> const g(result_files::value(x[k], "c"), imaginary(x[k], "c"));
        std::complex<double> const h(result_files::value(y[k], "c"), imaginary(y[k], "c"));
        EXPECT_LE(std::abs(g - h), 4e-12 * std::abs(h)) << x[k].x;
    }
}

// The p-type stage, all sources reversed: every voltage and current negated.
TEST_F(bjt1_program, p_type_stage_mirrors_the_n_type) {
    std::string const card = csFlatCard + " level=1 rb=50 vaf=40 cje=1p";
    auto const n = simulate("npn", flat_stage(card) + ".OP\n.END\n", "-o ascii");
    std::string const pnp = "Flat PNP stage\nVCC vcc 0 dc -5\nVB b 0 dc -0.7\nRC vcc c 1k\nQ1 c b "
                            "0 qm\n.MODEL qm PNP (" +
                            card + ")\n.OP\n.END\n";
    auto const p = simulate("pnp", pnp, "-o ascii");
    ASSERT_EQ(n.code, 0) << n.all();
    ASSERT_EQ(p.code, 0) << p.all();
    point const a = op_of("npn.vlt.ascii.op");
    point const b = op_of("pnp.vlt.ascii.op");
    for (char const* signal : {"c", "q1,ic", "q1,ib", "q1,vbe", "q1,vce"}) {
        EXPECT_TRUE(close(result_files::value(a, signal), -result_files::value(b, signal), 1e-12))
            << signal;
    }
    for (char const* signal : {"q1,gm", "q1,rbe", "q1,cbe", "q1,p"}) {
        EXPECT_TRUE(close(result_files::value(a, signal), result_files::value(b, signal), 1e-12))
            << signal;
    }
}

// The Early voltage through a global parameter: each point is the card written out with that
// value.
TEST_F(bjt1_program, card_value_swept_through_a_global_parameter) {
    std::string const card = "is=1e-15 bf=100 br=1 tnom=27 level=1 vaf={vax}";
    auto const swept =
        simulate("vax",
                 flat_stage(card, "", ".param vax=50\n") +
                     ".DC SWEEP VAR=vax START=50 STOP=100 STEP=50\n.PUNCH DC V(c)\n.END\n",
                 "-o ascii");
    ASSERT_EQ(swept.code, 0) << swept.all();
    auto const points = ascii("vax.vlt.ascii.dc");
    ASSERT_EQ(points.size(), 2U) << swept.all();
    double const closed[] = {4.3906452, 4.4114702};
    for (std::size_t k = 0; k < 2; ++k) {
        double const va = k == 0 ? 50.0 : 100.0;
        EXPECT_NEAR(result_files::value(points[k], "c"), closed[k], 1e-7) << va;
        std::string const name = "va" + std::to_string(k);
        auto const fixed =
            simulate(name,
                     flat_stage("is=1e-15 bf=100 br=1 tnom=27 level=1 vaf=" + std::to_string(va)) +
                         ".OP\n.END\n",
                     "-o ascii");
        ASSERT_EQ(fixed.code, 0) << fixed.all();
        EXPECT_NEAR(result_files::value(points[k], "c"),
                    result_files::value(op_of(name + ".vlt.ascii.op"), "c"), 1e-9)
            << va;
    }
}

// m = 2 as two transistors in parallel: a temperature sweep (which rescales the series
// conductances at each point) and noise, whose flicker term is not linear in I.
TEST_F(bjt1_program, multiplicity_two_equals_two_copies) {
    std::string const card = "is=1e-15 bf=100 br=1 tnom=27 level=1 rb=50 rc=5 re=2 kf=1e-12 "
                             "af=2 cje=1p cjc=0.5p trc=1e-3 xtb=1.5";
    std::string const head =
        "Stage\nVCC vcc 0 dc 5\nVB bb 0 dc 0.75 ac 1\nRB bb b 1k\nRC vcc c 1k\n";
    std::string const tail = ".MODEL qm NPN (" + card + ")\n";
    std::string const m2 = head + "Q1 c b 0 qm m=2\n" + tail;
    std::string const two = head + "Q1 c b 0 qm\nQ2 c b 0 qm\n" + tail;
    std::string const sweep = ".DC TEMP POINTS 2 27 77\n.PUNCH DC V(c)\n.END\n";
    ASSERT_EQ(simulate("m2s", m2 + sweep, "-o ascii").code, 0);
    ASSERT_EQ(simulate("twos", two + sweep, "-o ascii").code, 0);
    auto const a = ascii("m2s.vlt.ascii.dc");
    auto const b = ascii("twos.vlt.ascii.dc");
    ASSERT_EQ(a.size(), 2U);
    ASSERT_EQ(b.size(), 2U);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_NEAR(result_files::value(a[k], "c"), result_files::value(b[k], "c"), 1e-10) << k;
    }
    EXPECT_GT(std::fabs(result_files::value(a[0], "c") - result_files::value(a[1], "c")), 0.01);
    std::string const noise =
        ".NOISE DEC NP=2 START=10 STOP=100k OUTP=c INSRC=vb\n.PUNCH NOISE onoise\n.END\n";
    auto const nm = simulate("m2n", m2 + noise, "-o ascii");
    auto const nt = simulate("twon", two + noise, "-o ascii");
    ASSERT_EQ(nm.code, 0) << nm.all();
    ASSERT_EQ(nt.code, 0) << nt.all();
    auto const x = ascii("m2n.vlt.ascii.noise");
    auto const y = ascii("twon.vlt.ascii.noise");
    ASSERT_EQ(x.size(), y.size());
    ASSERT_GE(x.size(), 8U);
    for (std::size_t k = 0; k < x.size(); ++k) {
        double const want = result_files::value(y[k], "onoise");
        EXPECT_NEAR(result_files::value(x[k], "onoise"), want, 1e-9 * want) << x[k].x;
    }
}

TEST_F(bjt1_program, bad_cards_and_instances) {
    struct row {
        char const* name;
        char const* instance;
        char const* card;
        char const* options;
        int exit_code;
        std::vector<char const*> messages; // in this order
    };
    row const rows[] = {
        {"ibe", "", "ibe=1e-16", "", 22, {"(BJT-5)"}},
        {"dcap05", "", "dcap=0.5", "", 22, {"DCAP = 0.5 is < 1. (DEVICE-26)"}},
        {"dcap3", "", "dcap=3", "", 22, {"DCAP = 3 is > 2. (DEVICE-26)"}},
        {"mje", "", "mje=100 fc=0.9", "", 22, {"MJE = 100 is > 0.9. (DEVICE-26)", "(BJT-1)"}},
        {"tlevc", "", "tlevc=5", "", 22, {"TLEVC = 5 is > 3. (DEVICE-26)"}},
        {"vebmax", "", "vebmax=-5", "", 0, {"(BJT-3)"}},
        {"rmin", "area=1", "rc=1e-9", ".options rmin=1e-6\n", 23, {"RC/AREA", "(DEVICE-19.1)"}},
        {"temp", "temp=-280", "", "", 23, {"TEMP", "absolute zero", "(DEVICE-19)"}},
        {"tnom", "", "tnom=-300", "", 22, {"TNOM = -300 is less than absolute zero. (DEVICE-26)"}},
        {"nf", "", "nf=0", "", 22, {"NF = 0 is <= 0.0. (DEVICE-26)"}},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.name);
        std::string card = std::string("level=1 ") + r.card;
        if (std::string(r.card).find("tnom") == std::string::npos) {
            card += " tnom=27";
        }
        std::string const netlist = flat_stage(card, r.instance, r.options) + ".OP\n.END\n";
        auto const got = simulate(r.name, netlist, "-o none");
        EXPECT_EQ(got.code, r.exit_code) << got.all();
        std::size_t at = 0;
        for (char const* m : r.messages) {
            std::size_t const found = got.all().find(m, at);
            EXPECT_NE(found, std::string::npos) << m << "\n" << got.all();
            at = found == std::string::npos ? at : found;
        }
        EXPECT_FALSE(osprey::testing::prints_nan(got.all()));
    }
    // The npn card keeps its corrected limit: the region test reads 5.
    auto const limit =
        simulate("limit", flat_stage("level=1 tnom=27 vebmax=-5") + ".OP\n.END\n", "-o ascii");
    ASSERT_EQ(limit.code, 0) << limit.all();
    EXPECT_EQ(result_files::value(op_of("limit.vlt.ascii.op"), "q1,region"), 1.0);
}

// The structure word, quoted (the native dialect reads quotes as an expression) or bare, chooses
// where the substrate junction sits. The collector at 5 V, the base at 0.6 V and the substrate
// at 0 V: a lateral transistor's junction runs from the base to the substrate, forward biased,
// and the substrate source takes iss (e^(0.6/vt) - 1); a vertical one's runs from the substrate
// to the collector, 5 V reversed, and passes iss.
TEST_F(bjt1_program, structure_word_places_the_substrate_junction) {
    double const iss = 1e-14;
    double const lateral = iss * std::expm1(0.6 / thermal_voltage());
    struct row {
        char const* name;
        char const* card;
        double current;
    };
    row const rows[] = {
        {"dquoted", "strct=\"lateral\"", lateral},
        {"squoted", "strct='lateral'", lateral},
        {"bare", "strct=lateral", lateral},
        {"vdquoted", "strct=\"vertical\"", iss},
        {"vbare", "strct=vertical", iss},
        {"subs0", "subs=0", lateral},
        {"default", "", iss},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.name);
        std::string const netlist =
            std::string("Structure\nVC c 0 dc 5\nVB b 0 dc 0.6\nVS s 0 dc 0\nQ1 c b 0 s qm\n") +
            ".MODEL qm NPN (level=1 is=1e-15 bf=100 br=1 iss=1e-14 tnom=27 " + r.card +
            ")\n.OP\n.END\n";
        auto const got = simulate(r.name, netlist, "-o ascii");
        ASSERT_EQ(got.code, 0) << got.all();
        double const i = result_files::value(op_of(std::string(r.name) + ".vlt.ascii.op"), "vs,i");
        EXPECT_NEAR(i, r.current, 1e-9 * r.current);
    }
    // A word that is neither, and a card that gives both: refused by the card check. A quoted
    // word for a number still has to resolve.
    struct bad {
        char const* name;
        char const* card;
        char const* message;
    };
    bad const refused[] = {
        {"sideways", "strct=\"sideways\"",
         "the structure STRCT = sideways is neither \"vertical\" nor \"lateral\". (BJT-8)"},
        {"both", "strct=\"lateral\" subs=1", "(BJT-7)"},
        {"number", "bf='nosuch'", "(EXPANDER-11)"},
    };
    for (bad const& r : refused) {
        SCOPED_TRACE(r.name);
        auto const got =
            simulate(r.name, flat_stage(std::string("level=1 tnom=27 ") + r.card) + ".OP\n.END\n",
                     "-o none");
        EXPECT_EQ(got.code, 22) << got.all();
        EXPECT_NE(got.all().find(r.message), std::string::npos) << got.all();
    }
}

} // namespace
