// What a parse costs in memory: the realistic fixture's tree reports at most half of what the
// former node layout took for the very same tree; a 100 000-deep .IF nest is parsed and freed
// without a crash; a parse outside the parse task still takes its nodes from a pool; a
// scanner's state buffer holds one state per buffered byte, not four; the scanner's own blocks
// keep their bytes and its mapped input buffer goes back when freed.
#include "voltaic3_driver.h"
#include "voltaic3_scanner.h"

#include <granite/ast/node.h>
#include <granite/ast/node_pool.h>
#include <osprey/mem_info.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using granite::ast::node;

std::string fixture(char const* name) {
    std::ifstream in(std::string(OSPREY_TEST_SOURCE_DIR) + "/data/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Parses text in a pool, as the parse task does.
std::unique_ptr<node> parse_in_pool(std::string const& text, bool& ok) {
    granite::ast::node_pool::scope const pool;
    auto root = std::make_unique<node>(granite::ast::evLanguage, "voltaic3");
    granite_parser_implementation::voltaic3_driver driver(root.get(), nullptr);
    ok = driver.parse_string(text, "t.vlt");
    return root;
}

// The report the former layout gave for a tree: a 56-byte node with its text in a std::string
// of its own (capacity 15 at least), 8 bytes for a location, a separate child list of 24 bytes
// and 8 a child (at least: lists grown by appending held more).
std::uint64_t former_report(node const& tree) {
    std::uint64_t bytes = 0;
    std::vector<node const*> work{&tree};
    while (!work.empty()) {
        node const* n = work.back();
        work.pop_back();
        bytes += 56 + std::max<std::size_t>(15, n->get_value().size());
        if (n->get_parser_info() != nullptr) {
            bytes += 8;
        }
        if (n->get_storage_layout() >= 2) {
            bytes += 24 + 8 * n->child_count();
        }
        if (n->get_type() == granite::ast::evReferenceContainer) {
            continue;
        }
        for (std::size_t i = 0; i < n->child_count(); ++i) {
            work.push_back(n->child(i));
        }
    }
    return bytes;
}

TEST(tree_memory, the_realistic_tree_reports_half_of_the_former_layout) {
    bool ok = false;
    auto const root = parse_in_pool(fixture("realistic.vlt"), ok);
    ASSERT_TRUE(ok);
    osprey::mem_info report("realistic");
    root->extract_mem_usage(report);
    std::uint64_t const former = former_report(*root);
    EXPECT_LE(2 * report.get_size(), former) << report.get_size() << " bytes against " << former;
}

TEST(tree_memory, an_initial_condition_line_keeps_its_one_group_and_location_in_three_words) {
    // A file of a million such lines is held whole at the end of its parse: its statement keeps
    // the group and the location side by side instead of in a block with a list of one (four
    // nodes, the pair, the location; 152 bytes a line, where the block made it 184).
    constexpr int csLines = 20000;
    std::string text = "initial conditions\n";
    for (int i = 0; i < csLines; ++i) {
        text += ".IC V(ghost" + std::to_string(i) + ")=1\n";
    }
    text += ".end\n";
    bool ok = false;
    auto const root = parse_in_pool(text, ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(root->child_count(), csLines + 1U);
    node const* statement = root->child(csLines);
    ASSERT_EQ(statement->get_type(), granite::ast::evInitialCondition);
    EXPECT_EQ(statement->get_storage_layout(), 3);
    ASSERT_NE(statement->get_parser_info(), nullptr);
    EXPECT_EQ(statement->get_parser_info()->format_info(), "t.vlt[20001:1-20001:20]");
    EXPECT_EQ(statement->child(0)->child(0)->get_value(), "ghost19999");
    granite::ast::node_pool const* const pool = granite::ast::node_pool::of(statement);
    EXPECT_LE(pool->live_objects(), 6U * csLines + 100) << "objects alive";
    EXPECT_LE(pool->slab_bytes(), 160U * csLines) << "bytes in the pool's slabs";
}

TEST(tree_memory, a_deep_if_nest_is_parsed_and_freed) {
    constexpr int depth = 100000;
    std::string text = "deep conditionals\n";
    for (int i = 0; i < depth; ++i) {
        text += ".if (1)\n";
    }
    text += "r1 a b 1\n";
    for (int i = 0; i < depth; ++i) {
        text += ".endif\n";
    }
    text += ".end\n";
    bool ok = false;
    auto root = parse_in_pool(text, ok);
    ASSERT_TRUE(ok);
    // Down the nest to the resistor: a conditional and its true branch per level.
    node const* n = root->child(1);
    int levels = 0;
    while (n->get_type() == granite::ast::evConditional) {
        ++levels;
        n = n->child(0)->child(0);
    }
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(n->get_value(), "r1");
    auto copy = std::make_unique<node>(*root);
    copy.reset();
    root.reset();
}

TEST(tree_memory, a_parse_outside_any_pool_gets_a_pool_of_its_own) {
    // As tests and builders parse: the driver alone, no pool opened by the caller. The nodes it
    // makes share a pool (not the locked free store's), which goes with the last of them.
    std::uint64_t const before = granite::ast::node_pool::pools_alive();
    auto root = std::make_unique<node>(granite::ast::evLanguage, "voltaic3");
    granite_parser_implementation::voltaic3_driver driver(root.get(), nullptr);
    ASSERT_TRUE(driver.parse_string("title\nr1 a b 1k\nr2 b a 2k\n.end\n", "t.vlt"));
    EXPECT_EQ(granite::ast::node_pool::current(), nullptr) << "no pool left open";
    ASSERT_GE(root->child_count(), 3U);
    granite::ast::node_pool const* pool = granite::ast::node_pool::of(root->child(1));
    EXPECT_FALSE(pool->is_free_store());
    EXPECT_EQ(granite::ast::node_pool::of(root->child(2)), pool) << "one pool for the parse";
    EXPECT_EQ(granite::ast::node_pool::pools_alive(), before + 1);
    root.reset();
    EXPECT_EQ(granite::ast::node_pool::pools_alive(), before);
}

std::uint64_t mapped_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

TEST(tree_memory, a_scanner_maps_its_input_buffer_and_no_state_history) {
    // The scanner needs no DFA state per buffered byte (4 bytes each, 32 MiB beside the 8 MiB
    // buffer), as a scanner with trailing context of variable length would.
    std::uint64_t const before = mapped_bytes();
    std::vector<std::unique_ptr<std::istringstream>> inputs;
    std::vector<std::unique_ptr<granite_parser_implementation::voltaic3_scanner>> scanners;
    for (int i = 0; i < 4; ++i) {
        inputs.push_back(std::make_unique<std::istringstream>("title\n.end\n"));
        scanners.push_back(std::make_unique<granite_parser_implementation::voltaic3_scanner>(
            inputs.back().get(), nullptr));
        scanners.back()->start_with_title();
        granite_parser_implementation::voltaic3_parser::semantic_type value;
        granite_parser_implementation::voltaic3_parser::location_type loc;
        EXPECT_NE(scanners.back()->lex(&value, &loc), 0);
        delete value.text;
    }
    std::uint64_t const grown = mapped_bytes() - before;
    std::uint64_t const buffer = granite_parser_implementation::voltaic3_scanner::buffer_size();
    EXPECT_LT(grown, 4 * 2 * buffer) << grown << " bytes mapped for four scanners";
}

TEST(tree_memory, the_scanners_blocks_keep_their_bytes_whether_mapped_or_not) {
    // Every size against every other, across the size from which a block is mapped: a block
    // grown or shrunk keeps the bytes both sizes hold, and a mapped block goes back at once.
    std::vector<std::size_t> const sizes = {
        1, 100, 4096, (std::size_t{1} << 20) - 1, std::size_t{1} << 20, (std::size_t{3} << 20) + 5};
    for (std::size_t const from : sizes) {
        for (std::size_t const to : sizes) {
            auto* block = static_cast<unsigned char*>(voltaic3_alloc(from));
            ASSERT_NE(block, nullptr);
            for (std::size_t i = 0; i < from; ++i)
                block[i] = static_cast<unsigned char>(i * 7 + from);
            auto* moved = static_cast<unsigned char*>(voltaic3_realloc(block, to));
            ASSERT_NE(moved, nullptr);
            std::size_t const kept = std::min(from, to);
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < kept; ++i)
                wrong += moved[i] != static_cast<unsigned char>(i * 7 + from) ? 1 : 0;
            EXPECT_EQ(wrong, 0U) << from << " -> " << to;
            moved[to - 1] = 1; // the whole new size is there
            voltaic3_free(moved);
        }
    }
    voltaic3_free(nullptr);
    void* grown = voltaic3_realloc(nullptr, 10);
    ASSERT_NE(grown, nullptr);
    voltaic3_free(grown);

    std::uint64_t const before = mapped_bytes();
    void* buffer =
        voltaic3_alloc(granite_parser_implementation::voltaic3_scanner::buffer_size() + 2);
    ASSERT_NE(buffer, nullptr);
    EXPECT_GE(mapped_bytes(),
              before + granite_parser_implementation::voltaic3_scanner::buffer_size());
    voltaic3_free(buffer);
    EXPECT_LE(mapped_bytes(), before) << "the input buffer's mapping is gone with it";
}

} // namespace
