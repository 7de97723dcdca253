// The live CSDF reader: follows the simulator's growing CSDF file, hands each analysis's
// description (code 20) and signals (code 30) to the main thread and collects the points, which
// the main thread draws in batches (code 10): at each whole percent of the sweep, at its end
// and when the buffer is full. Codes 50 and 60 advance and end the progress.
//
// Recipe: construct (nothing runs), Resume() when result data begins, Terminate() when the
// simulator has ended: the reader then reads what is left and stops at the first empty read;
// it always ends with the finalisation (code 40). Join() waits for it. ProcessText feeds text
// directly (the thread's own loop uses it).
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace lumenta {

class TAbstractSimulator;

class TProcessCsd {
public:
    static constexpr std::size_t csReadSize = 32767;

    TProcessCsd(TAbstractSimulator& simulator, std::string csd_file);
    ~TProcessCsd();
    TProcessCsd(TProcessCsd const&) = delete;
    TProcessCsd& operator=(TProcessCsd const&) = delete;

    void Resume();
    [[nodiscard]] bool Resumed() const { return thread_.joinable(); }
    void Terminate() { terminate_.store(true); }
    void Join();

    // Reassembles lines across pieces and processes each complete one.
    void ProcessText(std::string_view piece);
    void ProcessLine(std::string const& line);
    // Reads a number as the CSDF writer writes it (full stop, any process separator); none
    // when the whole text is not one.
    [[nodiscard]] static std::optional<double> ReadNumber(std::string_view text);
    // Reads that ended empty (each followed by a pause while the file is idle).
    [[nodiscard]] std::size_t EmptyReads() const { return empty_reads_.load(); }

private:
    void Execute();
    void FollowFile();
    void ResetAnalysis();
    void ParseHeader();
    void DescribeAnalysis();
    void PublishSignals();
    void AddPoint();
    void DrawAndReset();

    TAbstractSimulator& FSimulator;
    std::string FCsdFileName;
    int FLastPercentage = 0;
    std::vector<std::string> FNodeNames;
    std::vector<std::string> FNodeUnits;
    std::vector<int> FWaveIndices;
    std::optional<double> FXStart;
    std::optional<double> FXEnd;

    bool in_header_ = false;
    bool in_names_ = false;
    bool in_units_ = false;
    bool in_data_ = false;
    bool end_seen_ = false;
    bool header_complete_ = false;
    bool new_point_ = false;
    bool units_seen_ = false;
    bool data_started_ = false;
    std::string header_;
    std::string point_text_;
    std::optional<double> x_;
    int kind_ = 0;
    bool complex_ = false;
    int sweep_mode_ = 0;
    std::string sweep_var_;
    std::string partial_;
    std::vector<std::string_view> tokens_; // the point being added, reused

    std::atomic<bool> terminate_{false};
    std::atomic<std::size_t> empty_reads_{0};
    std::thread thread_;
};

} // namespace lumenta
