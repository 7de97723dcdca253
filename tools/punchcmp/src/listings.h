// Listings of what was read: a whole file (debug value 2, after reading both files) and each
// list or record with its context (debug value 1, as soon as it has been read). All on the
// context's stream.
#pragma once

#include "records.h"

namespace punchcmp {

class context;

void print_all(context& cx, PF* pf);
void print_isoln(context& cx, RERUNform* rerun, MODIFYform* modify, Isoln* values, int code);
void print_tpsoln(context& cx, RERUNform* rerun, MODIFYform* modify, TPsoln* block);
void print_wform(context& cx, RERUNform* rerun, MODIFYform* modify, Wform* w);
void print_pzform(context& cx, RERUNform* rerun, MODIFYform* modify, PZform* p);

} // namespace punchcmp
