// Parse trees of the analysis statements: .TRAN, .OP, .NOISE, .AC, .DC, .STB, .XF, .SENS and
// .TF, with their sweeps and initial-condition file options.
#include "support/tree_brief.h"

#include <granite/ast/info.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using voltaic3_testing::brief;
using voltaic3_testing::check_trees;
using voltaic3_testing::parse_statements;
using voltaic3_testing::statements;

// Parses short analysis statements and compares a compact text of their trees, so the order of the
// children counts as much as their values. Most tests are tables of statement, expected tree and
// reason; the others check source locations, initial-condition files on disk, warnings and refused
// input. Sweeps recur in .AC, .NOISE, .DC, .STB and .XF, but the order of a sweep's children
// differs between statements and forms, and the tables hold each order fixed.
TEST(TranStatement, Trees) {
    // Positional values take the names tstep, tstop, tstart, tmax, tshift and tmin in that order,
    // so in "1n 100n 0 1n 5n 1p 7" the 1p becomes tmin and the 7 has no name left. Numbers keep
    // their spelling: 1n is a dbl with the text 1n, and 0 is an int. RDINIT adds two entries side
    // by side, the rdinit text and an include container for the file, and uic follows them as in
    // the source.
    check_trees({
        {".TRAN 1n 100n\n", "evAnalysis:transient{tstep={dbl:1n} tstop={dbl:100n}}",
         "positional times by name"},
        {".tran 1n 100n 0 1n 5n 1p 7\n",
         "evAnalysis:transient{tstep={dbl:1n} tstop={dbl:100n} tstart={int:0} tmax={dbl:1n} "
         "tshift={dbl:5n} "
         "tmin={dbl:1p}}",
         "a seventh value is dropped"},
        {".TRAN 1n 100n UIC\n", "evAnalysis:transient{tstep={dbl:1n} tstop={dbl:100n} uic={int:1}}",
         "bare uic holds 1"},
        {".TRAN 1n 100n UIC=0\n",
         "evAnalysis:transient{tstep={dbl:1n} tstop={dbl:100n} uic={int:0}}",
         "uic with a value holds it"},
        {".TRAN 1n 10n TRNOISE SAVE=2\n",
         "evAnalysis:transient{tstep={dbl:1n} tstop={dbl:10n} trnoise={int:1} save={int:2}}",
         "trnoise and save"},
        {".TRAN 1n 10n MAXORD=2 method=gear\n",
         "evAnalysis:transient{tstep={dbl:1n} tstop={dbl:10n} maxord={int:2} method={maybe:gear}}",
         "a free name = value pair is an attribute named by it"},
        {".TRAN TPUNCH 1n 2n 3n\n",
         "evAnalysis:transient{tpunch_np={int:3} tpunch1={dbl:1n} tpunch2={dbl:2n} "
         "tpunch3={dbl:3n}}",
         "numbered list flattened under the analysis"},
        {".TRAN 1n 10n RESULTS_SIM=[]\n",
         "evAnalysis:transient{tstep={dbl:1n} tstop={dbl:10n} results_sim_np={int:0}}",
         "empty result list"},
        {".TRAN 1n 10n INITERROR=warn WRINIT=\"a.ic\" WRFINAL=b.ic WRFORCE='f.dat' RDFORCE=g.dat\n",
         "evAnalysis:transient{tstep={dbl:1n} tstop={dbl:10n} initerror={str:warn} "
         "wrinit={str:a.ic} "
         "wrfinal={str:b.ic} wrforce={str:f.dat} rdforce={str:g.dat}}",
         "file options keep their case and lose their quotes"},
        {".TRAN 1n 10n RDINIT=/nonexistent/ic.dat UIC\n",
         "evAnalysis:transient{tstep={dbl:1n} tstop={dbl:10n} rdinit={str:/nonexistent/ic.dat} "
         "include:/nonexistent/ic.dat uic={int:1}}",
         "rdinit entries stay in source order; a missing file leaves the container empty"},
    });
}

// A list is flattened into a count and entries numbered from 1: [&A @b] gives results_wall_np=2,
// then results_wall1 and results_wall2. The letters are lower-cased, while the & and @ marks stay
// part of the text. An empty list leaves the count 0 alone.
TEST(TranStatement, ResultListsAreNumbered) {
    auto const r = parse_statements(".TRAN 1n 10n RESULTS_WALL=[&A @b]\n");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(statements(r),
              "evAnalysis:transient{tstep={dbl:1n} tstop={dbl:10n} results_wall_np={int:2} "
              "results_wall1={str:&a} results_wall2={str:@b}}");
}

// The end column lies one past the last character, and the line feed is not part of the span.
// ".TRAN 1n 100n UIC" has 17 characters, so it ends at 1:18; without UIC the second statement has
// 13 and ends at 2:14.
TEST(TranStatement, LocationRunsToTheLastParameter) {
    auto const r = parse_statements(".TRAN 1n 100n UIC\n.TRAN 1n 100n\n");
    ASSERT_TRUE(r.ok);
    // Both statements are indexed below, so a wrong count has to end the test here instead of
    // reaching past the children.
    ASSERT_EQ(r.root->get_children().size(), 2U);
    auto const* first = (*r.root)[0]->get_parser_info();
    auto const* second = (*r.root)[1]->get_parser_info();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->format_info(), "t.vlt[1:1-1:18]");
    EXPECT_EQ(second->format_info(), "t.vlt[2:1-2:14]");
}

// The three inputs break different rules: TPUNCH without a single value, INITERROR with a word
// outside its choices, and a result list that lacks both its equals sign and its closing bracket.
TEST(TranStatement, MalformedIsASyntaxError) {
    for (char const* input :
         {".TRAN 1n 10n TPUNCH\n", ".TRAN 1n INITERROR=maybe\n", ".TRAN 1n RESULTS_SIM[a\n"}) {
        // The loop shares one expectation, so the trace is what tells which input was wrongly
        // accepted.
        SCOPED_TRACE(input);
        auto const r = parse_statements(input);
        EXPECT_FALSE(r.ok);
    }
}

// The rows show .OP without children, with options kept in source order, and with an
// initial-condition file.
TEST(OpStatement, Trees) {
    // Here rdinit and its include container are wrapped in one coll node, whereas .TRAN puts both
    // directly under the analysis. Code that walks the tree has to handle both shapes. The
    // accuracy word is lower-cased: HIGH becomes high.
    check_trees({
        {".OP\n", "evAnalysis:op", "alone: no children"},
        {".op ACCURACY=HIGH\n", "evAnalysis:op{accuracy={str:high}}", "accuracy lower-cased"},
        {".OP maxiter=20 INITERROR=error WRINIT=o.ic\n",
         "evAnalysis:op{maxiter={int:20} initerror={str:error} wrinit={str:o.ic}}",
         "options in source order"},
        {".OP RDINIT=/nonexistent/ic.dat\n",
         "evAnalysis:op{coll{rdinit={str:/nonexistent/ic.dat} include:/nonexistent/ic.dat}}",
         "rdinit stays one collector child"},
    });
}

// With no parameters the span is the keyword alone: .OP has three characters, so the end column is
// 4.
TEST(OpStatement, LocationCoversTheKeyword) {
    auto const r = parse_statements(".OP\n");
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(r.root->has_children());
    auto const* where = (*r.root)[0]->get_parser_info();
    ASSERT_NE(where, nullptr);
    EXPECT_EQ(where->format_info(), "t.vlt[1:1-1:4]");
}

// An existing initial-condition file gets an empty anchor for its tree; without a framework
// parser nothing is registered and no message is sent.
TEST(OpStatement, ExistingInitialConditionFileGetsAnAnchor) {
    // The path differs from the /nonexistent ones of the tables in that the file must really be
    // there before the parse. create_directories accepts a directory that already exists, so one
    // left by an interrupted run does no harm.
    auto const dir = std::filesystem::temp_directory_path() / "voltaic3_rdinit_test";
    std::filesystem::create_directories(dir);
    auto const file = (dir / "ic.dat").string();
    // The stream is a temporary, destroyed at the end of this statement; that flushes and closes
    // the file before the parser looks for it.
    std::ofstream(file) << ".ic v(a)=1\n";
    // The quotes delimit the path in the statement and are gone from both the rdinit text and the
    // include name.
    auto const r = parse_statements(".OP RDINIT='" + file + "'\n");
    EXPECT_TRUE(r.ok);
    // The inner {coll} is the anchor and the sole difference from the tree of a missing file,
    // whose include node has nothing below it.
    EXPECT_EQ(statements(r),
              "evAnalysis:op{coll{rdinit={str:" + file + "} include:" + file + "{coll}}}");
    EXPECT_TRUE(r.messages.empty());
    // The checks above are EXPECT, which let the test go on, so the directory is removed even
    // after one of them fails. An ASSERT in their place would return before this line.
    std::filesystem::remove_all(dir);
}

// The rdinit text keeps $HOME as written, and only the include name gets the expanded path. With
// HOME set to /home/u the include would be /home/u/voltaic3-no-such-ic.dat.
TEST(OpStatement, EnvironmentReferenceIsExpandedForTheFileOnly) {
    auto const r = parse_statements(".OP RDINIT=$HOME/voltaic3-no-such-ic.dat\n");
    ASSERT_TRUE(r.ok);
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    // The empty fallback then expects the include path to begin directly with the slash.
    std::string const home = std::getenv("HOME") ? std::getenv("HOME") : "";
    EXPECT_EQ(statements(r),
              "evAnalysis:op{coll{rdinit={str:$HOME/voltaic3-no-such-ic.dat} include:" + home +
                  "/voltaic3-no-such-ic.dat}}");
}

// The tables cover the forms in which a frequency sweep can be written, then the options that may
// follow.
TEST(AcStatement, Trees) {
    // In form A the values are np, start and stop: "DEC 10 1 1MEG" gives np 10, start 1 and stop
    // 1meg, and a missing third value just leaves stop out. Short type words are stored in full,
    // such as dec as decade. Each FREQ= appends its own type, np and point_1 to one shared second
    // sweep, so two of them repeat those entries under a single evSweepVar:freq. In form B the
    // leading NP ends up behind start and stop.
    check_trees({
        {".AC DEC 10 1 1MEG\n",
         "evAnalysis:ac{evSweep{evSweepVarType:freq type={str:decade} np={int:10} start={int:1} "
         "stop={dbl:1meg}}}",
         "form A: the three values by name"},
        {".AC LIN 20 10 100 PARAM rl\n",
         "evAnalysis:ac{evSweep{evSweepVar:rl evSweepVarType:param type={str:linear} np={int:20} "
         "start={int:10} "
         "stop={int:100}}}",
         "a swept variable suppresses the freq var type"},
        {".AC OCT 5 1\n",
         "evAnalysis:ac{evSweep{evSweepVarType:freq type={str:octave} np={int:5} start={int:1}}}",
         "two values: no stop"},
        {".AC DEC 5 1 2 3 4\n",
         "evAnalysis:ac{evSweep{evSweepVarType:freq type={str:decade} np={int:5} start={int:1} "
         "stop={int:2}}}",
         "values after the third are dropped"},
        {".AC DEC 10 1 1k TEMP\n",
         "evAnalysis:ac{evSweep{evSweepVar:temp evSweepVarType:temp type={str:decade} np={int:10} "
         "start={int:1} "
         "stop={dbl:1k}}}",
         "temp sweep"},
        {".AC LIN 10 1 100 PARAM r1 FREQ=1k FREQ=2k\n",
         "evAnalysis:ac{evSweep{evSweepVar:r1 evSweepVarType:param type={str:linear} np={int:10} "
         "start={int:1} "
         "stop={int:100}} evSweep{evSweepVar:freq evSweepVarType:freq type={str:points} np={int:1} "
         "point_1={dbl:1k} "
         "evSweepVarType:freq type={str:points} np={int:1} point_1={dbl:2k}}}",
         "fixed frequencies make one second sweep with a single variable"},
        {".AC DEC NP 10 START 1 STOP 100\n",
         "evAnalysis:ac{evSweep{start={int:1} stop={int:100} np={int:10} evSweepVarType:freq "
         "type={str:decade}}}",
         "form B: the first parameter is merged last"},
        {".AC LIN NP 10 1 100\n",
         "evAnalysis:ac{evSweep{evSweepVarType:freq type={str:linear} np={int:10} start={int:1} "
         "stop={int:100}}}",
         "form C"},
        {".AC POINTS 3 1 2 5 ACCURACY=Fine\n",
         "evAnalysis:ac{evSweep{evSweepVarType:freq type={str:points} np={int:3} point_1={int:1} "
         "point_2={int:2} "
         "point_3={int:5}} accuracy={str:fine}}",
         "form D with an option"},
        {".AC POINTS NP 2 1k 2k\n",
         "evAnalysis:ac{evSweep{evSweepVarType:freq type={str:points} np={int:2} point_1={dbl:1k} "
         "point_2={dbl:2k}}}",
         "form E"},
        {".AC SWEEP TYPE=dec START=1 STOP=10 NP=5 VAR=r1 VAR_TYPE=param SWEEP POINTS=[1 2 5] "
         "PARAM=r1 "
         "ACCURACY=fine\n",
         "evAnalysis:ac{evSweep{type={str:decade} start={int:1} stop={int:10} np={int:5} "
         "evSweepVar:r1 "
         "evSweepVarType:param} evSweep{point_1={int:1} point_2={int:2} point_3={int:5}} "
         "accuracy={str:fine}}",
         "form F: groups as written, sweep variables after them dropped"},
        {".AC DEC 10 1 1k INITERROR=ignore WRINIT=w.ic\n",
         "evAnalysis:ac{evSweep{evSweepVarType:freq type={str:decade} np={int:10} start={int:1} "
         "stop={dbl:1k}} "
         "initerror={str:ignore} wrinit={str:w.ic}}",
         "initial-condition options are option entries"},
    });
}

// ACCURACY is accepted after the form D sweep in the table above, so it is the NP form that
// refuses the option here. The .STB statement differs: its form C does take a PROBE.
TEST(AcStatement, FormCTakesNoParameters) {
    auto const r = parse_statements(".AC LIN NP 10 1 100 ACCURACY=x\n");
    EXPECT_FALSE(r.ok);
}

// The span covers the whole statement, not just its keyword: ".AC DEC 10 1 1MEG" has 17 characters
// and ends at column 18, before the line feed.
TEST(AcStatement, LocationRunsToTheLastSymbol) {
    auto const r = parse_statements(".AC DEC 10 1 1MEG\n");
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(r.root->has_children());
    // The location is a pointer that is dereferenced next, so a null has to end the test here.
    ASSERT_NE((*r.root)[0]->get_parser_info(), nullptr);
    EXPECT_EQ((*r.root)[0]->get_parser_info()->format_info(), "t.vlt[1:1-1:18]");
}

// .NOISE is written either around its output nodes, as V(...), or around a sweep with named
// settings.
TEST(NoiseStatement, Trees) {
    // In V(...) the first node becomes outp and a second one outn, whether a comma or a space
    // parts them; a number after the source becomes nums. The source has a different kind by form:
    // "vin" after V(...) is a str, while INSRC=vin is still a maybe. Named settings keep their
    // source order at the front of the sweep, and the variable and type follow them. In form G the
    // first option closes the sweep, so NP=10 and TEMP after OUTP=o leave nothing in the tree.
    check_trees({
        {".NOISE V(OUT) vin\n", "evAnalysis:noise{outp={str:out} insrc={str:vin}}", "form A"},
        {".NOISE V(out,ref) vin 10\n",
         "evAnalysis:noise{outp={str:out} outn={str:ref} insrc={str:vin} nums={int:10}}", "form D"},
        {".NOISE V(np) freq\n", "evAnalysis:noise{outp={str:np} insrc={str:freq}}",
         "keyword names accepted"},
        {".NOISE V(fstart initerror) vin 5\n",
         "evAnalysis:noise{outp={str:start} outn={str:initerror} insrc={str:vin} nums={int:5}}",
         "fstart is stored as start"},
        {".NOISE DEC NP=10 START=1 STOP=1meg OUTP=out INSRC=vin\n",
         "evAnalysis:noise{evSweep{np={int:10} start={int:1} stop={dbl:1meg} evSweepVarType:freq "
         "type={str:decade}} "
         "outp={str:out} insrc={maybe:vin}}",
         "form E: settings in the sweep, options after it"},
        {".NOISE LIN NP=5 START=1 STOP=5 DEV R1\n",
         "evAnalysis:noise{evSweep{np={int:5} start={int:1} stop={int:5} evSweepVar:r1 "
         "evSweepVarType:dev "
         "type={str:linear}}}",
         "a device sweep has no freq var type"},
        {".NOISE DEC NP=5 START=1 STOP=5 PARAM p FREQ=1k\n",
         "evAnalysis:noise{evSweep{np={int:5} start={int:1} stop={int:5} evSweepVar:p "
         "evSweepVarType:param "
         "type={str:decade}} evSweep{evSweepVar:freq evSweepVarType:freq type={str:points} "
         "np={int:1} "
         "point_1={dbl:1k}}}",
         "FREQ makes a second sweep"},
        {".NOISE POINTS NP 3 1 2 3 OUTP=o\n",
         "evAnalysis:noise{evSweep{evSweepVarType:freq type={str:points} np={int:3} "
         "point_1={int:1} point_2={int:2} "
         "point_3={int:3}} outp={str:o}}",
         "form F"},
        {".NOISE SWEEP TYPE=lin START=1 STOP=2 VAR=x OUTP=o NP=10 TEMP\n",
         "evAnalysis:noise{evSweep{type={str:linear} start={int:1} stop={int:2} evSweepVar:x} "
         "outp={str:o}}",
         "form G: sweep settings after the options are dropped, options kept"},
    });
}

// .DC sweeps name their variable first and, unlike the frequency sweeps, carry no freq variable
// type.
TEST(DcStatement, Trees) {
    // A linear sweep reads as variable, start, stop and step, so "VIN 0 5 0.1 VGS 0 3 1" splits
    // after 0.1 into two evSweep nodes in source order. A type word after the variable changes the
    // meaning of the numbers: in "VIN DEC 10 1 100" the 10 is np, not start. After SWEEP the first
    // DEC is taken as the variable and the second as the type. The generic form stores just the
    // settings given, so no type is filled in.
    check_trees({
        {".DC VIN 0 5 0.1 VGS 0 3 1\n",
         "evAnalysis:dc{evSweep{evSweepVar:vin type={str:linear} start={int:0} stop={int:5} "
         "step={dbl:0.1}} "
         "evSweep{evSweepVar:vgs type={str:linear} start={int:0} stop={int:3} step={int:1}}}",
         "nested linear sweeps in order"},
        {".DC VIN 0 5 0.1 HYST\n",
         "evAnalysis:dc{evSweep{evSweepVar:vin type={str:linear} start={int:0} stop={int:5} "
         "step={dbl:0.1} "
         "hyst={int:1}}}",
         "hysteresis ends the sweep"},
        {".DC VIN DEC 10 1 100\n",
         "evAnalysis:dc{evSweep{evSweepVar:vin type={str:decade} np={int:10} start={int:1} "
         "stop={int:100}}}",
         "typed sweep"},
        {".DC TEMP POINTS 3 -40 25 125\n",
         "evAnalysis:dc{evSweep{evSweepVar:temp type={str:points} np={int:3} point_1={int:-40} "
         "point_2={int:25} "
         "point_3={int:125}}}",
         "listed points"},
        {".DC SWEEP DEC DEC 10 1 100\n",
         "evAnalysis:dc{evSweep{evSweepVar:dec type={str:decade} np={int:10} start={int:1} "
         "stop={int:100}}}",
         "a variable named by a keyword after sweep"},
        {".DC V1 0 1 0.5 RESTART_CONVERGENCE RDINIT=/nonexistent/dc.ic ACCURACY=High\n",
         "evAnalysis:dc{evSweep{evSweepVar:v1 type={str:linear} start={int:0} stop={int:1} "
         "step={dbl:0.5}} "
         "restart_convergence={int:1} coll{rdinit={str:/nonexistent/dc.ic} "
         "include:/nonexistent/dc.ic} "
         "accuracy={str:high}}",
         "options in order; rdinit as one collector child"},
        {".DC SWEEP VAR=v1 START=0 STOP=1 STEP=0.1 WRFINAL=f.ic\n",
         "evAnalysis:dc{evSweep{evSweepVar:v1 start={int:0} stop={int:1} step={dbl:0.1}} "
         "wrfinal={str:f.ic}}",
         "generic sweep with an option"},
    });
}

// The input is the linear VIN sweep of the table with the stop value 5 replaced by the name vmax;
// a name in that place is refused by the grammar and not kept as a possible expression.
TEST(DcStatement, NameAsPositionalValueIsASyntaxError) {
    auto const r = parse_statements(".DC VIN 0 vmax 0.1\n");
    EXPECT_FALSE(r.ok);
}

// .STB and .XF share the sweep forms of .AC, followed by their own options.
TEST(StbXfStatement, Trees) {
    // Form B is where the two differ: for "DEC NP=10 START=1 STOP=1k" .STB stores start, stop, np,
    // and .XF stores np, start, stop. In the form C row NP=20 comes after the sweep is complete,
    // so np stays 10. PROBE, OUTP and OUTN hold plain strings, so OUTN=0 is the text 0 and not an
    // integer.
    check_trees({
        {".STB DEC 10 1 1MEG PROBE=xprobe\n",
         "evAnalysis:stb{evSweep{evSweepVarType:freq type={str:decade} np={int:10} start={int:1} "
         "stop={dbl:1meg}} "
         "probe={str:xprobe}}",
         "form A with the probe option"},
        {".STB LIN NP 10 1 100 PROBE=p NP=20\n",
         "evAnalysis:stb{evSweep{evSweepVarType:freq type={str:linear} np={int:10} start={int:1} "
         "stop={int:100}} "
         "probe={str:p}}",
         "form C: a new sweep, a later np dropped"},
        {".STB DEC NP=10 START=1 STOP=1k\n",
         "evAnalysis:stb{evSweep{start={int:1} stop={dbl:1k} np={int:10} evSweepVarType:freq "
         "type={str:decade}}}",
         "form B: the first parameter merged last"},
        {".STB POINTS 2 1 2 PROBE=p\n",
         "evAnalysis:stb{evSweep{evSweepVarType:freq type={str:points} np={int:2} point_1={int:1} "
         "point_2={int:2}} "
         "probe={str:p}}",
         "form D"},
        {".XF LIN 10 1 100 OUTP=out OUTN=0\n",
         "evAnalysis:xf{evSweep{evSweepVarType:freq type={str:linear} np={int:10} start={int:1} "
         "stop={int:100}} "
         "outp={str:out} outn={str:0}}",
         "outputs in order"},
        {".XF DEC NP=10 START=1 STOP=1k\n",
         "evAnalysis:xf{evSweep{np={int:10} start={int:1} stop={dbl:1k} evSweepVarType:freq "
         "type={str:decade}}}",
         "form B of .XF: source order"},
        {".XF DEC 10 1 1k PARAM r1 FREQ=1k\n",
         "evAnalysis:xf{evSweep{evSweepVar:r1 evSweepVarType:param type={str:decade} np={int:10} "
         "start={int:1} "
         "stop={dbl:1k}} evSweep{evSweepVar:freq evSweepVarType:freq type={str:points} np={int:1} "
         "point_1={dbl:1k}}}",
         "two sweeps"},
        {".XF SWEEP TYPE=lin START=1 STOP=2 NP=2 OUTP=o\n",
         "evAnalysis:xf{evSweep{type={str:linear} start={int:1} stop={int:2} np={int:2}} "
         "outp={str:o}}",
         "form F"},
    });
}

// These statements parse and keep their trees, but each also reports one warning; a warning leaves
// ok true.
TEST(SensTfStatement, TreesAndWarnings) {
    struct warned_case {
        char const* input;
        char const* expected;
        char const* warning;
    };
    // The element type has to be spelled out, because it cannot be deduced from nested braces.
    for (auto const& c : std::initializer_list<warned_case>{
             {".SENS DC\n", "evAnalysis:sens{type={str:dc}}",
              ".SENS statement is not supported at this time."},
             {".SENS TR\n", "evAnalysis:sens{type={str:tr}}",
              ".SENS statement is not supported at this time."},
             {".TF V(out) vin\n", "evAnalysis:tf{v={str:out} str:vin}",
              ".TF statement is not supported at this time."},
             {".TF V(A b) vin\n", "evAnalysis:tf{v={str:a str:b} str:vin}",
              ".TF statement is not supported at this time."},
             {".TF I(vload) vin\n", "evAnalysis:tf{i={str:vload} str:vin}",
              ".TF statement is not supported at this time."},
         }) {
        SCOPED_TRACE(c.input);
        // Parsing .SENS prints a line of its own to standard output, so the output is captured and
        // compared below.
        testing::internal::CaptureStdout();
        auto const r = parse_statements(c.input);
        // Fetching the text also ends the capture. This comes before the first expectation, so
        // that a failure report is printed and not swallowed.
        std::string const out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(statements(r), c.expected);
        // The next line reads message 0, so any other count ends the test, including the cases not
        // yet run.
        ASSERT_EQ(r.messages.size(), 1U);
        // A search is used because the message holds more than this sentence, such as its code and
        // location.
        EXPECT_NE(r.messages[0].find(c.warning), std::string::npos) << r.messages[0];
        // rfind with position 0 can match only at the start, so this asks whether the input begins
        // with .SENS. The .TF cases expect no output at all.
        EXPECT_EQ(out, std::string(c.input).rfind(".SENS", 0) == 0 ? "dot_sens_statement\n" : "");
    }
}

// DC alone is a complete .SENS statement in the table above; the extra v1 is what makes this one
// fail.
TEST(SensTfStatement, SensTakesNothingAfterItsKeyword) {
    // Anything the parse prints is captured and thrown away to keep it out of the test log; only
    // the result is checked.
    testing::internal::CaptureStdout();
    auto const r = parse_statements(".SENS DC v1\n");
    (void)testing::internal::GetCapturedStdout();
    EXPECT_FALSE(r.ok);
}

} // namespace
