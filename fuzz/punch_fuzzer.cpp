// The punch reader on an arbitrary file: the index table, the header queries, every waveform
// with and without data, and time windows (one of them empty, one not a number).
#include "fuzz_support.h"

#include <pch/punchAPI.h>

#include <cmath>
#include <cstdlib>

namespace {

// Takes the result of either signal list query directly: a null list is skipped, so callers need
// no check of their own.
void free_texts(char** list) {
    if (list != nullptr) {
        pchFreeSigList(list);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    // A static initialiser, so the flag is set once per process, on the first input and before any
    // file is opened.
    static bool const quiet = pchSetConfigurationFlag(PCHAPI_QUIET) == 0;
    (void)quiet;
    std::string const path = osprey_fuzz::input_file(data, size, "input.pun");
    int const id = pchOpenFile(path.c_str(), PCHAPI_READ);
    // Ids start at 1; a refused file leaves nothing to close.
    if (id < 1) {
        return 0;
    }
    // The array ends at a null entry. Its entries supply the analysis, rerun and modify numbers
    // for the queries, so it is freed only after the loop.
    if (sPunchInfo** infos = pchGetInfo(id, PCHAPI_END)) {
        for (sPunchInfo** i = infos; *i != nullptr; ++i) {
            free_texts(pchGetSigList(id, (*i)->analysis, (*i)->rerun, (*i)->modify));
            free_texts(pchGetSigList2(id, (*i)->analysis, (*i)->rerun, (*i)->modify));
            std::free(pchGetTitle(id, (*i)->rerun, (*i)->modify));
            (void)pchGetTemp(id, (*i)->rerun, (*i)->modify);
        }
        pchFreePunchInfoList(infos);
    }
    (void)pchGetNumReruns(id);
    (void)pchGetNumModifies(id);
    (void)pchGetTotalNumSigs(id);
    // Headers alone first, then the same waveforms with their data.
    for (int header_only : {1, 0}) {
        if (sWaveform** waves = pchGetSignals(id, nullptr, header_only, PCHAPI_END)) {
            pchFreeWaveformList(waves);
        }
    }
    struct window {
        double start, end, new_start;
    };
    // The third window ends before it starts, 5.0 to 1.0; comparisons with NAN are false, so range
    // checks may pass it.
    static window const windows[] = {
        {-1.0, 1e30, 0.0}, {1e-9, 2e-9, 0.0}, {5.0, 1.0, 0.0}, {NAN, 1.0, 0.0}, {0.0, NAN, 1.0}};
    for (auto const& w : windows) {
        if (sWaveform** waves =
                pchGetTimeWindow(id, nullptr, w.start, w.end, w.new_start, PCHAPI_END)) {
            pchFreeWaveformList(waves);
        }
    }
    // Reached by every opened file, so ids do not pile up over the inputs of one process.
    pchCloseFile(id);
    return 0;
}
