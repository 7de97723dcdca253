/*
 * Adds every node a walker visits to running totals and later prints those totals as text on the
 * stream given at construction. The constructor registers a callback that captures this object, so
 * the profiler has to stay alive for as long as the walker can still fire. Nothing resets the
 * totals: a second walk adds to the first, and a report covers whatever was visited before it was
 * asked for.
 */
#include "ast_profiler.h"

#include <granite/ast/node.h>
#include <granite/ast/walker.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <sstream>
#include <vector>

namespace granite {

namespace {

// The estimate's byte counts: a node object, a child-list object, one child slot and the link
// to a netlist location.
constexpr double csNodeBytes = 24;
constexpr double csListBytes = 24;
constexpr double csSlotBytes = 8;
constexpr double csLocationBytes = 8;

// Rows come out in ascending numeric key order because the map is sorted. An empty map still
// prints its title, underline and closing empty line.
void table(std::ostream& os, char const* title, char const* underline,
           std::map<std::uint64_t, std::uint64_t> const& rows) {
    os << title << "\n" << underline << "\n";
    for (auto const& [key, count] : rows) {
        os << key << "\t" << count << "\n";
    }
    os << "\n";
}

} // namespace

ast_profiler::ast_profiler(ast::walker& walker, std::ostream& os) : os_(os) {
    walker.register_event_callback(
        ast::evAnyNode, [this](boost::any& n, boost::any& directory, boost::any& language) {
            on_node(n, directory, language);
        });
}

ast_profiler::~ast_profiler() = default;

void ast_profiler::on_node(boost::any& node, boost::any& /*directory*/, boost::any& /*language*/) {
    auto const* n = boost::any_cast<ast::node*>(node);
    // The value's size comes on top of the fixed node size. A node with a value of size 3, two
    // children in a list of capacity 4 and a location counts 24 + 3 + 24 + 4 * 8 + 8 = 91 bytes.
    size_ += csNodeBytes + static_cast<double>(n->get_value().size());
    ++nodes_;
    ++types_[ast::node::type_to_string(n->get_type())];
    // Layouts 2 and 3 carry a child list.
    if (n->get_storage_layout() >= 2 && n->child_count() != 0) {
        // Size is charged for the slots held, not the children present. Childless nodes skip this
        // block, so neither table has a row for them.
        std::uint64_t const capacity = n->child_capacity();
        size_ += csListBytes + csSlotBytes * static_cast<double>(capacity);
        ++child_counts_[n->child_count()];
        ++capacities_[capacity];
    }
    if (n->get_parser_info() != nullptr) {
        size_ += csLocationBytes;
    }
}

bool ast_profiler::cmp_type(std::pair<std::string, std::uint64_t> const& a,
                            std::pair<std::string, std::uint64_t> const& b) {
    return a.second > b.second || (a.second == b.second && a.first < b.first);
}

std::string ast_profiler::size_text(double bytes) {
    static std::array<char const*, 5> const units = {" bytes", " Kb", " Mb", " Gb", " Tb"};
    std::size_t unit = 0;
    // The second test stops at the last unit, so 2048 Tb stays 2048 Tb instead of indexing past
    // the array.
    while (bytes >= 1024 && unit + 1 < units.size()) {
        bytes /= 1024;
        ++unit;
    }
    std::ostringstream os;
    os << bytes << units[unit];
    return os.str();
}

void ast_profiler::dump_report() const {
    table(os_, "Child Count", "===========", child_counts_);
    table(os_, "Capacity Count", "==============", capacities_);

    os_ << "Type Count\n==============\n";
    std::vector<std::pair<std::string, std::uint64_t>> types(types_.begin(), types_.end());
    std::sort(types.begin(), types.end(), cmp_type);
    for (auto const& [name, count] : types) {
        // The counts are 64-bit: printed in the table's columns, never cut to an int. A name
        // longer than its column pushes the count to the right.
        std::vector<char> line(name.size() + 64);
        // The 64 spare characters cover the worst case: an empty name takes 35 padding characters,
        // a space, up to 20 digits and the terminator, 57 in all.
        std::snprintf(line.data(), line.size(), "%-35s %10llu", name.c_str(),
                      static_cast<unsigned long long>(count));
        os_ << line.data() << "\n";
    }
    os_ << "\n";

    os_ << "Summary\n=======\n";
    os_ << "Total nodes: " << nodes_ << "\n";
    os_ << "Total size:  " << size_text(size_) << "\n";
    os_ << "\n";
}

} // namespace granite
