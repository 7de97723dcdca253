#include "minimum_degree.h"

#include <algorithm>
#include <cmath>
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
          variables(static_cast<size_t>(n)), elements(static_cast<size_t>(n)),
          members(static_cast<size_t>(n)), element_size(static_cast<size_t>(n), 0),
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
        for (int i = 0; i < n; ++i) {
            if (state[static_cast<size_t>(i)] == et_state::dense)
                continue;
            ++stamp;
            mark[static_cast<size_t>(i)] = stamp;
            // Gathered first, so that each list is made at its size once.
            std::vector<int>& neighbours = lp_room;
            neighbours.clear();
            for (int k = g.start[static_cast<size_t>(i)]; k < g.start[static_cast<size_t>(i) + 1];
                 ++k) {
                const int j = g.adjacent[static_cast<size_t>(k)];
                if (mark[static_cast<size_t>(j)] != stamp &&
                    state[static_cast<size_t>(j)] != et_state::dense) {
                    mark[static_cast<size_t>(j)] = stamp;
                    neighbours.push_back(j);
                }
            }
            auto& list = variables[static_cast<size_t>(i)];
            list.assign(neighbours.begin(), neighbours.end());
            ++left;
            degree[static_cast<size_t>(i)] = static_cast<int>(list.size());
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
        for (int v : variables[static_cast<size_t>(p)])
            take(v);
        visited += static_cast<long long>(variables[static_cast<size_t>(p)].size());
        for (int e : elements[static_cast<size_t>(p)]) {
            if (!is_element(e))
                continue;
            for (int v : members[static_cast<size_t>(e)])
                take(v);
            visited += static_cast<long long>(members[static_cast<size_t>(e)].size());
            absorb(e);
        }
        std::vector<int>().swap(variables[static_cast<size_t>(p)]);
        std::vector<int>().swap(elements[static_cast<size_t>(p)]);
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
        for (int i : lp)
            for (int e : elements[static_cast<size_t>(i)]) {
                if (!is_element(e))
                    continue;
                if (w_mark[static_cast<size_t>(e)] != w_stamp) {
                    w_mark[static_cast<size_t>(e)] = w_stamp;
                    w[static_cast<size_t>(e)] = element_size[static_cast<size_t>(e)];
                }
                w[static_cast<size_t>(e)] -= weight[static_cast<size_t>(i)];
            }

        // Each member's lists without what p now stands for; the sum of the rest.
        std::vector<int>& kept = kept_room;
        kept.clear();
        for (int i : lp) {
            auto& es = elements[static_cast<size_t>(i)];
            visited += static_cast<long long>(es.size());
            long long sum = 0;
            size_t to = 0;
            for (int e : es) {
                if (!is_element(e) || e == p)
                    continue;
                if (w[static_cast<size_t>(e)] == 0) {
                    absorb(e); // all its members are in Lp
                    continue;
                }
                sum += w[static_cast<size_t>(e)];
                es[to++] = e;
            }
            es.resize(to);
            es.push_back(p);
            auto& vs = variables[static_cast<size_t>(i)];
            visited += static_cast<long long>(vs.size());
            to = 0;
            for (int v : vs)
                if (is_variable(v) && mark[static_cast<size_t>(v)] != stamp) {
                    sum += weight[static_cast<size_t>(v)];
                    vs[to++] = v;
                }
            vs.resize(to);
            if (vs.empty() && es.size() == 1) {
                // Only p around it: it leaves with p.
                state[static_cast<size_t>(i)] = et_state::done;
                emit(i, result);
                left -= weight[static_cast<size_t>(i)];
                lp_weight -= weight[static_cast<size_t>(i)];
                // Its column: its members and the element's nodes that leave after it.
                const long long wi = weight[static_cast<size_t>(i)];
                lower += wi * (wi - 1) / 2 + wi * lp_weight;
                std::vector<int>().swap(vs);
                std::vector<int>().swap(es);
                continue;
            }
            partial[static_cast<size_t>(i)] = static_cast<int>(std::min<long long>(sum, n));
            kept.push_back(i);
        }

        merge_indistinguishable(kept);

        std::vector<int> survivors;
        survivors.reserve(kept.size());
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
        members[static_cast<size_t>(p)] = std::move(survivors);
        element_size[static_cast<size_t>(p)] = lp_weight;
    }

    void absorb(int e) {
        state[static_cast<size_t>(e)] = et_state::absorbed;
        std::vector<int>().swap(members[static_cast<size_t>(e)]);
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
            for (int v : variables[static_cast<size_t>(i)])
                h += static_cast<std::uint64_t>(v);
            for (int e : elements[static_cast<size_t>(i)])
                h += static_cast<std::uint64_t>(e) * 0x9e3779b97f4a7c15ULL;
            h = h * 31 + variables[static_cast<size_t>(i)].size() * 7 +
                elements[static_cast<size_t>(i)].size();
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
                for (int v : variables[static_cast<size_t>(i)])
                    mark[static_cast<size_t>(v)] = stamp;
                for (int e : elements[static_cast<size_t>(i)])
                    mark[static_cast<size_t>(e)] = stamp;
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
                    std::vector<int>().swap(variables[static_cast<size_t>(j)]);
                    std::vector<int>().swap(elements[static_cast<size_t>(j)]);
                }
            }
            a = b;
        }
    }

    // With i's lists marked: whether j's lists are the same sets.
    bool same_lists(int i, int j) {
        const auto& vi = variables[static_cast<size_t>(i)];
        const auto& vj = variables[static_cast<size_t>(j)];
        const auto& ei = elements[static_cast<size_t>(i)];
        const auto& ej = elements[static_cast<size_t>(j)];
        if (vi.size() != vj.size() || ei.size() != ej.size())
            return false;
        visited += static_cast<long long>(vj.size() + ej.size());
        for (int v : vj)
            if (mark[static_cast<size_t>(v)] != stamp)
                return false;
        for (int e : ej)
            if (mark[static_cast<size_t>(e)] != stamp)
                return false;
        return true;
    }

    const int n;
    std::vector<et_state> state;
    std::vector<int> weight;
    // A variable's degree bound; its bucket.
    std::vector<int> degree;
    // A variable's adjacent variables and elements; an element's members and their weight.
    std::vector<std::vector<int>> variables, elements, members;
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
    // Work lists of a step (the new element, its members kept, their keys), kept for their
    // room: made anew at every step, the large ones sent the allocator through its free lists.
    std::vector<int> lp_room, kept_room;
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
