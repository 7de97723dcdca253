// The walk events and the bodies of the parallel walks. Every event carries a pointer to the
// object it is about: modifiable in the modifiable walks, read-only in the const walks.
#pragma once

#include "resdbapi/data_file.h"
#include "resdbapi/names.h"
#include "resdbapi/result.h"
#include "resdbapi/set.h"

#include <osprey/event/transmitter.h>

#include <tbb/blocked_range.h>

#include <string>
#include <type_traits>
#include <vector>

namespace resdbapi::detail {

// The set-specific names of one event family: "<event>:<id>", "<event>:<tool>",
// "<event>:<tool>:<type>".
struct event_names {
    event_names(std::string_view event, set const& s)
        : by_id(names::events::with_suffix(event, s.id)),
          by_tool(names::events::with_suffix(event, s.tool)),
          by_tool_type(names::events::with_tool_type(event, s.tool, s.type)) {}
    std::string by_id;
    std::string by_tool;
    std::string by_tool_type;
};

template <class T> void fire(std::string_view name, T* object) {
    osprey::event::fire(std::string(name), object);
}

// "resdbapi:result", then, for a result of a set, the names with the set's id, tool, tool and
// type (given when the walk of the set made them once for all its results).
template <class R> void fire_result(R* r, event_names const* names) {
    fire(names::events::result, r);
    if (names == nullptr)
        return;
    fire(names->by_id, r);
    fire(names->by_tool, r);
    fire(names->by_tool_type, r);
}

// The begin group, from the general name to the most specific one.
template <class S> void fire_begin(std::string_view event, event_names const& n, S* s) {
    fire(event, s);
    fire(n.by_id, s);
    fire(n.by_tool, s);
    fire(n.by_tool_type, s);
}

// The end group, from the most specific name back to the general one.
template <class S> void fire_end(std::string_view event, event_names const& n, S* s) {
    fire(n.by_tool_type, s);
    fire(n.by_tool, s);
    fire(n.by_id, s);
    fire(event, s);
}

template <bool Const> using maybe_const_result = std::conditional_t<Const, result const, result>;

// Parallel loop bodies over positions, each position in ascending order within its range. The
// walks' marker flag changes nothing in what they visit, so the bodies do not carry it.
// Results of a set kept in memory, one per position.
template <bool Const> class basic_set_result_walk_visitor {
public:
    using results_type =
        std::conditional_t<Const, osprey::chunk_list<result> const, osprey::chunk_list<result>>;
    basic_set_result_walk_visitor(results_type* results, event_names const* names)
        : results_(results), names_(names) {}
    void operator()(tbb::blocked_range<std::size_t> const& range) const {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            maybe_const_result<Const>& r = results_->at(i);
            fire_result(&r, names_);
        }
    }

private:
    results_type* results_;
    event_names const* names_;
};
using set_result_walk_hierarchy_visitor = basic_set_result_walk_visitor<false>;
using set_result_walk_hierarchy_const_visitor = basic_set_result_walk_visitor<true>;

// Data files of a set on disk: each is loaded (unless a reader takes the points it holds in
// memory itself), its results walk in order, and it is unloaded.
template <bool Const> class basic_set_data_file_walk_visitor {
public:
    using files_type =
        std::conditional_t<Const, std::vector<data_file> const, std::vector<data_file>>;
    basic_set_data_file_walk_visitor(files_type* files, event_names const* names)
        : files_(files), names_(names) {}
    void operator()(tbb::blocked_range<std::size_t> const& range) const {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            auto& f = files_->at(i);
            if (f.loads_in_walk())
                f.load();
            for (result* r : f.get_results()) {
                fire_result(static_cast<maybe_const_result<Const>*>(r), names_);
            }
            f.unload();
        }
    }

private:
    files_type* files_;
    event_names const* names_;
};
using set_data_file_walk_hierarchy_visitor = basic_set_data_file_walk_visitor<false>;
using set_data_file_walk_hierarchy_const_visitor = basic_set_data_file_walk_visitor<true>;

// Results of one data file, one per position.
template <bool Const> class basic_data_file_result_walk_visitor {
public:
    using results_type = std::vector<result*> const;
    basic_data_file_result_walk_visitor(results_type* results, event_names const* names)
        : results_(results), names_(names) {}
    void operator()(tbb::blocked_range<std::size_t> const& range) const {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            fire_result(static_cast<maybe_const_result<Const>*>(results_->at(i)), names_);
        }
    }

private:
    results_type* results_;
    event_names const* names_;
};
using data_file_result_walk_hierarchy_visitor = basic_data_file_result_walk_visitor<false>;
using data_file_result_walk_hierarchy_const_visitor = basic_data_file_result_walk_visitor<true>;

} // namespace resdbapi::detail
