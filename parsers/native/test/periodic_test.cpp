// .PSS, .PAC, .PNOISE, .DISTO and .LF.
#include "support/statement_table.h"

#include <gtest/gtest.h>

namespace {

using voltaic3_testing::check_rows;

// Checks how five analysis statements are turned into Analysis nodes, by handing check_rows() a
// table of statements with their expected trees. Each row gives the input, the tree in compact
// form, the expected message, whether the parse succeeds, and the reason for the row. For four of
// the statements the message is a constant saying that the statement is not supported, yet the
// parse still succeeds and builds the full tree. The failing row gives just a message code and an
// empty tree.
constexpr char const* csPss = "PARSER-4 .PSS statement is not supported at this time.";
constexpr char const* csPac = "PARSER-4 .PAC statement is not supported at this time.";
constexpr char const* csPnoise = "PARSER-4 .PNOISE statement is not supported at this time.";
// There is no such constant for .LF, whose rows expect an empty message.
constexpr char const* csDisto = "PARSER-4 .DISTO statement is not supported at this time.";

// Positional values are named by their place. In ".pac dec 10 1k 1meg 3 1 7" the five values after
// the sweep type become np, fstart, fstop, harmlim and fold, and the 7 is dropped without failing
// the parse. ".pnoise dec 10 1k" fills np and fstart alone and adds no entries for the rest. For a
// points sweep the first number is the count, with or without the word np, and the following ones
// become point_1, point_2 and so on.
TEST(PeriodicStatements, Forms) {
    // Names and values are normalised unevenly, so take care when adding rows. "auto=Osc" gives
    // osc and the load name RL gives rl, but the file name "F.dat" loses its quotes and keeps its
    // case. A bare auto gets the value 1. Numbers keep their written form: 1meg is a DoubleValue
    // 1meg, while a plain 0 is an IntegerValue. A later named parameter does not replace a
    // positional one: ".disto rl 1 2 3 4 5 skw2=9" has skw2 twice, 2 from its place and 9 from its
    // name, with the fifth number dropped.
    check_rows({
        {".pss freq=1meg tstab=1u suborderr=2\n",
         "Analysis:pss{NamedValue:freq{DoubleValue:1meg} NamedValue:tstab{DoubleValue:1u} "
         "NamedValue:suborder{IntegerValue:2}}",
         csPss, true, "suborderr is stored as suborder"},
        {".pss period 1u tshift 0 tstep 1n tmax 2n tmin 1p ncoeff 5 lteratio 3 steadyratio 1 "
         "maxperiods 9 nodes 2\n",
         "Analysis:pss{NamedValue:period{DoubleValue:1u} NamedValue:tshift{IntegerValue:0} "
         "NamedValue:tstep{DoubleValue:1n} NamedValue:tmax{DoubleValue:2n} "
         "NamedValue:tmin{DoubleValue:1p} "
         "NamedValue:ncoeff{IntegerValue:5} NamedValue:lteratio{IntegerValue:3} "
         "NamedValue:steadyratio{IntegerValue:1} "
         "NamedValue:maxperiods{IntegerValue:9} NamedValue:nodes{IntegerValue:2}}",
         csPss, true, "every keyword, then a generic parameter"},
        {".pss auto\n", "Analysis:pss{NamedValue:auto{IntegerValue:1}}", csPss, true,
         "a bare auto"},
        {".pss auto=Osc\n", "Analysis:pss{NamedValue:auto{StringValue:osc}}", csPss, true,
         "auto with a name"},
        {".pss freq 1 rdforce=\"F.dat\" wrfinal=fin.ic\n",
         "Analysis:pss{NamedValue:freq{IntegerValue:1} NamedValue:rdforce{StringValue:F.dat} "
         "NamedValue:wrfinal{StringValue:fin.ic}}",
         csPss, true, "file names unquoted, case kept"},
        {".pss\n", "", "PARSER-2", false, "at least one parameter"},
        {".pac dec 10 1k 1meg 3 1 7\n",
         "Analysis:pac{NamedValue:type{StringValue:decade} NamedValue:np{IntegerValue:10} "
         "NamedValue:fstart{DoubleValue:1k} NamedValue:fstop{DoubleValue:1meg} "
         "NamedValue:harmlim{IntegerValue:3} "
         "NamedValue:fold{IntegerValue:1}}",
         csPac, true, "five positional values named, the sixth dropped"},
        {".pac lin np=5 fstart=1 fstop=2 harms 1 2\n",
         "Analysis:pac{NamedValue:type{StringValue:linear} NamedValue:np{IntegerValue:5} "
         "NamedValue:fstart{IntegerValue:1} NamedValue:fstop{IntegerValue:2} "
         "NamedValue:harms{IntegerValue:1 IntegerValue:2}}",
         csPac, true, "named parameters only"},
        {".pac poi np 3 1k 2k 3k\n",
         "Analysis:pac{NamedValue:type{StringValue:points} NamedValue:np{IntegerValue:3} "
         "NamedValue:point_1{DoubleValue:1k} NamedValue:point_2{DoubleValue:2k} "
         "NamedValue:point_3{DoubleValue:3k}}",
         csPac, true, "points with np"},
        {".pac points 2 1k 2k harmlim 4\n",
         "Analysis:pac{NamedValue:type{StringValue:points} NamedValue:np{IntegerValue:2} "
         "NamedValue:point_1{DoubleValue:1k} NamedValue:point_2{DoubleValue:2k} "
         "NamedValue:harmlim{IntegerValue:4}}",
         csPac, true, "points without np"},
        {".pnoise dec 10 1k outp out insrc=v1 harms 1\n",
         "Analysis:pnoise{NamedValue:type{StringValue:decade} NamedValue:np{IntegerValue:10} "
         "NamedValue:fstart{DoubleValue:1k} NamedValue:outp{StringValue:out} "
         "NamedValue:insrc{StringValue:v1} "
         "NamedValue:harms{IntegerValue:1}}",
         csPnoise, true, "two positional values"},
        {".pnoise oct np 3 relharmnum 1 outp o outn n harmref 2 int 1 harmlim 5\n",
         "Analysis:pnoise{NamedValue:type{StringValue:octave} NamedValue:np{IntegerValue:3} "
         "NamedValue:relharmnum{IntegerValue:1} NamedValue:outp{StringValue:o} "
         "NamedValue:outn{StringValue:n} "
         "NamedValue:harmref{IntegerValue:2} NamedValue:int{IntegerValue:1} "
         "NamedValue:harmlim{IntegerValue:5}}",
         csPnoise, true, "parameters keep their places around outp"},
        {".pnoise poi 2 1k 2k outp o\n",
         "Analysis:pnoise{NamedValue:type{StringValue:points} NamedValue:np{IntegerValue:2} "
         "NamedValue:point_1{DoubleValue:1k} NamedValue:point_2{DoubleValue:2k} "
         "NamedValue:outp{StringValue:o}}",
         csPnoise, true, "points"},
        {".pnoise points np 1 5 fstop 9 outp o\n",
         "Analysis:pnoise{NamedValue:type{StringValue:points} NamedValue:np{IntegerValue:1} "
         "NamedValue:point_1{IntegerValue:5} NamedValue:fstop{IntegerValue:9} "
         "NamedValue:outp{StringValue:o}}",
         csPnoise, true, "points with np"},
        {".disto RL\n", "Analysis:disto{NamedValue:rload{StringValue:rl}}", csDisto, true,
         "a load name only"},
        {".disto rl 1 2 3 4 5 skw2=9\n",
         "Analysis:disto{NamedValue:rload{StringValue:rl} NamedValue:int{IntegerValue:1} "
         "NamedValue:skw2{IntegerValue:2} NamedValue:refpwr{IntegerValue:3} "
         "NamedValue:spw2{IntegerValue:4} "
         "NamedValue:skw2{IntegerValue:9}}",
         csDisto, true, "four positional values, the fifth dropped, then parameters"},
        {".lf except a b zmin 1 dampmax 2 freqtol 3 romsize 4\n",
         "Analysis:lf{NamedValue:exclude{StringValue:a StringValue:b} "
         "NamedValue:zmin{IntegerValue:1} "
         "NamedValue:dampmax{IntegerValue:2} NamedValue:freqtol{IntegerValue:3} "
         "NamedValue:romsize{IntegerValue:4}}",
         "", true, "no warning for .LF"},
        {".lf\n", "Analysis:lf", "", true, "a bare .LF"},
    });
}

} // namespace
