// voltaic::analysis::point_threads: the threads the parallel walks of a frequency point may
// use, chosen once by the work a point has. A point's parallel walks (the stores' loads, the
// devices' AC and noise evaluations) are short: on a circuit whose walks give each thread less
// than a grain of work, waking and joining more threads costs more than they save, and on a
// shared machine a thread that loses its core stalls the whole walk. Such points run in an
// arena of fewer threads; a point with enough work for every thread runs as before, in the
// caller's arena. The results do not depend on the count (each walk writes its own entries,
// and sums are exact).
//
//   count_for(work, grain, available)  max(1, min(available, work / grain))
//   choose(threads)                    an arena of that many threads when fewer than the
//                                      caller's (available_threads()), none otherwise
//   run(f)                             f in the chosen arena (or directly)
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace voltaic::analysis {

class VOLTAIC_SOLVER_API point_threads {
public:
    point_threads();
    ~point_threads();
    point_threads(point_threads const&) = delete;
    point_threads& operator=(point_threads const&) = delete;

    [[nodiscard]] static int count_for(std::uint64_t work, std::uint64_t grain, int available);
    // The threads the caller's parallel walks may use now (its arena and the global limit).
    [[nodiscard]] static int available_threads();

    void choose(int threads);
    [[nodiscard]] bool chosen() const { return threads_ > 0; }
    // The chosen count (0 before choose).
    [[nodiscard]] int threads() const { return threads_; }
    bool run(std::function<bool()> const& f);

private:
    struct arena;
    int threads_ = 0;
    std::unique_ptr<arena> arena_; // null: the caller's own arena
};

} // namespace voltaic::analysis
