// The punch converter: one analysis header per analysis set of the tool "voltaic", the set's
// results as signals under it, a pole-zero set as a pole-zero block. Change sets and Monte
// Carlo runs give the rerun and modify numbers of the headers and signals inside them.
#pragma once

#include "resdb2xxx/export.h"
#include "resdb2xxx/resdb2xxx.h"

#include <osprey/event/tracker.h>

#include <boost/any.hpp>

#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>

namespace resdbapi {
class result;
class set;
} // namespace resdbapi

namespace resdb2xxx {

namespace detail {
class kept_signals;
} // namespace detail

class RESDB2XXX_API resdb2pch : public resdb2xxx_impl, public osprey::event::tracker {
public:
    // Analysis codes of the punch library.
    enum et_code : int {
        code_ac = 1,
        code_noise = 3,
        code_pz = 4,
        code_dc = 5,
        code_tran = 6,
        code_fourier = 7,
        code_op = 8,
        code_xf = 14,
        code_stb = 15
    };

    // "pch", binary.
    resdb2pch();
    explicit resdb2pch(std::string const& path);
    // binary: data as 8-byte doubles; otherwise as text of 16 digits.
    resdb2pch(std::string const& path, bool binary);
    ~resdb2pch() override;

    // Opens the file (removing what stands at the path, except "/dev/null"; a directory is
    // refused); nothing when open.
    void init() override;
    // Closes an open file.
    void finish() override;
    // The sweep and the value members of analysis results, measures, Fourier tables and
    // pole-zero roots; never the string stored beside every analysis value.
    [[nodiscard]] std::set<std::string> members_read() const override;
    // Analysis results of data files held in memory are written from their rows.
    [[nodiscard]] bool reads_kept_points() const override { return true; }
    // The file's tables follow the repository's order; with several threads at hand the next
    // data files' rows are read while a data file's signals are written.
    [[nodiscard]] bool writes_in_order() const override { return true; }
    void settle() override;

    void register_events();
    // A header from current_set with the code.
    void write_analysis_header(int code);
    // One signal; x and y stay the caller's.
    void write_waveform(int code, std::string const& name, std::string const& alias,
                        std::string const& units, int points, double* x, double* y, double delay);

    void resdbapi_set_begin_voltaic(boost::any& event);
    void resdbapi_set_end_voltaic(boost::any& event);
    void resdbapi_set_begin_voltaic_change(boost::any& event);
    void resdbapi_set_end_voltaic_change(boost::any& event);
    void resdbapi_set_begin_voltaic_mc_run(boost::any& event);
    void resdbapi_set_end_voltaic_mc_run(boost::any& event);

    void resdbapi_data_voltaic(boost::any& event, std::string const& analysis, int code);
    void resdbapi_data_voltaic_measure(boost::any& event);
    void resdbapi_data_voltaic_ac(boost::any& event);
    void resdbapi_data_voltaic_dc(boost::any& event);
    void resdbapi_data_voltaic_noise(boost::any& event);
    void resdbapi_data_voltaic_op(boost::any& event);
    void resdbapi_data_voltaic_pz(boost::any& event);
    void resdbapi_data_voltaic_stb(boost::any& event);
    void resdbapi_data_voltaic_tran(boost::any& event);
    void resdbapi_data_voltaic_xf(boost::any& event);
    void resdbapi_data_voltaic_fourier(boost::any& event);

    // The signals of an analysis result; thin: the transient thinning of the base's settings.
    void resdbapi_result_voltaic(boost::any& event, std::string const& analysis, int code,
                                 bool thin);
    void resdbapi_result_voltaic_ac(boost::any& event);
    void resdbapi_result_voltaic_dc(boost::any& event);
    void resdbapi_result_voltaic_noise(boost::any& event);
    void resdbapi_result_voltaic_op(boost::any& event);
    void resdbapi_result_voltaic_stb(boost::any& event);
    void resdbapi_result_voltaic_tran(boost::any& event);
    void resdbapi_result_voltaic_xf(boost::any& event);
    void resdbapi_result_voltaic_measure(boost::any& event);
    void resdbapi_result_voltaic_fourier(boost::any& event);

    // The punch code of an analysis name (5 for names without one of their own).
    [[nodiscard]] static int code_of(std::string const& analysis);

    std::deque<std::uint64_t> change_stack;
    std::deque<std::uint64_t> mc_run_stack;
    std::string last_analysis;
    std::string path;
    // Held around every call that writes into the file.
    std::mutex lock;
    int file_id = -1;
    // The file init found at the path, removed and being let go on another thread (finish and
    // the destructor wait for it).
    std::future<void> old_file;
    bool binary = true;
    // The punch library's data format that init opens with: 6 (doubles) when binary, else 4
    // (text); 5 (floats) may be set before init.
    int encoding = 6;
    resdbapi::set* current_set = nullptr;
    // The columns of the data files being written from their rows.
    std::unique_ptr<detail::kept_signals> kept_rows;
    std::uint64_t current_change = 0;
    std::uint64_t current_mc_run = 0;
};

} // namespace resdb2xxx
