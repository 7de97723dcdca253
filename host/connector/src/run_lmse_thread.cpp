#include "lumenta/run_lmse_thread.h"
#include "text_util.h"

#include "lumenta/abstract_simulator.h"
#include "lumenta/errors.h"
#include "lumenta/main_voltaic.h"
#include "lumenta/misc_util.h"
#include "lumenta/process_csd.h"

#include <host/platform/child_process.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <poll.h>

namespace lumenta {

namespace {

using text_util::trim;
using text_util::upper;

bool contains_no_case(std::string const& upper_line, std::string_view text) {
    return upper_line.find(upper(text)) != std::string::npos;
}

constexpr std::string_view csAllowedFormats[] = {"psdat", "altiumcsv", "pch",  "pcha",   "csdf",
                                                 "out",   "psf",       "psfa", "psfxl",  "fxl_rtsf",
                                                 "oops",  "resdb",     "shm",  "sqlite", "wavx"};

bool allowed_format(std::string const& format) {
    std::string const u = upper(format);
    return std::any_of(std::begin(csAllowedFormats), std::end(csAllowedFormats),
                       [&u](std::string_view f) { return upper(f) == u; });
}

// The file name with its extension replaced (or added): the extension begins at the last "."
// after the last "/".
std::string replace_extension(std::string const& name, std::string const& ext) {
    auto const slash = name.find_last_of('/');
    auto const dot = name.find_last_of('.');
    std::string base = name;
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        base = name.substr(0, dot);
    }
    return base + "." + ext;
}

} // namespace

TRunLmseThrd::TRunLmseThrd(TAbstractSimulator& simulator, std::string nti_file,
                           std::string csd_file, std::string vlt_file, std::string log_file)
    : FSimulator(simulator), FNtiFileName(std::move(nti_file)), FCsdFileName(std::move(csd_file)),
      FVltFileName(std::move(vlt_file)), FLogFileName(std::move(log_file)) {}

TRunLmseThrd::~TRunLmseThrd() {
    Join();
}

void TRunLmseThrd::Start() {
    if (!thread_.joinable()) {
        thread_ = std::thread([this] {
            try {
                Execute();
            } catch (std::exception const&) {
                // Whatever broke, the run still ends in its finalisation.
                if (reader_ && reader_->Resumed()) {
                    reader_->Terminate();
                    reader_->Join();
                } else if (!finalised_) {
                    Finalise();
                }
            }
            finished_.store(true);
        });
    }
}

void TRunLmseThrd::Join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::vector<std::string> TRunLmseThrd::BuildCommand(std::string const& launcher,
                                                    std::string const& vlt_file,
                                                    std::string const& csd_file, int cpu_count,
                                                    std::string const* genout,
                                                    std::vector<std::string>* added) {
    std::vector<std::string> argv = {launcher, "--plugin", "voltaic"};
    if (cpu_count > 0) {
        argv.push_back("--numcpus=" + std::to_string(cpu_count));
    }
    argv.push_back(vlt_file);
    argv.push_back("-o");
    argv.push_back("csdf://" + csd_file);
    if (genout) {
        std::size_t start = 0;
        for (;;) {
            auto const comma = genout->find(',', start);
            std::string const entry = genout->substr(
                start, comma == std::string::npos ? std::string::npos : comma - start);
            auto const colon = entry.find(':');
            if (colon != std::string::npos) {
                std::string const format = entry.substr(0, colon);
                std::string const ext = entry.substr(colon + 1);
                if (allowed_format(format) && !ext.empty()) {
                    std::string const file = replace_extension(csd_file, ext);
                    argv.push_back("-o");
                    argv.push_back(format + "://" + file);
                    if (added) {
                        added->push_back(format + "://\"" + file + "\"");
                    }
                }
            }
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
    }
    return argv;
}

void TRunLmseThrd::Finalise() {
    finalised_ = true;
    FSimulator.SendSimData(40);
}

void TRunLmseThrd::Execute() {
    FSimulator.SetSimulationResult(eSimFail);
    std::error_code ec;
    if (!std::filesystem::exists(FNtiFileName, ec)) {
        FSimulator.Synchronize([this] {
            Main_Voltaic::ShowMessage(host::sdk::et_message_box::error,
                                      "Netlist file does not exist at " + FNtiFileName);
        });
        Finalise();
        return;
    }
    FSimulator.PostStatus("Connecting to LMSE");
    FSimulator.SendSimData(80);
    reader_ = std::make_unique<TProcessCsd>(FSimulator, FCsdFileName);
    FSimulator.CsdParsingStarted.store(false);
    FSimulator.LmseRunning.store(false);

    RunChild();

    // The log holds exactly what the simulator printed before anybody reads the outcome.
    {
        std::ofstream log(FLogFileName, std::ios::binary | std::ios::trunc);
        log << output_;
    }
    reader_->Terminate();
    if (reader_->Resumed()) {
        reader_->Join();
    } else if (!finalised_) {
        // Nobody else will: the child never began result data, or printed no result line.
        Finalise();
    }
}

void TRunLmseThrd::RunChild() {
    char const* genout_env = std::getenv("LUMENTA_ALTIUM_APP_GENOUT");
    std::string const genout = genout_env ? genout_env : "";
    std::vector<std::string> added;
    int const cpus = MiscUtil::GetSimulatorCpuCount(RunState().RequestedCpuCount.load());
    auto const argv = BuildCommand(Main_Voltaic::GetLauncherPath(), FVltFileName, FCsdFileName,
                                   cpus, genout_env ? &genout : nullptr, &added);
    for (std::string const& a : added) {
        FSimulator.Synchronize([&a] { Main_Voltaic::LogInfo("LMSE", "Added output file " + a); });
    }
    std::string const folder = std::filesystem::path(FNtiFileName).parent_path().string();

    host::platform::child_process child;
    if (!child.start(argv, folder)) {
        FSimulator.Synchronize([] {
            Main_Voltaic::ShowMessage(host::sdk::et_message_box::error, "Invoking LMSE Failed.");
        });
        output_ = "Invoking LMSE Failed.";
        return;
    }
    FSimulator.SetSimulationResult(eSimInProgress);
    FSimulator.LmseRunning.store(true);
    std::string piece;
    while (!FSimulator.StopRequested.load()) {
        piece.clear();
        if (child.read(piece, &FSimulator.fStopSimEvent, 255) !=
            host::platform::child_process::et_read::data) {
            break;
        }
        output_ += piece;
        try {
            MiscUtil::AppendLineToFile(FLogFileName, piece);
        } catch (io_error const&) {
            // No log yet (no waveform document emptied it): the final rewrite writes it.
        }
        ProcessOutput(piece);
    }
    if (FSimulator.StopRequested.load()) {
        FSimulator.SetSimulationResult(eSimInterrupted);
    }
    // The child's end, or the user's stop: then the polite stop (SIGTERM, so the simulator
    // closes its files), the hard one after the grace time.
    pollfd stop{FSimulator.fStopSimEvent.descriptor(), POLLIN, 0};
    while (!child.has_exited()) {
        if (FSimulator.fStopSimEvent.is_set()) {
            child.stop();
            break;
        }
        stop.revents = 0;
        (void)poll(&stop, 1, 20);
    }
    child.wait();
    FSimulator.LmseRunning.store(false);
}

void TRunLmseThrd::ProcessOutput(std::string_view piece) {
    std::size_t start = 0;
    for (;;) {
        auto const lf = piece.find('\n', start);
        if (lf == std::string_view::npos) {
            partial_.append(piece.substr(start));
            return;
        }
        std::string line = std::move(partial_);
        partial_.clear();
        line.append(piece.substr(start, lf - start));
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        ParseProgressLine(line);
        // Result data begins: follow the CSDF file from here (not only at the next read, which
        // may come after the run's last line).
        if (FSimStarted && !FSimulator.CsdParsingStarted.load() && reader_) {
            reader_->Resume();
            FSimulator.CsdParsingStarted.store(true);
        }
        start = lf + 1;
    }
}

void TRunLmseThrd::ParseProgressLine(std::string const& raw) {
    std::string const line = trim(raw);
    std::string const u = upper(line);
    auto has = [&u](std::string_view text) { return contains_no_case(u, text); };
    if (has("Simulation: PASS")) {
        FSimulator.SetSimulationResult(eSimSuccess);
        if (!FSimulator.CsdParsingStarted.load()) {
            Finalise();
        }
    }
    if (has("Simulation: FAIL")) {
        FSimulator.SendSimData(90);
        FSimulator.SetSimulationResult(eSimFail);
        if (!FSimulator.CsdParsingStarted.load()) {
            Finalise();
        }
    }
    if (has("Parsing netlists")) {
        FSimulator.SendSimData(90);
        FSimulator.PostStatus("Parsing netlists.");
    }
    if (has("Syntax error.")) {
        {
            std::lock_guard lock(FSimulator.HandOff.Lock);
            FSimulator.HandOff.PendingClass = eMessage_SyntaxError;
        }
        FSimulator.PostStatus(line);
    }
    for (std::string_view status :
         {"Walking AST", "Checking Analyses", "Expanding circuit", "Setting up simulation"}) {
        if (has(status)) {
            FSimulator.PostStatus(std::string(status));
        }
    }
    if (has("AC Analysis")) {
        FIsAC = true;
    }
    if (has("DC Analysis")) {
        FIsDC = true;
    }
    if (has("Starting a transient run")) {
        FIsTran = true;
    }
    if (has("Transient simulation completed")) {
        FIsTran = false;
        FSimStarted = false;
    }
    if (has("AC sweep simulation completed")) {
        FIsAC = false;
        FSimStarted = false;
    }
    if (has("DC sweep simulation completed")) {
        FIsDC = false;
        FSimStarted = false;
    }
    if ((FIsTran || FIsAC || FIsDC) &&
        line.find("---------------------------") != std::string::npos) {
        FSimStarted = true;
        FSimulator.PostStatus("Running simulation");
    }
}

} // namespace lumenta
