// The visualisation file converter: the sets of the tool "voltaic" become a tree of "set"
// contexts, each result one context of its analysis's kind under its set's context, a
// pole-zero set one pole-zero context with a context per root, a Monte Carlo set one
// statistical-experiment context. Every result context is written as soon as it is filled and
// its values are released at once; finish completes the file.
//
// Failures to write are never silent: after opening, after every commit and at the close the
// file object's state is checked, and a failure is a write_error naming the path.
#pragma once

#include "resdb2xxx/export.h"
#include "resdb2xxx/resdb2xxx.h"

#include <osprey/event/tracker.h>

#include <boost/any.hpp>

#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace wavxapi {
class context;
class wavxfile;
} // namespace wavxapi

namespace resdbapi {
class set;
} // namespace resdbapi

namespace resdb2xxx {

class RESDB2XXX_API resdb2wavx : public resdb2xxx_impl, public osprey::event::tracker {
public:
    // "results.wavx", binary.
    resdb2wavx();
    explicit resdb2wavx(std::string const& path);
    // binary false: the text format. monte_carlo_only: only change sets and Monte Carlo sets.
    resdb2wavx(std::string const& path, bool binary, bool monte_carlo_only);
    // Fills the caller's file under its root; the caller completes and deletes it.
    explicit resdb2wavx(wavxapi::wavxfile* caller_file);
    ~resdb2wavx() override;

    // Removes what stands at the path (except "/dev/null"; a directory is refused) and creates
    // the file: write_error when it cannot be created.
    void init() override;
    // Completes and deletes an owned file: write_error when it could not be written whole.
    void finish() override;

    void register_events(bool monte_carlo_only);

    void resdbapi_set_begin_voltaic(boost::any& event);
    void resdbapi_set_end_voltaic(boost::any& event);
    void resdbapi_set_voltaic_pz(boost::any& event);
    void resdbapi_set_voltaic_monte_carlo(boost::any& event);

    void resdbapi_result_voltaic_ac(boost::any& event);
    void resdbapi_result_voltaic_dc(boost::any& event);
    void resdbapi_result_voltaic_noise(boost::any& event);
    void resdbapi_result_voltaic_op(boost::any& event);
    void resdbapi_result_voltaic_stb(boost::any& event);
    void resdbapi_result_voltaic_tran(boost::any& event);
    void resdbapi_result_voltaic_xf(boost::any& event);
    void resdbapi_result_voltaic_fourier(boost::any& event);
    void resdbapi_result_voltaic_measure(boost::any& event);

    // Held while a child context is claimed under current_context and while set begin and end
    // move current_context.
    std::mutex context_lock;
    // Held while the file's shared state changes: a context written, values released, a child
    // added. Taken after context_lock when both are needed, never the other way round.
    std::mutex write_lock;
    wavxapi::wavxfile* file = nullptr;
    bool owns_file = true;
    // The context of the set being walked; the root outside every set. Never null inside a
    // set while a file is open.
    wavxapi::context* current_context = nullptr;
    int format = 1; // 0 text, 1 binary
    bool compress = true;
    std::string output_path;
    // The file init found at the path, removed and being let go on another thread (finish and
    // the destructor wait for it).
    std::future<void> old_file;

    // The context of the kind under current_context keyed by the name, or, when that key is
    // taken (by an earlier result of the set or by a child of another kind), under the first
    // free key "<name>_<k>", k = 2, 3, ..., with one warning naming the set. Never null.
    wavxapi::context* claim_context(std::string const& kind, std::string const& name,
                                    std::string const& title, resdbapi::set const* set_of);
    // Compresses the context's values, then writes it under write_lock, checks the file and
    // releases the context's values.
    void write_context(wavxapi::context* c);

private:
    // write_error when the file object reports a failure.
    void check_file(char const* when);

    // Keys claimed by results under each context during this conversion.
    std::map<wavxapi::context*, std::set<std::string>> claimed_;
};

} // namespace resdb2xxx
