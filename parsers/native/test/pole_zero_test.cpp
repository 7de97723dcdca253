// .PZ and .PXF.
#include "support/statement_table.h"

#include <gtest/gtest.h>

namespace {

using voltaic3_testing::check_rows;

// Checks the trees built for pole-zero and .PXF statements through a table of rows given to
// check_rows(). The .pz rows that parse expect no message, while the .pxf rows that parse expect
// this warning along with a complete tree. Rows that must fail expect an empty tree and just a
// message code.
constexpr char const* csPxfWarning = "PARSER-4 .PXF statement is not supported at this time.";

// The four ports of .pz are named by order as inp, inn, outp and outn, and the transfer type must
// follow them. What to compute may be left out, and then no pzout entry is added, not a default
// one. Both pzmethod and method are stored as method.
TEST(PoleZeroStatements, Forms) {
    // Positional sweep values of .pxf stay unnamed children: "dec 10 1k 1meg" gives the type and
    // then 10, 1k and 1meg bare, whereas "np 10 fstart 1k" gives named entries. Mixing the two, as
    // in "dec 10 1k np 2", is a syntax error. With points, "poi 3" stores the count as the value
    // of points, but "points np 2" stores 1 there and puts the count in a separate np entry.
    check_rows({
        {".pz in 0 out 0 VOL POLES\n",
         "Analysis:pz{NamedValue:inp{StringValue:in} NamedValue:inn{StringValue:0} "
         "NamedValue:outp{StringValue:out} "
         "NamedValue:outn{StringValue:0} NamedValue:type{StringValue:vol} "
         "NamedValue:pzout{StringValue:poles}}",
         "", true, "ports in order, type, then what to compute"},
        {".pz a b c d cur pzmethod=muller pz_rom_size=10 Tol 1\n",
         "Analysis:pz{NamedValue:inp{StringValue:a} NamedValue:inn{StringValue:b} "
         "NamedValue:outp{StringValue:c} "
         "NamedValue:outn{StringValue:d} NamedValue:type{StringValue:cur} "
         "NamedValue:method{StringValue:muller} "
         "NamedValue:pz_rom_size{IntegerValue:10} NamedValue:tol{IntegerValue:1}}",
         "", true, "no pzout entry; PZMETHOD gives method"},
        {".pz a b c d vol zeros method=qz\n",
         "Analysis:pz{NamedValue:inp{StringValue:a} NamedValue:inn{StringValue:b} "
         "NamedValue:outp{StringValue:c} "
         "NamedValue:outn{StringValue:d} NamedValue:type{StringValue:vol} "
         "NamedValue:pzout{StringValue:zeros} "
         "NamedValue:method{StringValue:qz}}",
         "", true, "METHOD is the same entry"},
        {".pz a b c d vol both wrinit=ic.out initerror=warn\n",
         "Analysis:pz{NamedValue:inp{StringValue:a} NamedValue:inn{StringValue:b} "
         "NamedValue:outp{StringValue:c} "
         "NamedValue:outn{StringValue:d} NamedValue:type{StringValue:vol} "
         "NamedValue:pzout{StringValue:both} "
         "NamedValue:wrinit{StringValue:ic.out} NamedValue:initerror{StringValue:warn}}",
         "", true, "initial-condition file options"},
        {".pz a b c d\n", "", "PARSER-3", false, "the transfer type is required"},
        {".pxf dec 10 1k 1meg outp out\n",
         "Analysis:pxf{NamedValue:type{StringValue:decade} IntegerValue:10 DoubleValue:1k "
         "DoubleValue:1meg "
         "NamedValue:outp{StringValue:out}}",
         csPxfWarning, true, "values kept as they are"},
        {".pxf lin np 10 fstart 1k fstop 2k outp o outn n harms 1 2 3\n",
         "Analysis:pxf{NamedValue:type{StringValue:linear} NamedValue:np{IntegerValue:10} "
         "NamedValue:fstart{DoubleValue:1k} NamedValue:fstop{DoubleValue:2k} "
         "NamedValue:outp{StringValue:o} "
         "NamedValue:outn{StringValue:n} NamedValue:harms{IntegerValue:1 IntegerValue:2 "
         "IntegerValue:3}}",
         csPxfWarning, true, "named parameters before and after outp"},
        {".pxf oct 5 1 2 outp o harmlim 3 fold 1\n",
         "Analysis:pxf{NamedValue:type{StringValue:octave} IntegerValue:5 IntegerValue:1 "
         "IntegerValue:2 "
         "NamedValue:outp{StringValue:o} NamedValue:harmlim{IntegerValue:3} "
         "NamedValue:fold{IntegerValue:1}}",
         csPxfWarning, true, "octave sweep"},
        {".pxf poi 3 1k 2k 3k outp o\n",
         "Analysis:pxf{NamedValue:points{IntegerValue:3} DoubleValue:1k DoubleValue:2k "
         "DoubleValue:3k "
         "NamedValue:outp{StringValue:o}}",
         csPxfWarning, true, "points with their count"},
        {".pxf points np 2 1k 2k outp o\n",
         "Analysis:pxf{NamedValue:points{IntegerValue:1} NamedValue:np{IntegerValue:2} "
         "DoubleValue:1k "
         "DoubleValue:2k NamedValue:outp{StringValue:o}}",
         csPxfWarning, true, "points with np"},
        {".pxf dec 10 1k np 2 outp o\n", "", "PARSER-3", false,
         "sweep values or named ones, not both"},
    });
}

} // namespace
