#include "minimum_degree.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace voltaic::matrix::sparse_detail {

namespace {

// A node is a variable (still to be eliminated; principal while its weight is above 0), an
// element (eliminated, standing for the clique of its members), or gone: an element absorbed
// into a later one, a variable merged into a supervariable, one eliminated with an element, or a
// dense node put aside.
enum class et_state : unsigned char { variable, merged, element, absorbed, done, dense };

class quotient_graph {
public:
    explicit quotient_graph(const symmetric_pattern& g)
        : n(g.n), state(static_cast<size_t>(n), et_state::variable),
          weight(static_cast<size_t>(n), 1), degree(static_cast<size_t>(n), 0),
          at(static_cast<size_t>(n), 0), first_count(static_cast<size_t>(n), 0),
          element_count(static_cast<size_t>(n), 0), element_size(static_cast<size_t>(n), 0),
          chain_next(static_cast<size_t>(n), -1), chain_last(static_cast<size_t>(n)),
          head(static_cast<size_t>(n) + 1, -1), next(static_cast<size_t>(n), -1),
          prev(static_cast<size_t>(n), -1), mark(static_cast<size_t>(n), 0),
          w(static_cast<size_t>(n), 0), w_mark(static_cast<size_t>(n), 0),
          partial(static_cast<size_t>(n), 0) {
        for (int i = 0; i < n; ++i)
            chain_last[static_cast<size_t>(i)] = i;
        // A node adjacent to far more nodes than a mesh or a chain has (a rail, a ground
        // wire kept in the matrix) would make every step that touches it walk its list: it is
        // ordered last instead, as its fill comes at the end anyway.
        const double dense_from = std::max(16.0, 10.0 * std::sqrt(static_cast<double>(n)));
        for (int i = 0; i < n; ++i) {
            ++stamp;
            mark[static_cast<size_t>(i)] = stamp;
            int distinct = 0;
            for (int k = g.start[static_cast<size_t>(i)]; k < g.start[static_cast<size_t>(i) + 1];
                 ++k) {
                const int j = g.adjacent[static_cast<size_t>(k)];
                if (mark[static_cast<size_t>(j)] != stamp) {
                    mark[static_cast<size_t>(j)] = stamp;
                    ++distinct;
                }
            }
            visited += g.start[static_cast<size_t>(i) + 1] - g.start[static_cast<size_t>(i)];
            if (distinct > dense_from)
                state[static_cast<size_t>(i)] = et_state::dense;
        }
        // The lists never hold more than the pattern does (each step frees at least what its
        // new element takes); the room beyond it spares most steps a compaction.
        const size_t listed = static_cast<size_t>(g.start[static_cast<size_t>(n)]);
        lists.resize(listed + std::max(listed / 2, static_cast<size_t>(n)));
        for (int i = 0; i < n; ++i) {
            if (state[static_cast<size_t>(i)] == et_state::dense)
                continue;
            ++stamp;
            mark[static_cast<size_t>(i)] = stamp;
            at[static_cast<size_t>(i)] = end;
            for (int k = g.start[static_cast<size_t>(i)]; k < g.start[static_cast<size_t>(i) + 1];
                 ++k) {
                const int j = g.adjacent[static_cast<size_t>(k)];
                if (mark[static_cast<size_t>(j)] != stamp &&
                    state[static_cast<size_t>(j)] != et_state::dense) {
                    mark[static_cast<size_t>(j)] = stamp;
                    lists[end++] = j;
                }
            }
            first_count[static_cast<size_t>(i)] =
                static_cast<int>(end - at[static_cast<size_t>(i)]);
            ++left;
            degree[static_cast<size_t>(i)] = first_count[static_cast<size_t>(i)];
        }
        // Lower numbers first among equal degrees at the start: inserted last, they head their
        // lists.
        for (int i = n - 1; i >= 0; --i)
            if (state[static_cast<size_t>(i)] == et_state::variable)
                insert(i, degree[static_cast<size_t>(i)]);
        least = 0;
    }

    std::vector<int> order() {
        std::vector<int> result;
        result.reserve(static_cast<size_t>(n));
        while (left > 0)
            eliminate_next(result);
        for (int i = 0; i < n; ++i)
            if (state[static_cast<size_t>(i)] == et_state::dense)
                result.push_back(i);
        return result;
    }

    long long visits() const { return visited; }
    long long lower_bound_of_factor() const { return lower; }

private:
    bool is_variable(int v) const { return state[static_cast<size_t>(v)] == et_state::variable; }
    bool is_element(int e) const { return state[static_cast<size_t>(e)] == et_state::element; }

    // A variable's list holds its adjacent variables, then its elements; an element's its
    // members (the variables of its clique that were principal when it was made).
    int* variables_of(int i) { return lists.data() + at[static_cast<size_t>(i)]; }
    int* elements_of(int i) { return variables_of(i) + first_count[static_cast<size_t>(i)]; }
    int* members_of(int e) { return variables_of(e); }
    void free_list(int i) {
        first_count[static_cast<size_t>(i)] = 0;
        element_count[static_cast<size_t>(i)] = 0;
    }
    size_t length_of(int i) const {
        return static_cast<size_t>(first_count[static_cast<size_t>(i)]) +
               static_cast<size_t>(element_count[static_cast<size_t>(i)]);
    }

    // Room for `more` entries after the last list: the live lists moved to the front, and the
    // array grown when that leaves too little.
    void make_room(size_t more) {
        if (end + more <= lists.size())
            return;
        compact();
        const size_t spare = lists.size() - end;
        if (spare < more || spare < lists.size() / 4)
            lists.resize(end + more + std::max(end / 2, static_cast<size_t>(n)));
    }
    void compact() {
        // Each live list's first entry is stored in its start, its place taken by the owner's
        // number flipped below zero; the walk then finds the lists in the order they lie.
        for (int i = 0; i < n; ++i) {
            if (length_of(i) == 0)
                continue;
            const size_t a = at[static_cast<size_t>(i)];
            at[static_cast<size_t>(i)] = static_cast<size_t>(lists[a]);
            lists[a] = -1 - i;
        }
        size_t to = 0;
        for (size_t from = 0; from < end;) {
            if (lists[from] >= 0) {
                ++from;
                continue;
            }
            const int i = -1 - lists[from];
            const size_t len = length_of(i);
            lists[to] = static_cast<int>(at[static_cast<size_t>(i)]);
            at[static_cast<size_t>(i)] = to;
            std::copy(lists.begin() + static_cast<std::ptrdiff_t>(from + 1),
                      lists.begin() + static_cast<std::ptrdiff_t>(from + len),
                      lists.begin() + static_cast<std::ptrdiff_t>(to + 1));
            to += len;
            from += len;
        }
        visited += static_cast<long long>(end);
        end = to;
    }

    void insert(int i, int d) {
        degree[static_cast<size_t>(i)] = d;
        prev[static_cast<size_t>(i)] = -1;
        next[static_cast<size_t>(i)] = head[static_cast<size_t>(d)];
        if (head[static_cast<size_t>(d)] >= 0)
            prev[static_cast<size_t>(head[static_cast<size_t>(d)])] = i;
        head[static_cast<size_t>(d)] = i;
        least = std::min(least, d);
    }
    void remove(int i) {
        const int d = degree[static_cast<size_t>(i)];
        const int before = prev[static_cast<size_t>(i)], after = next[static_cast<size_t>(i)];
        if (before >= 0)
            next[static_cast<size_t>(before)] = after;
        else
            head[static_cast<size_t>(d)] = after;
        if (after >= 0)
            prev[static_cast<size_t>(after)] = before;
    }
    // The members merged into i, i first, onto the order.
    void emit(int i, std::vector<int>& result) {
        for (int v = i; v >= 0; v = chain_next[static_cast<size_t>(v)])
            result.push_back(v);
    }
    void join_chains(int into, int from) {
        chain_next[static_cast<size_t>(chain_last[static_cast<size_t>(into)])] = from;
        chain_last[static_cast<size_t>(into)] = chain_last[static_cast<size_t>(from)];
    }

    void eliminate_next(std::vector<int>& result) {
        while (head[static_cast<size_t>(least)] < 0)
            ++least;
        const int p = head[static_cast<size_t>(least)];
        remove(p);

        // The new element: the variables adjacent to p and the members of p's elements, which
        // it absorbs.
        ++stamp;
        mark[static_cast<size_t>(p)] = stamp;
        std::vector<int>& lp = lp_room;
        lp.clear();
        int lp_weight = 0;
        auto take = [&](int v) {
            if (is_variable(v) && mark[static_cast<size_t>(v)] != stamp) {
                mark[static_cast<size_t>(v)] = stamp;
                lp.push_back(v);
                lp_weight += weight[static_cast<size_t>(v)];
            }
        };
        {
            const int* vs = variables_of(p);
            const int nv = first_count[static_cast<size_t>(p)];
            for (int k = 0; k < nv; ++k)
                take(vs[k]);
            visited += nv;
            const int* es = elements_of(p);
            const int ne = element_count[static_cast<size_t>(p)];
            for (int k = 0; k < ne; ++k) {
                const int e = es[k];
                if (!is_element(e))
                    continue;
                const int* ms = members_of(e);
                const int nm = first_count[static_cast<size_t>(e)];
                for (int m = 0; m < nm; ++m)
                    take(ms[m]);
                visited += nm;
                absorb(e);
            }
        }
        free_list(p);
        // p's members as columns of the factor: the clique among them and the new element.
        const long long wp = weight[static_cast<size_t>(p)];
        lower += wp * (wp - 1) / 2 + wp * lp_weight;
        state[static_cast<size_t>(p)] = et_state::element;
        emit(p, result);
        left -= weight[static_cast<size_t>(p)];

        for (int i : lp)
            remove(i);

        // |Le \ Lp| for every other element a member of Lp touches.
        ++w_stamp;
        for (int i : lp) {
            const int* es = elements_of(i);
            const int ne = element_count[static_cast<size_t>(i)];
            for (int k = 0; k < ne; ++k) {
                const int e = es[k];
                if (!is_element(e))
                    continue;
                if (w_mark[static_cast<size_t>(e)] != w_stamp) {
                    w_mark[static_cast<size_t>(e)] = w_stamp;
                    w[static_cast<size_t>(e)] = element_size[static_cast<size_t>(e)];
                }
                w[static_cast<size_t>(e)] -= weight[static_cast<size_t>(i)];
            }
        }

        // Each member's lists without what p now stands for, p added to its elements; the sum
        // of the rest. The lists shrink in place: each lost p itself or an element p absorbed.
        std::vector<int>& kept = kept_room;
        kept.clear();
        for (int i : lp) {
            int* list = variables_of(i);
            const int nv = first_count[static_cast<size_t>(i)];
            const int ne = element_count[static_cast<size_t>(i)];
            visited += nv + ne;
            long long sum = 0;
            int to = 0;
            for (int k = 0; k < nv; ++k) {
                const int v = list[k];
                if (is_variable(v) && mark[static_cast<size_t>(v)] != stamp) {
                    sum += weight[static_cast<size_t>(v)];
                    list[to++] = v;
                }
            }
            const int kept_variables = to;
            for (int k = nv; k < nv + ne; ++k) {
                const int e = list[k];
                if (!is_element(e) || e == p)
                    continue;
                if (w[static_cast<size_t>(e)] == 0) {
                    absorb(e); // all its members are in Lp
                    continue;
                }
                sum += w[static_cast<size_t>(e)];
                list[to++] = e;
            }
            if (to == 0) {
                // Only p around it: it leaves with p.
                state[static_cast<size_t>(i)] = et_state::done;
                emit(i, result);
                left -= weight[static_cast<size_t>(i)];
                lp_weight -= weight[static_cast<size_t>(i)];
                // Its column: its members and the element's nodes that leave after it.
                const long long wi = weight[static_cast<size_t>(i)];
                lower += wi * (wi - 1) / 2 + wi * lp_weight;
                free_list(i);
                continue;
            }
            first_count[static_cast<size_t>(i)] = kept_variables;
            element_count[static_cast<size_t>(i)] = to - kept_variables;
            if (to == nv + ne) {
                // Nothing to drop (a pattern this order has not met): the list moves to the end.
                make_room(static_cast<size_t>(to) + 1);
                const size_t from = at[static_cast<size_t>(i)];
                std::copy(lists.begin() + static_cast<std::ptrdiff_t>(from),
                          lists.begin() + static_cast<std::ptrdiff_t>(from) + to,
                          lists.begin() + static_cast<std::ptrdiff_t>(end));
                at[static_cast<size_t>(i)] = end;
                end += static_cast<size_t>(to) + 1;
                list = variables_of(i);
            }
            list[to] = p;
            ++element_count[static_cast<size_t>(i)];
            partial[static_cast<size_t>(i)] = static_cast<int>(std::min<long long>(sum, n));
            kept.push_back(i);
        }

        merge_indistinguishable(kept);

        std::vector<int>& survivors = survivors_room;
        survivors.clear();
        for (int i : kept) {
            if (!is_variable(i))
                continue;
            const int own = weight[static_cast<size_t>(i)];
            const long long outside = lp_weight - own;
            long long d = partial[static_cast<size_t>(i)] + outside;
            d = std::min<long long>(d, degree[static_cast<size_t>(i)] + outside);
            d = std::min<long long>(d, left - own);
            insert(i, static_cast<int>(std::max<long long>(d, 0)));
            survivors.push_back(i);
        }
        make_room(survivors.size());
        at[static_cast<size_t>(p)] = end;
        std::copy(survivors.begin(), survivors.end(),
                  lists.begin() + static_cast<std::ptrdiff_t>(end));
        end += survivors.size();
        first_count[static_cast<size_t>(p)] = static_cast<int>(survivors.size());
        element_size[static_cast<size_t>(p)] = lp_weight;
    }

    void absorb(int e) {
        state[static_cast<size_t>(e)] = et_state::absorbed;
        free_list(e);
    }

    // Members of the new element with the same variables and elements around them are one
    // supervariable from now on: they would be eliminated one right after the other.
    void merge_indistinguishable(std::vector<int>& kept) {
        if (kept.size() < 2)
            return;
        auto& keyed = keyed_room;
        keyed.clear();
        for (int i : kept) {
            std::uint64_t h = 0;
            const int nv = first_count[static_cast<size_t>(i)];
            const int ne = element_count[static_cast<size_t>(i)];
            const int* list = variables_of(i);
            for (int k = 0; k < nv; ++k)
                h += static_cast<std::uint64_t>(list[k]);
            for (int k = nv; k < nv + ne; ++k)
                h += static_cast<std::uint64_t>(list[k]) * 0x9e3779b97f4a7c15ULL;
            h = h * 31 + static_cast<std::uint64_t>(nv) * 7 + static_cast<std::uint64_t>(ne);
            keyed.emplace_back(h, i);
        }
        std::sort(keyed.begin(), keyed.end());
        for (size_t a = 0; a < keyed.size();) {
            size_t b = a + 1;
            while (b < keyed.size() && keyed[b].first == keyed[a].first)
                ++b;
            for (size_t x = a; x + 1 < b; ++x) {
                const int i = keyed[x].second;
                if (!is_variable(i))
                    continue;
                ++stamp;
                const int* list = variables_of(i);
                for (size_t k = 0, len = length_of(i); k < len; ++k)
                    mark[static_cast<size_t>(list[k])] = stamp;
                for (size_t y = x + 1; y < b; ++y) {
                    const int j = keyed[y].second;
                    if (!is_variable(j) || !same_lists(i, j))
                        continue;
                    weight[static_cast<size_t>(i)] += weight[static_cast<size_t>(j)];
                    weight[static_cast<size_t>(j)] = 0;
                    state[static_cast<size_t>(j)] = et_state::merged;
                    join_chains(i, j);
                    // Its own degree is the least of the two bounds it had (same lists).
                    degree[static_cast<size_t>(i)] =
                        std::min(degree[static_cast<size_t>(i)], degree[static_cast<size_t>(j)]);
                    free_list(j);
                }
            }
            a = b;
        }
    }

    // With i's lists marked: whether j's lists are the same sets.
    bool same_lists(int i, int j) {
        if (first_count[static_cast<size_t>(i)] != first_count[static_cast<size_t>(j)] ||
            element_count[static_cast<size_t>(i)] != element_count[static_cast<size_t>(j)])
            return false;
        const size_t len = length_of(j);
        visited += static_cast<long long>(len);
        const int* list = variables_of(j);
        for (size_t k = 0; k < len; ++k)
            if (mark[static_cast<size_t>(list[k])] != stamp)
                return false;
        return true;
    }

    const int n;
    std::vector<et_state> state;
    std::vector<int> weight;
    // A variable's degree bound; its bucket.
    std::vector<int> degree;
    // Every node's list in one array, from at[i]: a variable's first_count adjacent variables
    // and element_count elements, an element's first_count members. Lists shrink in place;
    // new ones go after the last, from `end`.
    std::vector<int> lists;
    size_t end = 0;
    std::vector<size_t> at;
    std::vector<int> first_count, element_count;
    // An element's members' weight.
    std::vector<int> element_size;
    // The members merged into a supervariable, in the order they leave.
    std::vector<int> chain_next, chain_last;
    std::vector<int> head, next, prev;
    int least = 0;
    long long left = 0;
    std::vector<unsigned> mark;
    unsigned stamp = 0;
    std::vector<int> w;
    std::vector<unsigned> w_mark;
    unsigned w_stamp = 0;
    std::vector<int> partial;
    // Work lists of a step (the new element, its members kept, those left after merging,
    // their keys), kept for their room.
    std::vector<int> lp_room, kept_room, survivors_room;
    std::vector<std::pair<std::uint64_t, int>> keyed_room;
    long long visited = 0;
    long long lower = 0;
};

} // namespace

std::vector<int> minimum_degree_order(const symmetric_pattern& graph, minimum_degree_work* work) {
    if (graph.n <= 0)
        return {};
    quotient_graph q(graph);
    std::vector<int> result = q.order();
    if (work != nullptr) {
        work->visited += q.visits();
        work->lower_entries += q.lower_bound_of_factor();
    }
    return result;
}

} // namespace voltaic::matrix::sparse_detail
