/*
 * Picks out the value slots that act as a capacitance at a group of nodes. get_node_stamps tests
 * the entries against each node of the group with loads, gathers the matches in the slots member
 * and returns those counted exactly once there. The member is not emptied first, so matches from
 * earlier calls still count.
 */
#include "voltaic/circuit/capacitance_node.h"

namespace voltaic::solver {

namespace {

// Whether entry e loads node n in the sense of a capacitance at n.
bool loads(stamp const& e, std::uint64_t n) {
    switch (e.get_stamp_type()) {
    // Ground takes any singleton whose row is not 0, so one at (3, 3) loads both node 3 and node
    // 0.
    case stamp::type_singleton:
        if (auto const* s = dynamic_cast<singleton const*>(&e))
            return s->rows[0] != 0 && ((s->rows[0] == n && s->cols[0] == n) || n == 0);
        return false;
    case stamp::type_neg_singleton:
        if (auto const* s = dynamic_cast<neg_singleton const*>(&e))
            return s->rows[0] != 0 && ((s->rows[0] == n && s->cols[0] == n) || n == 0);
        return false;
    case stamp::type_row_doublet:
        if (auto const* s = dynamic_cast<row_doublet const*>(&e))
            return s->rows[0] != 0 && s->cols[0] != s->cols[1] &&
                   (n == s->cols[0] || n == s->cols[1]) && (s->rows[0] == n || n == 0);
        return false;
    case stamp::type_col_doublet:
        if (auto const* s = dynamic_cast<col_doublet const*>(&e))
            return s->rows[0] != s->rows[1] && s->cols[0] == n &&
                   (n == s->rows[0] || n == s->rows[1]);
        return false;
    // The node must be among the rows and among the columns: rows 3, 5 with columns 3, 5 load
    // nodes 3 and 5, while columns 7, 8 load neither.
    case stamp::type_quartet:
        if (auto const* s = dynamic_cast<quartet const*>(&e))
            return s->rows[0] != s->rows[1] && s->cols[0] != s->cols[1] &&
                   (n == s->cols[0] || n == s->cols[1]) && (n == s->rows[0] || n == s->rows[1]);
        return false;
    default:
        return false;
    }
}

} // namespace

std::set<double*> capacitance_node::get_node_stamps(std::vector<stamp*> const& entries) {
    for (auto n : nodes)
        for (auto const* e : entries)
            if (e != nullptr && loads(*e, n))
                slots.insert(e->value);
    std::set<double*> once;
    for (auto* s : slots)
        if (slots.count(s) == 1)
            once.insert(s);
    return once;
}

} // namespace voltaic::solver
