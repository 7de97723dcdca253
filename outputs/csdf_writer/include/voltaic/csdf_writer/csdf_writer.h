// The CSDF writer: every analysis of a run but the operating point as one section of one text
// file, in the PSpice, IsSpice or the simulator's own flavour. Only whole points and lines reach
// the file, so a reader following the growing file sees whole lines.
//
// The analysis thread only copies a point's values; a thread of the writer's own formats and
// writes them in batches, each at most 100 ms after its first point was finished (a transient's
// value text and write calls cost more than its solution). The headers and section ends are
// written by the analysis thread once every point before them is in the file.
//
//   #H            header block (source, title, task, time, analysis, sweep, format)
//   #N / #U       signal names and (not in the PSpice flavour) their units
//   #C x n        one data block per point: "value:index " entries, six to a line
//   #;            end of the section
//
// The file is written in place (the schematic host's live reader follows it while it grows): a
// link at its name is replaced by a new file, never followed, and the file is held under an
// exclusive advisory lock while open, so that a second run writing the same name is refused
// (OUTPUT-26) instead of cutting into it. A write, flush or close that fails ends the run
// (OUTPUT-25, exit code 25).
#pragma once

#include "voltaic/csdf_writer/writer_frame.h"

#include <osprey/platform/output_file.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace voltaic::plugin::output {

class csdf_writer : public writer_frame {
public:
    csdf_writer();
    ~csdf_writer() override;

    // The signal name of a header entry.
    [[nodiscard]] static std::string signal_name(voltaic::output::result_header const& entry);

protected:
    void sim_begin() override;
    void write_headers(voltaic::output::output_id const& oid,
                       voltaic::output::header const& h) override;
    void sweep_point_begin(voltaic::output::output_id const& oid,
                           voltaic::output::sweep_point const& p) override;
    void sweep_point_end(voltaic::output::output_id const& oid) override;
    void analysis_end(voltaic::output::output_id const& oid) override;
    void finish_output() override;

private:
    using clock = std::chrono::steady_clock;

    void line(std::string const& text);
    // Waits until every finished point is in the file, flushed; the stream is the analysis
    // thread's again (with the number format the points have set) until the next point.
    void drain();
    // drain(), then ends the writer thread (started again at the next point).
    void stop_writing();
    void start_writing();
    void writer_loop();
    // Takes the handed points, formats them and writes the text when `force`, at csWriteBatch
    // or csWriteDelay after its first point; entered and left with `guard` locked.
    void process(std::unique_lock<std::mutex>& guard, bool force);
    // Formats the points of `records` after the text not yet written, writing each full batch.
    void format(std::vector<double> const& records);
    void write_text();
    // The text after the value of each of n entries (":index " and the line break after every
    // sixth and the last), csSuffixSize characters a slot whose last holds the length.
    char const* entry_suffixes(std::size_t n);

    static constexpr std::size_t csWriteBatch = std::size_t{1} << 20; // bytes of text
    static constexpr std::size_t csQueueLimit = std::size_t{1} << 23; // values waiting: 64 MiB
    static constexpr std::size_t csWakeAt = std::size_t{1} << 17;     // values handed at a time
    static constexpr clock::duration csWriteDelay = std::chrono::milliseconds(100);
    // Room for ":" + 12 hex digits + " " + line break, and the length.
    static constexpr std::size_t csSuffixSize = 16;

    // Ends the run when a write failed (on either thread) or a point's text could not be held.
    void check_file();

    osprey::platform::output_file out_;
    std::atomic<bool> out_of_memory_{false};
    // The number format of "#C" abscissas and of the header numbers after a point: the stream's
    // initial precision until the first point with values sets 15, scientific after any point.
    int precision_ = 6;
    bool scientific_ = false;
    // The present analysis wrote its header: only then does its end write the end marker (an
    // analysis an interrupt ended before its header leaves nothing, not a lone marker).
    bool headed_ = false;
    std::vector<double> point_; // the record of the point being handed

    // Shared with the writer thread, under queue_lock_: the finished points in records of
    // {abscissa, precision, signal count, complex, values (real, or real and imaginary)}.
    std::mutex queue_lock_;
    std::condition_variable wake_;    // to the writer thread
    std::condition_variable written_; // to the analysis thread
    std::vector<double> handed_;
    clock::time_point first_handed_;
    bool waits_idle_ = false; // the writer thread sleeps with nothing to write
    bool drain_ = false;
    bool stop_ = false;
    bool inline_ = false; // no thread could be started: the analysis thread writes
    std::thread writer_;

    // The writing thread's own: the text not yet written and when its first point was finished.
    std::vector<double> taken_;
    std::vector<char> text_; // its first text_used_ characters
    std::size_t text_used_ = 0;
    clock::time_point first_text_;
    std::vector<char> suffixes_;
    std::size_t suffix_count_ = 0;
};

} // namespace voltaic::plugin::output
