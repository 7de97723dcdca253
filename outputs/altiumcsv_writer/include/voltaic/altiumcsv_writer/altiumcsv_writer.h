// The comma-separated result files of the Altium Designer schematic host: a directory per run
// ("cml::altiumcsv_path") and in it one file per transient, AC, DC or operating-point analysis
// of each task, "<input><.TRAN|.AC|.DC|.OP><task>":
//
//   time,out,i1#p,                   header row (AC: frequency_real,frequency_imag,x_real,x_imag,)
//   0.000000000000000e+00,1.0...,    one row per point, every value followed by a comma
//   out ,7.500000000000000e+00       an operating point: name and value per line
//
// The writer never removes what it did not write: an existing directory is kept (its own
// files are replaced); a plain file at the directory's path, or a result file that cannot be
// created, ends the run with exit code 25 after a catalogued error naming the path.
//
// The files are read only after the run: each is written under a temporary name beside its own
// and renamed over it when its analysis ends; a write that fails ends the run (OUTPUT-25, exit
// code 25) and leaves an earlier file of that name as it was.
#pragma once

#include "voltaic/csdf_writer/writer_frame.h"

#include <osprey/platform/output_file.h>

#include <string>

namespace voltaic::plugin::output {

class altiumcsv_writer : public writer_frame {
public:
    altiumcsv_writer();
    ~altiumcsv_writer() override;

    [[nodiscard]] static std::string signal_name(voltaic::output::result_header const& entry);
    // The task name as it ends a file name: the first "change" removed.
    [[nodiscard]] static std::string task_suffix(std::string task);

protected:
    void sim_begin() override;
    void task_begin(std::string const& task) override;
    void analysis_begin(voltaic::output::output_id const& oid) override;
    void write_headers(voltaic::output::output_id const& oid,
                       voltaic::output::header const& h) override;
    void sweep_point_end(voltaic::output::output_id const& oid) override;
    void analysis_end(voltaic::output::output_id const& oid) override;
    void finish_output() override {}

private:
    // Appends v as "%.15e" and the comma after it to the line being built.
    void number(double v);
    // Writes the line built and ends it.
    void end_line();
    // Ends the run when a write to the open file failed.
    void check_file();

    osprey::platform::output_file out_;
    std::string line_;
};

} // namespace voltaic::plugin::output
