/*
 * Gathers helpers for processor facts, the simulator's CPU count, text files and the checking of
 * simulation command lines. The file functions report failures as io_error with the system's
 * reason. ClearTextFile and AppendLineToFile work as a pair, as the second opens only an existing
 * file. CheckOptionsText walks through a command line, looks up each name in the list that
 * GetAllowedParameterNames returns for the keyword, and rebuilds the text in a uniform layout.
 */
#include "lumenta/misc_util.h"

#include "lumenta/errors.h"
#include "lumenta/text_patterns.h"
#include "text_util.h"

#include <host/platform/cpu_facts.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <system_error>

#include <unistd.h>

namespace lumenta::MiscUtil {

namespace {

using text_util::is_white;
using text_util::trim;
using text_util::trim_left;
using text_util::upper;

// Names in these lists must be upper case, because CheckOptionsText converts the user's name
// before searching. WRFINAL has to stay last here: GetAllowedParameterNames drops the last entry
// to form the .AC list, 16 of these 17 names.
std::vector<std::string> const csDcNames = {
    "VAR_TYPE", "VAR",    "TYPE",      "NP",      "POINTS",  "START",  "STOP", "STEP",   "HYST",
    "RDINIT",   "WRINIT", "INITERROR", "VABSTOL", "IABSTOL", "RELTOL", "GMIN", "WRFINAL"};

std::vector<std::string> const csOpNames = {"RDINIT",  "WRINIT", "INITERROR", "VABSTOL",
                                            "IABSTOL", "RELTOL", "GMIN"};

std::vector<std::string> const csTranNames = {
    "STEPCTRL",    "TSTEP",    "TSTOP",       "TSTART",      "TMAX",
    "TMIN",        "TRES",     "TSHIFT",      "ACCURACY",    "KCLTOL",
    "LTERATIO",    "MAXITERS", "METHOD",      "RELREF",      "TURBO",
    "LTERELRATIO", "IABSTOL",  "RELTOL",      "VABSTOL",     "MAX_LIMITING_ITERS",
    "OPTSTEP",     "CMIN",     "GMIN",        "IC",          "RDFORCE",
    "UIC",         "WRFORCE",  "TRNOISE",     "CYCLE_TIME",  "LIFE_TIME",
    "SAVE",        "TPUNCH",   "RESULTS_SIM", "RESULTS_WALL"};

std::vector<std::string> const csOptionNames = {"GMIN",
                                                "KCL_CHECK",
                                                "KCL_NODE_LIST",
                                                "LTE_CHECK",
                                                "NEW_FET_LIMITING",
                                                "PIVABS",
                                                "PIVREL",
                                                "ALLOW_NEG_RLC",
                                                "CAPMAX",
                                                "CMIN",
                                                "MAXMOS_DIM",
                                                "MEXTRAM_CLIP",
                                                "MINMOS_DIM",
                                                "PWL_SMOOTH",
                                                "RES_LIMITING",
                                                "RMIN",
                                                "DCNODE",
                                                "DCNODE_RESIST",
                                                "DISPFREQ",
                                                "FILTER",
                                                "FILTER_ABSTOL",
                                                "FILTER_IABSTOL",
                                                "FILTER_QABSTOL",
                                                "FILTER_RELTOL",
                                                "FILTER_VABSTOL",
                                                "MIN_START_PHASE",
                                                "PSFXL_FLUSH_INTERVAL",
                                                "PSFXL_INIT_FLUSH_INTERVAL",
                                                "PSFXL_MAX_FLUSH_INTERVAL",
                                                "PUNCH_SELECT",
                                                "RESMAX",
                                                "ALLOW_DANGLING_NETS",
                                                "CHECK_PNJUNC",
                                                "DANGLING_DEVICES",
                                                "FIXED_BIAS_DEV",
                                                "ISOLATED_NETS",
                                                "RTHRESH",
                                                "ALGDC",
                                                "GEQ",
                                                "GEQ_ISSPICE",
                                                "GEQ_PSPICE",
                                                "ITL1",
                                                "ITL2",
                                                "PST_ITERATIONS",
                                                "PST_POINTS",
                                                "PST_RAMP_TIME",
                                                "PST_RESETS",
                                                "PST_SKIP_NEWTON",
                                                "PST_STOP_TIME",
                                                "CHECK_DCMAX",
                                                "CURMAX",
                                                "RANDOM_SEED",
                                                "TEMPMAX",
                                                "OX_BSIM3_NOISE",
                                                "TNOM",
                                                "TPUNCH_SMALL_SIGNAL",
                                                "VOLTMAX",
                                                "DIGITAL_ALLOWX",
                                                "DIGITAL_TRES",
                                                "CAP",
                                                "LIST",
                                                "MOD",
                                                "NODE",
                                                "OP",
                                                "TEMPDC",
                                                "TRAN_LIMITING",
                                                "ROUND_ABSTOL",
                                                "ROUND_RELTOL",
                                                "SKIP_TRANOP"};

// Reads errno, so it must be called right after the failure, before another library call can
// change the value.
std::string system_reason(std::string const& what, std::string const& file) {
    return what + " '" + file + "': " + std::strerror(errno);
}

} // namespace

bool IsCpuidAvailable() {
    return host::platform::cpuid_available();
}

bool HasLongMode() {
    unsigned const extended = host::platform::highest_extended_leaf();
    // The long mode bit is in extended leaf 0x80000001, so it is read only if the processor's
    // extended range reaches that far. A highest leaf of 0x80000000 is one short and gives false.
    if (extended == host::platform::highest_basic_leaf() || extended < 0x80000001u) {
        return false;
    }
    return host::platform::cpuid_long_mode_bit();
}

bool Is64BitProcessor() {
    return IsCpuidAvailable() && HasLongMode();
}

int GetProcessorCount() {
    return host::platform::online_processor_count();
}

int GetDefaultCpuCount(int processors) {
    return processors < 3 ? 1 : 2;
}

// Maps the requested count to what the simulator is given. A request of 1 stays 1; 2 or more is
// replaced by the default for the machine, so 8 on 16 processors gives 2, and 8 on 2 processors
// gives 1. Anything below 1 gives -1 if LMSE_AUTO_NUMCPUS is TRUE, YES or 1 in any case, and
// otherwise the same default.
int GetSimulatorCpuCount(int requested, int processors) {
    char const* env = std::getenv("LMSE_AUTO_NUMCPUS");
    std::string const mode = upper(env ? env : "");
    bool const automatic = mode == "TRUE" || mode == "YES" || mode == "1";
    if (requested == 1) {
        return 1;
    }
    if (requested >= 2) {
        return GetDefaultCpuCount(processors);
    }
    return automatic ? -1 : GetDefaultCpuCount(processors);
}

void ClearTextFile(std::string const& file_name) {
    // Mode "wb" creates a missing file and cuts an existing one to length zero.
    std::FILE* f = std::fopen(file_name.c_str(), "wb");
    if (!f) {
        throw io_error(system_reason("cannot create", file_name));
    }
    if (std::fclose(f) != 0) {
        throw io_error(system_reason("cannot write", file_name));
    }
}

void AppendLineToFile(std::string const& file_name, std::string_view line) {
    // "r+b" opens only an existing file; the position then goes to its end.
    std::FILE* f = std::fopen(file_name.c_str(), "r+b");
    if (!f) {
        throw io_error(system_reason("cannot open", file_name));
    }
    // The steps stop at the first failure. A short write counts as one, and the line end is always
    // CR LF, whatever the platform.
    bool ok = std::fseek(f, 0, SEEK_END) == 0 &&
              std::fwrite(line.data(), 1, line.size(), f) == line.size() &&
              std::fwrite("\r\n", 1, 2, f) == 2;
    int const saved = errno;
    // fclose stands first in the condition so that the file is closed even when a write has
    // failed.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        errno = saved;
        throw io_error(system_reason("cannot write", file_name));
    }
}

// Returns false, with nothing changed, if the source does not exist; other failures throw
// io_error.
bool MoveFileReplacing(std::string const& source, std::string const& destination) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(source, ec)) {
        return false;
    }
    // On POSIX systems, rename replaces an existing destination in one step, so no separate delete
    // is needed.
    if (std::rename(source.c_str(), destination.c_str()) == 0) {
        return true;
    }
    // EXDEV means that the two paths are on different file systems, the one failure that copying
    // can get round.
    if (errno != EXDEV) {
        throw io_error(system_reason("cannot move '" + source + "' to", destination));
    }
    // Another file system: a copy beside the destination, then one rename over it.
    fs::path const temporary = fs::path(destination).concat(".part");
    // "out.raw" is first copied to "out.raw.part". Being in the same folder, the copy can be
    // renamed into place, so a partly copied file never appears under the final name. A leftover
    // .part file is overwritten.
    fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
    if (ec || std::rename(temporary.c_str(), destination.c_str()) != 0) {
        std::error_code ignore;
        fs::remove(temporary, ignore);
        throw io_error("cannot copy '" + source + "' to '" + destination +
                       "': " + (ec ? ec.message() : std::string(std::strerror(errno))));
    }
    // The source goes last, once the destination is complete.
    fs::remove(source, ec);
    return true;
}

// The keyword is matched without regard to case but must include its dot; an unknown keyword gives
// an empty list, which makes CheckOptionsText reject every name.
std::vector<std::string> GetAllowedParameterNames(std::string_view keyword) {
    std::string const k = upper(keyword);
    if (k == ".DC") {
        return csDcNames;
    }
    if (k == ".AC") {
        return {csDcNames.begin(), csDcNames.end() - 1}; // without WRFINAL
    }
    if (k == ".OP") {
        return csOpNames;
    }
    if (k == ".TRAN") {
        return csTranNames;
    }
    if (k == ".OPTIONS") {
        return csOptionNames;
    }
    return {};
}

// Checks that the text starts with the keyword and that each name after it is allowed.
// normalized_text is set on every path, error_message only when the result is false, so callers
// should not read it after a success.
bool CheckOptionsText(std::string_view text, std::string_view keyword, std::string& error_message,
                      std::string& normalized_text) {
    std::vector<std::string> const allowed = GetAllowedParameterNames(keyword);
    std::string const upper_keyword = upper(keyword);
    std::string rest = trim_left(std::string(text) + " ");
    std::string normalized;

    // The keyword on its own is valid and simply has no parameters.
    if (upper(trim(rest)) == upper_keyword) {
        normalized_text = rest;
        return true;
    }
    if (upper(rest).rfind(upper_keyword, 0) != 0) {
        error_message = "Enter data in following format:\r\n" + std::string(keyword) +
                        " Param1=Value1 Param2=Value2\r\n+ ParamFlag3 Param4=Value3";
        normalized_text = rest;
        return false;
    }
    // The prefix test above guarantees that at least keyword.size() characters are there to cut.
    rest = trim_left(std::string_view(rest).substr(keyword.size()));

    bool result = true;
    while (!rest.empty()) {
        // A '+' marks a continuation line; it is written back as a line break and '+', which keeps
        // the user's line layout.
        if (rest.front() == '+') {
            rest = trim_left(std::string_view(rest).substr(std::min<std::size_t>(2, rest.size())));
            normalized += "\r\n+";
        }
        std::smatch m;
        std::string name;
        std::string piece;
        std::size_t consumed = 0;
        // The assignment is tried first so that a name followed by '=' is taken together with its
        // value and not as a flag. The consumed length is cut from the front of rest, so the
        // patterns have to match there.
        if (TextPatterns::Search(rest, m, TextPatterns::Assignment())) {
            name = m[1].str();
            piece = " " + name + "=" + m[3].str();
            consumed = static_cast<std::size_t>(m.length(0));
        } else if (TextPatterns::Search(rest, m, TextPatterns::FlagWithText()) ||
                   TextPatterns::Search(rest, m, TextPatterns::FlagAtEnd())) {
            name = m[1].str();
            piece = " " + name;
            // Only the flag's name is consumed, although the pattern may have matched text behind
            // it; that text is left for the next pass.
            consumed = name.size();
        } else {
            error_message = "Error at ->" + rest;
            result = false;
            break;
        }
        // The lookup ignores case, but the piece keeps the user's spelling. On an unknown name the
        // loop stops before the piece is added, so the entry remains in rest.
        if (std::find(allowed.begin(), allowed.end(), upper(name)) == allowed.end()) {
            error_message =
                (upper_keyword == ".OPTIONS" ? "Invalid Option for " : "Invalid Parameter for ") +
                std::string(keyword) + " -> " + name;
            result = false;
            break;
        }
        normalized += piece;
        rest = trim_left(std::string_view(rest).substr(consumed));
    }

    normalized = trim_left(normalized);
    // A continuation directly after the keyword is pointless. For ".TRAN + tstop=1m" the collected
    // text is "+ tstop=1m" once its line break is trimmed, and removing two characters leaves
    // "tstop=1m".
    if (normalized.rfind("+ ", 0) == 0) {
        normalized.erase(0, 2);
    }
    // After an error, rest still holds the rejected entry and what follows it, so none of that
    // input is lost. After a success it is empty: the pieces " tstop=1m" and " uic" give ".TRAN
    // tstop=1m uic " with a blank at the end.
    normalized_text = std::string(keyword) + " " + normalized + " " + rest;
    return result;
}

} // namespace lumenta::MiscUtil
