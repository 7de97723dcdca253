// A batch regression run: a list of designs, each imported (unless it is a project already),
// netlisted and simulated in turn, its result table moved beside its project, and its timings
// and outcome recorded. A caller outside the host waits for the word "DONE" in the list's
// ".status" file.
//
// Recipe: the "RegRun" command makes the one current batch with the list's entries; the
// constructor starts the first entry. Runs are asynchronous: after each finalised run the
// module calls ContinueReg, which collects the entry's results and starts the next; when
// RegRunning() is false the module ends the batch (EndBatch writes "DONE"). An entry that
// starts no run asks for its continuation through the function given to the constructor, so
// the batch never waits for a finalisation that cannot come.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace lumenta {

class TRegRun {
public:
    // The list file's lines as the batch takes them: lines that are empty or name a missing
    // file are no entries (lines are not trimmed).
    [[nodiscard]] static std::vector<std::string> ReadRegList(std::string const& list_file);

    // Creates the log and summary files, logs the start, deletes the status file and starts the
    // first entry. continue_later queues a call of ContinueReg on the host's main thread (the
    // same call a finalised run leads to). Raises io_error when the files cannot be written.
    TRegRun(std::string const& reg_input_file, std::vector<std::string> entries,
            std::function<void()> continue_later);
    TRegRun(TRegRun const&) = delete;
    TRegRun& operator=(TRegRun const&) = delete;

    [[nodiscard]] bool RegRunning() const { return FRegRunning; }
    [[nodiscard]] std::string const& RegStatusFile() const { return FRegStatusFile; }
    [[nodiscard]] std::string const& RegLogFile() const { return FRegLogFile; }
    [[nodiscard]] std::string const& RegSumFile() const { return FRegSumFile; }
    [[nodiscard]] int CurrentRunId() const { return FCurrentRunId; }

    // The current entry's results, then the next entry (or the batch's end).
    void ContinueReg();
    // The batch is over: its status file gets the line "DONE".
    void EndBatch() const;

    // Seconds with at most two decimals and the process's decimal separator ("0.##").
    [[nodiscard]] static std::string FormatSeconds(double seconds);

private:
    void RunNext();
    void CollectResults();
    void Log(std::string const& line) const;
    void AppendSummary() const;
    [[nodiscard]] static std::string Now();

    std::string FRegInputFile;
    std::string FRegLogFile;
    std::string FRegSumFile;
    std::string FRegStatusFile;
    int FCurrentRunId = -1;
    bool FRegRunning = false;
    std::vector<std::string> FRegList;
    std::string fstatus;
    std::string fErrorMsg;
    std::chrono::system_clock::time_point fStartTime;
    std::chrono::system_clock::time_point fEndTime;
    std::string fsimulateTime;
    std::string fimportTime;
    // The current entry was handed to the netlist-and-simulate step, so its results are
    // collected when it continues; an entry recorded as failed before that has none.
    bool collect_pending_ = false;
    std::function<void()> continue_later_;
};

} // namespace lumenta
