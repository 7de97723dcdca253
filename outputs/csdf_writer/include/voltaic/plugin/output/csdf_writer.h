// The CSDF writer: every analysis of a run but the operating point as one section of one text
// file, in the PSpice, IsSpice or the simulator's own flavour, flushed line by line so that a
// reader following the growing file sees whole lines.
//
//   #H            header block (source, title, task, time, analysis, sweep, format)
//   #N / #U       signal names and (not in the PSpice flavour) their units
//   #C x n        one data block per point: "value:index " entries, six to a line
//   #;            end of the section
#pragma once

#include "voltaic/plugin/output/writer_frame.h"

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

    std::ofstream out_;
    std::vector<char> point_text_; // the data block of a point, reused
};

} // namespace voltaic::plugin::output
