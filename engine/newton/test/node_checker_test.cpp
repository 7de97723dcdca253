#include "voltaic/newton/node_checker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using voltaic::solver::node_checker;

// A checker over equations 1..n listing the given nodes, point-local, abstol a, reltol r.
node_checker make(std::uint64_t n, std::vector<std::uint64_t> const& listed, double a, double r) {
    node_checker c(n);
    c.resize_list(listed.size());
    for (auto i : listed)
        c.add_node(i);
    c.set_reference_mode("pointlocal");
    c.set_tolerances(a, r);
    return c;
}

TEST(NodeChecker, ToleranceIsCappedRelativePartPlusAbsolutePart) {
    node_checker c = make(3, {1, 2, 3}, 1e-6, 1e-3);
    c.tolerance_cap = 0.5;
    std::vector<double> v{0.0, 2.0, -4.0, 1e6};
    c.update_reference(v.data());
    EXPECT_DOUBLE_EQ(c.tolerance[1], 2e-3 + 1e-6);
    EXPECT_DOUBLE_EQ(c.tolerance[2], 4e-3 + 1e-6); // magnitude of the reference
    EXPECT_DOUBLE_EQ(c.tolerance[3], 0.5 + 1e-6);  // the cap bounds only the relative part
}

TEST(NodeChecker, AValueEqualToItsToleranceFailsAndSoDoesNaN) {
    node_checker c = make(2, {1, 2}, 0.25, 0.0);
    c.update_reference(std::vector<double>(3, 0.0).data());
    auto const nan = std::numeric_limits<double>::quiet_NaN();
    struct row {
        double y1, y2, factor;
        std::uint64_t failing;
        char const* why;
    };
    for (auto const& t :
         std::vector<row>{{0.25, 0.0, 1.0, 1, "equal to the tolerance fails"},
                          {-0.25, 0.0, 1.0, 1, "the magnitude is compared"},
                          {0.2499, 0.0, 1.0, 0, "below passes"},
                          {nan, nan, 1.0, 1, "NaN fails (a KCL convergence has no scan after it)"},
                          {0.0, nan, 1.0, 2, "a NaN fails where it is"},
                          {0.0, 0.125, 0.5, 2, "the factor scales the tolerance"},
                          {0.0, 0.3, 2.0, 0, "a looser factor lets it pass"}}) {
        SCOPED_TRACE(t.why);
        std::vector<double> y{0.0, t.y1, t.y2};
        EXPECT_EQ(c.scan_rotating(y.data(), t.factor), t.failing);
    }
}

TEST(NodeChecker, RotatingScanStartsAtTheLastFailureAndWraps) {
    node_checker c = make(5, {1, 2, 3, 4, 5}, 1.0, 0.0);
    c.update_reference(std::vector<double>(6, 0.0).data());
    std::vector<double> y{0, 0, 0, 5, 0, 0}; // node 3 fails
    EXPECT_EQ(c.scan_rotating(y.data(), 1.0), 3U);
    EXPECT_EQ(c.cursor, 2U);
    // Nodes 1 and 4 fail now: the scan starts at 3 (passes), reaches 4 first.
    y = {0, 5, 0, 0, 5, 0};
    EXPECT_EQ(c.scan_rotating(y.data(), 1.0), 4U);
    // Only node 2 fails: from position 3 to the end, then it wraps to the front.
    y = {0, 0, 5, 0, 0, 0};
    EXPECT_EQ(c.scan_rotating(y.data(), 1.0), 2U);
    EXPECT_EQ(c.last_failed, (std::array<std::uint64_t, 3>{2, 4, 3}));
    // Everything passes: the cursor stays where the last failure was.
    y.assign(6, 0.0);
    EXPECT_EQ(c.scan_rotating(y.data(), 1.0), 0U);
    EXPECT_EQ(c.cursor, 1U);
    // The plain scan always starts at the front.
    y = {0, 5, 0, 0, 0, 5};
    EXPECT_EQ(c.scan_plain(y.data(), 1.0), 1U);
}

TEST(NodeChecker, AnEmptyListPassesEveryTest) {
    node_checker c(4);
    c.resize_list(0);
    std::vector<double> y(5, 1e9);
    c.update_reference(y.data());
    EXPECT_EQ(c.scan_rotating(y.data(), 1.0), 0U);
    EXPECT_EQ(c.scan_plain(y.data(), 1.0), 0U);
}

TEST(NodeChecker, NodesAreListedOnceAndNeverBeyondTheListSize) {
    node_checker c(5);
    c.resize_list(2);
    c.add_node(4);
    c.add_node(4);
    c.add_node(2);
    EXPECT_EQ(c.count, 2U);
    EXPECT_EQ(c.positions.at(2), 1U);
    EXPECT_THROW(c.add_node(5), std::out_of_range);
}

TEST(NodeChecker, ValuesSetBeforeTheFirstListedNodeReachEveryNode) {
    // The settings given while nothing is listed, then the first node listed (or the arrays
    // asked for): every entry 1..n holds the settings, entry 0 and the tolerances hold 0, as
    // if the arrays had existed from the start.
    enum class first { add_node, own_values };
    struct row {
        char const* why;
        void (*settings)(node_checker&);
        first how;
        double abstol;
        double reltol;
        std::int32_t mode;
    };
    std::vector<row> const rows = {
        {"nothing set", [](node_checker&) {}, first::add_node, 0.0, 0.0, 0},
        {"tolerances", [](node_checker& c) { c.set_tolerances(1e-6, 1e-3); }, first::add_node, 1e-6,
         1e-3, 0},
        {"reltol replaced",
         [](node_checker& c) {
             c.set_tolerances(1e-6, 1e-3);
             c.set_reltol(0.25);
         },
         first::add_node, 1e-6, 0.25, 0},
        {"all-local", [](node_checker& c) { c.set_reference_mode("alllocal"); }, first::add_node,
         0.0, 0.0, 1},
        {"signal-global, then tolerances",
         [](node_checker& c) {
             c.set_reference_mode("sigglobal");
             c.set_tolerances(2e-9, 0.5);
         },
         first::own_values, 2e-9, 0.5, 2},
        {"an unknown word is point-local",
         [](node_checker& c) {
             c.set_reference_mode("alllocal");
             c.set_reference_mode("nonsense");
         },
         first::own_values, 0.0, 0.0, 0},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        node_checker c(4);
        c.resize_list(4);
        r.settings(c);
        EXPECT_TRUE(c.abstol.empty()) << "no per-node arrays before a node is listed";
        if (r.how == first::add_node)
            c.add_node(3);
        else
            c.own_values();
        for (auto const* values : {&c.tolerance, &c.abstol, &c.reltol, &c.history_max})
            ASSERT_EQ(values->size(), 5U);
        ASSERT_EQ(c.mode.size(), 5U);
        EXPECT_EQ(c.abstol[0], 0.0);
        EXPECT_EQ(c.reltol[0], 0.0);
        EXPECT_EQ(c.mode[0], 0);
        for (std::uint64_t i = 1; i <= 4; ++i) {
            EXPECT_EQ(c.abstol[i], r.abstol) << i;
            EXPECT_EQ(c.reltol[i], r.reltol) << i;
            EXPECT_EQ(c.mode[i], r.mode) << i;
            EXPECT_EQ(c.tolerance[i], 0.0) << i;
            EXPECT_EQ(c.history_max[i], 0.0) << i;
        }
        // Once made, the setters write the arrays and the node's own entries stay its own.
        c.abstol[2] = 7.0;
        c.set_reltol(0.125);
        EXPECT_EQ(c.abstol[2], 7.0);
        EXPECT_EQ(c.reltol[4], 0.125);
        c.own_values();
        EXPECT_EQ(c.abstol[2], 7.0) << "asking again changes nothing";
    }
    // A full list refuses a node without making the arrays.
    node_checker full(3);
    full.resize_list(0);
    EXPECT_THROW(full.add_node(1), std::out_of_range);
    EXPECT_TRUE(full.tolerance.empty());
}

TEST(NodeChecker, ReferenceModes) {
    // Reference of node 1 after the vectors (1, 3, 2) in turn, reltol 0.1, abstol 0.
    struct row {
        char const* mode;
        double expected;
        char const* why;
    };
    for (auto const& t :
         std::vector<row>{{"pointlocal", 0.2, "the present value 2"},
                          {"alllocal", 0.3, "the node's largest value 3"},
                          {"sigglobal", 0.8, "the largest over all listed nodes, 8 at node 2"},
                          {"whatever", 0.2, "an unknown word acts as pointlocal"}}) {
        SCOPED_TRACE(t.why);
        node_checker c = make(2, {1, 2}, 0.0, 0.1);
        c.set_reference_mode(t.mode);
        for (double a : {1.0, 3.0, 2.0}) {
            std::vector<double> v{0.0, a, a == 3.0 ? 8.0 : 0.0};
            c.update_reference(v.data());
        }
        EXPECT_DOUBLE_EQ(c.tolerance[1], t.expected);
    }
}

TEST(NodeChecker, SignalGlobalReferenceIsHeldAtTheCeilingAndKeepsGivingTolerances) {
    node_checker c = make(2, {1, 2}, 1e-3, 0.1);
    c.set_reference_mode("sigglobal");
    std::vector<double> v{0.0, 500.0, 1.0};
    c.update_reference(v.data());
    EXPECT_FALSE(c.global_mode);
    EXPECT_DOUBLE_EQ(c.global_reference, 100.0);
    EXPECT_DOUBLE_EQ(c.tolerance[2], 0.1 * 100.0 + 1e-3);
    // Later refreshes still give every node the held reference, also the two-vector form.
    v = {0.0, 1.0, 1.0};
    c.update_reference(v.data());
    EXPECT_DOUBLE_EQ(c.tolerance[1], 0.1 * 100.0 + 1e-3);
    c.update_reference(v.data(), v.data());
    EXPECT_DOUBLE_EQ(c.tolerance[2], 0.1 * 100.0 + 1e-3);
    // A new choice of mode starts afresh.
    c.set_reference_mode("pointlocal");
    c.update_reference(v.data());
    EXPECT_DOUBLE_EQ(c.tolerance[2], 0.1 + 1e-3);
}

TEST(NodeChecker, TwoVectorReferenceIsTheLargestOfBothAndTheirDifference) {
    node_checker c = make(3, {1, 2, 3}, 0.0, 1.0);
    std::vector<double> v{0.0, 2.0, -2.0, 1.0};
    std::vector<double> w{0.0, 3.0, 1.0, 0.5};
    c.update_reference(v.data(), w.data());
    EXPECT_DOUBLE_EQ(c.tolerance[1], 3.0); // same sign: the larger magnitude
    EXPECT_DOUBLE_EQ(c.tolerance[2], 3.0); // opposite signs: the sum of the magnitudes
    EXPECT_DOUBLE_EQ(c.tolerance[3], 1.0);
}

} // namespace

namespace {

// After a trial ends (taken, refused or dropped), a checker and its twin that never tried: the
// kept values come back alike, and the next point's renewal (renew) finds the vectors alike.
template <class Renew>
void expect_twins_through_next_point(node_checker& c, node_checker& twin, Renew const& renew) {
    for (node_checker* k : {&c, &twin})
        k->take_running();
    EXPECT_EQ(c.tolerance, twin.tolerance) << "after the return";
    EXPECT_EQ(c.running_state(), twin.running_state()) << "after the return";
    for (node_checker* k : {&c, &twin}) {
        k->keep_running();
        renew(*k);
    }
    EXPECT_EQ(c.tolerance, twin.tolerance) << "the next renewal";
    for (node_checker* k : {&c, &twin})
        k->take_running();
    EXPECT_EQ(c.tolerance, twin.tolerance) << "the next return";
    EXPECT_EQ(c.running_state(), twin.running_state()) << "the next return";
}

// A restart file carries what a checker keeps between points: a checker of the same size
// takes it back whole (tolerances, running references, cursor, last failures) and judges as
// the saved one did; bytes of another size or cut short change nothing.
TEST(NodeChecker, TheRunningStateComesBackIntoACheckerOfTheSameSize) {
    node_checker saved = make(3, {1, 2, 3}, 1e-3, 0.1);
    saved.set_reference_mode("alllocal");
    std::vector<double> v{0.0, 4.0, -2.0, 1.0};
    saved.update_reference(v.data());
    std::vector<double> y{0.0, 0.0, 1.0, 0.0};
    ASSERT_EQ(saved.scan_rotating(y.data(), 1.0), 2U); // moves the cursor, notes a failure
    std::string const bytes = saved.running_state();

    node_checker restored = make(3, {1, 2, 3}, 1e-3, 0.1);
    restored.set_reference_mode("alllocal");
    ASSERT_TRUE(restored.restore_running_state(bytes));
    EXPECT_EQ(restored.tolerance, saved.tolerance);
    EXPECT_EQ(restored.history_max, saved.history_max);
    EXPECT_EQ(restored.cursor, saved.cursor);
    EXPECT_EQ(restored.last_failed, saved.last_failed);
    EXPECT_EQ(restored.scan_rotating(y.data(), 1.0), 2U);
    // The running maximum goes on from the saved one, not from nothing.
    std::vector<double> smaller{0.0, 1.0, 1.0, 1.0};
    restored.update_reference(smaller.data());
    EXPECT_DOUBLE_EQ(restored.tolerance[1], 0.1 * 4.0 + 1e-3);

    node_checker other = make(4, {1, 2}, 1e-3, 0.1);
    std::vector<double> const before = other.tolerance;
    EXPECT_FALSE(other.restore_running_state(bytes)) << "another size";
    EXPECT_FALSE(restored.restore_running_state(bytes.substr(0, bytes.size() - 8))) << "cut";
    EXPECT_FALSE(restored.restore_running_state(std::string())) << "empty";
    EXPECT_EQ(other.tolerance, before);
}

// The pass over rows in pieces against update_reference and scan_rotating on a twin: for every
// list, cursor, residual and cut of the rows into pieces, the same tolerances, failing node,
// cursor and last failures; a list the pieces cannot give (not ascending, or with nodes past
// the pieces' rows) is refused and the checker's own passes then give the twin's answer.
TEST(NodeChecker, RowPiecesDecideAsTheSeparatePasses) {
    constexpr std::uint64_t n = 24;
    struct list_case {
        std::vector<std::uint64_t> nodes;
        bool in_order;
        char const* why;
    };
    std::vector<std::uint64_t> every;
    for (std::uint64_t i = 1; i <= n; ++i)
        every.push_back(i);
    std::vector<list_case> const lists{
        {every, true, "every row"},
        {{2, 3, 7, 8, 9, 15, 20, 24}, true, "some rows, ascending"},
        {{5}, true, "one row"},
        {{}, true, "no rows"},
        {{2, 3, 8, 7, 9, 15, 20}, false, "two swapped in one piece"},
        {{2, 3, 20, 9, 15}, false, "swapped across pieces"},
        {{1, 5, 9, 25}, false, "a node past the rows of the pieces"},
    };
    // Piece boundaries over rows [1, n + 1): one piece, even pieces, empty pieces.
    std::vector<std::vector<std::uint64_t>> const cuts{
        {1, n + 1}, {1, 9, 17, n + 1}, {1, 2, 8, 8, 9, 16, 21, n, n + 1}};
    std::vector<double> v(n + 2), y(n + 2);
    for (std::uint64_t i = 0; i < v.size(); ++i)
        v[i] = (i % 3 == 0 ? -1.0 : 1.0) * (0.5 + static_cast<double>(i));
    // Residuals failing before the cursor, after it, at it, everywhere and nowhere (each row's
    // tolerance is about 0.01 * (i + 0.5) + 0.1).
    std::vector<std::vector<std::uint64_t>> const failing_rows{{},     {3},   {9, 20}, {2, 15, 24},
                                                               {2, 7}, every, {25}};
    for (auto const& l : lists) {
        for (std::uint64_t cursor : {0, 1, 3, 6, 30}) {
            for (auto const& fails : failing_rows) {
                for (auto const& cut : cuts) {
                    SCOPED_TRACE(std::string(l.why) + ", cursor " + std::to_string(cursor) +
                                 ", failing " + std::to_string(fails.size()) + ", pieces " +
                                 std::to_string(cut.size() - 1));
                    std::fill(y.begin(), y.end(), 0.05);
                    for (std::uint64_t i : fails)
                        y[i] = i % 2 == 0 ? -1.0 : 1.0;
                    node_checker twin = make(n + 1, l.nodes, 0.1, 0.01);
                    node_checker fused = make(n + 1, l.nodes, 0.1, 0.01);
                    twin.tolerance_cap = fused.tolerance_cap = 0.2;
                    twin.cursor = fused.cursor = cursor;
                    twin.update_reference(v.data());
                    std::uint64_t const expected = twin.scan_rotating(y.data(), 1.0);
                    ASSERT_TRUE(fused.point_local());
                    node_checker::row_scan all =
                        fused.scan_rows(v.data(), y.data(), 1.0, cut[0], cut[1]);
                    for (std::size_t k = 2; k < cut.size(); ++k)
                        all = node_checker::join_rows(
                            all, fused.scan_rows(v.data(), y.data(), 1.0, cut[k - 1], cut[k]));
                    std::uint64_t found = 99;
                    bool const given = fused.finish_rows(all, found);
                    EXPECT_EQ(given, l.in_order);
                    if (!given) {
                        fused.update_reference(v.data());
                        found = fused.scan_rotating(y.data(), 1.0);
                    }
                    EXPECT_EQ(found, expected);
                    EXPECT_EQ(fused.cursor, twin.cursor);
                    EXPECT_EQ(fused.last_failed, twin.last_failed);
                    EXPECT_EQ(fused.tolerance, twin.tolerance);
                }
            }
        }
    }
}

// What a point does to a checker between an accepted point's keep_running and the return
// there: every write of the tolerances or the running maximum, in every reference mode.
enum class step { keep, take, renew, renew_other, fused_scan, rows, renew_each, restore };

// The checker that keeps against a twin that never does: the twin does the same writes and, at
// a return, takes the state it saved as bytes at the keep. After every step both hold the
// same vectors and running state, unlisted entries included.
TEST(NodeChecker, ReturningToAKeptStateGivesThatStateWhateverThePointWrote) {
    constexpr std::uint64_t n = 6;
    std::vector<std::uint64_t> const listed{1, 2, 4, 5}; // 3 and 6 are not listed
    std::vector<double> const v{0.0, 2.0, -4.0, 9.0, 1.0, -3.0, 5.0};
    std::vector<double> const w{0.0, -1.0, 6.0, 2.0, -8.0, 0.5, 7.0};
    std::vector<double> const y{0.0, 0.05, 0.5, 0.0, 0.9, 0.01, 0.0};
    // A state with every entry set, the unlisted ones too, as a restart file may hold it.
    node_checker source = make(n, listed, 1e-3, 0.1);
    for (std::uint64_t i = 0; i <= n; ++i) {
        source.tolerance[i] = 0.25 + static_cast<double>(i);
        source.history_max[i] = 7.0 + static_cast<double>(i);
    }
    source.cursor = 2;
    std::string const restart = source.running_state();
    struct sequence {
        std::vector<step> steps;
        char const* why;
    };
    using enum step;
    std::vector<sequence> const sequences{
        {{keep, take}, "nothing written before the return"},
        {{keep, renew, take}, "one renewal"},
        {{keep, renew, fused_scan, renew_other, take}, "renewals of all kinds"},
        {{keep, rows, take}, "the row pieces"},
        {{keep, fused_scan, take}, "the renewal with the scan"},
        {{keep, renew_each, take}, "the renewal node by node"},
        {{keep, renew, keep, renew_other, take}, "the second keep counts"},
        {{keep, renew, take, renew_other, take, renew, take}, "returns again and again"},
        {{keep, renew, keep, take, renew_other, take}, "a keep with nothing renewed since"},
        {{restore, keep, renew, take, renew_other}, "unlisted entries from a restart file"},
        {{keep, renew, restore, renew_other, take}, "a restart file over a renewed point"},
        {{keep, restore, renew, take}, "a restart file over the kept values"},
        {{keep, renew, take, restore, keep, renew, take}, "a keep after a restart file"},
        {{take, renew, take}, "a return before any keep changes nothing"},
    };
    for (char const* mode : {"pointlocal", "alllocal", "sigglobal"}) {
        for (auto const& s : sequences) {
            SCOPED_TRACE(std::string(mode) + ": " + s.why);
            node_checker c = make(n, listed, 1e-3, 0.1);
            node_checker twin = make(n, listed, 1e-3, 0.1);
            std::string saved;
            for (node_checker* k : {&c, &twin}) {
                k->set_reference_mode(mode);
                k->global_ceiling = 6.0; // the signal-global reference is held on the way
                k->update_reference(w.data());
            }
            std::size_t at = 0;
            for (step const t : s.steps) {
                SCOPED_TRACE(at++);
                for (node_checker* k : {&c, &twin}) {
                    bool const own = k == &c;
                    switch (t) {
                    case keep:
                        if (own)
                            k->keep_running();
                        else
                            saved = k->running_state();
                        break;
                    case take:
                        if (own)
                            k->take_running();
                        else if (!saved.empty()) {
                            ASSERT_TRUE(k->restore_running_state(saved));
                        }
                        break;
                    case renew:
                        k->update_reference(v.data());
                        break;
                    case renew_other:
                        k->update_reference(w.data(), v.data());
                        break;
                    case fused_scan:
                        if (k->point_local())
                            static_cast<void>(
                                k->renew_and_scan_rotating(v.data(), nullptr, y.data(), 1.0));
                        else
                            static_cast<void>(k->scan_rotating(y.data(), 1.0));
                        break;
                    case rows:
                        if (k->point_local()) {
                            k->begin_renewal();
                            node_checker::row_scan all =
                                k->scan_rows(w.data(), y.data(), 1.0, 1, 4);
                            all = node_checker::join_rows(
                                all, k->scan_rows(w.data(), y.data(), 1.0, 4, n + 1));
                            std::uint64_t failing = 0;
                            ASSERT_TRUE(k->finish_rows(all, failing));
                        } else {
                            k->update_reference(w.data());
                        }
                        break;
                    case renew_each:
                        k->begin_renewal();
                        for (std::uint64_t i : listed)
                            static_cast<void>(k->renew(i, v.data(), w.data()));
                        break;
                    case restore:
                        ASSERT_TRUE(k->restore_running_state(restart));
                        break;
                    }
                }
                EXPECT_EQ(c.tolerance, twin.tolerance);
                EXPECT_EQ(c.history_max, twin.history_max);
                EXPECT_EQ(c.running_state(), twin.running_state());
            }
        }
    }
}

// A keep before the vectors exist keeps nothing of them, and the vectors made later are kept
// whole at the next keep.
TEST(NodeChecker, AKeepBeforeTheVectorsExistKeepsNothingOfThem) {
    std::vector<double> const v{0.0, 2.0, -4.0, 9.0};
    std::vector<double> const w{0.0, -1.0, 6.0, 2.0};
    node_checker c(3);
    c.keep_running();
    c.resize_list(2);
    c.add_node(1);
    c.add_node(3);
    c.set_tolerances(1e-3, 0.1);
    c.update_reference(v.data());
    std::vector<double> const renewed = c.tolerance;
    c.take_running();
    EXPECT_EQ(c.tolerance, renewed) << "nothing of the vectors was kept";
    c.keep_running();
    c.update_reference(w.data());
    c.take_running();
    EXPECT_EQ(c.tolerance, renewed);
}

TEST(NodeChecker, ATrialRenewalIsTheFusedRenewalWhenTakenAndLeavesNothingWhenNot) {
    std::uint64_t const n = 9;
    std::vector<double> const v{0.0, 1.0, -2.0, 3.0, 0.5, -1.5, 4.0, 2.5, -0.25, 1.0};
    std::vector<double> const w{0.0, 0.5, 1.0, -3.0, 2.0, 1.5, -4.0, 0.0, 0.75, 2.0};
    std::vector<double> const u{0.0, 2.0, 1.0, 0.5, 1.0, 3.0, 1.0, -1.0, 1.0, 0.5};
    // From the cursor at node 5, node 7's update equals its tolerance from v (and w), node 8's
    // is just below its own; before the cursor nodes 2 and 3 fail.
    std::vector<double> y{0.0, 9.0, 1.0, 0.5, 0.0, 0.0, 0.0, 0.0, 0.034, 0.0};
    y[7] = std::min(std::numeric_limits<double>::max(), std::fabs(v[7]) * 0.1) + 0.01;
    enum et_before : std::uint8_t { keep, keep_renew, none };
    struct row {
        std::vector<std::uint64_t> listed;
        et_before before;
        bool two;            // the renewal reads w as well
        std::uint64_t split; // the pieces are rows [1, split) and [split, n + 1); 0 for one piece
        bool moved;          // a rotating scan moves the cursor between the trial and the test
        bool other_y;        // the test reads another update vector
        bool test;           // the test comes (the fused renewal), else the trial is dropped
        bool taken;
        char const* why;
    };
    std::vector<row> const rows{
        {{2, 3, 5, 7, 8}, keep, false, 6, false, false, true, true, "taken, from v"},
        {{2, 3, 5, 7, 8}, keep, true, 6, false, false, true, true, "taken, from v and w"},
        {{2, 3, 5, 7, 8}, keep, false, 4, false, false, true, true, "a piece with one node"},
        {{2, 3, 5, 7, 8}, keep, false, 6, false, false, false, false, "dropped"},
        {{2, 3, 5, 7, 8}, keep, true, 6, false, false, false, false, "dropped, from v and w"},
        {{2, 3, 5, 7, 8}, keep, false, 6, true, false, true, false, "the cursor moved"},
        {{2, 3, 5, 7, 8}, keep, false, 6, false, true, true, false, "another update"},
        {{2, 3, 5, 7, 8}, keep, false, 0, false, false, true, false, "one piece only"},
        {{2, 5, 3, 7, 8}, keep, false, 6, false, false, true, false, "a list not ascending"},
        {{2, 3, 5, 7, 8}, keep_renew, false, 6, false, false, true, false, "kept values held"},
        {{2, 3, 5, 7, 8}, none, false, 6, false, false, true, false, "nothing kept"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        node_checker c = make(n, r.listed, 0.01, 0.1);
        node_checker twin = make(n, r.listed, 0.01, 0.1);
        double const* const second = r.two ? w.data() : nullptr;
        std::vector<double> const& tested = r.other_y ? u : y;
        for (node_checker* k : {&c, &twin}) {
            k->update_reference(u.data());
            k->cursor = 2;
            if (r.before != none)
                k->keep_running();
            if (r.before == keep_renew)
                k->update_reference(w.data());
        }
        if (c.open_trial(v.data(), second, y.data())) {
            node_checker::row_scan all = c.trial_rows(1, r.split == 0 ? n + 1 : r.split);
            if (r.split != 0)
                all = node_checker::join_rows(all, c.trial_rows(r.split, n + 1));
            if (r.split == 0)
                all.end = 2; // as if the pieces ended early
            c.close_trial(all);
        }
        EXPECT_EQ(c.tolerance, twin.tolerance) << "the trial wrote the live tolerances";
        EXPECT_EQ(c.running_state(), twin.running_state());
        for (node_checker* k : {&c, &twin})
            if (r.moved)
                static_cast<void>(k->scan_rotating(y.data(), 1.0));
        std::uint64_t failing = 0;
        std::uint64_t expected = 0;
        if (r.test) {
            bool const taken = c.take_trial(v.data(), second, tested.data(), failing);
            EXPECT_EQ(taken, r.taken);
            if (!taken)
                failing = c.renew_and_scan_rotating(v.data(), second, tested.data(), 1.0);
            expected = twin.renew_and_scan_rotating(v.data(), second, tested.data(), 1.0);
        } else {
            c.drop_trial();
        }
        EXPECT_EQ(failing, expected);
        EXPECT_EQ(c.tolerance, twin.tolerance);
        EXPECT_EQ(c.running_state(), twin.running_state());
        expect_twins_through_next_point(c, twin, [&w, &y](node_checker& k) {
            static_cast<void>(k.renew_and_scan_rotating(w.data(), nullptr, y.data(), 1.0));
        });
    }
}

// The truncation estimate's renewal and worst ratio tried in pieces of rows (or the worst ratio
// alone, against the tolerances as they stand): taken, it gives the tolerances, state and answer
// of the estimate's own pass and serial scan (the first largest ratio, NaNs never counting);
// refused or dropped, it leaves the checker as the twin that never tried.
TEST(NodeChecker, AWorstRatioTrialIsTheEstimatesOwnWhenTakenAndLeavesNothingWhenNot) {
    std::uint64_t const n = 9;
    auto const nan = std::numeric_limits<double>::quiet_NaN();
    // Nodes 3 and 7 (on either side of the split at 6) share the largest ratio, 0.5 / 0.21; node
    // 5 has the largest error, node 8 a NaN error.
    std::vector<double> const v{0.0, 1.0, 0.5, 2.0, 100.0, -100.0, 4.0, -2.0, 1.0, 3.0};
    std::vector<double> const w{0.0, 0.5, 0.25, 1.0, 1.0, 50.0, -4.0, -1.0, 0.0, 2.0};
    std::vector<double> const x{0.0, 1.0, 1.1, 1.5, 0.0, 2.0, 0.0, 3.0, nan, 0.0};
    std::vector<double> const p{0.0, 1.0, 1.0, 1.0, 0.0, 1.0, 0.0, 2.5, 1.0, 0.0};
    std::vector<double> const q{0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    enum et_before : std::uint8_t { keep, keep_renew, none };
    struct row {
        std::vector<std::uint64_t> listed;
        et_before before;
        bool two;            // the renewal reads w as well
        std::uint64_t split; // the pieces are rows [1, split) and [split, n + 1); 0 for one piece
        bool other_x;        // the estimate reads another solution
        bool other_p;        // the estimate reads another prediction
        bool plain;          // the trial opened as the update test's (open_trial)
        bool estimate;       // the estimate comes, else the trial is dropped
        bool taken;
        char const* why;
        bool reads = false; // no renewal: the tolerances as they stand
    };
    std::vector<row> const rows{
        {{2, 3, 5, 7, 8}, keep, false, 6, false, false, false, true, true, "taken, from v"},
        {{2, 3, 5, 7, 8}, keep, true, 6, false, false, false, true, true, "taken, from v and w"},
        {{2, 3, 5, 7, 8}, keep, false, 3, false, false, false, true, true, "a piece of one node"},
        {{2, 3, 5, 7, 8}, keep, false, 8, false, false, false, true, true, "ties in one piece"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, keep, true, 5, false, false, false, true, true, "all nodes"},
        {{2, 3, 5, 7, 8}, keep, false, 6, false, false, false, false, false, "dropped"},
        {{2, 3, 5, 7, 8}, keep, true, 6, false, false, false, false, false, "dropped, v and w"},
        {{2, 3, 5, 7, 8}, keep, false, 6, true, false, false, true, false, "another solution"},
        {{2, 3, 5, 7, 8}, keep, false, 6, false, true, false, true, false, "another prediction"},
        {{2, 3, 5, 7, 8}, keep, false, 6, false, false, true, true, false, "the update's trial"},
        {{2, 3, 5, 7, 8}, keep, false, 0, false, false, false, true, false, "one piece only"},
        {{2, 5, 3, 7, 8}, keep, false, 6, false, false, false, true, false, "not ascending"},
        {{2, 3, 5, 7, 8}, keep_renew, false, 6, false, false, false, true, false, "kept held"},
        {{2, 3, 5, 7, 8}, none, false, 6, false, false, false, true, false, "nothing kept"},
        {{2, 3, 5, 7, 8}, keep, false, 6, false, false, false, true, true, "read", true},
        {{2, 3, 5, 7, 8},
         keep_renew,
         false,
         8,
         false,
         false,
         false,
         true,
         true,
         "read, held",
         true},
        {{2, 3, 5, 7, 8}, none, false, 3, false, false, false, true, true, "read, none kept", true},
        {{2, 3, 5, 7, 8}, keep, false, 6, false, false, false, false, false, "read, dropped", true},
        {{2, 3, 5, 7, 8}, keep, false, 6, false, true, false, true, false, "read, another p", true},
        {{2, 3, 5, 7, 8},
         keep,
         false,
         0,
         false,
         false,
         false,
         true,
         false,
         "read, one piece",
         true},
    };
    // The estimate's own pass: the renewal (none when a is null), then the serial scan of the
    // list.
    auto const estimate = [](node_checker& c, double const* a, double const* b, double const* s,
                             double const* t) {
        if (a != nullptr)
            c.begin_renewal();
        node_checker::row_worst r;
        for (std::uint64_t k = 0; k < c.listed_count(); ++k) {
            std::uint64_t const i = c.listed(k);
            double const tolerance = a == nullptr   ? c.tolerance[i]
                                     : b != nullptr ? c.renew(i, a, b)
                                                    : c.renew(i, a);
            double const error = std::fabs(s[i] - t[i]);
            r.error = std::max(r.error, error);
            if (error / tolerance > r.ratio) {
                r.ratio = error / tolerance;
                r.worst = k;
                r.found = true;
            }
        }
        return r;
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        node_checker c = make(n, r.listed, 0.01, 0.1);
        node_checker twin = make(n, r.listed, 0.01, 0.1);
        double const* const first = r.reads ? nullptr : v.data();
        double const* const second = r.two ? w.data() : nullptr;
        double const* const solution = r.other_x ? q.data() : x.data();
        double const* const prediction = r.other_p ? q.data() : p.data();
        for (node_checker* k : {&c, &twin}) {
            k->update_reference(w.data());
            if (r.before != none)
                k->keep_running();
            if (r.before == keep_renew)
                k->update_reference(v.data());
        }
        if (r.plain && c.open_trial(v.data(), second, x.data()))
            c.close_trial(
                node_checker::join_rows(c.trial_rows(1, r.split), c.trial_rows(r.split, n + 1)));
        if (!r.plain && c.open_worst_trial(first, second, x.data(), p.data())) {
            node_checker::row_worst all = c.worst_trial_rows(1, r.split == 0 ? n + 1 : r.split);
            if (r.split != 0)
                all = node_checker::join_worst(all, c.worst_trial_rows(r.split, n + 1));
            if (r.split == 0)
                all.end = 2; // as if the pieces ended early
            c.close_trial(all);
        }
        EXPECT_EQ(c.tolerance, twin.tolerance) << "the trial wrote the live tolerances";
        EXPECT_EQ(c.running_state(), twin.running_state());
        node_checker::row_worst found;
        node_checker::row_worst expected;
        if (r.estimate) {
            bool const taken = c.take_worst_trial(first, second, solution, prediction, found);
            EXPECT_EQ(taken, r.taken);
            if (!taken)
                found = estimate(c, first, second, solution, prediction);
            expected = estimate(twin, first, second, solution, prediction);
        } else {
            c.drop_trial();
        }
        EXPECT_EQ(found.found, expected.found);
        EXPECT_EQ(found.ratio, expected.ratio);
        EXPECT_EQ(found.worst, expected.worst);
        EXPECT_EQ(found.error, expected.error);
        EXPECT_EQ(c.tolerance, twin.tolerance);
        EXPECT_EQ(c.running_state(), twin.running_state());
        expect_twins_through_next_point(c, twin, [&estimate, &w, &p, &v](node_checker& k) {
            static_cast<void>(estimate(k, w.data(), nullptr, p.data(), v.data()));
        });
    }
    // The answers the rows rest on: the tie at nodes 3 and 7 goes to node 3, the NaN error is
    // skipped and node 5's error is the largest.
    node_checker c = make(n, {2, 3, 5, 7, 8}, 0.01, 0.1);
    c.update_reference(w.data());
    c.keep_running();
    ASSERT_TRUE(c.open_worst_trial(v.data(), nullptr, x.data(), p.data()));
    c.close_trial(node_checker::join_worst(c.worst_trial_rows(1, 6), c.worst_trial_rows(6, n + 1)));
    node_checker::row_worst found;
    ASSERT_TRUE(c.take_worst_trial(v.data(), nullptr, x.data(), p.data(), found));
    EXPECT_TRUE(found.found);
    EXPECT_EQ(c.listed(found.worst), 3U);
    EXPECT_EQ(found.ratio, 0.5 / c.tolerance[7]);
    EXPECT_EQ(found.error, 1.0);
}

} // namespace
