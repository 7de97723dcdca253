// The comparer's whole state: the settings of the command line and the environment, the state
// of reading a punch file and of writing its index table, the comparison's state, the buffers
// of the allocation wrappers, the stream everything is printed on, and the arena the records
// live in. One context serves one run; a second run needs a fresh one.
#pragma once

#include "arena.h"
#include "records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace punchcmp {

// What has been read since print_signal_totals last reported: statements, blocks and waveforms
// by kind, and the values of the last statement or block of a kind.
struct signal_counters {
    int INOPcnt, INTRcnt, INPSScnt, INDCcnt;
    int INOPsigcnt, INTRsigcnt, INPSSsigcnt, INDCsigcnt;
    int TRFORCEcnt, PSSFORCEcnt;
    int TRFORCEsigcnt, PSSFORCEsigcnt;
    int OPcnt;
    int ACcnt, DIcnt, NOcnt, DCcnt, TRcnt, FOcnt, MRcnt, PSScnt, PACcnt, PXFcnt, PNOISEcnt, XFcnt,
        STBcnt;
    int PZcnt;
};

// The analysis context of the last header block written into an index table.
struct index_block {
    bool written = false;
    int code = 0;
    int rerun = 0;
    int modify = 0;
    double temperature = 0.0;
    int format = 0;
    std::string xunits;
    std::string xfunc;
};

class context {
public:
    // Everything the run prints goes to out (the standard error stream in the program).
    explicit context(std::FILE* out = stderr);
    context(context const&) = delete;
    context& operator=(context const&) = delete;

    void print(char const* format, ...) __attribute__((format(printf, 2, 3)));

    std::FILE* out;

    // Settings. The tolerance mode flags: at most one is set; with glDefaultChecking the
    // tolerance test chooses one for every value.
    double glAbstol = 1e-12;
    double glReltol = 0.01;
    int glAonly = 0;
    int glRonly = 0;
    int glAorR = 0;
    int glAandR = 0;
    int glDefaultChecking = 0;
    int debug = 0; // bits: 1 list records as read, 2 list both files, 4 trace masks, 8/16/32 areas
    int desert = 0;
    int pch_index = 0; // index mode; grows by one per waveform indexed
    int indexvorla = 0;
    int indexrdinp = 0;
    int indexscript = 0;
    int pem = 65535;
    int nem = 0;
    PF* ref_file = nullptr;
    PF* com_file = nullptr;

    // Reading: over both files.
    std::size_t glMaxSigLen = 0; // longest name read
    char* rundate = nullptr;     // DATE and TIME of the last section header read
    char* runtime = nullptr;
    signal_counters counts{};
    std::uint64_t cut_lines_reported = 0; // lines cut by the line reader that were warned of
    // Reading: of the current file.
    int fsDataFormat = et_no_format;
    int fsFormatErr = 0;            // the file mixes data formats
    std::vector<PT> scratch_points; // the waveform being read

    // Index table of the file being indexed.
    std::int64_t file_end = 0; // where the new table begins
    std::FILE* index_file = nullptr;
    index_block last_block;

    // Comparison.
    std::array<int, csAnalysisCount> headerPrinted{};
    char loMarkerBuf[64] = " ";
    int glNANflag = 0;
    double force_time = 0.0;
    int new_force_time = 0;

    // Buffers of the allocation wrappers.
    char memError[1024] = {};
    char itoa_buffer[32] = {};

    arena mem;
};

} // namespace punchcmp
