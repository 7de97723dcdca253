// The parse-tree profiler over small trees built by hand, whose figures are counted here.
#include "ast_profiler.h"

#include <granite/ast/info.h>
#include <granite/ast/node.h>
#include <granite/ast/walker.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using granite::ast_profiler;
namespace ast = granite::ast;

class here : public granite::parser::info {
public:
    [[nodiscard]] std::string format_info() const override { return "here"; }
    [[nodiscard]] info* copy() const override { return new here(); }
};

std::string report_of(ast::node& root) {
    std::ostringstream os;
    ast::walker walker;
    ast_profiler profiler(walker, os);
    walker.walk_hierarchy(&root);
    profiler.dump_report();
    return os.str();
}

// The lines between a title's underline and the next empty line, each with its line end.
std::string table_of(std::string const& report, std::string const& title) {
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line) && line != title) {
    }
    EXPECT_EQ(line, title) << report;
    std::getline(in, line); // the underline
    std::string rows;
    while (std::getline(in, line) && !line.empty()) {
        rows += line + "\n";
    }
    return rows;
}

// Would catch: a unit step at the wrong bound, a fraction rounded away, or a size beyond the
// last unit losing its unit.
TEST(ast_profiler, size_units) {
    struct row {
        double bytes;
        char const* text;
    };
    double const tb = 1024.0 * 1024 * 1024 * 1024;
    for (row const& r : {row{0, "0 bytes"}, row{1023, "1023 bytes"}, row{1024, "1 Kb"},
                         row{1536, "1.5 Kb"}, row{1024.0 * 1024, "1 Mb"},
                         row{3.0 * 1024 * 1024 * 1024, "3 Gb"}, row{2048 * tb, "2048 Tb"}}) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(ast_profiler::size_text(r.bytes), r.text);
    }
}

// Would catch: the type table sorted by name only, or by count without the name order that
// makes the report the same from run to run.
TEST(ast_profiler, type_order) {
    struct row {
        char const* why;
        std::pair<std::string, std::uint64_t> a, b;
        bool a_first;
    };
    row const rows[] = {
        {"higher count first", {"evTitle", 5}, {"evAnalysis", 2}, true},
        {"lower count after, whatever the name", {"evAnalysis", 2}, {"evTitle", 5}, false},
        {"equal counts by name", {"evPin", 3}, {"evTitle", 3}, true},
        {"equal counts by name, other way", {"evTitle", 3}, {"evPin", 3}, false},
        {"a pair is not before itself", {"evPin", 3}, {"evPin", 3}, false},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(ast_profiler::cmp_type(r.a, r.b), r.a_first);
    }
}

// A root with two single-pin instances and a title: every figure of the report counted by hand.
// Would catch: nodes or children miscounted, lists of nodes without children counted, the
// estimate's constants or the location's bytes wrong, the type table unsorted or its columns
// off.
TEST(ast_profiler, report_of_a_small_tree) {
    ast::node root(ast::evRootContainer, "AST_ROOT");
    for (char const* name : {"r1", "r2"}) {
        root.add_child(ast::evInstance, name)->add_child(ast::evPin, "");
    }
    root.add_child(ast::evTitle, "t")->set_parser_info(new here());
    std::size_t const capacity = root.child_capacity();
    std::string const report = report_of(root);

    EXPECT_EQ(table_of(report, "Child Count"), "1\t2\n3\t1\n");
    EXPECT_EQ(table_of(report, "Capacity Count"),
              capacity == 1 ? "1\t3\n" : "1\t2\n" + std::to_string(capacity) + "\t1\n");
    EXPECT_EQ(table_of(report, "Type Count"), "evInstance                                   2\n"
                                              "evPin                                        2\n"
                                              "evRootContainer                              1\n"
                                              "evTitle                                      1\n");
    // Six nodes of 24 bytes and 13 text bytes, three lists (24 bytes and 8 a slot), a location.
    double const bytes = 6 * 24 + 13 + (24 + 8.0 * capacity) + 2 * (24 + 8) + 8;
    EXPECT_NE(report.find("Summary\n=======\nTotal nodes: 6\nTotal size:  " +
                          ast_profiler::size_text(bytes) + "\n\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Type Count\n==============\n"), std::string::npos)
        << "the type table's underline is 14 long";
}

// Would catch: titles dropped when a table is empty, or a node type outside the named ones
// not counted.
TEST(ast_profiler, edges_of_the_tables) {
    ast::node root(static_cast<ast::et_node_type>(900), "");
    std::string const report = report_of(root);
    EXPECT_NE(report.find("Child Count\n===========\n\nCapacity Count\n==============\n\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(table_of(report, "Type Count"), "900                                          1\n");
}

} // namespace
