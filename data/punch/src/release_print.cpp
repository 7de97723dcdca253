// Release of the records the library hands out, and their diagnostic printing.
#include "pch_state.h"

#include <cstdlib>

namespace {

// Frees the heap records the library hands out and prints them for diagnosis. The exported release
// calls check for null, then pass each record to free_info or free_waveform; the list forms walk
// to a null entry and free the array last. Everything goes through std::free, so strings and
// arrays must come from the malloc family. Lengths of name arrays are found by counting up to the
// null entry, and a null array counts as empty. The two structure dumps write to stderr, while the
// signal listing at the end writes to stdout.
int count_names(char** names) {
    int n = 0;
    while (names != nullptr && names[n] != nullptr) {
        ++n;
    }
    return n;
}

// Passing a null pointer to %s is undefined, so optional strings go through here before printing.
char const* text_or_null(char const* s) {
    return s != nullptr ? s : "NULL";
}

// The record must not be null. The null entry that ends sigNames also sets how far the aliases and
// units are walked; numSigs is not consulted.
void free_info(sPunchInfo* info) {
    // Aliases and units may hold absent entries: they run parallel to the names.
    int const n = count_names(info->sigNames);
    for (int i = 0; i < n; ++i) {
        std::free(info->sigNames[i]);
        if (info->sigAliases != nullptr) {
            std::free(info->sigAliases[i]);
        }
        if (info->sigYunits != nullptr) {
            std::free(info->sigYunits[i]);
        }
    }
    std::free(info->sigNames);
    std::free(info->sigAliases);
    std::free(info->sigYunits);
    std::free(info->xUnits);
    std::free(info->xFunction);
    std::free(info->runDate);
    std::free(info->runTime);
    std::free(info->title);
    std::free(info->analysisComment);
    std::free(info);
}

} // namespace

// Members may be null, since std::free ignores null, but w itself may not. The reader relies on
// this to drop a waveform whose x or y was never allocated.
void pch::free_waveform(sWaveform* w) {
    std::free(w->name);
    std::free(w->alias);
    std::free(w->node1);
    std::free(w->node2);
    std::free(w->x);
    std::free(w->y);
    std::free(w->Yunits);
    std::free(w);
}

using namespace pch;

extern "C" {

// The result is 0 even for a null list; only the error text tells the two cases apart.
int pchFreeSigList(char** list) {
    PCH_GUARD;
    if (list == nullptr) {
        set_error("bad argument to function");
        return 0;
    }
    for (char** p = list; *p != nullptr; ++p) {
        std::free(*p);
    }
    // The array goes last because the loop still reads its entries.
    std::free(list);
    return 0;
}

int pchFreePunchInfo(sPunchInfo* info) {
    PCH_GUARD;
    if (info == nullptr) {
        set_error("bad argument to function");
        return 0;
    }
    free_info(info);
    return 0;
}

int pchFreePunchInfoList(sPunchInfo** list) {
    PCH_GUARD;
    if (list == nullptr) {
        set_error("bad argument to function");
        return 0;
    }
    for (sPunchInfo** p = list; *p != nullptr; ++p) {
        free_info(*p);
    }
    std::free(list);
    return 0;
}

int pchFreeWaveform(sWaveform* wave) {
    PCH_GUARD;
    if (wave == nullptr) {
        set_error("bad argument to function");
        return 0;
    }
    free_waveform(wave);
    return 0;
}

// A search that finds nothing can yield an array holding only the null entry: the loop then does
// nothing, but the array still has to be freed here.
int pchFreeWaveformList(sWaveform** list) {
    PCH_GUARD;
    if (list == nullptr) {
        set_error("bad argument to function");
        return 0;
    }
    for (sWaveform** p = list; *p != nullptr; ++p) {
        free_waveform(*p);
    }
    std::free(list);
    return 0;
}

// Unlike the release calls, a null argument gives -1.
int printPunchInfo(sPunchInfo* info) {
    PCH_GUARD;
    if (info == nullptr) {
        set_error("bad argument to function");
        return -1;
    }
    std::FILE* e = stderr;
    std::fprintf(e, "\n--------\npunchInfo structure:\n");
    std::fprintf(e, "Title     :%s\n", text_or_null(info->title));
    std::fprintf(e, "run_date  :%s\n", text_or_null(info->runDate));
    std::fprintf(e, "run_time  :%s\n", text_or_null(info->runTime));
    std::fprintf(e, "rerun #   :%d\n", info->rerun);
    std::fprintf(e, "modify #  :%d\n", info->modify);
    std::fprintf(e, "temp      :%5.3f\n", info->temp);
    std::fprintf(e, "analysis  :%s\n", analysis_print_name(info->analysis));
    std::fprintf(e, "numSigs   :%d\n", info->numSigs);
    std::fprintf(e, "Xunits    :%s\n", text_or_null(info->xUnits));
    std::fprintf(e, "Xfunction :%s\n", text_or_null(info->xFunction));
    if (info->analysisComment != nullptr) {
        std::fprintf(e, "analysisComment:*$ %s\n", info->analysisComment);
    }
    // The loop follows the names array, so its count can differ from the numSigs printed above.
    int const n = count_names(info->sigNames);
    for (int i = 0; i < n; ++i) {
        std::fprintf(e, "signal %d: %s, yunits: %s\n", i, info->sigNames[i],
                     text_or_null(info->sigYunits ? info->sigYunits[i] : nullptr));
        std::fprintf(e, "           %s\n",
                     text_or_null(info->sigAliases ? info->sigAliases[i] : nullptr));
    }
    if (n == 0) {
        std::fprintf(e, "no signals\n");
    }
    std::fprintf(e, "--------\n\n");
    return 0;
}

int printWaveform(sWaveform* wave, int digits) {
    PCH_GUARD;
    if (wave == nullptr) {
        set_error("bad argument to function");
        return -1;
    }
    std::FILE* e = stderr;
    // Room for sign, leading digit, point and a four-character exponent: with digits = 5, width is
    // 11 and precision 4, which -1.2345E+00 fills exactly. A three-digit exponent runs one column
    // over.
    int const width = digits + 6;
    int const precision = digits - 1;
    std::fprintf(e, "\n--------\nwaveform structure:\n");
    std::fprintf(e, "Waveform  :%s\n", text_or_null(wave->name));
    std::fprintf(e, "alias name:%s\n", text_or_null(wave->alias));
    std::fprintf(e, "rerun #   :%d\n", wave->rerun);
    std::fprintf(e, "modify #  :%d\n", wave->modify);
    std::fprintf(e, "analysis  :%s\n", analysis_print_name(wave->analysis));
    std::fprintf(e, "tshift    :%-*.*E\n", width, precision, wave->tshift);
    std::fprintf(e, "Yunits    :%s\n", text_or_null(wave->Yunits));
    std::fprintf(e, "node1     :%s\n", text_or_null(wave->node1));
    std::fprintf(e, "node2     :%s\n", text_or_null(wave->node2));
    std::fprintf(e, "numPts    :%d\n", wave->numPts);
    // A waveform read with headers only has numPts set but no arrays, so the count alone is not
    // enough.
    if (wave->x != nullptr && wave->y != nullptr && wave->numPts > 0) {
        for (int i = 0; i < wave->numPts; ++i) {
            std::fprintf(e, " %*.*E %*.*E", width, precision, wave->x[i], width, precision,
                         wave->y[i]);
            // Two points to a line: the break follows i = 1, 3, 5. With three points the last
            // stands alone, and the newline that opens the closing rule ends its line.
            if (i % 2 == 1) {
                std::fprintf(e, "\n");
            }
        }
    }
    std::fprintf(e, "\n--------\n\n");
    return 0;
}

int print_info_for_cds_glimmer(sPunchInfo** list) {
    PCH_GUARD;
    if (list == nullptr || list[0] == nullptr) {
        std::printf("\n\n* * * NO DATA * * *\n\n");
        std::fflush(stdout);
        set_error("bad argument to function");
        return -1;
    }
    // Starting at -1 makes a first record with rerun 0 and modify 0 print its title.
    int rerun = -1;
    int modify = -1;
    for (sPunchInfo** p = list; *p != nullptr; ++p) {
        sPunchInfo const* info = *p;
        // Only neighbouring records are compared, so the list order matters: R0_M0, R0_M1, R0_M0
        // prints three titles.
        if (info->rerun != rerun || info->modify != modify) {
            std::printf("TITLE:R%d_M%d:%s:\n", info->rerun, info->modify,
                        text_or_null(info->title));
            rerun = info->rerun;
            modify = info->modify;
        }
        int const n = count_names(info->sigNames);
        for (int i = 0; i < n; ++i) {
            // Both the alias array and its single entries may be absent; the signal name then
            // takes the alias's place.
            char const* alias = info->sigAliases ? info->sigAliases[i] : nullptr;
            std::printf("SIG:%s_R%d_M%d/%s\n", analysis_print_name(info->analysis), info->rerun,
                        info->modify, alias != nullptr ? alias : info->sigNames[i]);
        }
    }
    return 0;
}

} // extern "C"
