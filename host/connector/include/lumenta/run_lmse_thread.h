// The worker that runs the simulator for one run: it starts the launcher with the simulator
// plug-in on the run's netlist, keeps the log, turns the simulator's progress lines into status
// texts and the run's result, starts the live CSDF reader when result data begins and ends the
// child when the user stops the run.
//
// Recipe: construct, Start(); the thread ends by itself (Finished()); Join() waits for it. The
// result comes only from the lines the simulator prints, never from its exit code. Every run
// the runner starts ends in one finalisation (code 40): from the reader when it was started,
// else from the runner.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace lumenta {

class TAbstractSimulator;
class TProcessCsd;

class TRunLmseThrd {
public:
    TRunLmseThrd(TAbstractSimulator& simulator, std::string nti_file, std::string csd_file,
                 std::string vlt_file, std::string log_file);
    // Joins the thread (the caller keeps the main thread serving calls meanwhile).
    ~TRunLmseThrd();
    TRunLmseThrd(TRunLmseThrd const&) = delete;
    TRunLmseThrd& operator=(TRunLmseThrd const&) = delete;

    void Start();
    [[nodiscard]] bool Finished() const { return finished_.load(); }
    void Join();

    // The launcher's argument vector: launcher, "--plugin", "voltaic", "--numcpus=N" when N > 0,
    // the netlist, "-o", "csdf://" and the CSDF file, then the extra outputs that genout (the
    // value of LUMENTA_ALTIUM_APP_GENOUT, entries "format:extension" split at ",") names with an
    // allowed format and an extension. added receives each extra request as logged.
    [[nodiscard]] static std::vector<std::string>
    BuildCommand(std::string const& launcher, std::string const& vlt_file,
                 std::string const& csd_file, int cpu_count, std::string const* genout,
                 std::vector<std::string>* added = nullptr);

    // Feeds a piece of the child's output: lines are reassembled across pieces (CR LF or bare
    // LF) and each complete line is parsed.
    void ProcessOutput(std::string_view piece);
    // Recognises one line of the simulator's output.
    void ParseProgressLine(std::string const& line);
    // Whether the runner has sent the finalisation itself.
    [[nodiscard]] bool FinalisationSent() const { return finalised_; }
    [[nodiscard]] bool SimStarted() const { return FSimStarted; }

private:
    void Execute();
    void RunChild();
    void Finalise();

    TAbstractSimulator& FSimulator;
    std::string FNtiFileName;
    std::string FCsdFileName;
    std::string FVltFileName;
    std::string FLogFileName;
    bool FSimStarted = false;
    bool FIsTran = false;
    bool FIsDC = false;
    bool FIsAC = false;

    std::string output_;  // everything the child printed
    std::string partial_; // the pending partial line
    std::unique_ptr<TProcessCsd> reader_;
    bool finalised_ = false;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

} // namespace lumenta
