#include "granite/circuit/flattened/topology/check_results.h"

#include <utility>

namespace granite::circuit::topology {

void check_results::add_result(et_type type, check_result const& result) {
    // The copy constructor makes a plain check_result whatever the result's class.
    results_[type].push_back(check_result(result));
}

void check_results::add_result(et_type type, check_result&& result) {
    // The move constructor too keeps the data only.
    results_[type].emplace_back(std::move(result));
}

void check_results::reserve(et_type type, std::size_t count) {
    if (count == 0) {
        return; // no entry for a type that gets no result
    }
    result_list& list = results_[type];
    list.reserve(list.size() + count);
}

check_results::result_list const& check_results::get(et_type type) const {
    static result_list const none;
    auto const found = results_.find(type);
    return found == results_.end() ? none : found->second;
}

std::uint64_t check_results::get_mem_usage() const {
    std::uint64_t bytes = 0;
    for (auto const& [type, list] : results_) {
        bytes += sizeof(type) + sizeof(check_result) * list.capacity();
        for (check_result const& result : list) {
            bytes += result.get_mem_usage();
        }
    }
    return bytes;
}

} // namespace granite::circuit::topology
