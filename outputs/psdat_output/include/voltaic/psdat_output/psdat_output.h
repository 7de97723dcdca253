// The PSpice probe-data file of a run ("cml::psdat_path"): every analysis but the operating
// point becomes one probe-data analysis, the x axis first, then one column per result, one row
// per point (real parts; real and imaginary parts in ac, noise, stb and xf).
//
// Every result gets a column of its own: a pin current is named "I(device,pin)", and a name
// that repeats within an analysis gets "#2", "#3", ... so that rows and columns agree.
//
// The file is read only after the run: it is written under a temporary name beside its own and
// renamed over it when complete; a write that fails ends the run (OUTPUT-25, exit code 25) and
// leaves an earlier file of that name as it was.
#pragma once

#include "voltaic/csdf_writer/writer_frame.h"

#include <osprey/platform/output_file.h>

#include <psdatapi/file.h>

#include <string>

namespace voltaic::plugin::output {

class psdat_output : public writer_frame {
public:
    psdat_output();
    ~psdat_output() override;

    [[nodiscard]] static std::string signal_name(voltaic::output::result_header const& entry);
    // The sweep-mode number of a sweep type.
    [[nodiscard]] static std::uint64_t sweep_mode(std::string const& type);

protected:
    void sim_begin() override;
    void analysis_begin(voltaic::output::output_id const& oid) override;
    void write_headers(voltaic::output::output_id const& oid,
                       voltaic::output::header const& h) override;
    void sweep_point_begin(voltaic::output::output_id const& oid,
                           voltaic::output::sweep_point const& p) override;
    void sweep_point_end(voltaic::output::output_id const& oid) override;
    void analysis_end(voltaic::output::output_id const& oid) override;
    void finish_output() override;

private:
    // Reports the library's failure (its error number) and ends the run.
    [[noreturn]] void fail();

    osprey::platform::file_replacement replacement_;
    psdatapi::file file_;
    psdatapi::analysis* current_ = nullptr;
};

} // namespace voltaic::plugin::output
