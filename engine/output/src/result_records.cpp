#include "voltaic/output/result_records.h"

#include <atomic>

namespace voltaic::output {

analysis_result::~analysis_result() = default;
y_values::~y_values() = default;

std::uint64_t node_data::fresh_layout() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace voltaic::output
