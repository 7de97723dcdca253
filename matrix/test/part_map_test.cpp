// The hypergraph of a matrix, Zoltan's view of it, the partitioner and the partition map.
#include "voltaic/matrix/hypergraph.h"
#include "voltaic/matrix/part_map.h"
#include "voltaic/matrix/partitioner_zoltan.h"

#include "partition_fixtures.h"
#include "sparse_fixtures.h"
#include "zoltan_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>

namespace voltaic::matrix::test {
namespace {

// A negative number would wrap to a huge subscript here, so callers pass 0 or more.
std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

// A hypergraph of one net per column from column lists of 1-based rows.
std::unique_ptr<hypergraph> graph_of(const std::vector<std::vector<unsigned>>& columns) {
    // The starts run one ahead of the columns: 0 goes in first, then the pin total after each
    // column, so n columns give n + 1 starts. The columns {1, 2}, {2}, {1, 3} give 0, 2, 3, 5, and
    // an empty column repeats the start before it. Row numbers are not checked against n, which
    // lets a test plant a bad one.
    const int n = static_cast<int>(columns.size());
    auto h = std::make_unique<hypergraph>(n, n, hypergraph::compressed_edge);
    int pins = 0;
    h->insert_vtxedge_pos(0);
    for (const auto& c : columns) {
        for (unsigned r : c)
            h->insert_pin(r);
        pins += static_cast<int>(c.size());
        h->insert_vtxedge_pos(pins);
    }
    return h;
}

TEST(Hypergraph, SolverMatrixGivesOneNetPerColumn) {
    bsmp m(false);
    // Columns: 1 = rows {1, 2}, 2 = {2}, 3 = {1, 3}.
    for (auto [r, c] : std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {2, 2}, {1, 3}, {3, 3}})
        m.insert_element(r, c, 1.0);
    m.assemble();
    std::unique_ptr<hypergraph> h(m.create_hypergraph());
    EXPECT_EQ(h->get_num_edges(), 3);
    EXPECT_EQ(h->get_num_vertices(), 3);
    EXPECT_EQ(h->get_storage_format(), hypergraph::compressed_edge);
    // Running entry counts: the columns hold 2, 1 and 2 entries, so the starts are 0, 2, 3 and the
    // closing 5, which is also the length of the pin list.
    EXPECT_EQ(h->get_vtxedge(), (std::vector<int>{0, 2, 3, 5}));
    EXPECT_EQ(h->get_pins(), (std::vector<unsigned>{1, 2, 2, 1, 3}));
    EXPECT_EQ(h->get_bsmp(), &m);
    EXPECT_TRUE(h->is_bsmp_set());
    // Nine is the 4 starts plus the 5 pins, each at least as wide as an int.
    EXPECT_GE(h->get_mem_usage(), sizeof(hypergraph) + 9 * sizeof(int));
}

TEST(Hypergraph, DumpListsStartsAndPinsAndAppends) {
    auto h = graph_of({{1, 2}, {2}, {1, 3}});
    const std::string path = temp_path("hg.txt");
    h->dump_for_testing(path.c_str(), false);
    h->dump_for_testing(path.c_str(), true);
    // The first 3 starts and the first 3 pins.
    const std::string once = "evHG 3 3\n0\n2\n3\n1\n2\n2\n";
    // The two counts in the header also bound the lists, so the closing start 5 and the last two
    // pins, 1 and 3, are not written. Two equal copies show that true appends; the call with false
    // below must then cut the file back to one.
    EXPECT_EQ(read_file(path), once + once);
    h->dump_for_testing(path.c_str(), false);
    EXPECT_EQ(read_file(path), once);
}

TEST(Hypergraph, DumpPastTheListsIsAnError) {
    hypergraph h(2, 4, hypergraph::compressed_edge); // claims 4 pins, holds 3
    for (int s : {0, 2, 3})
        h.insert_vtxedge_pos(s);
    for (unsigned p : {1U, 2U, 2U})
        h.insert_pin(p);
    // The claimed count drives the dump, not the length of the list, so it asks for a fourth pin
    // where three are stored. That access has to throw instead of reading past the end.
    EXPECT_THROW(h.dump_for_testing(temp_path("short.txt").c_str(), false), std::out_of_range);
}

TEST(ZoltanQueries, ObjectsAreTheVerticesWithIdsFromOne) {
    auto h = graph_of({{1, 2}, {2}, {1, 3}});
    // Neither ZOLTAN_OK nor ZOLTAN_FATAL has the value -5, so a query that forgot to set its
    // status would be noticed.
    int ierr = -5;
    EXPECT_EQ(get_num_obj_fn(h.get(), &ierr), 3);
    EXPECT_EQ(ierr, ZOLTAN_OK);
    // Six slots hold three ids of two entries each, so even a query that wrongly accepted the
    // first call would stay inside the vector. The 77s make such a write visible.
    std::vector<ZOLTAN_ID_TYPE> ids(6, 77);
    get_obj_list_fn(h.get(), 2, 0, ids.data(), nullptr, 0, nullptr, &ierr);
    EXPECT_EQ(ierr, ZOLTAN_FATAL);
    EXPECT_EQ(ids[0], 77U) << "nothing is written for a two-entry id";
    get_obj_list_fn(h.get(), 1, 0, ids.data(), nullptr, 0, nullptr, &ierr);
    EXPECT_EQ(ierr, ZOLTAN_OK);
    EXPECT_EQ(std::vector<ZOLTAN_ID_TYPE>(ids.begin(), ids.begin() + 3),
              (std::vector<ZOLTAN_ID_TYPE>{1, 2, 3}));
}

TEST(ZoltanQueries, SizesAndListsFollowTheStorageFormat) {
    auto h = graph_of({{1, 2}, {2}, {1, 3}});
    int lists = 0, pins = 0, format = 0, ierr = -5;
    get_hg_size_cs_fn(h.get(), &lists, &pins, &format, &ierr);
    EXPECT_EQ(lists, 3);
    EXPECT_EQ(pins, 5);
    EXPECT_EQ(format, ZOLTAN_COMPRESSED_EDGE);
    EXPECT_EQ(ierr, ZOLTAN_OK);

    std::vector<ZOLTAN_ID_TYPE> ids(3), pin_ids(5);
    // One start per list and no closing one: where the last list ends follows from the pin count,
    // 5. The lists of {0, 2, 3} are therefore pins 0-1, 2 and 3-4.
    std::vector<int> starts(3, -1);
    get_hg_cs_fn(h.get(), 1, 3, 5, ZOLTAN_COMPRESSED_EDGE, ids.data(), starts.data(),
                 pin_ids.data(), &ierr);
    EXPECT_EQ(ierr, ZOLTAN_OK);
    EXPECT_EQ(ids, (std::vector<ZOLTAN_ID_TYPE>{1, 2, 3}));
    EXPECT_EQ(starts, (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(pin_ids, (std::vector<ZOLTAN_ID_TYPE>{1, 2, 2, 1, 3}));

    get_hg_cs_fn(h.get(), 2, 3, 5, ZOLTAN_COMPRESSED_EDGE, ids.data(), starts.data(),
                 pin_ids.data(), &ierr);
    EXPECT_EQ(ierr, ZOLTAN_FATAL);
    // Arrays smaller than the lists: refused rather than overrun.
    get_hg_cs_fn(h.get(), 1, 2, 5, ZOLTAN_COMPRESSED_EDGE, ids.data(), starts.data(),
                 pin_ids.data(), &ierr);
    EXPECT_EQ(ierr, ZOLTAN_FATAL);

    // The pattern is square, so there are 3 lists whether they belong to nets or to vertices; what
    // has to change is the reported format.
    h->set_storage_format(hypergraph::compressed_vertex);
    get_hg_size_cs_fn(h.get(), &lists, &pins, &format, &ierr);
    EXPECT_EQ(format, ZOLTAN_COMPRESSED_VERTEX);
    EXPECT_EQ(lists, 3);
}

// Hand-made partitions of small patterns: where each column goes, and the row order.
struct placement_case {
    const char* why;
    std::vector<std::vector<unsigned>> columns; // 1-based rows per column
    std::vector<int> parts;                     // part of each row
    int num_parts;
    // Sets the state of the source matrix, on which the map decides whether to fill the border
    // lists.
    bool preordered;
    // First new column of each part, then of the border, then one past the last column. {1, 2, 3,
    // 4} with two parts means one column in each part and one in the border; equal neighbours mark
    // an empty range.
    std::vector<int> col_start;
    // The old column at each new position, internal columns part by part and then the border. Slot
    // 0 is unused, as in the row list.
    std::vector<int> col_new2old;
    // Rows stay grouped by part. When preordered, the own rows of a part's internal columns come
    // first and its leftover rows, which go to the border, follow.
    std::vector<int> row_new2old;
    // First border row of each part, counted from 1, then one past the last. {1, 3, 5} gives each
    // of two parts two border rows.
    std::vector<unsigned> rowborder_start;
    // For each border row, the position within the border of the column with the same old number.
    // In the last case the first border row is old row 2, whose column is second in the border,
    // hence the 2 in slot 1.
    std::vector<int> border_row2col;
};

TEST(PartMap, ColumnsGoToTheirPartOnlyWhenEveryEntryAndTheirOwnRowLieThere) {
    const std::vector<placement_case> cases = {
        {"one part: everything internal, no border",
         {{1, 2}, {1, 2, 3}, {2, 3}},
         {0, 0, 0},
         1,
         true,
         {1, 4, 4},
         {0, 1, 2, 3},
         {0, 1, 2, 3},
         {1, 1},
         {0}},
        {"column 2's entries all lie in part 0 but its own row 2 is in part 1: border",
         {{1}, {1}, {3}},
         {0, 1, 1},
         2,
         true,
         {1, 2, 3, 4},
         {0, 1, 3, 2},
         {0, 1, 3, 2},
         {1, 1, 2},
         {0, 1}},
        {"single-entry columns: in their own row's part internal, in another part's row border",
         {{1}, {3}, {3}},
         {0, 0, 1},
         2,
         false,
         {1, 2, 3, 4},
         {0, 1, 3, 2},
         {0, 1, 2, 3},
         {1, 2, 2},
         {}},
        {"not preordered: rows of a part in increasing order, no border lists",
         {{1, 3}, {2}, {1, 3}},
         {1, 0, 1},
         2,
         false,
         {1, 2, 4, 4},
         {0, 2, 1, 3},
         {0, 2, 1, 3},
         {1, 1, 1},
         {}},
        {"preordered, every column cut: Schur rows keep their own columns, part after part",
         {{1, 2}, {1, 2}, {3, 4}, {2, 4}},
         {1, 0, 0, 1},
         2,
         true,
         {1, 1, 1, 5},
         {0, 1, 2, 3, 4},
         {0, 2, 3, 1, 4},
         {1, 3, 5},
         {0, 2, 3, 1, 4}},
    };
    for (const placement_case& c : cases) {
        SCOPED_TRACE(c.why);
        bsmp source(false);
        // The state has to be set before the map is made and set up, since is_preordered() and the
        // border lists follow it. The source holds no elements: the pattern comes from the graph's
        // own lists.
        source.state = c.preordered ? matrix::Preordered : matrix::Initial;
        auto h = graph_of(c.columns);
        h->set_bsmp(&source);
        part_map map(h.get(), c.num_parts, c.parts.data());
        ASSERT_TRUE(map.setup());
        EXPECT_EQ(map.get_col_start(), c.col_start);
        EXPECT_EQ(map.get_col_new2old(), c.col_new2old);
        EXPECT_EQ(map.get_row_new2old(), c.row_new2old);
        EXPECT_EQ(map.get_rowborder_start(), c.rowborder_start);
        EXPECT_EQ(map.get_border_row2col(), c.border_row2col);
        EXPECT_EQ(map.is_preordered(), c.preordered);
        for (int k = 1; k <= map.get_size(); ++k) {
            // Going from new to old and back must return k. Holding for k = 1..n, this also shows
            // that no old number occurs twice.
            EXPECT_EQ(map.get_col_old2new()[at(map.get_col_new2old()[at(k)])], k);
            EXPECT_EQ(map.get_row_old2new()[at(map.get_row_new2old()[at(k)])], k);
        }
    }
}

TEST(PartMap, AColumnWithoutEntriesOrABadPinIsRefused) {
    bsmp source(false);
    for (auto columns :
         std::vector<std::vector<std::vector<unsigned>>>{{{1, 2}, {}, {3}}, {{1, 2}, {7}, {3}}}) {
        auto h = graph_of(columns);
        h->set_bsmp(&source);
        std::vector<int> parts{0, 1, 1};
        // The first pattern has an empty second column, the second names row 7 among three rows.
        // Only three part numbers are supplied, so looking up the part of row 7 would read beyond
        // them; setup() has to return false first.
        part_map map(h.get(), 2, parts.data());
        EXPECT_FALSE(map.setup());
    }
}

// The 30 x 30 grid with four sources, partitioned by Zoltan.
class ZoltanGrid : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        set_ordering_options();
        grid = grid_mna(30, 30, {0, 29, 435, 899}, 7);
        source = preordered_bsmp(grid);
        graph.reset(source->create_hypergraph());
    }
    mna_matrix grid;
    // Declared before the graph because the graph points back to this matrix: members are
    // destroyed in reverse order, so the graph goes first.
    std::unique_ptr<bsmp> source;
    std::unique_ptr<hypergraph> graph;
};

TEST_P(ZoltanGrid, MapCoversEveryRowAndColumnOnce) {
    const int P = GetParam();
    partitioner_zoltan zoltan(P);
    ASSERT_TRUE(zoltan.is_ready());
    EXPECT_GE(zoltan.get_mem_usage(), sizeof(partitioner_zoltan));
    std::unique_ptr<part_map> map(graph->create_part_map(&zoltan));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(graph->get_last_partitioner(), &zoltan);
    ASSERT_TRUE(map->setup());
    const int n = grid.n, B = map->get_border_size();
    ASSERT_EQ(map->get_size(), n);
    int cols = 0, rows = 0, leftover = 0;
    std::set<int> used;
    for (int p = 0; p < P; ++p) {
        cols += map->get_part_cols(p);
        rows += map->get_part_rows(p);
        leftover += map->get_part_rows(p) - map->get_part_cols(p);
        // An internal column brings its own row into its part, so a part cannot have fewer rows
        // than columns; the surplus rows belong to the border.
        EXPECT_GE(map->get_part_rows(p), map->get_part_cols(p));
        if (P > 1) {
            // The bound is a quarter of an even share. With n = 904 unknowns (900 nodes and 4
            // source branches) and 4 parts, each part needs more than 56 internal columns, where
            // an even share would be 226.
            EXPECT_GT(map->get_part_cols(p), n / (4 * P)) << "Zoltan balances the parts";
        }
        used.insert(p);
    }
    EXPECT_EQ(cols + B, n);
    EXPECT_EQ(rows, n);
    // The rows of the parts add up to n and their columns to n - B, so the surplus rows must
    // number exactly B. This is what makes the Schur block square.
    EXPECT_EQ(leftover, B);
    EXPECT_EQ(map->get_rowborder_start()[at(P)], static_cast<unsigned>(B + 1));
    if (P == 1) {
        EXPECT_EQ(B, 0);
    } else {
        EXPECT_GT(B, 0);
    }

    // Every entry of an internal column of part p lies in a row of part p; rows of part p
    // are exactly the rows Zoltan put there, the first cols_p of them the own rows of its
    // internal columns.
    const MatrixFrame* f = source->get_frame();
    for (int p = 0; p < P; ++p) {
        const int c0 = map->get_col_start()[at(p)], r0 = map->get_row_start()[at(p)];
        for (int k = 0; k < map->get_part_cols(p); ++k) {
            const int col = map->get_col_new2old()[at(c0 + k)];
            // The k-th row and the k-th column of a part carry the same old number, so the
            // diagonal of the part's internal block is the matrix's own diagonal.
            EXPECT_EQ(map->get_row_new2old()[at(r0 + k)], col);
            for (const MatrixElement* e = f->ColumnHead[col]; e != nullptr; e = e->NextInCol)
                EXPECT_EQ(map->get_part()[at(e->Row) - 1], p);
        }
        for (int k = 0; k < map->get_part_rows(p); ++k)
            EXPECT_EQ(map->get_part()[at(map->get_row_new2old()[at(r0 + k)]) - 1], p);
    }
    // The border lists are inverse permutations, and Schur row i keeps its own column.
    ASSERT_EQ(map->get_border_row2col().size(), at(B) + 1);
    ASSERT_EQ(map->get_border_col2row().size(), at(B) + 1);
    // Both lists count from 1 within the border, so slot 0 is left out of the round trip.
    for (int i = 1; i <= B; ++i) {
        EXPECT_EQ(map->get_border_col2row()[at(map->get_border_row2col()[at(i)])],
                  static_cast<unsigned>(i));
    }
    for (int p = 0; p < P; ++p) {
        const unsigned s0 = map->get_rowborder_start()[at(p)];
        // Skips the part's own rows, so that r0 + j runs over its surplus rows in step with border
        // row s0 + j.
        const int r0 = map->get_row_start()[at(p)] + map->get_part_cols(p);
        for (int j = 0; j < map->get_part_rows(p) - map->get_part_cols(p); ++j) {
            const int own_row = map->get_row_new2old()[at(r0 + j)];
            const int position = map->get_border_row2col()[s0 + static_cast<unsigned>(j)];
            // col_start[P] is the first border column and position counts from 1, hence the - 1.
            // In the last hand-made case part 1 starts at border row 3, whose position is 1: new
            // column 1 + 1 - 1 = 1 is old column 1, the same number as that row.
            EXPECT_EQ(map->get_col_new2old()[at(map->get_col_start()[at(P)] + position - 1)],
                      own_row);
        }
    }
    // Five lists of n four-byte numbers are the least the map holds: the part of each row, and
    // both directions of the row and the column order.
    EXPECT_GT(map->get_mem_usage(), sizeof(part_map) + 4 * at(5 * n));
}

INSTANTIATE_TEST_SUITE_P(Parts, ZoltanGrid, ::testing::Values(1, 2, 4));

TEST(Partitioner, AFailingPartitionGivesNoMap) {
    // The hypergraph claims more nets than its lists hold: the query refuses and Zoltan
    // reports the failure.
    hypergraph h(6, 3, hypergraph::compressed_edge);
    for (int s : {0, 1, 2})
        h.insert_vtxedge_pos(s);
    for (unsigned p : {1U, 2U})
        h.insert_pin(p);
    partitioner_zoltan zoltan(2);
    // Without this check a partitioner that never started could also give a null map, and the test
    // would pass for the wrong reason.
    ASSERT_TRUE(zoltan.is_ready());
    EXPECT_EQ(h.create_part_map(&zoltan), nullptr);
}

TEST(Partitioner, TheTunedConstructorPartitionsToo) {
    set_ordering_options();
    mna_matrix grid = grid_mna(12, 12, {0}, 3);
    auto source = preordered_bsmp(grid);
    std::unique_ptr<hypergraph> h(source->create_hypergraph());
    partitioner_zoltan zoltan(3, "1", "1.05", "ipm", "auto", "1.0", "max", "none", "hyperedges",
                              "0.5");
    zoltan.set_seed(11);
    std::unique_ptr<part_map> map(h->create_part_map(&zoltan));
    ASSERT_NE(map, nullptr);
    // A part that received no row would be missing from the set, so equality demands that all
    // three are used and that no other number appears.
    std::set<int> parts(map->get_part().begin(), map->get_part().end());
    EXPECT_EQ(parts, (std::set<int>{0, 1, 2}));
    EXPECT_TRUE(map->setup());
}

TEST(Partitioner, MpiStartsWithTheSelfTransportOnly) {
    // A single process needs no network or device transport, nor the topology plug-ins that
    // look for GPUs and PCI devices; those MPI would otherwise open probe the machine's
    // hardware at start-up, which is slow and fails on some machines.
    partitioner_zoltan zoltan(2);
    // The partitioner has to be up before the scan, because the libraries looked for are loaded
    // when MPI starts.
    ASSERT_TRUE(zoltan.is_ready());
    // Linux lists every file mapped into the process here, one line per mapping. Names are matched
    // as substrings, so paths and version suffixes do not matter, and the set folds the several
    // mappings of one library together.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    std::set<std::string> loaded;
    while (std::getline(maps, line))
        for (const char* name :
             {"mca_pml_ucx", "libucp", "mca_btl_openib", "libfabric", "mca_btl_tcp", "hwloc_gl",
              "hwloc_opencl", "hwloc_pci", "libOpenCL", "libX11", "mca_btl_self"})
            if (line.find(name) != std::string::npos)
                loaded.insert(name);
    // Equality checks both sides: the unwanted libraries are absent, and finding mca_btl_self
    // proves that the scan does see MPI's plug-ins.
    EXPECT_EQ(loaded, (std::set<std::string>{"mca_btl_self"}));
}

} // namespace
} // namespace voltaic::matrix::test
