// Hierarchical memory report: every large object adds its bytes to a node and its parts
// to named members, so a run can print where its memory went.
#pragma once

#include "osprey/export.h"

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace osprey {

class OSPREY_API mem_info {
public:
    explicit mem_info(std::string name = "");
    mem_info(mem_info const& other);
    mem_info& operator=(mem_info const& other);
    mem_info(mem_info&&) noexcept = default;
    mem_info& operator=(mem_info&&) noexcept = default;
    ~mem_info() = default;

    // The member of that name, created at 0 bytes when missing. Members keep their order of
    // creation.
    mem_info& get_member(std::string const& name);
    // The member of that name, or null.
    [[nodiscard]] mem_info const* find_member(std::string const& name) const;

    void add_size(std::uint64_t bytes) { size += bytes; }
    // Own bytes plus those of all members, recursively.
    [[nodiscard]] std::uint64_t get_size() const;
    [[nodiscard]] std::string const& get_name() const { return name_; }
    [[nodiscard]] std::size_t member_count() const { return members_.size(); }
    [[nodiscard]] mem_info const& member(std::size_t i) const { return *members_.at(i); }

    // Prints total size and name, then the members level by level while the level is below
    // depth; depth -1 prints the whole tree, 1 only this node.
    void generate_report(std::ostream& os, int depth = -1) const;

    // The machine's physical memory in bytes (0 when the system does not tell). Work that
    // sizes a large allocation first compares it with this rather than meet the
    // out-of-memory killer.
    [[nodiscard]] static std::uint64_t physical_memory();

    std::uint64_t size = 0; // own bytes; callers add to it directly

private:
    void report(std::ostream& os, int depth, int level) const;

    std::string name_;
    std::vector<std::unique_ptr<mem_info>> members_;
    std::map<std::string, std::size_t> index_;
};

} // namespace osprey
