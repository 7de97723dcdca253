// The signal data file converter: every operating-point, DC sweep, AC and transient set of the
// tool "voltaic" becomes one chart of the file, each of its results one wave. Change sets add
// their name to the titles of the charts inside them.
#pragma once

#include "resdb2xxx/export.h"
#include "resdb2xxx/resdb2xxx.h"

#include <osprey/event/tracker.h>

#include <boost/any.hpp>

#include <future>
#include <mutex>
#include <set>
#include <string>

namespace sgdfapi {
class analysis;
class file;
} // namespace sgdfapi

namespace resdb2xxx {

class RESDB2XXX_API resdb2sgdf : public resdb2xxx_impl, public osprey::event::tracker {
public:
    // "resdb.sdf".
    resdb2sgdf();
    // Fills the caller's file, which the caller writes and deletes.
    explicit resdb2sgdf(sgdfapi::file* caller_file);
    // The flag changes nothing.
    resdb2sgdf(std::string const& path, bool flag);
    ~resdb2sgdf() override;

    // Removes what stands at the path (except "/dev/null"; a directory is refused) and makes
    // sure the file can be created: write_error otherwise.
    void init() override;
    // Writes and releases an owned file; write_error when it cannot be written.
    void finish() override;

    void register_events(bool flag);
    void resdbapi_set_begin_voltaic(boost::any& event);
    void resdbapi_set_end_voltaic(boost::any& event);
    void resdbapi_set_begin_voltaic_ac(boost::any& event);
    void resdbapi_set_begin_voltaic_dc(boost::any& event);
    void resdbapi_set_begin_voltaic_op(boost::any& event);
    void resdbapi_set_begin_voltaic_tran(boost::any& event);
    void resdbapi_result_voltaic_ac(boost::any& event);
    void resdbapi_result_voltaic_dc(boost::any& event);
    void resdbapi_result_voltaic_op(boost::any& event);
    void resdbapi_result_voltaic_tran(boost::any& event);

    std::string output_path;
    std::string change_title;
    std::string tool_name = "granite";
    // Serialises chart creation and the claiming and lookup of waves.
    std::mutex analysis_lock;
    sgdfapi::file* file = nullptr;
    bool owns_file = true;
    sgdfapi::analysis* current_analysis = nullptr;
    // The file init found at the path, removed and being let go on another thread (finish and
    // the destructor wait for it).
    std::future<void> old_file;

private:
    enum class et_kind { op, dc, ac, tran };
    void begin_chart(boost::any& event, et_kind kind);
    void fill(boost::any& event, et_kind kind);

    // Wave names taken in the current chart: a second result shown under a taken name gets a
    // suffix, so that no two threads fill one wave.
    std::set<std::string> claimed_;
};

} // namespace resdb2xxx
