// Private: a fill-reducing order of a symmetric pattern by approximate minimum degree, for the
// first ordering of large matrices.
#pragma once

#include "voltaic/matrix/export.h"

#include <vector>

namespace voltaic::matrix::sparse_detail {

// The graph of a symmetric pattern on nodes 0 .. n-1: the neighbours of node i are
// adjacent[start[i] .. start[i+1]-1]. Self loops and repeated neighbours are allowed (ignored);
// every edge must be listed from both of its ends.
struct symmetric_pattern {
    int n = 0;
    std::vector<int> start;
    std::vector<int> adjacent;
};

// What an ordering did, for the tests' work bounds: the list entries its steps walked.
struct minimum_degree_work {
    long long visited = 0;
    // Entries below the diagonal of the order's symmetric factor, counted from each pivot's
    // element; the columns of the nodes of high degree, ordered last, are left out.
    long long lower_entries = 0;
};

// The nodes in elimination order (a permutation of 0 .. n-1) by approximate minimum degree on
// the quotient graph (Amestoy, Davis and Duff, 1996): each eliminated node becomes an element
// that absorbs the elements it touches, degrees are bounded from the element sizes instead of
// counted, nodes whose adjacency is the same are merged into one supervariable and leave
// together, and nodes that touch only the new element leave with it. Nodes of a degree far
// above the rest (a supply rail) go last, in their order of numbering. Ties go to the node
// that reached the degree first, so the order depends only on the pattern.
VOLTAIC_MATRIX_API std::vector<int> minimum_degree_order(const symmetric_pattern& graph,
                                                         minimum_degree_work* work = nullptr);

} // namespace voltaic::matrix::sparse_detail
