/*
 * Collects memory use as a tree of named members, each with its own size, and prints the totals as
 * an indented report. It also reads the machine's physical memory.
 */
#include "osprey/mem_info.h"

#include <iomanip>

#include <unistd.h>

namespace osprey {

std::uint64_t mem_info::physical_memory() {
    long const pages = ::sysconf(_SC_PHYS_PAGES);
    long const page_size = ::sysconf(_SC_PAGE_SIZE);
    // sysconf gives -1 for a value it cannot supply; zero then stands for unknown.
    if (pages <= 0 || page_size <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

mem_info::mem_info(std::string name) : name_(std::move(name)) {}

// Copies the whole subtree. The index holds positions, not pointers, so it fits the new members as
// it is.
mem_info::mem_info(mem_info const& other)
    : size(other.size), name_(other.name_), index_(other.index_) {
    members_.reserve(other.members_.size());
    for (auto const& m : other.members_)
        members_.push_back(std::make_unique<mem_info>(*m));
}

mem_info& mem_info::operator=(mem_info const& other) {
    if (this != &other) {
        // The copy is complete before this object changes, so a failed allocation leaves it intact
        // and other may even be one of its own members.
        mem_info copy(other);
        *this = std::move(copy);
    }
    return *this;
}

mem_info& mem_info::get_member(std::string const& name) {
    auto it = index_.find(name);
    if (it != index_.end())
        return *members_[it->second];
    // The size before the push is the position of the new member. Members are held by pointer, so
    // references returned earlier survive growth.
    index_.emplace(name, members_.size());
    members_.push_back(std::make_unique<mem_info>(name));
    return *members_.back();
}

mem_info const* mem_info::find_member(std::string const& name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : members_[it->second].get();
}

std::uint64_t mem_info::get_size() const {
    std::uint64_t total = size;
    for (auto const& m : members_)
        total += m->get_size();
    return total;
}

void mem_info::generate_report(std::ostream& os, int depth) const {
    report(os, depth, 0);
}

void mem_info::report(std::ostream& os, int depth, int level) const {
    os << std::string(static_cast<std::size_t>(level) * 2, ' ') << std::setw(14) << get_size()
       << "  " << name_ << '\n';
    // Depth counts levels, this node included: 2 prints it and its direct members, 0 and 1 print
    // it alone, and a negative depth prints the whole tree.
    if (depth >= 0 && level + 1 >= depth)
        return;
    for (auto const& m : members_)
        m->report(os, depth, level + 1);
}

} // namespace osprey
