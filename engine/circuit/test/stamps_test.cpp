// The stamps store: where each reservation is filed, how ground indices degrade an entry
// without changing the signs that survive, what it owns, and the list-wide operations.
#include "voltaic/circuit/stamps.h"

#include "voltaic/circuit/matrix_pair.h"
#include "voltaic/circuit/vector_loader_base.h"

#include "dense_test_matrix.h"
#include "voltaic_test/capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace voltaic::solver;
using voltaic_test::dense_test_matrix;
namespace sid = voltaic::stamp_id;

namespace {

// Every list of the store with its name, for "which list holds this entry" questions.
std::vector<std::pair<char const*, std::size_t>> list_sizes(stamps const& s) {
    // A list missing from this table would make its entries read as unfiled in filed_in, so a new
    // list of the store needs a line here. The order matters too: filed_in writes the names in
    // this order and the tests compare its text literally.
    return {{"linear_static", s.linear_static.size()},
            {"nonlinear_static", s.nonlinear_static.size()},
            {"linear_dynamic", s.linear_dynamic.size()},
            {"nonlinear_dynamic", s.nonlinear_dynamic.size()},
            {"parallel_gmin", s.parallel_gmin.size()},
            {"freq_static", s.freq_static.size()},
            {"freq_dynamic", s.freq_dynamic.size()},
            {"norton", s.norton.size()},
            {"static_rhs_pairs", s.static_rhs_pairs.size()},
            {"dynamic_rhs_pairs", s.dynamic_rhs_pairs.size()},
            {"source_rhs_pairs", s.source_rhs_pairs.size()},
            {"norton_rhs_pairs", s.norton_rhs_pairs.size()},
            {"noise_rhs_pairs", s.noise_rhs_pairs.size()},
            {"static_rhs_singles", s.static_rhs_singles.size()},
            {"dynamic_rhs_singles", s.dynamic_rhs_singles.size()},
            {"source_rhs_singles", s.source_rhs_singles.size()},
            {"norton_rhs_singles", s.norton_rhs_singles.size()}};
}

// The names of the lists holding something ("" for none).
std::string filed_in(stamps const& s) {
    // One entry gives the bare name and more give the name with a count, joined by commas: two
    // source pairs and one source single read "source_rhs_pairs*2,source_rhs_singles". Comparing
    // this text checks the expected list and, at the same time, that the other lists are empty.
    std::string out;
    for (auto const& [name, n] : list_sizes(s))
        if (n)
            out += (out.empty() ? "" : ",") + std::string(name) +
                   (n > 1 ? "*" + std::to_string(n) : "");
    return out;
}

} // namespace

// Every pattern of ground indices in a quartet (1, 2; 3, 4): the entry that results writes
// exactly the quartet's entries that do not lie in a ground row or column, with their signs.
TEST(stamps_reservation, quartet_degrades_keeping_the_surviving_signs) {
    struct row {
        unsigned zero_mask; // bit 0 row1, 1 row2, 2 col1, 3 col2
        // The codes as get_stamp_type returns them: 0 singleton, 1 negated singleton, 2 row
        // doublet, 3 column doublet, 4 quartet.
        std::int32_t type;
        // Whether linear_static holds the entry. An unfiled entry is still returned to the caller,
        // and its get_elements and load must still work.
        bool filed;
    };
    // The sixteen rows are the sixteen values of the mask. Mask 0x9 grounds row1 and col2 and
    // leaves indices (0, 2; 3, 0): of the quartet's four cells only (2, 3) has no ground index,
    // and its sign is minus, hence a negated singleton. Only masks 0x3, 0xc and 0xf stay unfiled;
    // a singleton with just one ground index is filed although it adds nothing to the solved part.
    row const rows[] = {
        {0x0, 4, true},  // a full quartet
        {0x2, 2, true},  // row doublet (row1; col1, col2)
        {0x1, 2, true},  // row doublet (row2; col2, col1)
        {0x8, 3, true},  // column doublet (row1, row2; col1)
        {0x4, 3, true},  // column doublet (row2, row1; col2)
        {0x3, 2, false}, // row doublet on the ground row: nothing to solve
        {0x5, 0, true},  // singleton (row2, col2)
        {0x9, 1, true},  // negated singleton (row2, col1)
        {0x6, 1, true},  // negated singleton (row1, col2)
        {0xa, 0, true},  // singleton (row1, col1)
        {0xc, 3, false}, // column doublet on the ground column
        {0x7, 1, true},  // negated singleton (0, col2): filed, though it writes only ground
        {0xb, 0, true},  // singleton (0, col1)
        {0xd, 0, true},  // singleton (row2, 0)
        {0xe, 0, true},  // singleton (row1, 0)
        {0xf, 0, false}, // singleton (0, 0)
    };
    for (auto const& r : rows) {
        SCOPED_TRACE("zero mask " + std::to_string(r.zero_mask));
        // Four different indices put the quartet's four values into four different cells, so a
        // swapped index or a wrong sign cannot cancel against another term.
        std::uint64_t idx[4] = {1, 2, 3, 4};
        for (int b = 0; b < 4; ++b)
            if (r.zero_mask & (1u << b))
                idx[b] = 0;
        double v = 2.5;
        stamps s;
        stamp* e = s.get_quartet(idx[0], idx[1], idx[2], idx[3], &v, sid::linear_static);
        // Stops the test here, because the lines below use the entry, including the ones that are
        // filed nowhere.
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->get_stamp_type(), r.type);
        EXPECT_EQ(filed_in(s), r.filed ? "linear_static" : "");
        if (r.filed) {
            // The list must hold the very pointer the caller got, not another entry of the same
            // type.
            EXPECT_EQ(s.linear_static[0], e);
        }

        // m is written by the entry itself and want by the plain four-term formula below, so the
        // degraded classes are checked against the undegraded definition. get_elements has to come
        // before load: it ties the entry to its cells in m, and load then adds the value there.
        dense_test_matrix m, want;
        e->get_elements(m);
        e->load();
        // Leaves out a term with a ground row or column, which is the rule that the degraded
        // entries must reproduce.
        auto put = [&](std::uint64_t row, std::uint64_t col, double val) {
            if (row && col)
                want.a[row][col] += val;
        };
        // Plus on (row1, col1) and (row2, col2), minus on the two crossed cells. With mask 0 this
        // gives 2.5 at (1, 3) and (2, 4) and -2.5 at (1, 4) and (2, 3).
        put(idx[0], idx[2], v);
        put(idx[1], idx[3], v);
        put(idx[0], idx[3], -v);
        put(idx[1], idx[2], -v);
        // Compares the whole matrix, not just the expected cells, so a value written to a wrong
        // place fails as well as a missing one.
        for (int i = 0; i < dense_test_matrix::size; ++i)
            for (int j = 0; j < dense_test_matrix::size; ++j)
                EXPECT_DOUBLE_EQ(m.at(i, j), want.at(i, j)) << "(" << i << ", " << j << ")";
    }
}

// Using the same node pair for rows and columns gives a conductance: g on (3, 3) and (5, 5), -g on
// (3, 5) and (5, 3). With node 4 against ground only the term on (4, 4) is left, so the quartet
// call returns a plain singleton.
TEST(stamps_reservation, conductance_between_two_nodes_and_to_ground) {
    double g = 1e-3;
    stamps s;
    auto* q = s.get_quartet(3, 5, 3, 5, &g, sid::linear_static);
    auto* single = s.get_quartet(4, 0, 4, 0, &g, sid::linear_static);
    EXPECT_EQ(q->get_stamp_type(), 4);
    ASSERT_EQ(single->get_stamp_type(), 0);
    EXPECT_EQ(single->get_row1(), 4u);
    EXPECT_EQ(single->get_col1(), 4u);
    EXPECT_EQ(filed_in(s), "linear_static*2");
}

// The smaller reservations degrade by the same rule when called directly. A doublet whose shared
// index is ground keeps its type but is not filed, while a singleton is left out only when both of
// its indices are ground.
TEST(stamps_reservation, doublets_and_singletons_at_ground) {
    double v = 1;
    struct row {
        char const* why;
        // Takes the store as an argument because each row runs on a fresh one, so filed_in shows
        // the outcome of that single reservation.
        std::function<stamp*(stamps&)> reserve;
        std::int32_t type;
        bool filed;
    };
    // A doublet adds at its first cell and subtracts at its second. In (3; 0, 4) the first column
    // is ground, so what survives is the minus term at (3, 4) and the type is 1, not 0. The column
    // doublet (0, 2; 4) loses its first row in the same way and keeps minus at (2, 4).
    row const rows[] = {
        {"singleton (r, 0) is filed",
         [&](stamps& s) { return s.get_singleton(3, 0, &v, sid::linear_static); }, 0, true},
        {"singleton (0, 0) is not",
         [&](stamps& s) { return s.get_singleton(0, 0, &v, sid::linear_static); }, 0, false},
        {"negated singleton (0, c) is filed",
         [&](stamps& s) { return s.get_neg_singleton(0, 2, &v, sid::linear_static); }, 1, true},
        {"row doublet with ground first column",
         [&](stamps& s) { return s.get_row_doublet(3, 0, 4, &v, sid::linear_static); }, 1, true},
        {"row doublet on the ground row",
         [&](stamps& s) { return s.get_row_doublet(0, 1, 2, &v, sid::linear_static); }, 2, false},
        {"column doublet with ground first row",
         [&](stamps& s) { return s.get_col_doublet(0, 2, 4, &v, sid::linear_static); }, 1, true},
        {"column doublet on the ground column",
         [&](stamps& s) { return s.get_col_doublet(1, 2, 0, &v, sid::linear_static); }, 3, false},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        stamps s;
        auto* e = r.reserve(s);
        EXPECT_EQ(e->get_stamp_type(), r.type);
        EXPECT_EQ(filed_in(s), r.filed ? "linear_static" : "");
    }
}

// Each kind goes to its list; kinds without a list report and leave the entry unfiled.
TEST(stamps_reservation, filing_by_kind) {
    struct row {
        // Held as a plain number so that the table can also carry 10 and -1, for which no list
        // exists.
        int kind;
        char const* matrix_list; // "" = INTERNAL-5
        char const* pair_list;   // "" = the unknown-kind line with the kind
        char const* single_list; // "" = the unknown-kind line without it
    };
    // A kind can have a list for one sort of entry and none for another: 0 files matrix entries
    // only, 7 files right-hand sides only, and 9 files pairs but no singles. The ownership tests
    // below rely on such gaps to get refused entries.
    row const rows[] = {
        {0, "linear_static", "", ""},
        {1, "linear_dynamic", "", ""},
        {2, "nonlinear_static", "static_rhs_pairs", "static_rhs_singles"},
        {3, "nonlinear_dynamic", "dynamic_rhs_pairs", "dynamic_rhs_singles"},
        {4, "freq_static", "", ""},
        {5, "freq_dynamic", "", ""},
        {6, "parallel_gmin", "", ""},
        {7, "", "source_rhs_pairs", "source_rhs_singles"},
        {8, "norton", "norton_rhs_pairs", "norton_rhs_singles"},
        {9, "", "noise_rhs_pairs", ""},
        {10, "", "", ""},
        {-1, "", "", ""},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE("kind " + std::to_string(r.kind));
        auto kind = static_cast<sid::et_kind>(r.kind);
        double v = 1;
        {
            stamps s;
            // Refused matrix entries are reported as a message on a channel, while refused
            // right-hand sides are printed to standard output, so the blocks need two sorts of
            // capture.
            voltaic_test::message_capture cap;
            s.get_quartet(1, 2, 1, 2, &v, kind);
            EXPECT_EQ(filed_in(s), r.matrix_list);
            // Stays empty for a kind that has a list, so the comparison also checks that a filed
            // entry reports nothing.
            std::vector<std::string> want;
            if (!*r.matrix_list)
                want.push_back("vlt/error INTERNAL-5 " + std::to_string(r.kind));
            EXPECT_EQ(cap.lines(), want);
        }
        {
            stamps s;
            voltaic_test::stdout_capture out;
            // The rows differ and neither is ground, so an unfiled pair here is due to its kind
            // and not to the equal-rows rule tested below.
            s.get_rhs_pair(1, 2, &v, kind);
            EXPECT_EQ(filed_in(s), r.pair_list);
            EXPECT_EQ(out.text(),
                      *r.pair_list ? "" : "UNKNOWN RHS PAIR TYPE " + std::to_string(r.kind) + "\n");
        }
        {
            stamps s;
            voltaic_test::stdout_capture out;
            // The text for a refused single names no kind, unlike the one for a refused pair.
            s.get_rhs_single(1, &v, kind);
            EXPECT_EQ(filed_in(s), r.single_list);
            EXPECT_EQ(out.text(), *r.single_list ? "" : "UNKNOWN RHS PAIR TYPE\n");
        }
    }
}

// One store is used throughout, so the filed_in texts add up from step to step. A pair subtracts
// its value at the first row and adds it at the second; with equal rows the two cancel, and that
// is the case the store leaves out. One ground row does not make a pair useless, because the other
// row still receives its value.
TEST(stamps_reservation, right_hand_side_entries_at_ground) {
    double v = 1;
    stamps s;
    s.get_rhs_pair(4, 4, &v, sid::source); // no current flows between a node and itself
    EXPECT_EQ(filed_in(s), "");
    s.get_rhs_pair(0, 4, &v, sid::source);
    s.get_rhs_pair(4, 0, &v, sid::source);
    EXPECT_EQ(filed_in(s), "source_rhs_pairs*2");
    s.get_rhs_single(0, &v, sid::source); // singles are filed even at ground
    EXPECT_EQ(filed_in(s), "source_rhs_pairs*2,source_rhs_singles");
}

namespace {

// Counts only the three counted classes below, not the entries that the reservations make. It is a
// global that outlives each test, so a test has to set it to zero before it starts counting.
int gDestroyed = 0;

// The override compiles only if the base destructor is virtual, and that is what lets the store
// delete a derived entry through a pointer to stamp.
struct counted_stamp : stamp {
    counted_stamp(double* v, sid::et_kind k) : stamp(v, k) {}
    ~counted_stamp() override { ++gDestroyed; }
};
// Rows 1 and 2 are different and not ground, so only the kind decides whether the pair is filed.
struct counted_pair : rhs_pair {
    counted_pair(double* v, sid::et_kind k) : rhs_pair(1, 2, v, k) {}
    ~counted_pair() override { ++gDestroyed; }
};
struct counted_single : rhs_single {
    counted_single(double* v, sid::et_kind k) : rhs_single(1, v, k) {}
    ~counted_single() override { ++gDestroyed; }
};

} // namespace

// Passing an entry to a save function hands over its ownership even when its kind is refused, so
// the caller must not delete it.
TEST(stamps_ownership, every_entry_handed_over_is_deleted_once_filed_or_not) {
    gDestroyed = 0;
    double v = 1;
    {
        // Both captures keep the reports of the refused entries out of the test output. Declared
        // before the store, they also end after it.
        voltaic_test::message_capture quiet;
        voltaic_test::stdout_capture quiet_out;
        stamps s;
        s.save_stamp(new counted_stamp(&v, sid::linear_static));
        s.save_stamp(new counted_stamp(&v, sid::source)); // refused kind
        s.save_rhs_pair(new counted_pair(&v, sid::nonlinear_static));
        s.save_rhs_pair(new counted_pair(&v, sid::linear_static)); // refused kind
        s.save_rhs_single(new counted_single(&v, sid::source));
        s.save_rhs_single(new counted_single(&v, sid::noise)); // refused kind
        // Reservations that stay unfiled belong to the store as well (run under LeakSanitizer).
        s.get_singleton(0, 0, &v, sid::linear_static);
        s.get_rhs_pair(3, 3, &v, sid::source);
        s.get_quartet(0, 0, 1, 2, &v, sid::linear_static);
        // A refused entry is not deleted at once: it stays alive until the store ends, as the
        // filed ones do.
        EXPECT_EQ(gDestroyed, 0);
    }
    // Two entries of each counted class were handed over, one filed and one refused. A smaller
    // count means that a handed entry was left behind; the three reservations above are not
    // counted.
    EXPECT_EQ(gDestroyed, 6);
}

// The reservations' entries share blocks of the store and handed entries keep their own
// allocation: over many blocks of every entry class, mixed with handed entries, each entry
// keeps its own class and value slot (no two share bytes), its list order, and ends once
// (handed ones by delete: a made one deleted, or a handed one left, shows under the
// sanitizers).
TEST(stamps_ownership, made_and_handed_entries_over_many_blocks_stay_apart_and_end_once) {
    struct size_case {
        std::uint64_t reservations;
        // An entry of each counted class is handed over whenever k is a multiple of this number,
        // and k = 0 counts. With {86, 3} that happens at 0, 3, ..., 84, which is 29 times and
        // gives 87 handed entries.
        std::uint64_t handed_every; // 0: none handed
    };
    size_case const cases[] = {{1, 0},   {1, 1},     {85, 0},     {86, 3},
                               {700, 7}, {20000, 0}, {20000, 101}};
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.reservations) + " reservations, a handed entry every " +
                     std::to_string(c.handed_every));
        // Reset for each case, since the count is compared with this case's handed entries alone.
        gDestroyed = 0;
        double v = 1;
        int handed = 0;
        {
            voltaic_test::stdout_capture quiet_out;
            stamps s;
            // Sized in full before the loop, because the entries keep pointers to its elements and
            // a growing vector would move them. One slot for each reservation makes an overwritten
            // value pointer show up as the slot of another entry.
            std::vector<double> slots(c.reservations, 0.0);
            struct made_entry {
                stamp* e;
                std::int32_t type;
                double* slot;
            };
            std::vector<made_entry> made;
            // Pairs and singles go in through their common base, in reservation order; the check
            // below depends on their strict alternation.
            std::vector<std::pair<rhs*, double*>> made_rhs;
            for (std::uint64_t k = 0; k < c.reservations; ++k) {
                // Starts at 1, so no index is ground and each reservation keeps the class it was
                // asked for.
                std::uint64_t const r = k + 1;
                double* const slot = &slots[k];
                // Every class a reservation makes, in turn (one to four indices).
                switch (k % 7) {
                case 0:
                    made.push_back(
                        {s.get_quartet(r, r + 1, r, r + 1, slot, sid::linear_static), 4, slot});
                    break;
                case 1:
                    made.push_back({s.get_singleton(r, r, slot, sid::linear_static), 0, slot});
                    break;
                case 2:
                    made.push_back({s.get_neg_singleton(r, r, slot, sid::linear_static), 1, slot});
                    break;
                case 3:
                    made.push_back(
                        {s.get_row_doublet(r, r, r + 1, slot, sid::linear_static), 2, slot});
                    break;
                case 4:
                    made.push_back(
                        {s.get_col_doublet(r, r + 1, r, slot, sid::linear_static), 3, slot});
                    break;
                case 5:
                    made_rhs.emplace_back(s.get_rhs_pair(r, r + 1, slot, sid::source), slot);
                    break;
                default:
                    made_rhs.emplace_back(s.get_rhs_single(r, slot, sid::source), slot);
                    break;
                }
                if (c.handed_every != 0 && k % c.handed_every == 0) {
                    // Of the three entries handed over here, only this one enters linear_static,
                    // between the made ones.
                    s.save_stamp(new counted_stamp(&v, sid::linear_static));
                    // Filed by kind nonlinear_static in static_rhs_pairs, so it does not shift the
                    // positions in source_rhs_pairs that are checked below.
                    s.save_rhs_pair(new counted_pair(&v, sid::nonlinear_static));
                    s.save_rhs_single(new counted_single(&v, sid::noise)); // no list: unfiled
                    handed += 3;
                }
            }
            std::size_t at = 0;
            for (stamp* e : s.linear_static) {
                // Walks the list against the made entries and steps over the handed ones. An entry
                // that is lost or out of order stops the advance, and the count after the loop
                // then falls short. The bound is needed because handed entries can follow the last
                // made one: with {1, 1} the list is one made entry and one handed.
                if (at < made.size() && e == made[at].e) {
                    EXPECT_EQ(e->get_stamp_type(), made[at].type) << "entry " << at;
                    EXPECT_EQ(e->value, made[at].slot) << "entry " << at;
                    ++at;
                }
            }
            EXPECT_EQ(at, made.size()) << "the made entries in reservation order";
            // A third of the handed entries went into this list.
            EXPECT_EQ(s.linear_static.size(), made.size() + static_cast<std::size_t>(handed / 3));
            std::size_t pairs = 0;
            std::size_t singles = 0;
            for (std::size_t k = 0; k < made_rhs.size(); ++k) {
                // Cases 5 and 6 of the switch follow each other, so even positions of made_rhs are
                // pairs and odd ones singles, whatever the number of reservations. Each list is
                // read with its own counter, and the casts give both branches one type.
                rhs* const filed = k % 2 == 0 ? static_cast<rhs*>(s.source_rhs_pairs[pairs++])
                                              : static_cast<rhs*>(s.source_rhs_singles[singles++]);
                EXPECT_EQ(made_rhs[k].first, filed);
                EXPECT_EQ(filed->value, made_rhs[k].second);
            }
            // The store has grown over many reservations by now, and that must not have ended an
            // entry that was handed to it.
            EXPECT_EQ(gDestroyed, 0);
        }
        EXPECT_EQ(gDestroyed, handed);
    }
}

// Marks the indices an entry uses. Rows and columns both go into the first vector; the second is
// passed but stays as it was.
TEST(stamps_marks, only_linear_and_nonlinear_entries_mark_and_all_in_the_first_vector) {
    double v = 1;
    stamps s;
    s.get_quartet(1, 2, 1, 2, &v, sid::freq_static);
    s.get_singleton(3, 3, &v, sid::parallel_gmin);
    std::vector<std::uint64_t> rows(8, 0), cols(8, 0);
    s.mark_row_col(rows, cols);
    // Entries of kinds freq_static and parallel_gmin leave no mark, although they use the indices
    // 1, 2 and 3.
    EXPECT_EQ(rows, std::vector<std::uint64_t>(8, 0));

    s.get_row_doublet(4, 5, 6, &v, sid::linear_dynamic);
    s.get_singleton(7, 0, &v, sid::nonlinear_dynamic);
    s.mark_row_col(rows, cols);
    // The doublet marks 4, 5 and 6 and the singleton marks 7 and also 0: the ground index is
    // marked like the others.
    EXPECT_EQ(rows, (std::vector<std::uint64_t>{1, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(cols, std::vector<std::uint64_t>(8, 0));

    // Index 8 lies just past the eight elements. The vectors must have one element more than the
    // highest index in use, or the call throws.
    s.get_singleton(8, 1, &v, sid::linear_static);
    EXPECT_THROW(s.mark_row_col(rows, cols), std::out_of_range);
}

// The values are sums of powers of two, so the sums below are exact and the vectors can be
// compared with plain equality.
TEST(stamps_loading, list_loads_add_each_list_into_its_own_elements) {
    double g1 = 2, g2 = 0.25, i1 = 1.5, i2 = -0.5;
    stamps s;
    s.get_quartet(1, 2, 1, 2, &g1, sid::linear_static);
    s.get_quartet(2, 0, 2, 0, &g2, sid::nonlinear_static);
    s.get_quartet(1, 3, 1, 3, &g2, sid::linear_dynamic);
    dense_test_matrix m;
    // The loads add through the cells found here, so this has to run for a list before the list is
    // loaded.
    for (auto* list : {&s.linear_static, &s.nonlinear_static, &s.linear_dynamic})
        for (auto* e : *list)
            e->get_elements(m);
    s.load_linear_static();
    EXPECT_DOUBLE_EQ(m.at(1, 1), 2);
    EXPECT_DOUBLE_EQ(m.at(2, 2), 2);
    // Adds 0.25 to the 2 that the first load left on (2, 2); a load does not clear the matrix.
    s.load_nonlinear_static();
    EXPECT_DOUBLE_EQ(m.at(2, 2), 2.25);
    s.load_linear_dynamic();
    EXPECT_DOUBLE_EQ(m.at(1, 1), 2.25);
    EXPECT_DOUBLE_EQ(m.at(1, 3), -0.25);
    s.load_freq_static(); // empty lists load nothing
    EXPECT_DOUBLE_EQ(m.at(1, 1), 2.25);

    // A pair subtracts at its first row and adds at its second, so (1, 2) with 1.5 gives -1.5 in
    // element 1 and 1.5 in element 2.
    s.get_rhs_pair(1, 2, &i1, sid::source);
    s.get_rhs_single(3, &i2, sid::source);
    s.get_rhs_pair(0, 3, &i1, sid::nonlinear_static);
    s.get_rhs_pair(2, 3, &i2, sid::nonlinear_dynamic);
    s.get_rhs_pair(1, 0, &i1, sid::noise);
    struct row {
        char const* why;
        std::function<void(double*)> load;
        std::vector<double> want;
    };
    // Element 0 is written like the others: the static pair (0, 3) puts -1.5 there, so the vector
    // needs a place for ground. The dynamic pair (2, 3) has the value -0.5 and therefore adds 0.5
    // at row 2 and takes 0.5 from row 3.
    row const rows[] = {
        {"source pairs", [&](double* b) { s.load_source_rhs_pairs(b); }, {0, -1.5, 1.5, 0}},
        {"source singles", [&](double* b) { s.load_source_rhs_singles(b); }, {0, 0, 0, -0.5}},
        {"static pairs", [&](double* b) { s.load_static_rhs_pairs(b); }, {-1.5, 0, 0, 1.5}},
        {"dynamic pairs", [&](double* b) { s.load_dynamic_rhs_pairs(b); }, {0, 0, 0.5, -0.5}},
        {"noise pairs", [&](double* b) { s.load_noise_rhs_pairs(b); }, {1.5, -1.5, 0, 0}},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::vector<double> b(4, 0.0);
        r.load(b.data());
        EXPECT_EQ(b, r.want);
    }
    std::vector<double> b(4, 0.0), abs(4, 0.0);
    // The two loads add into the same vectors. Row 3 gets 1.5 - 0.5 = 1.0 in b but 1.5 + 0.5 = 2.0
    // in abs, which sums the magnitudes and so shows how much has cancelled.
    s.load_sum_static_rhs_pairs(b.data(), abs.data());
    s.load_sum_dynamic_rhs_pairs(b.data(), abs.data());
    EXPECT_EQ(b, (std::vector<double>{-1.5, 0, 0.5, 1.0}));
    EXPECT_EQ(abs, (std::vector<double>{1.5, 0, 0.5, 2.0}));
}

// This sets elements instead of adding to them. The order is part of the result: were the singles
// written before the pairs, the pair (1, 2) would overwrite element 2 and the 9 would be lost. A
// pair with a ground second row sets its first row to minus its value.
TEST(stamps_loading, source_solution_writes_pairs_then_singles) {
    double v1 = 2, v2 = 3, v3 = 9;
    stamps s;
    s.get_rhs_pair(0, 1, &v1, sid::source); // x1 = 2
    s.get_rhs_pair(1, 2, &v2, sid::source); // x2 = x1 + 3
    s.get_rhs_single(2, &v3, sid::source);  // then overwritten by the single
    s.get_rhs_pair(3, 0, &v2, sid::source); // x3 = -3
    double x[4] = {0, 0, 0, 0};
    s.load_source_solution(x);
    EXPECT_EQ(std::vector<double>(x, x + 4), (std::vector<double>{0, 2, 9, -3}));
}

TEST(stamps_loading, loader_registrations_of_each_list) {
    // Records the calls in order, with the sign telling add_minus from add_plus. A registration
    // for the ground row would appear as a 0, so the expected lists below also show that ground is
    // not registered.
    struct sink : vector_loader_base {
        void add_plus(std::uint64_t r, double*) override { rows.push_back(static_cast<int>(r)); }
        void add_minus(std::uint64_t r, double*) override { rows.push_back(-static_cast<int>(r)); }
        std::vector<int> rows;
    };
    double v = 1;
    stamps s;
    s.get_rhs_pair(1, 2, &v, sid::source);
    s.get_rhs_single(3, &v, sid::source);
    s.get_rhs_pair(4, 0, &v, sid::nonlinear_static);
    s.get_rhs_pair(0, 5, &v, sid::nonlinear_dynamic);
    sink a, b, c, d;
    s.setup_source_rhs_pairs(&a);
    s.setup_source_rhs_singles(&b);
    s.setup_static_rhs_pairs(&c);
    s.setup_dynamic_rhs_pairs(&d);
    // The second row of a pair is registered first, with plus, and then the first row with minus.
    EXPECT_EQ(a.rows, (std::vector<int>{2, -1}));
    EXPECT_EQ(b.rows, (std::vector<int>{3}));
    EXPECT_EQ(c.rows, (std::vector<int>{-4}));
    EXPECT_EQ(d.rows, (std::vector<int>{5}));

    s.get_quartet(1, 2, 1, 2, &v, sid::nonlinear_static);
    s.get_singleton(3, 3, &v, sid::nonlinear_dynamic);
    s.get_singleton(1, 1, &v, sid::linear_static); // not a loader list
    dense_test_matrix m;
    // The pairs made below carry the addresses of matrix cells, so the entries must have found
    // their cells first.
    for (auto* e : s.nonlinear_static)
        e->get_elements(m);
    for (auto* e : s.nonlinear_dynamic)
        e->get_elements(m);
    std::vector<matrix_pair> ps, pd;
    s.setup_nonlinear_static(ps);
    s.setup_nonlinear_dynamic(pd);
    // A full quartet gives one pair for each of its four cells.
    EXPECT_EQ(ps.size(), 4u);
    ASSERT_EQ(pd.size(), 1u);
    EXPECT_EQ(pd[0].target, &m.a[3][3]);
}

TEST(stamps_dump, all_matrix_lists_in_storage_order_starting_a_new_file) {
    // The process id in the name keeps test runs at the same time from writing to one file.
    auto file =
        std::filesystem::temp_directory_path() / ("stamps_dump_" + std::to_string(::getpid()));
    // The unnamed stream closes at the end of this statement, so the old text is on disk before
    // the dump has to replace it.
    std::ofstream(file) << "old contents\n";
    double v = 1;
    stamps s;
    s.get_singleton(1, 1, &v, sid::norton);
    s.get_singleton(2, 2, &v, sid::linear_dynamic);
    s.get_singleton(3, 3, &v, sid::linear_static);
    s.get_rhs_pair(1, 2, &v, sid::source); // not a matrix list
    s.dump_all_stamps(file.string(), false);
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // A line holds kind, type, row, column and value: "1 0 2 2 1" is kind 1, a singleton at (2,
    // 2), value 1. The norton entry was reserved first but comes last, since the lists set the
    // order.
    EXPECT_EQ(text, "0 0 3 3 1\n1 0 2 2 1\n8 0 1 1 1\n");
    // With true the text is added to the file; the false above replaced the old contents.
    stamps::dump_stamp(s.linear_static, file.string(), true);
    std::ifstream again(file);
    std::string more((std::istreambuf_iterator<char>(again)), {});
    EXPECT_EQ(more, text + "0 0 3 3 1\n");
    std::filesystem::remove(file);
}

TEST(stamps_memory, figure_counts_every_entry) {
    double v = 1;
    stamps s;
    auto empty = s.get_mem_usage();
    EXPECT_EQ(empty, sizeof(stamps));
    s.get_quartet(1, 2, 1, 2, &v, sid::linear_static);
    s.get_singleton(0, 0, &v, sid::linear_static);
    // The singleton at (0, 0) is in no list but still takes memory in the store, so it counts. The
    // figure is only bounded from below, as room held in reserve may count as well.
    EXPECT_GE(s.get_mem_usage(), empty + sizeof(quartet) + sizeof(singleton) + 2 * sizeof(void*));
}

// Fitting the lists keeps every entry where it was filed, in order, and leaves no spare room;
// entries reserved afterwards are filed as before.
TEST(stamps_reservation, fitted_lists_keep_their_entries) {
    double v = 1;
    stamps s;
    std::vector<stamp*> made;
    for (std::uint64_t k = 1; k <= 37; ++k)
        made.push_back(s.get_quartet(k, k + 1, k, k + 1, &v, sid::linear_static));
    rhs_pair* const pair = s.get_rhs_pair(1, 2, &v, sid::source);
    s.get_rhs_single(3, &v, sid::nonlinear_static);
    // Checks the premise: without spare room before the call, the equal capacity after it would
    // show nothing. By doublings, 37 entries sit in room for 64.
    ASSERT_GT(s.linear_static.capacity(), s.linear_static.size()) << "grown by doublings";
    s.fit_lists();
    // Compares pointers, so the entries must be the same objects in the same order; callers may go
    // on using the pointers they got from a reservation.
    EXPECT_EQ(s.linear_static, made);
    EXPECT_EQ(s.linear_static.capacity(), s.linear_static.size());
    ASSERT_EQ(s.source_rhs_pairs.size(), 1U);
    EXPECT_EQ(s.source_rhs_pairs[0], pair);
    EXPECT_EQ(s.static_rhs_singles.size(), 1U);
    EXPECT_EQ(s.linear_dynamic.capacity(), 0U);
    // The list has no spare room now, so this entry makes it grow again.
    made.push_back(s.get_quartet(1, 3, 1, 3, &v, sid::linear_static));
    EXPECT_EQ(s.linear_static, made);
}
