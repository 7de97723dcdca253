// Conversion of a results repository into result files. The base walks the repository once
// for every output converter added to it; each converter subscribes to the walk events it needs
// (resdbapi/names.h) when it is constructed, and the walk drives it.
//
//   resdb2xxx::resdb2xxx base(&repo);                // or a path: the base opens it at run
//   base.filter = true;                              // thinning and phase settings
//   base.add_converter(new resdb2xxx::resdb2pch("run.pch", true));
//   base.run();                                      // init, walk, finish; throws on failure
//
// Subscriptions are global, so one conversion runs at a time in a process. run prints its time
// lines on the channel "resdb2xxx/stdout_string_newline": one per set holding results, one for
// the whole conversion, and first one for reading the headers when it opened the repository.
#pragma once

#include "resdb2xxx/errors.h"
#include "resdb2xxx/expand_complex.h"
#include "resdb2xxx/export.h"

#include <osprey/event/tracker.h>

#include <boost/any.hpp>

#include <list>
#include <set>
#include <string>
#include <vector>

namespace resdbapi {
class repository;
class set;
} // namespace resdbapi

namespace resdb2xxx {

class resdb2xxx;

// An output converter: init opens or creates its output, finish completes it.
class RESDB2XXX_API resdb2xxx_impl {
public:
    resdb2xxx_impl() = default;
    resdb2xxx_impl(resdb2xxx_impl const&) = delete;
    resdb2xxx_impl& operator=(resdb2xxx_impl const&) = delete;
    virtual void init() = 0;
    virtual void finish() = 0;
    virtual ~resdb2xxx_impl();
    // The members of the results' values this converter reads, by name; empty: it may read any.
    // When every converter of a run names its members, the walk loads only those.
    [[nodiscard]] virtual std::set<std::string> members_read() const { return {}; }
    // Whether this converter reads the values of data files held in memory from their rows
    // itself (resdbapi::data_file::read_kept_columns), loading one through get_data only when
    // it cannot. When every converter of a run does, the walk does not load such data files.
    [[nodiscard]] virtual bool reads_kept_points() const { return false; }
    // Whether this converter writes its output in the repository's order (sets, data files and
    // results as stored): when every converter of a run does, the walk passes them in that
    // order on the calling thread even where the pool has other threads, and the converters
    // may use those themselves (walks_in_order on the base says so).
    [[nodiscard]] virtual bool writes_in_order() const { return false; }
    // Waits for the work the converter started during a walk; after every walk, also one that
    // failed, before the repository's own loads are restored.
    virtual void settle() {}

    // The base that holds the converter (set by add_converter); its settings are read here.
    resdb2xxx* owner = nullptr;
};

class RESDB2XXX_API resdb2xxx : public osprey::event::tracker {
public:
    static constexpr char const* csOutputChannel = "resdb2xxx/stdout_string_newline";

    resdb2xxx();
    // Opens the repository at the path when run starts, and deletes it with the base.
    explicit resdb2xxx(std::string const& path);
    // Walks the caller's repository, which the caller keeps.
    explicit resdb2xxx(resdbapi::repository* repo);
    resdb2xxx(resdb2xxx const&) = delete;
    resdb2xxx& operator=(resdb2xxx const&) = delete;
    ~resdb2xxx() override;

    // Takes ownership of a converter made with new.
    void add_converter(resdb2xxx_impl* converter);
    // init on every converter, the walk (in order where every converter writes in order and the
    // pool has several threads, otherwise in parallel), finish on every converter, the time lines.
    // When every converter names the members it reads, the walk loads only those, otherwise
    // all; the repository's own choice (resdbapi::repository::loaded_members) is restored
    // after the walk, and what was loaded otherwise unloaded. Likewise for the loads of data
    // files held in memory (resdb2xxx_impl::reads_kept_points). The converters' write_error and the
    // repository's own errors pass through unchanged; any other exception met during the walk
    // becomes an error naming the set being converted.
    void run();

    void register_events();
    void resdbapi_set_begin(boost::any& event);
    void resdbapi_set_end(boost::any& event);

    std::list<resdb2xxx_impl*> converters;
    std::string repository_path;
    resdbapi::repository* repository = nullptr;
    bool owns_repository = true;
    // Thinning of transient signals. The simulator's own defaults differ ("filter" on,
    // "deviation", 5e-8); its output plug-in sets them from its options.
    bool filter = false;
    std::string filter_alg = "abstol";
    double filter_tol = 5e-8;
    double filter_reltol = 1e-5;
    double filter_abstol = 1e-12;
    double filter_iabstol = 1e-12;
    double filter_qabstol = 1e-20;
    double filter_vabstol = 1e-6;
    // Degrees: the first phase of a complex signal is placed within [this, this + 360].
    double min_start_phase = -180.0;
    // Set by run before init: the walk goes in the repository's order on the calling thread
    // while the pool has other threads (resdb2xxx_impl::writes_in_order).
    bool walks_in_order = false;

private:
    // The sets being walked, innermost last ("name" (unique name)), for error texts.
    std::vector<std::string> walking_;
};

} // namespace resdb2xxx
