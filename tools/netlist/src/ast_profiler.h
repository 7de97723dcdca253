// Statistics of a parse tree, gathered while a walker visits it and printed as a text report:
// how many nodes have how many children, the room their child lists hold, how often each node
// type occurs, the node count and an estimate of the tree's bytes.
//
//   granite::ast::walker w;
//   {
//       ast_profiler profile(w, std::cout);   // listens to every node the walker visits
//       w.walk_hierarchy(root);
//       profile.dump_report();
//   }                                         // destroy the walker right after: the
//                                             // profiler keeps no handle on its connection
#pragma once

#include <boost/any.hpp>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>

namespace granite::ast {
class walker;
}

namespace granite {

class ast_profiler {
public:
    ast_profiler(ast::walker& walker, std::ostream& os);
    ast_profiler(ast_profiler const&) = delete;
    ast_profiler& operator=(ast_profiler const&) = delete;
    ~ast_profiler();

    // The walker's callback: node (granite::ast::node*), netlist directory, language; only the
    // node is read. Another type in the first value throws boost::bad_any_cast.
    void on_node(boost::any& node, boost::any& directory, boost::any& language);
    // "Child Count", "Capacity Count", "Type Count" and "Summary", each a table under its
    // underline; the size in bytes, Kb, Mb, Gb or Tb.
    void dump_report() const;

    // The report's order of the type table: higher counts first, equal counts by name.
    [[nodiscard]] static bool cmp_type(std::pair<std::string, std::uint64_t> const& a,
                                       std::pair<std::string, std::uint64_t> const& b);
    // The estimate scaled by 1024 while it is at least 1024, with its unit: "1023 bytes",
    // "1 Kb", "1.5 Kb", ... (Tb is the largest unit).
    [[nodiscard]] static std::string size_text(double bytes);

private:
    double size_ = 0; // estimated bytes
    std::uint64_t nodes_ = 0;
    std::map<std::uint64_t, std::uint64_t> child_counts_; // children -> nodes
    std::map<std::uint64_t, std::uint64_t> capacities_;   // list slots -> nodes
    std::map<std::string, std::uint64_t> types_;          // type name -> nodes
    std::ostream& os_;
};

} // namespace granite
