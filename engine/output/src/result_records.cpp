/*
 * Hands out layout numbers and counts run_reader objects, both through process-wide atomics.
 */
#include "voltaic/output/result_records.h"

#include <atomic>

namespace voltaic::output {

analysis_result::~analysis_result() = default;
y_values::~y_values() = default;

std::uint64_t node_data::fresh_layout() {
    static std::atomic<std::uint64_t> last{0};
    // The sum is the new value, so numbering starts at 1. Relaxed order suffices to keep
    // concurrent callers' numbers distinct.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

namespace {
std::atomic<std::size_t> run_readers{0};
}

node_results::run_reader::run_reader() {
    run_readers.fetch_add(1, std::memory_order_seq_cst);
}

node_results::run_reader::~run_reader() {
    run_readers.fetch_sub(1, std::memory_order_seq_cst);
}

std::size_t node_results::run_reader::count() {
    return run_readers.load(std::memory_order_seq_cst);
}

} // namespace voltaic::output
