// Reading a punch file into the records of records.h.
//
// The run reads the reference file, reports its totals, then the comparison file, and with
// -desert converts the names of both trees before comparing them:
//     readfile(cx, cx.ref_file); print_signal_totals(cx); ... convert_signal_names(cx, pf);
// In index mode readfile writes the file's index table as it reads (index_table.h).
#pragma once

#include "records.h"

namespace punchcmp {

class context;

// Reads the file named in pf->name into pf: 0 when read to its end, -1 when a structural error
// stopped the reading (message printed; what was read stays), -2 when the file does not exist,
// -3 when it cannot be opened (or is not a regular file, or its index file cannot be made).
// Throws fatal_exit on an unknown data format and when memory runs out.
int readfile(context& cx, PF* pf);

// The number a field holds (the standard conversion of its longest leading number); prints an
// "*ERROR*" line when nothing converts or the value is out of range, and returns it anyway.
double dp_atof(context& cx, char const* text);

// Reports the counters of what was read since the last report, and clears them.
void print_signal_totals(context& cx);

// The -desert name rule over a whole tree, and on one text in place: upper case, and a final
// ".P" becomes "_P".
void convert_signal_names(PF* pf);
void convert_toupper(char* text);

// A new PF for the path given on the command line.
PF* dp_PF_alloc(context& cx, char const* path);

} // namespace punchcmp
