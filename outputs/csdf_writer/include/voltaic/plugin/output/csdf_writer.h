// The CSDF writer: every analysis of a run but the operating point as one section of one text
// file, in the PSpice, IsSpice or the simulator's own flavour. Only whole points and lines reach
// the file, so a reader following the growing file sees whole lines; the points of a fast
// analysis are written in batches, each at most 100 ms after its first point was finished.
//
//   #H            header block (source, title, task, time, analysis, sweep, format)
//   #N / #U       signal names and (not in the PSpice flavour) their units
//   #C x n        one data block per point: "value:index " entries, six to a line
//   #;            end of the section
#pragma once

#include "voltaic/plugin/output/writer_frame.h"

#include <chrono>
#include <cstddef>
#include <fstream>
#include <string>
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
    void write_headers(voltaic::output::output_id const& oid, voltaic::output::header const& h) override;
    void sweep_point_begin(voltaic::output::output_id const& oid, voltaic::output::sweep_point const& p) override;
    void sweep_point_end(voltaic::output::output_id const& oid) override;
    void analysis_end(voltaic::output::output_id const& oid) override;
    void finish_output() override;

private:
    void line(std::string const& text);
    // Writes the finished points not yet in the file and flushes.
    void write_pending();

    static constexpr std::size_t csWriteBatch = std::size_t{1} << 20; // bytes
    static constexpr std::chrono::milliseconds csWriteDelay{100};

    std::ofstream out_;
    std::vector<char> pending_; // finished points not yet written, whole
    std::chrono::steady_clock::time_point first_pending_;
};

} // namespace voltaic::plugin::output
