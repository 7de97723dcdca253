// The index table of a punch file: for every waveform a line with its name, the offset of its
// first line, its number of points and its y units, under header lines of its analysis
// context, appended to the punch file so that readers find a waveform without scanning. With
// -indexvorla only the entry lines are appended to an outside index file.
//
// readfile runs an index_session around its reading: begin before the first line, then
// print_wform_index for each waveform, then finish once the data has been read.
#pragma once

#include "records.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace punchcmp {

class context;

// Where a new table of the open file begins: the start of the old table that its trailer
// names, or else the end of the file.
std::int64_t find_existing_index(std::FILE* stream);
// Cuts the old table (found as above) off the file and leaves the stream where the new table
// will begin; returns that offset, or -1 (message printed) when the file cannot be cut.
std::int64_t RemoveExistingIndex(context& cx, char const* path, std::FILE* stream);

class index_session {
public:
    explicit index_session(context& cx, PF* pf) : cx_(cx), pf_(pf) {}
    index_session(index_session const&) = delete;
    index_session& operator=(index_session const&) = delete;
    // Closes what is still open; a temporary index file that was not appended is removed.
    ~index_session();

    // Plain modes: makes the temporary index file (mkstemp beside the punch file) and writes the
    // table's first lines. -indexvorla: opens the outside index file named by
    // VOLTAIC3_INDEX_FILENAME and moves the punch stream to the offset VORLA_PUNCH_ADDITIONS
    // gives. False, with a message, when that cannot be done.
    bool begin(std::FILE* punch);
    // The end of the data. Plain modes: the totals and the trailer; with no waveform indexed the
    // punch file stays as it was, otherwise its old table (if any) is cut off and the new one
    // appended. Throws fatal_exit when the append fails (the file is cut back to its data).
    void finish();

private:
    context& cx_;
    PF* pf_;
    std::string temp_name_;
    std::FILE* file_ = nullptr;
};

// The index lines of one waveform: a header block when its context differs from the last
// block's, then its entry (in -indexvorla mode the entry only). Stores the default x units and x
// function in the waveform when it has none.
void print_wform_index(context& cx, RERUNform* rerun, MODIFYform* modify, Wform* w);

// One index line, formatted and folded at 74 characters with "*$-" continuation lines. A line
// longer than 4095 characters is cut there, with a warning.
void vprintIndexString(context& cx, std::FILE* stream, char const* format, ...)
    __attribute__((format(printf, 3, 4)));

// The default y units of a waveform name in an analysis (a new text in the arena); null, with a
// message, for a null name.
char* getYunits(context& cx, char const* name, int code);

} // namespace punchcmp
