// Scheduling in two passes. The first gives each node the place where it is computed: the
// alternatives of the choices form a tree of places (each alternative of a choice decides a
// place below the place of the choice), and a node goes to the deepest place common to all its
// uses. A node used in one alternative only is computed only when that alternative is taken; a
// node used in alternatives of different choices is computed at their common place, possibly
// on a path that uses none of them, which no result can tell for pure operations (the generic
// evaluator defers refused value kinds until they reach a result). History terms and random
// draws are never computed ahead: each is emitted where it is used. The second pass emits the
// places from the root: the nodes of a place in id order (operands first), the choices of a
// place on the same condition grouped into one jump whose alternatives hold their places'
// nodes. A node needed where it has not been computed (history terms, random draws, unusual
// sharing between choices) is emitted there, so every path computes what it reads.
#include "schedule.h"

#include "operations.h"
#include "real_ops.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace granite::expression_impl {

std::uint64_t stream::get_mem_usage() const {
    return sizeof(stream) + code.capacity() * sizeof(instruction) +
           targets.capacity() * sizeof(std::uint32_t) +
           constants.capacity() * sizeof(constants[0]) +
           variables.capacity() * sizeof(variables[0]) + outputs.capacity() * sizeof(std::uint32_t);
}

namespace {

constexpr std::uint32_t none = 0xFFFFFFFFU;

// What a choice decides on: its kind and the nodes (and count) that decide.
struct region_key {
    std::uint16_t kind = 0;
    std::uint64_t n = 0;
    graph::id operands[3] = {no_node, no_node, no_node};

    bool operator==(region_key const& o) const {
        return kind == o.kind && n == o.n && operands[0] == o.operands[0] &&
               operands[1] == o.operands[1] && operands[2] == o.operands[2];
    }
};

struct region_hash {
    std::size_t operator()(region_key const& k) const {
        std::size_t h = k.kind * 0x9E3779B97F4A7C15ULL ^ k.n;
        for (graph::id o : k.operands) {
            h = (h ^ o) * 0xBF58476D1CE4E5B9ULL;
        }
        return h;
    }
};

struct place_key {
    std::uint32_t parent;
    std::uint32_t region;
    std::uint64_t arm;
    bool operator==(place_key const& o) const {
        return parent == o.parent && region == o.region && arm == o.arm;
    }
};

struct place_hash {
    std::size_t operator()(place_key const& k) const {
        return ((std::size_t{k.parent} * 0x9E3779B97F4A7C15ULL) ^ k.region) *
                   0xBF58476D1CE4E5B9ULL ^
               k.arm;
    }
};

struct place {
    std::uint32_t parent;
    std::uint32_t depth;
};

// The choices of one place on one region, emitted as one jump.
struct block {
    std::uint32_t region = 0;
    std::uint32_t place = 0;
    std::uint32_t frame = 0;
    std::vector<graph::id> members;
    enum { pending, flushing, flushed } state = pending;
    std::uint64_t arm = 0; // the alternative being emitted while flushing
};

// Thrown when the lazy order would grow beyond its budget.
struct over_budget {};

class scheduler {
public:
    // ahead: compute every pure node at the root, ahead of the choices (always linear).
    scheduler(graph const& g, bool ahead) : g_(g), ahead_(ahead) {}

    stream run(std::span<graph::id const> outputs) {
        std::size_t const n = g_.size();
        place_of_.assign(n, none);
        waits_.assign(n, 0);
        places_.push_back({none, 0});
        for (graph::id o : outputs) {
            place_of_[o] = 0;
        }
        assign_places();
        assign_registers();
        contexts_alive_.push_back(true); // context 0: what is loaded before the run
        push_context();
        emit_place(0);
        for (graph::id o : outputs) {
            ensure(o); // outputs emitted where used: history terms and random draws
            out_.outputs.push_back(register_[o]);
        }
        append({evInsEnd, 0, 0, 0, 0, 0});
        return std::move(out_);
    }

private:
    // ---- choices ----------------------------------------------------------------------------

    // The count select takes its slots from: its constant count, at most the arguments it has.
    [[nodiscard]] std::uint64_t select_n(graph::id x) const {
        graph::id const count = g_.operands(x)[0];
        if (!g_.is_real_constant(count)) {
            return 0;
        }
        return std::min<std::uint64_t>(select_count(g_.real_value(count)), g_.node(x).aux);
    }

    [[nodiscard]] std::uint64_t arm_count(graph::id x) const {
        switch (g_.node(x).code) {
        case evChoiceIf:
            return 2;
        case evChoiceSelect:
            return select_n(x) + 1;
        default:
            return 3;
        }
    }

    [[nodiscard]] graph::id arm(graph::id x, std::uint64_t k) const {
        std::span<graph::id const> const ops = g_.operands(x);
        switch (g_.node(x).code) {
        case evChoiceIf:
            return ops[1 + k];
        case evChoiceSelect:
            return ops[k];
        default:
            return ops[3 + k];
        }
    }

    [[nodiscard]] region_key key_of(graph::id x) const {
        std::span<graph::id const> const ops = g_.operands(x);
        region_key k;
        k.kind = g_.node(x).code;
        switch (k.kind) {
        case evChoiceIf:
            k.operands[0] = ops[0];
            break;
        case evChoiceSelect:
            k.n = select_n(x);
            k.operands[0] = ops[0];
            k.operands[1] = ops[k.n];
            break;
        default:
            k.operands[0] = ops[0];
            k.operands[1] = ops[1];
            k.operands[2] = ops[2];
            break;
        }
        return k;
    }

    std::uint32_t region_of(graph::id x) {
        auto const found = choice_region_.find(x);
        if (found != choice_region_.end()) {
            return found->second;
        }
        region_key const k = key_of(x);
        auto const [it, added] =
            regions_.emplace(k, static_cast<std::uint32_t>(region_keys_.size()));
        if (added) {
            region_keys_.push_back(k);
        }
        choice_region_.emplace(x, it->second);
        return it->second;
    }

    // ---- places -----------------------------------------------------------------------------

    std::uint32_t child(std::uint32_t parent, std::uint32_t region, std::uint64_t k) {
        auto const [it, added] = children_.emplace(place_key{parent, region, k},
                                                   static_cast<std::uint32_t>(places_.size()));
        if (added) {
            places_.push_back({parent, places_[parent].depth + 1});
        }
        return it->second;
    }

    [[nodiscard]] std::uint32_t find_child(std::uint32_t parent, std::uint32_t region,
                                           std::uint64_t k) const {
        auto const found = children_.find(place_key{parent, region, k});
        return found == children_.end() ? none : found->second;
    }

    [[nodiscard]] std::uint32_t common(std::uint32_t a, std::uint32_t b) const {
        while (places_[a].depth > places_[b].depth) {
            a = places_[a].parent;
        }
        while (places_[b].depth > places_[a].depth) {
            b = places_[b].parent;
        }
        while (a != b) {
            a = places_[a].parent;
            b = places_[b].parent;
        }
        return a;
    }

    void use(graph::id o, std::uint32_t p) {
        if (ahead_) {
            p = 0;
        }
        place_of_[o] = place_of_[o] == none ? p : common(place_of_[o], p);
    }

    void assign_places() {
        // Users have larger ids than their operands: going down, each node's place is final
        // before it hands places to its operands.
        for (std::size_t i = g_.size(); i-- > 0;) {
            auto const x = static_cast<graph::id>(i);
            std::uint32_t const p = place_of_[x];
            if (p == none) {
                continue;
            }
            if (g_.node(x).kind != evGraphChoice) {
                for (graph::id o : g_.operands(x)) {
                    use(o, p);
                }
                continue;
            }
            std::uint32_t const r = region_of(x);
            for (graph::id o : region_keys_[r].operands) {
                if (o != no_node) {
                    use(o, p);
                }
            }
            std::uint64_t const arms = arm_count(x);
            for (std::uint64_t k = 0; k < arms; ++k) {
                use(arm(x, k), child(p, r, k));
            }
        }
    }

    void assign_registers() {
        std::size_t const n = g_.size();
        register_.assign(n, none);
        available_.assign(n, none);
        block_of_.assign(n, none);
        std::vector<std::uint32_t> counts(places_.size() + 1, 0);
        std::uint64_t next = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (place_of_[i] == none) {
                continue;
            }
            if (next >= none - 1) {
                throw std::length_error("granite::expression_impl::schedule: too many registers");
            }
            auto const r = static_cast<std::uint32_t>(next++);
            register_[i] = r;
            graph_node const& node = g_.node(static_cast<graph::id>(i));
            switch (node.kind) {
            case evGraphConst:
                out_.constants.emplace_back(r, static_cast<std::uint32_t>(node.aux));
                available_[i] = 0;
                break;
            case evGraphVar:
                out_.variables.emplace_back(r, node.aux);
                available_[i] = 0;
                break;
            case evGraphNothing:
                available_[i] = 0;
                break;
            default:
                if (!where_used(static_cast<graph::id>(i))) {
                    ++counts[place_of_[i] + 1];
                }
                break;
            }
        }
        out_.registers = static_cast<std::uint32_t>(next);
        // Without repeated code the order holds about one instruction per node and one move per
        // alternative; far beyond that it repeats itself, and computing ahead is the bound.
        std::uint64_t size = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (place_of_[i] != none) {
                size += 1 + g_.node(static_cast<graph::id>(i)).count;
            }
        }
        budget_ = 4 * size + 64;
        for (std::size_t p = 1; p < counts.size(); ++p) {
            counts[p] += counts[p - 1];
        }
        member_start_ = counts;
        members_.resize(counts.back());
        for (std::size_t i = 0; i < n; ++i) {
            if (place_of_[i] != none && available_[i] == none &&
                !where_used(static_cast<graph::id>(i))) {
                members_[counts[place_of_[i]]++] = static_cast<graph::id>(i);
            }
        }
    }

    // Nodes emitted where they are used rather than at a place: their effect (a history
    // state recording its input, a random draw) must happen only on paths that use them.
    [[nodiscard]] bool where_used(graph::id n) const {
        graph_node const& node = g_.node(n);
        if (node.kind == evGraphHistory) {
            return true;
        }
        return node.kind == evGraphFunc &&
               (node.code == term::evFunctionRnorm || node.code == term::evFunctionRunif);
    }

    // ---- emission ---------------------------------------------------------------------------

    void push_context() {
        contexts_.push_back(static_cast<std::uint32_t>(contexts_alive_.size()));
        contexts_alive_.push_back(true);
    }

    void pop_context() {
        contexts_alive_[contexts_.back()] = false;
        contexts_.pop_back();
    }

    [[nodiscard]] bool available(graph::id n) const {
        return available_[n] != none && contexts_alive_[available_[n]];
    }

    void make_available(graph::id n) { available_[n] = contexts_.back(); }

    std::uint32_t append(instruction const& i) {
        if (out_.code.size() >= none - 1) {
            throw std::length_error("granite::expression_impl::schedule: too many instructions");
        }
        if (!ahead_ && out_.code.size() > budget_) {
            throw over_budget{};
        }
        out_.code.push_back(i);
        return static_cast<std::uint32_t>(out_.code.size() - 1);
    }

    void emit_node(graph::id n) {
        graph_node const& node = g_.node(n);
        std::span<graph::id const> const ops = g_.operands(n);
        if (!g_.partners.empty()) {
            auto const partner = g_.partners.find(n);
            if (partner != g_.partners.end() && register_[partner->second] != none &&
                !available(partner->second)) {
                // A sine and its cosine in one call; both are then at hand here.
                bool const sine = node.code == term::evFunctionSin;
                graph::id const s = sine ? n : partner->second;
                graph::id const c = sine ? partner->second : n;
                append(
                    {evInsFunc, evFusedSinCos, register_[s], register_[ops[0]], register_[c], 0});
                make_available(n);
                make_available(partner->second);
                return;
            }
        }
        instruction i;
        i.dst = register_[n];
        auto reg = [&](std::size_t k) { return k < ops.size() ? register_[ops[k]] : 0; };
        switch (node.kind) {
        case evGraphFunc:
            i.op = evInsFunc;
            i.code = node.code;
            i.a = reg(0);
            i.b = reg(1);
            i.c = reg(2);
            break;
        case evGraphHistory:
            i.op = evInsHistory;
            i.code = node.code;
            i.a = reg(0);
            i.b = static_cast<std::uint32_t>(node.aux);
            break;
        case evGraphWrap:
            i.op = evInsWrap;
            i.a = reg(0);
            i.b = static_cast<std::uint32_t>(node.aux);
            break;
        default:
            break;
        }
        append(i);
        make_available(n);
    }

    // The nodes of place p, with their choices grouped by region, in rounds: a node that needs
    // a choice still pending here waits for the next round, after the pending blocks are
    // emitted, so that every choice of the place on one region joins the same block.
    void emit_place(std::uint32_t p) {
        auto const frame = static_cast<std::uint32_t>(frames_.size());
        frames_.emplace_back();
        std::vector<graph::id> waiting(members_.begin() + member_start_[p],
                                       members_.begin() + member_start_[p + 1]);
        while (!waiting.empty()) {
            std::uint32_t const round = ++round_;
            std::vector<graph::id> later;
            for (graph::id n : waiting) {
                if (available(n)) {
                    continue;
                }
                if (blocked(n, frame, round)) {
                    waits_[n] = round;
                    later.push_back(n);
                    continue;
                }
                if (g_.node(n).kind == evGraphChoice) {
                    open_block(n, p, frame);
                    continue;
                }
                for (graph::id o : g_.operands(n)) {
                    ensure(o);
                }
                emit_node(n);
            }
            // The blocks of this round, in the order they were opened.
            for (std::size_t k = 0; k < order_.size(); ++k) {
                std::uint32_t const b = order_[k];
                if (blocks_[b].frame == frame && blocks_[b].state == block::pending) {
                    flush(b);
                }
            }
            std::erase_if(order_, [&](std::uint32_t b) { return blocks_[b].frame == frame; });
            waiting = std::move(later);
        }
        frames_.pop_back();
    }

    // Whether n needs what this round of the frame has not computed yet: a pending choice of
    // the frame or a node waiting for the next round. A choice needs its region's operands
    // (when everything is computed ahead, also its alternatives).
    [[nodiscard]] bool blocked(graph::id n, std::uint32_t frame, std::uint32_t round) const {
        auto waits = [&](graph::id o) {
            if (o == no_node) {
                return false;
            }
            if (waits_[o] == round) {
                return true;
            }
            std::uint32_t const b = block_of_[o];
            return b != none && blocks_[b].state == block::pending && blocks_[b].frame == frame;
        };
        if (g_.node(n).kind != evGraphChoice) {
            return std::any_of(g_.operands(n).begin(), g_.operands(n).end(), waits);
        }
        region_key const& k = region_keys_[choice_region_.at(n)];
        if (std::any_of(std::begin(k.operands), std::end(k.operands), waits)) {
            return true;
        }
        if (ahead_) {
            std::uint64_t const arms = arm_count(n);
            for (std::uint64_t a = 0; a < arms; ++a) {
                if (waits(arm(n, a))) {
                    return true;
                }
            }
        }
        return false;
    }

    void open_block(graph::id n, std::uint32_t p, std::uint32_t frame) {
        std::uint32_t const r = region_of(n);
        for (graph::id o : region_keys_[r].operands) {
            if (o != no_node) {
                ensure(o);
            }
        }
        auto& open = frames_[frame];
        auto const found = open.find(r);
        std::uint32_t b = 0;
        if (found != open.end()) {
            b = found->second;
        } else {
            b = static_cast<std::uint32_t>(blocks_.size());
            blocks_.push_back({r, p, frame, {}, block::pending, 0});
            open.emplace(r, b);
            order_.push_back(b);
        }
        blocks_[b].members.push_back(n);
        block_of_[n] = b;
    }

    void flush(std::uint32_t b) {
        blocks_[b].state = block::flushing;
        frames_[blocks_[b].frame].erase(blocks_[b].region);
        std::uint32_t const r = blocks_[b].region;
        std::uint32_t const p = blocks_[b].place;
        emit_block(r, arm_count(blocks_[b].members.front()), blocks_[b].members,
                   [&](std::uint64_t k) {
                       blocks_[b].arm = k;
                       std::uint32_t const inner = find_child(p, r, k);
                       if (inner != none) {
                           emit_place(inner);
                       }
                       for (std::size_t m = 0; m < blocks_[b].members.size(); ++m) {
                           graph::id const x = blocks_[b].members[m];
                           if (!available(x)) {
                               move_in(x, k);
                           }
                       }
                   });
        blocks_[b].state = block::flushed;
        for (graph::id x : blocks_[b].members) {
            make_available(x);
        }
    }

    // The jump on region r, then each alternative k in a context of its own (arm(k) emits its
    // code), each but the last ending with a jump to the end of the block.
    template <class Arm>
    void emit_block(std::uint32_t r, std::uint64_t arms, std::span<graph::id const> members,
                    Arm&& arm) {
        std::vector<std::uint32_t> exits;
        std::uint32_t const table = jump(r, arms, members);
        for (std::uint64_t k = 0; k < arms; ++k) {
            out_.targets[table + k] = static_cast<std::uint32_t>(out_.code.size());
            push_context();
            arm(k);
            pop_context();
            if (k + 1 < arms) {
                exits.push_back(append({evInsGoto, 0, 0, 0, 0, 0}));
            }
        }
        auto const end = static_cast<std::uint32_t>(out_.code.size());
        out_.targets[table + arms] = end;
        for (std::uint32_t e : exits) {
            out_.code[e].a = end;
        }
    }

    // The jump on region r for the choices members; returns where its table starts: the start
    // of each alternative, the end of the block, then the number of members and their
    // registers (what a failed decision marks as failed).
    std::uint32_t jump(std::uint32_t r, std::uint64_t arms, std::span<graph::id const> members) {
        region_key const& k = region_keys_[r];
        auto const table = static_cast<std::uint32_t>(out_.targets.size());
        out_.targets.resize(out_.targets.size() + arms + 1, 0);
        out_.targets.push_back(static_cast<std::uint32_t>(members.size()));
        for (graph::id x : members) {
            out_.targets.push_back(register_[x]);
        }
        instruction i;
        switch (k.kind) {
        case evChoiceIf:
            i.op = evInsIf;
            i.a = register_[k.operands[0]];
            i.c = table;
            break;
        case evChoiceSelect:
            i.op = evInsSelect;
            i.a = register_[k.operands[0]];
            i.b = register_[k.operands[1]];
            i.c = table;
            i.dst = static_cast<std::uint32_t>(k.n);
            break;
        default:
            i.op = evInsLimit;
            i.a = register_[k.operands[0]];
            i.b = register_[k.operands[1]];
            i.c = register_[k.operands[2]];
            i.dst = table;
            break;
        }
        append(i);
        return table;
    }

    // Inside alternative k of the choice x's block: x is its alternative k.
    void move_in(graph::id x, std::uint64_t k) {
        graph::id const chosen = arm(x, k);
        ensure(chosen);
        append({evInsMove, 0, register_[x], register_[chosen], 0, 0});
        make_available(x);
    }

    // A choice on its own, where its block is not at hand.
    void emit_alone(graph::id x) {
        std::uint32_t const r = region_of(x);
        for (graph::id o : region_keys_[r].operands) {
            if (o != no_node) {
                ensure(o);
            }
        }
        emit_block(r, arm_count(x), std::span<graph::id const>(&x, 1),
                   [&](std::uint64_t k) { move_in(x, k); });
        make_available(x);
    }

    // Makes n available where emission stands: flushes its pending block when that is opened
    // here, takes the alternative of a block being emitted around it, or emits n (and what it
    // needs) in place. Iterative over operands, which may form chains as long as the text.
    void ensure(graph::id root) {
        if (available(root)) {
            return;
        }
        std::size_t const base = work_.size();
        work_.push_back({root, false});
        while (work_.size() > base) {
            auto const [n, expanded] = work_.back();
            if (available(n)) {
                work_.pop_back();
                continue;
            }
            std::uint32_t const b = block_of_[n];
            if (!expanded) {
                work_.back().expanded = true;
                if (b != none && blocks_[b].state == block::pending &&
                    blocks_[b].frame + 1 == frames_.size()) {
                    flush(b);
                    continue;
                }
                if (b != none && blocks_[b].state == block::flushing) {
                    work_.push_back({arm(n, blocks_[b].arm), false});
                    continue;
                }
                if (g_.node(n).kind == evGraphChoice) {
                    for (graph::id o : region_keys_[region_of(n)].operands) {
                        if (o != no_node && !available(o)) {
                            work_.push_back({o, false});
                        }
                    }
                } else {
                    for (graph::id o : g_.operands(n)) {
                        if (!available(o)) {
                            work_.push_back({o, false});
                        }
                    }
                }
                continue;
            }
            work_.pop_back();
            if (b != none && blocks_[b].state == block::flushing) {
                move_in(n, blocks_[b].arm);
            } else if (g_.node(n).kind == evGraphChoice) {
                emit_alone(n);
            } else {
                emit_node(n);
            }
        }
    }

    struct work_item {
        graph::id node;
        bool expanded;
    };

    graph const& g_;
    bool ahead_;
    stream out_;
    std::uint64_t budget_ = 0;
    std::uint32_t round_ = 0;
    std::vector<std::uint32_t> waits_; // the round a node last waited in
    std::vector<std::uint32_t> place_of_;
    std::vector<place> places_;
    std::unordered_map<place_key, std::uint32_t, place_hash> children_;
    std::unordered_map<region_key, std::uint32_t, region_hash> regions_;
    std::vector<region_key> region_keys_;
    std::unordered_map<graph::id, std::uint32_t> choice_region_;
    std::vector<std::uint32_t> register_;
    std::vector<std::uint32_t> member_start_;
    std::vector<graph::id> members_;
    std::vector<std::uint32_t> available_; // context in which each node was computed
    std::vector<std::uint32_t> contexts_;
    std::vector<bool> contexts_alive_;
    std::vector<std::uint32_t> block_of_;
    std::vector<block> blocks_;
    std::vector<std::unordered_map<std::uint32_t, std::uint32_t>>
        frames_;                       // region -> pending block
    std::vector<std::uint32_t> order_; // pending blocks, oldest first
    std::vector<work_item> work_;
};

} // namespace

stream schedule(graph const& g, std::span<graph::id const> outputs, et_order order) {
    if (order == evOrderAhead) {
        scheduler ahead(g, true);
        return ahead.run(outputs);
    }
    try {
        scheduler lazy(g, false);
        return lazy.run(outputs);
    } catch (over_budget const&) {
        scheduler ahead(g, true);
        return ahead.run(outputs);
    }
}

} // namespace granite::expression_impl
