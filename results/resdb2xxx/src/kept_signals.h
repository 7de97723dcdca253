// The values of analysis results read straight from the rows of a data file held in memory,
// for the punch converter: one pass over the rows at the data file's first result gives the
// sweep once and each result's value columns, without the results' arrays, a copy of the sweep
// per result or the members a result's value type does not use. The columns live until the
// data file's last result is written; their room is reused by the next data file. When the walk
// goes through a set's data files in order on one thread, the next data files' columns may be
// read ahead on the pool's other threads while this one's signals are written.
#pragma once

#include <resdbapi/data_file.h>
#include <resdbapi/result.h>

#include <tbb/task_group.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace resdb2xxx::detail {

class kept_signals {
public:
    kept_signals();
    kept_signals(kept_signals const&) = delete;
    kept_signals& operator=(kept_signals const&) = delete;
    ~kept_signals();

    // Reads, at each data file's first result, the columns of up to `files` data files that
    // follow it in its set on other threads; 0 (the default) reads each only when asked. For
    // walks that pass a set's data files in order.
    void read_ahead(std::size_t files) { ahead_ = files; }
    // Waits for the columns being read ahead.
    void settle();

    // One result's values: x at the points holding it (the data file's sweep when it holds
    // all of them), its value members in the order of its value type (double, int: one;
    // complex: real and imaginary), and room of `points` values for a thinned x.
    struct view {
        std::size_t points = 0;
        double* x = nullptr;
        double* y[2] = {nullptr, nullptr};
        double* thin_x = nullptr;
    };

    // Every result of a data file that keeps its points and that the walk leaves unloaded
    // passes here once, whether its values are read here or not: the columns are given back
    // when the last one was. Holds a taken result's columns while it lives.
    class lease {
    public:
        lease(kept_signals& owner, resdbapi::result const& r);
        lease(lease const&) = delete;
        lease& operator=(lease const&) = delete;
        ~lease();
        // Null when the values must come from get_data.
        [[nodiscard]] view const* get() const { return taken_ ? &view_ : nullptr; }

    private:
        kept_signals* owner_ = nullptr;
        resdbapi::data_file const* file_ = nullptr;
        view view_;
        bool taken_ = false;
    };

private:
    struct columns;
    // Room for a data file's columns, given back for the next data files.
    struct room {
        std::unique_ptr<double[]> values;
        std::size_t size = 0;
    };

    // The data file's columns, read at its first result (or waited for while read ahead).
    columns& columns_of(resdbapi::data_file const& f);
    // Reads the columns of a data file entered but not yet read; nothing otherwise. Called
    // with the lock held, which is given up while reading.
    void read_if_waiting(resdbapi::data_file const& f, std::unique_lock<std::mutex>& guard);
    void fill(columns& c, resdbapi::data_file const& f, room spare);
    // Enters the data files after this one in its set for the readers, up to read_ahead.
    void start_reading_after(resdbapi::data_file const& f);
    void release(resdbapi::data_file const& f);

    std::mutex lock_;
    // Signalled when a data file's columns have been read.
    std::condition_variable read_;
    std::map<resdbapi::data_file const*, std::unique_ptr<columns>> files_;
    std::vector<room> spare_; // as many as may be read at once
    std::size_t ahead_ = 0;
    tbb::task_group readers_;
};

} // namespace resdb2xxx::detail
