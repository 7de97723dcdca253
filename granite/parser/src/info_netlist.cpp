/*
 * Records where a piece of a netlist stands: its file, lines and columns. File names are interned,
 * so locations hold a pointer to one shared copy per name, and the numbers are narrowed to 32
 * bits. Objects of a suitable size come from the AST node pool.
 */
#include "granite/parser/info_netlist.h"

#include <granite/ast/node_pool.h>
#include <osprey/mem_info.h>

#include <limits>
#include <mutex>
#include <new>
#include <unordered_set>

namespace granite::parser {

namespace {

// Saturates instead of wrapping: 4294967296 becomes 4294967295, not 0.
std::uint32_t narrow(std::uint64_t value) {
    constexpr std::uint64_t largest = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value < largest ? value : largest);
}

} // namespace

std::string const* info_netlist::shared_filename(std::string const& filename) {
    static std::string const fsEmpty;
    // An empty name takes no lock and leaves fsLast as it was.
    if (filename.empty()) {
        return &fsEmpty;
    }
    // Every location of a file asks for the same name in a row: one comparison, no lock; none
    // when the caller holds the shared copy itself (the native grammar's locations name it).
    [[gnu::tls_model("initial-exec")]] thread_local std::string const* fsLast = nullptr;
    if (fsLast != nullptr && (fsLast == &filename || *fsLast == filename)) {
        return fsLast;
    }
    static std::mutex fsLock;
    // Never freed: locations may outlive any static order, and file names are few.
    static auto* const fsNames = new std::unordered_set<std::string>();
    std::lock_guard<std::mutex> const guard(fsLock);
    // Elements of an unordered_set keep their address when it rehashes, so the pointer stays valid
    // as more names are added.
    fsLast = &*fsNames->insert(filename).first;
    return fsLast;
}

void* info_netlist::operator new(std::size_t size) {
    if (size > ast::node_pool::max_object || size % 8 != 0) {
        return ::operator new(size); // a larger derived location
    }
    return ast::node_pool::allocate(size);
}

void info_netlist::operator delete(void* p, std::size_t size) noexcept {
    // Must be the same test as in operator new, or a block would go back to the wrong allocator.
    if (size > ast::node_pool::max_object || size % 8 != 0) {
        ::operator delete(p);
        return;
    }
    ast::node_pool::deallocate(p, size);
}

info_netlist::info_netlist() : filename_(shared_filename(std::string())) {}

info_netlist::info_netlist(std::string const& filename, std::uint64_t first_line,
                           std::uint64_t last_line, std::uint64_t first_column,
                           std::uint64_t last_column)
    : filename_(shared_filename(filename)), first_line_(narrow(first_line)),
      last_line_(narrow(last_line)), first_column_(narrow(first_column)),
      last_column_(narrow(last_column)) {}

info_netlist::~info_netlist() = default;

void info_netlist::set_filename(std::string const& filename) {
    filename_ = shared_filename(filename);
}

void info_netlist::set_lines(std::uint64_t first, std::uint64_t last) {
    first_line_ = narrow(first);
    last_line_ = narrow(last);
}

void info_netlist::set_columns(std::uint64_t first, std::uint64_t last) {
    first_column_ = narrow(first);
    last_column_ = narrow(last);
}

std::string info_netlist::format_info() const {
    return *filename_ + "[" + std::to_string(first_line_) + ":" + std::to_string(first_column_) +
           "-" + std::to_string(last_line_) + ":" + std::to_string(last_column_) + "]";
}

// The caller owns the copy, which points at the same shared file name.
info* info_netlist::copy() const {
    return new info_netlist(*this);
}

// The file name is left out of the size, as its text is shared between locations.
void info_netlist::extract_mem_usage(osprey::mem_info& record) const {
    record.add_size(sizeof(info_netlist));
}

} // namespace granite::parser
