#include "minimum_degree.h"

#include "voltaic/matrix/mapped_allocator.h"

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

// An element's weight in the key of a variable's lists, apart from a variable's.
constexpr std::uint64_t csElementKey = 0x9e3779b97f4a7c15ULL;

class quotient_graph {
public:
    explicit quotient_graph(const symmetric_pattern& g)
        : n(g.n), nodes(static_cast<size_t>(n)), degree(static_cast<size_t>(n), 0),
          at(static_cast<size_t>(n), 0), chain_next(static_cast<size_t>(n), -1),
          chain_last(static_cast<size_t>(n)), head(static_cast<size_t>(n) + 1, -1),
          next(static_cast<size_t>(n), -1), prev(static_cast<size_t>(n), -1),
          partial(static_cast<size_t>(n), 0) {
        for (int i = 0; i < n; ++i)
            chain_last[static_cast<size_t>(i)] = i;
        // A node adjacent to far more nodes than a mesh or a chain has (a rail, a ground
        // wire kept in the matrix) would make every step that touches it walk its list: it is
        // ordered last instead, as its fill comes at the end anyway.
        const double dense_from = std::max(16.0, 10.0 * std::sqrt(static_cast<double>(n)));
        for (int i = 0; i < n; ++i) {
            const int listed_here =
                g.start[static_cast<size_t>(i) + 1] - g.start[static_cast<size_t>(i)];
            if (listed_here <= dense_from)
                continue; // its distinct neighbours are fewer still
            ++stamp;
            of(i).mark = stamp;
            int distinct = 0;
            for (int k = g.start[static_cast<size_t>(i)]; k < g.start[static_cast<size_t>(i) + 1];
                 ++k) {
                const int j = g.adjacent[static_cast<size_t>(k)];
                if (of(j).mark != stamp) {
                    of(j).mark = stamp;
                    ++distinct;
                }
            }
            visited += listed_here;
            if (distinct > dense_from)
                of(i).state = et_state::dense;
        }
        // The lists never hold more than the pattern does (each step frees at least what its
        // new element takes); the room beyond it spares most steps a compaction.
        const size_t listed = static_cast<size_t>(g.start[static_cast<size_t>(n)]);
        lists.resize(listed + std::max(listed / 2, static_cast<size_t>(n)));
        for (int i = 0; i < n; ++i) {
            if (of(i).state == et_state::dense)
                continue;
            ++stamp;
            of(i).mark = stamp;
            at[static_cast<size_t>(i)] = end;
            for (int k = g.start[static_cast<size_t>(i)]; k < g.start[static_cast<size_t>(i) + 1];
                 ++k) {
                const int j = g.adjacent[static_cast<size_t>(k)];
                if (of(j).mark != stamp && of(j).state != et_state::dense) {
                    of(j).mark = stamp;
                    lists[end++] = j;
                }
            }
            of(i).first_count = static_cast<int>(end - at[static_cast<size_t>(i)]);
            ++left;
            degree[static_cast<size_t>(i)] = of(i).first_count;
        }
        // Lower numbers first among equal degrees at the start: inserted last, they head their
        // lists.
        for (int i = n - 1; i >= 0; --i)
            if (of(i).state == et_state::variable)
                insert(i, degree[static_cast<size_t>(i)]);
        least = 0;
    }

    std::vector<int> order() {
        std::vector<int> result;
        result.reserve(static_cast<size_t>(n));
        while (left > 0)
            eliminate_next(result);
        for (int i = 0; i < n; ++i)
            if (of(i).state == et_state::dense)
                result.push_back(i);
        return result;
    }

    long long visits() const { return visited; }
    long long lower_bound_of_factor() const { return lower; }

private:
    bool is_variable(int v) const { return of(v).state == et_state::variable; }
    bool is_element(int e) const { return of(e).state == et_state::element; }

    // A variable's list holds its adjacent variables, then its elements; an element's its
    // members (the variables of its clique that were principal when it was made).
    int* variables_of(int i) { return lists.data() + at[static_cast<size_t>(i)]; }
    int* elements_of(int i) { return variables_of(i) + of(i).first_count; }
    int* members_of(int e) { return variables_of(e); }
    void free_list(int i) {
        of(i).first_count = 0;
        of(i).element_count = 0;
    }
    size_t length_of(int i) const {
        return static_cast<size_t>(of(i).first_count) + static_cast<size_t>(of(i).element_count);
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
        of(p).mark = stamp;
        std::vector<int>& lp = lp_room;
        lp.clear();
        int lp_weight = 0;
        auto take = [&](int v) {
            if (is_variable(v) && of(v).mark != stamp) {
                of(v).mark = stamp;
                lp.push_back(v);
                lp_weight += of(v).weight;
            }
        };
        {
            const int* vs = variables_of(p);
            const int nv = of(p).first_count;
            for (int k = 0; k < nv; ++k)
                take(vs[k]);
            visited += nv;
            const int* es = elements_of(p);
            const int ne = of(p).element_count;
            for (int k = 0; k < ne; ++k) {
                const int e = es[k];
                if (!is_element(e))
                    continue;
                const int* ms = members_of(e);
                const int nm = of(e).first_count;
                for (int m = 0; m < nm; ++m)
                    take(ms[m]);
                visited += nm;
                absorb(e);
            }
        }
        free_list(p);
        // p's members as columns of the factor: the clique among them and the new element.
        const long long wp = of(p).weight;
        lower += wp * (wp - 1) / 2 + wp * lp_weight;
        of(p).state = et_state::element;
        emit(p, result);
        left -= of(p).weight;

        for (int i : lp)
            remove(i);

        // |Le \ Lp| for every other element a member of Lp touches.
        ++w_stamp;
        for (int i : lp) {
            const int* es = elements_of(i);
            const int ne = of(i).element_count;
            for (int k = 0; k < ne; ++k) {
                const int e = es[k];
                if (!is_element(e))
                    continue;
                if (of(e).w_mark != w_stamp) {
                    of(e).w_mark = w_stamp;
                    of(e).w = of(e).element_size;
                }
                of(e).w -= of(i).weight;
            }
        }

        // Each member's lists without what p now stands for, p added to its elements; the sum
        // of the rest, and the key its lists are merged by. The lists shrink in place: each lost
        // p itself or an element p absorbed.
        std::vector<int>& kept = kept_room;
        kept.clear();
        auto& keyed = keyed_room;
        keyed.clear();
        for (int i : lp) {
            int* list = variables_of(i);
            const int nv = of(i).first_count;
            const int ne = of(i).element_count;
            visited += nv + ne;
            long long sum = 0;
            std::uint64_t h = 0;
            int to = 0;
            for (int k = 0; k < nv; ++k) {
                const int v = list[k];
                if (is_variable(v) && of(v).mark != stamp) {
                    sum += of(v).weight;
                    h += static_cast<std::uint64_t>(v);
                    list[to++] = v;
                }
            }
            const int kept_variables = to;
            for (int k = nv; k < nv + ne; ++k) {
                const int e = list[k];
                if (!is_element(e) || e == p)
                    continue;
                if (of(e).w == 0) {
                    absorb(e); // all its members are in Lp
                    continue;
                }
                sum += of(e).w;
                h += static_cast<std::uint64_t>(e) * csElementKey;
                list[to++] = e;
            }
            if (to == 0) {
                // Only p around it: it leaves with p.
                of(i).state = et_state::done;
                emit(i, result);
                left -= of(i).weight;
                lp_weight -= of(i).weight;
                // Its column: its members and the element's nodes that leave after it.
                const long long wi = of(i).weight;
                lower += wi * (wi - 1) / 2 + wi * lp_weight;
                free_list(i);
                continue;
            }
            of(i).first_count = kept_variables;
            of(i).element_count = to - kept_variables;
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
            ++of(i).element_count;
            partial[static_cast<size_t>(i)] = static_cast<int>(std::min<long long>(sum, n));
            kept.push_back(i);
            h += static_cast<std::uint64_t>(p) * csElementKey;
            h = h * 31 + static_cast<std::uint64_t>(kept_variables) * 7 +
                static_cast<std::uint64_t>(of(i).element_count);
            h ^= h >> 32;
            keyed.push_back(h << 32 | static_cast<std::uint64_t>(i));
        }

        merge_indistinguishable();

        std::vector<int>& survivors = survivors_room;
        survivors.clear();
        for (int i : kept) {
            if (!is_variable(i))
                continue;
            const int own = of(i).weight;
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
        of(p).first_count = static_cast<int>(survivors.size());
        of(p).element_size = lp_weight;
    }

    void absorb(int e) {
        of(e).state = et_state::absorbed;
        free_list(e);
    }

    // Members of the new element with the same variables and elements around them (the same
    // key, then the same lists) are one supervariable from now on: they would be eliminated one
    // right after the other.
    void merge_indistinguishable() {
        auto& keyed = keyed_room;
        if (keyed.size() < 2)
            return;
        std::sort(keyed.begin(), keyed.end());
        auto key = [](std::uint64_t k) { return k >> 32; };
        auto member = [](std::uint64_t k) { return static_cast<int>(k & 0xffffffffU); };
        for (size_t a = 0; a < keyed.size();) {
            size_t b = a + 1;
            while (b < keyed.size() && key(keyed[b]) == key(keyed[a]))
                ++b;
            for (size_t x = a; x + 1 < b; ++x) {
                const int i = member(keyed[x]);
                if (!is_variable(i))
                    continue;
                ++stamp;
                const int* list = variables_of(i);
                for (size_t k = 0, len = length_of(i); k < len; ++k)
                    of(list[k]).mark = stamp;
                for (size_t y = x + 1; y < b; ++y) {
                    const int j = member(keyed[y]);
                    if (!is_variable(j) || !same_lists(i, j))
                        continue;
                    of(i).weight += of(j).weight;
                    of(j).weight = 0;
                    of(j).state = et_state::merged;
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
        if (of(i).first_count != of(j).first_count || of(i).element_count != of(j).element_count)
            return false;
        const size_t len = length_of(j);
        visited += static_cast<long long>(len);
        const int* list = variables_of(j);
        for (size_t k = 0; k < len; ++k)
            if (of(list[k]).mark != stamp)
                return false;
        return true;
    }

    // What the steps read of a node each time it turns up in another node's list, together
    // in 32 bytes: on a large pattern of random connections every field of its own array cost
    // a cache miss of its own.
    struct node {
        et_state state = et_state::variable;
        int weight = 1;
        unsigned mark = 0;
        // A variable's list: first_count adjacent variables, then element_count elements; an
        // element's: first_count members.
        int first_count = 0, element_count = 0;
        // An element's members' weight; w its size outside the step's new element, valid
        // while w_mark is the step's w_stamp.
        int element_size = 0;
        int w = 0;
        unsigned w_mark = 0;
    };
    static_assert(sizeof(node) == 32);
    node& of(int i) { return nodes[static_cast<size_t>(i)]; }
    const node& of(int i) const { return nodes[static_cast<size_t>(i)]; }

    const int n;
    // The graph is gone before the set-up's peak: its arrays leave no holes in the heap.
    mapped_vector<node> nodes;
    // A variable's degree bound; its bucket.
    mapped_vector<int> degree;
    // Every node's list in one array, from at[i]. Lists shrink in place; new ones go after the
    // last, from `end`.
    mapped_vector<int> lists;
    size_t end = 0;
    mapped_vector<size_t> at;
    // The members merged into a supervariable, in the order they leave.
    mapped_vector<int> chain_next, chain_last;
    mapped_vector<int> head, next, prev;
    int least = 0;
    long long left = 0;
    unsigned stamp = 0;
    unsigned w_stamp = 0;
    mapped_vector<int> partial;
    // Work lists of a step (the new element, its members kept, those left after merging,
    // their keys), kept for their room.
    std::vector<int> lp_room, kept_room, survivors_room;
    // Each kept member as its lists' key (32 bits) above its number: sorted, the members of one
    // key lie together, lowest number first.
    std::vector<std::uint64_t> keyed_room;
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
