// The include graph on small graphs: reachability, cycles and shortest paths.
#include <granite/parser/include_tree.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using granite::parser::include;
using granite::parser::include_tree;

// Renders each vertex as "file", or "file,section" when it has a section, so one assertion checks
// the members, their number and their order: the vertex of /n/lib and tt becomes "/n/lib,tt".
std::vector<std::string> files(std::vector<include> const& list) {
    std::vector<std::string> out;
    for (auto const& i : list) {
        out.push_back(i.get_file() + (i.get_section().empty() ? "" : "," + i.get_section()));
    }
    return out;
}

TEST(include_tree, a_self_include_is_one_cycle_with_the_path_file_file) {
    include_tree t;
    include const f("/n/self.ln");
    // The first argument includes the second. Here both are the same vertex, so the edge is a
    // loop.
    t.add_dependency(f, f);
    auto const cycles = t.get_cycles();
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0].first.get_unique_name(), f.get_unique_name());
    EXPECT_EQ(cycles[0].second.get_unique_name(), f.get_unique_name());
    // The path from a vertex to itself takes the loop edge, so the vertex stands at both ends; an
    // empty path or a single entry would hide that an edge was walked.
    EXPECT_EQ(files(t.get_shortest_path(f, f)),
              (std::vector<std::string>{"/n/self.ln", "/n/self.ln"}));
}

TEST(include_tree, a_chain_closing_on_its_start_has_one_back_edge_and_its_path) {
    include_tree t;
    include const a("/n/a"), b("/n/b"), c("/n/c");
    t.add_dependency(a, b);
    t.add_dependency(b, c);
    t.add_dependency(c, a);
    auto const cycles = t.get_cycles();
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0].first.get_file(), "/n/c") << "the including side of the back edge";
    EXPECT_EQ(cycles[0].second.get_file(), "/n/a");
    // The back edge runs from c to a, so the path asked from its second vertex to its first gives
    // the rest of the cycle in include order.
    EXPECT_EQ(files(t.get_shortest_path(a, c)), (std::vector<std::string>{"/n/a", "/n/b", "/n/c"}));
}

TEST(include_tree, shortest_path_takes_the_short_branch) {
    include_tree t;
    include const a("/n/a"), b("/n/b"), c("/n/c"), d("/n/d");
    t.add_dependency(a, b);
    t.add_dependency(b, c);
    t.add_dependency(c, d);
    t.add_dependency(a, d);
    // Two routes lead to d, one of three edges through b and c and one of a single edge, and the
    // direct one was added last, so insertion order cannot decide.
    EXPECT_EQ(files(t.get_shortest_path(a, d)), (std::vector<std::string>{"/n/a", "/n/d"}));
    EXPECT_TRUE(t.get_shortest_path(d, a).empty()) << "unreachable: empty, and no endless walk";
    EXPECT_TRUE(t.get_shortest_path(a, include("/n/unknown")).empty());
    EXPECT_TRUE(t.get_cycles().empty()) << "a diamond is not a cycle";
}

TEST(include_tree, reachability_passes_through_sections_in_breadth_first_order) {
    include_tree t;
    include const top("/n/top"), lib("/n/lib"), tt("/n/lib", "tt"), ff("/n/lib", "ff");
    include const tt_model("/n/tt_model"), ff_model("/n/ff_model"), deep("/n/deep");
    t.add_dependency(top, tt);
    t.add_dependency(lib, tt);
    t.add_dependency(lib, ff);
    t.add_dependency(tt, tt_model);
    t.add_dependency(ff, ff_model);
    t.add_dependency(tt_model, deep);

    // Level by level: tt and ff in the order their edges were added, then their models, then deep.
    // A depth-first walk would give deep before ff. The start vertex is not part of the result.
    EXPECT_EQ(files(t.get_dependencies(lib)),
              (std::vector<std::string>{"/n/lib,tt", "/n/lib,ff", "/n/tt_model", "/n/ff_model",
                                        "/n/deep"}))
        << "a file reaches what each of its sections includes";
    EXPECT_EQ(files(t.get_dependencies("/n/top")),
              (std::vector<std::string>{"/n/lib,tt", "/n/tt_model", "/n/deep"}))
        << "using one section does not reach the others";
    // The section name is matched without regard to case, and starting at a section leaves out its
    // sibling ff.
    EXPECT_EQ(files(t.get_dependencies("/n/lib", "TT")),
              (std::vector<std::string>{"/n/tt_model", "/n/deep"}));
    EXPECT_TRUE(t.get_dependencies("/n/never").empty());
}

TEST(include_tree, parallel_edges_stay_and_clear_empties) {
    include_tree t;
    include const a("/n/a"), b("/n/b");
    t.add_dependency(a, b);
    t.add_dependency(a, b);
    EXPECT_EQ(t.vertex_count(), 2u);
    EXPECT_EQ(t.edge_count(), 2u);
    // Both edges lead to b, yet the walk reports b once.
    EXPECT_EQ(t.get_dependencies(a).size(), 1u) << "a vertex is discovered once";
    auto const before = t.get_mem_usage();
    t.add_dependency(b, include("/n/a/much/longer/name/of/a/file.ln"));
    EXPECT_GT(t.get_mem_usage(), before);
    t.clear();
    EXPECT_EQ(t.vertex_count(), 0u);
    EXPECT_TRUE(t.get_dependencies(a).empty());
}

TEST(include_tree, two_separate_cycles_are_both_found) {
    include_tree t;
    include const a("/n/a"), b("/n/b"), s("/n/s");
    t.add_dependency(a, b);
    t.add_dependency(b, a);
    t.add_dependency(s, s);
    // Nothing links s to a or b, so a search begun at a alone would miss the second cycle.
    EXPECT_EQ(t.get_cycles().size(), 2u);
}

} // namespace
