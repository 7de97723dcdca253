/*
 * Turns postfix term lists into a graph of numbered operations in which equal work is stored once.
 * Nodes are all created by add, which either looks for an equal node through a hash table or, for
 * operations that must stay distinct, appends without looking. The list reader then walks each
 * list with a stack of node ids in place of values, so an operation's operands have their ids
 * before the operation gets its own. One reader serves all outputs of a call, which lets sublists
 * they have in common end up on the same nodes.
 */
#include "graph.h"

#include "operations.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

namespace granite::expression_impl {

namespace {

std::uint64_t mix(std::uint64_t h, std::uint64_t x) {
    h ^= x + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    return h * 0xBF58476D1CE4E5B9ULL;
}

} // namespace

graph::graph() {
    // The size must stay a power of two, because slots are found by masking the hash with size -
    // 1; grow keeps this by doubling.
    table_.assign(64, no_node);
}

std::uint64_t graph::hash_of(et_graph_kind kind, std::uint16_t code, std::uint64_t aux,
                             std::span<id const> operands) const {
    std::uint64_t h = mix(kind, code);
    h = mix(h, aux);
    for (id o : operands) {
        h = mix(h, o);
    }
    return h;
}

// Settles a hash match by comparing everything that identifies a node. The operand count is
// checked first, so the range read from operands_ has the right length. Order counts: operands (a,
// b) and (b, a) are different nodes.
bool graph::same(id n, et_graph_kind kind, std::uint16_t code, std::uint64_t aux,
                 std::span<id const> operands) const {
    graph_node const& g = nodes_[n];
    if (g.kind != kind || g.code != code || g.aux != aux || g.count != operands.size()) {
        return false;
    }
    return std::equal(operands.begin(), operands.end(), operands_.begin() + g.first);
}

void graph::grow() {
    std::vector<id> bigger(table_.size() * 2, no_node);
    std::size_t const mask = bigger.size() - 1;
    for (id n : table_) {
        if (n == no_node) {
            continue;
        }
        // Reuses the stored hash, so operands need not be hashed again. No equality test is
        // needed, as the entries in the old table are already distinct.
        std::size_t slot = hashes_[n] & mask;
        while (bigger[slot] != no_node) {
            slot = (slot + 1) & mask;
        }
        bigger[slot] = n;
    }
    table_ = std::move(bigger);
}

// With merge set, returns the existing equal node if there is one; otherwise appends. Nodes added
// without merge never enter the table, so a later merging call cannot find them. The operands must
// not be a view into operands_ itself, since the insert below may reallocate that vector while
// reading from them.
graph::id graph::add(et_graph_kind kind, std::uint16_t code, std::uint64_t aux,
                     std::span<id const> operands, bool merge) {
    // Keeps ids below no_node, which marks an empty table slot and so can never be a real id.
    if (nodes_.size() >= no_node - 1) {
        throw std::length_error("granite::expression_impl::graph: too many operations");
    }
    std::uint64_t const h = hash_of(kind, code, aux, operands);
    std::size_t slot = 0;
    if (merge) {
        std::size_t const mask = table_.size() - 1;
        // Linear probing: a miss stops at the first empty slot, and that slot is where the new
        // node goes further down. Nothing in between may change the table.
        slot = h & mask;
        while (table_[slot] != no_node) {
            if (hashes_[table_[slot]] == h && same(table_[slot], kind, code, aux, operands)) {
                return table_[slot];
            }
            slot = (slot + 1) & mask;
        }
    }
    auto const n = static_cast<id>(nodes_.size());
    graph_node g;
    g.kind = kind;
    g.code = code;
    g.aux = aux;
    g.first = static_cast<std::uint32_t>(operands_.size());
    g.count = static_cast<std::uint32_t>(operands.size());
    operands_.insert(operands_.end(), operands.begin(), operands.end());
    nodes_.push_back(g);
    // One hash per node, merged or not, so that hashes_ can be indexed by id.
    hashes_.push_back(h);
    if (merge) {
        table_[slot] = n;
        // Keeps the table at most half full, which also guarantees the probe loops meet an empty
        // slot. With 64 slots, the 33rd merged node gives 66 > 64 and the table doubles to 128.
        if (2 * ++merged_ > table_.size()) {
            grow();
        }
    }
    return n;
}

graph::id graph::real(double x) {
    // Keyed by bit pattern rather than by ==, so 0.0 and -0.0 stay separate constants and a NaN
    // can still be found again.
    auto const bits = std::bit_cast<std::uint64_t>(x);
    auto const found = real_constants_.find(bits);
    if (found != real_constants_.end()) {
        return found->second;
    }
    constants.emplace_back(x);
    reals_.push_back(x);
    // No merge needed, because real_constants_ already rules out duplicates. aux is the index
    // shared by constants and reals_.
    id const n = add(evGraphConst, 0, constants.size() - 1, {}, false);
    real_constants_.emplace(bits, n);
    return n;
}

graph::id graph::constant(granite::expression_value const& v) {
    if (v.is_real()) {
        return real(v.get_double());
    }
    constants.push_back(v);
    // A filler that keeps reals_ the same length as constants, so one index serves both. Values
    // that are not real are not compared, and each call makes a new node.
    reals_.push_back(0.0);
    return add(evGraphConst, 0, constants.size() - 1, {}, false);
}

bool graph::is_real_constant(id n) const {
    return nodes_[n].kind == evGraphConst && constants[nodes_[n].aux].is_real();
}

graph::id graph::variable(std::uint64_t index) {
    return add(evGraphVar, 0, index, {}, true);
}

graph::id graph::function(std::uint16_t code, std::span<id const> operands) {
    return add(evGraphFunc, code, 0, operands, true);
}

graph::id graph::unique(et_graph_kind kind, std::uint16_t code, std::uint64_t aux,
                        std::span<id const> operands) {
    return add(kind, code, aux, operands, false);
}

// The kind of choice goes into the code and aux is part of the key, so two choices merge only if
// both agree along with the operands.
graph::id graph::choice(et_choice which, std::uint64_t aux, std::span<id const> operands) {
    return add(evGraphChoice, which, aux, operands, true);
}

graph::id graph::nothing() {
    return add(evGraphNothing, 0, 0, {}, true);
}

std::uint64_t graph::get_mem_usage() const {
    std::uint64_t bytes = sizeof(graph) + nodes_.capacity() * sizeof(graph_node) +
                          operands_.capacity() * sizeof(id) + reals_.capacity() * sizeof(double) +
                          table_.capacity() * sizeof(id) +
                          hashes_.capacity() * sizeof(std::uint64_t) +
                          constants.capacity() * sizeof(granite::expression_value) +
                          histories.capacity() * sizeof(history_function) +
                          paths.capacity() * sizeof(granite::expression_branch);
    for (auto const& p : paths) {
        bytes += p.entry_bytes();
    }
    return bytes;
}

// ---- reading lists --------------------------------------------------------------------------

namespace {

[[noreturn]] void malformed(char const* what) {
    throw std::invalid_argument(
        std::string("granite::expression_impl::read_lists: malformed term list: ") + what);
}

// Reads postfix lists into the graph the way the term evaluator lays them out. A shared list
// that takes exactly its own operands and leaves one value is read once and its node reused;
// one that does not (only lists built by hand) is read again where it stands, as flattening
// it would.
class list_reader {
public:
    explicit list_reader(graph& g) : g_(g) {}

    // Walks nested lists with an explicit stack of frames instead of recursion, so deep nesting
    // does not consume the call stack. The per-list state is reset here, while done_, histories_
    // and draws_ carry over from one list to the next.
    graph::id read(term_sequence const& list) {
        open_.clear();
        last_ = nullptr;
        produced_ = false;
        frames_.clear();
        frames_.push_back({list.data(), list.data() + list.size(), nullptr, 0, 0});
        while (!frames_.empty()) {
            frame& f = frames_.back();
            if (f.next == f.end) {
                finish_frame();
                continue;
            }
            // Advances before the term is handled: enter may push a frame and reallocate frames_,
            // after which f must not be used.
            term const& t = *f.next++;
            if (shared_terms const* s = t.get_shared()) {
                enter(s);
            } else {
                step(t);
                // Updated only after step, because a select looks at the term before it.
                last_ = &t;
            }
        }
        if (!produced_) {
            return g_.real(0.0); // a list of none terms only reads as the real 0
        }
        if (open_.size() != 1) {
            malformed("the list does not leave exactly one value");
        }
        return open_.back();
    }

private:
    struct frame {
        term const* next;
        term const* end;
        shared_terms const* list; // null for the outermost list
        std::size_t base;         // stack height on entry
        std::size_t low;          // lowest stack height while reading it
    };
    struct done {
        graph::id node;
        term const* last;
        bool produced;
    };

    // On a repeat visit the known node is pushed as if the list had been read. last_ is restored
    // as well, so a select that follows still sees the list's final term.
    void enter(shared_terms const* s) {
        auto const found = done_.find(s);
        if (found != done_.end()) {
            open_.push_back(found->second.node);
            last_ = found->second.last;
            produced_ = produced_ || found->second.produced;
            return;
        }
        frames_.push_back(
            {s->terms.data(), s->terms.data() + s->terms.size(), s, open_.size(), open_.size()});
    }

    void finish_frame() {
        frame const f = frames_.back();
        frames_.pop_back();
        if (!frames_.empty()) {
            // Operands taken inside a nested list also count for the list around it, so the lowest
            // height is passed up.
            frames_.back().low = std::min(frames_.back().low, f.low);
        }
        // Entered at height 3, a list "x y +" climbs to 5, drops to 3 and ends at 4, so its node
        // can be reused. A list "y +" takes a value from below: it climbs to 4, drops to 2 and
        // ends at 3, so it is read again at each use, where the operand may differ.
        if (f.list != nullptr && f.low >= f.base && open_.size() == f.base + 1) {
            done_.emplace(f.list, done{open_.back(), last_, true});
        }
    }

    // Takes the top n values off the stack into operands_.
    void take(std::size_t n) {
        if (open_.size() < n) {
            malformed("an operation lacks operands");
        }
        // Operands keep list order, with the deepest first. The vector is reused by the next call,
        // so its contents must be consumed before then.
        operands_.assign(open_.end() - static_cast<std::ptrdiff_t>(n), open_.end());
        open_.resize(open_.size() - n);
        frames_.back().low = std::min(frames_.back().low, open_.size());
    }

    void step(term const& t) {
        switch (t.get_kind()) {
        case evTermConst: {
            produced_ = true;
            granite::expression_value v;
            t.get_value(v);
            open_.push_back(g_.constant(v));
            break;
        }
        case evTermVar:
            produced_ = true;
            open_.push_back(g_.variable(t.get_var_index()));
            break;
        case evTermFunc:
            produced_ = true;
            function(t);
            break;
        case evTermHistFunc:
            produced_ = true;
            history(t);
            break;
        case evTermBranch: {
            if (open_.empty()) {
                malformed("a branch wraps nothing");
            }
            granite::expression_branch const* path = t.get_branch();
            // A missing path is stored as a default one, so each wrap node has an index into
            // paths.
            g_.paths.push_back(path != nullptr ? *path : granite::expression_branch());
            graph::id const wrapped = open_.back();
            open_.back() = g_.unique(evGraphWrap, 0, g_.paths.size() - 1,
                                     std::span<graph::id const>(&wrapped, 1));
            break;
        }
        default:
            break; // operand slots, references and none terms take no part
        }
    }

    void function(term const& t) {
        std::uint32_t const code = t.get_code();
        std::size_t n = operand_count(code);
        // Select takes a variable number of operands: two plus the count derived from a real
        // constant directly before it. A count of 3 means five operands, and n - 2 hands the 3 on
        // as aux. Without such a constant only two are taken and aux is 0.
        if (code == term::evOpSelect) {
            // The count comes from the term before, as the evaluator reads it.
            n = 2;
            if (last_ != nullptr && last_->is_const() && last_->get_code() == evConstReal) {
                n = 2 + select_count(last_->get_real());
            }
        }
        take(n);
        // Checked after take, so a code without a routine still consumes its operands and leaves
        // one result, keeping the stack in step for later terms.
        if (routine_of(code) == nullptr) {
            open_.push_back(g_.nothing());
            return;
        }
        switch (code) {
        case term::evOpBooleanIf:
            open_.push_back(g_.choice(evChoiceIf, 0, operands_));
            break;
        case term::evOpSelect:
            open_.push_back(g_.choice(evChoiceSelect, n - 2, operands_));
            break;
        case term::evFunctionLimitSelect:
            open_.push_back(g_.choice(evChoiceLimit, 0, operands_));
            break;
        case term::evFunctionRnorm:
        case term::evFunctionRunif:
            // Each draw is its own.
            open_.push_back(
                g_.unique(evGraphFunc, static_cast<std::uint16_t>(code), ++draws_, operands_));
            break;
        default:
            open_.push_back(g_.function(static_cast<std::uint16_t>(code), operands_));
            break;
        }
    }

    void history(term const& t) {
        history_function const* h = t.get_history();
        std::size_t const n = h != nullptr ? h->get_num_args() : 0;
        take(n);
        if (h == nullptr || h->kind == history_function::evNone) {
            open_.push_back(g_.nothing());
            return;
        }
        // One state per history term: a term reached again through a shared list is the same.
        auto const found = histories_.find(h);
        if (found != histories_.end()) {
            // Reuse also requires the same operands. If they differ, a new node is made and
            // replaces this one in histories_, so the next visit compares with the latest.
            std::span<graph::id const> const known = g_.operands(found->second);
            if (std::equal(known.begin(), known.end(), operands_.begin(), operands_.end())) {
                open_.push_back(found->second);
                return;
            }
        }
        g_.histories.push_back(*h);
        graph::id const node = g_.unique(evGraphHistory, static_cast<std::uint16_t>(h->kind),
                                         g_.histories.size() - 1, operands_);
        histories_[h] = node;
        open_.push_back(node);
    }

    graph& g_;
    std::vector<graph::id> open_;
    std::vector<graph::id> operands_;
    std::vector<frame> frames_;
    // Last plain term read, across nested lists; null until the first one in the current list.
    term const* last_ = nullptr;
    // Tells a list made only of terms that take no part, which reads as 0, from one that did work
    // and must leave exactly one value.
    bool produced_ = false;
    std::uint64_t draws_ = 0;
    // Keyed by address, which identifies a list only while it stays alive, so the lists must
    // outlive the reader's use of them.
    std::unordered_map<shared_terms const*, done> done_;
    std::unordered_map<history_function const*, graph::id> histories_;
};

} // namespace

// Element k of the result is the node for term list k, for k from 0 to count - 1. Outputs that
// come to the same operation may hold the same id, so ids are not unique across the result.
std::vector<graph::id> read_lists(graph& g, auto_deriv_double const& value, std::uint64_t count) {
    list_reader reader(g);
    std::vector<graph::id> outputs;
    outputs.reserve(count);
    for (std::uint64_t k = 0; k < count; ++k) {
        // Held in a local so the list stays referenced while the reader keeps raw pointers into
        // it.
        term_list const list = value.get_term_list(k);
        outputs.push_back(reader.read(*list));
    }
    return outputs;
}

} // namespace granite::expression_impl
