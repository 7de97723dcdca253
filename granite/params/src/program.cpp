/*
 * Compiles an auto_deriv_double into register code and evaluates its outputs. The constructor
 * reads the expressions into a graph and schedules it as one stream for all outputs and, when
 * there are several, a shorter one for the first alone; if the graph can be lowered to plain
 * doubles, the same is done for that form. eval tries the real form first and falls back to the
 * generic one, where run computes registers and error marks and store copies a result out or
 * raises its error. Copies of a program share the code but keep their own registers and histories.
 */
#include "program.h"

#include "granite/params/expression_impl/exceptions.h"
#include "granite/params/expression_impl/value_math.h"
#include "granite/params/expression_value.h"
#include "lower.h"
#include "operations.h"
#include "real_ops.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace granite::expression_impl {

namespace {

using granite::expression_value;

// A variable into its register as the term evaluator loads it: a copy of the bound cell, or
// the real 0 when the slot is unbound.
void load(expression_value& cell, std::uint64_t index, value_ptrs const& vars) {
    // An index past the end of vars counts as unbound, just like a null entry.
    if (index < vars.size() && vars[index] != nullptr) {
        expression_value const* source = vars[index];
        // The common case copies only the number. The register still holds what the last run left,
        // so an old branch has to be removed.
        if (source->is_real() && source->get_branch().is_null()) {
            cell.set_double(source->get_double());
            if (!cell.get_branch().is_null()) {
                cell.get_branch().clear();
            }
            return;
        }
        cell.clear();
        cell.clone(*source);
        return;
    }
    cell.set_double(0.0);
}

// The real form's instruction set (et_real_op) in place of the generic one.
void to_real_instructions(stream& s) {
    for (instruction& i : s.code) {
        switch (i.op) {
        case evInsFunc:
            i.op = real_op_of(i.code);
            // real_op_of answers evRealEnd when it has no match. Left in the stream, that would
            // end the run at this instruction, with the rest not computed.
            if (i.op == evRealEnd) {
                throw std::logic_error(
                    "granite::expression_impl::program: no real instruction for operation " +
                    std::to_string(i.code));
            }
            break;
        case evInsHistory:
            i.op = evRealHistory;
            break;
        // A double carries no branch, so a wrap has nothing to add and becomes a plain move.
        case evInsWrap:
        case evInsMove:
            i.op = evRealMove;
            break;
        case evInsIf:
            i.op = evRealIf;
            break;
        case evInsSelect:
            i.op = evRealSelect;
            break;
        case evInsLimit:
            i.op = evRealLimitJump;
            break;
        case evInsGoto:
            i.op = evRealGoto;
            break;
        default:
            i.op = evRealEnd;
            break;
        }
    }
}

// The registers real instruction i reads.
template <class F> void for_each_read(instruction const& i, F&& f) {
    // combine_pairs counts readers with this. A missed read could let it fold away a value that is
    // still needed, while one read too many only costs a fold. An instruction that reads the same
    // register twice reports it twice.
    switch (i.op) {
    case evRealGoto:
    case evRealEnd:
        return;
    case evRealHistory:
        // An evDt history takes no argument, so its field a must not be counted as a register.
        if (i.code != history_function::evDt) {
            f(i.a);
        }
        return;
    case evRealAdd:
    case evRealSubtract:
    case evRealMultiply:
    case evRealDivide:
    case evRealAnd:
    case evRealOr:
    case evRealGt:
    case evRealGte:
    case evRealLt:
    case evRealLte:
    case evRealEq:
    case evRealNeq:
    case evRealMax:
    case evRealMin:
    case evRealMod:
    case evRealPow:
    case evRealRnorm:
    case evRealRunif:
    case evRealSqrtPower:
    case evRealRsqrtPower:
    // Pairs ending in a negation have no third operand. They are named here so that the range test
    // in the default case does not count their c.
    case evRealAddThenNegate:
    case evRealSubtractThenNegate:
    case evRealMultiplyThenNegate:
    case evRealSelect:
        f(i.a);
        f(i.b);
        return;
    case evRealLimit:
    case evRealLimitJump:
        f(i.a);
        f(i.b);
        f(i.c);
        return;
    default:
        // Relies on the pair instructions standing next to each other in the enumeration.
        if (i.op >= evRealAddThenAdd && i.op <= evRealMultiplyThenNegate) {
            f(i.a);
            f(i.b);
            f(i.c);
            return;
        }
        f(i.a); // one operand (sincos writes b, it does not read it)
        return;
    }
}

// The start of every alternative and block end: where straight-line code begins.
std::vector<char> block_starts(stream const& s) {
    // One slot more than there are instructions, so that a target just past the last one can be
    // marked too.
    std::vector<char> start(s.code.size() + 1, 0);
    for (instruction const& i : s.code) {
        std::uint32_t table = 0;
        std::uint32_t entries = 0;
        switch (i.op) {
        case evRealIf:
            // Two alternatives and the end of the block. What follows them in the table is a count
            // and register numbers, not addresses.
            table = i.c;
            entries = 3;
            break;
        case evRealSelect:
            table = i.c;
            // Here dst is not a register but a count: with 3 there are four alternatives and the
            // block end, five addresses in all.
            entries = i.dst + 2;
            break;
        case evRealLimitJump:
            // The three operands fill a, b and c, so the table's position is held in dst.
            table = i.dst;
            entries = 4;
            break;
        case evRealGoto:
            start[i.a] = 1;
            continue;
        default:
            continue;
        }
        for (std::uint32_t k = 0; k < entries; ++k) {
            start[s.targets[table + k]] = 1;
        }
    }
    return start;
}

// Folds each addition, subtraction or product whose only reader is a later addition,
// subtraction, product or negation of the same straight-line code into that reader (a pair
// instruction): one dispatch fewer, the same two roundings.
void combine_pairs(stream& s) {
    std::size_t const n = s.code.size();
    std::vector<std::uint32_t> reads(s.registers, 0);
    for (instruction const& i : s.code) {
        for_each_read(i, [&](std::uint32_t r) { ++reads[r]; });
    }
    for (std::uint32_t o : s.outputs) {
        // Adding 2 keeps the count from ever being exactly 1, the only count that permits a fold:
        // an output with one inner reader has 3, one with none has 2.
        reads[o] += 2; // a result is read outside
    }
    std::vector<char> const start = block_starts(s);
    std::vector<std::int64_t> writer(s.registers,
                                     -1); // the foldable instruction writing each register
    std::vector<std::uint32_t> block_of(s.registers, 0);
    std::vector<char> removed(n, 0);
    std::uint32_t block = 0;
    auto foldable = [](std::uint16_t op) {
        return op == evRealAdd || op == evRealSubtract || op == evRealMultiply;
    };
    for (std::size_t k = 0; k < n; ++k) {
        // A new number at each start keeps a fold from crossing into other code, which may be
        // skipped or reached by another path than the writer.
        if (start[k] != 0) {
            ++block;
        }
        instruction& i = s.code[k];
        auto single = [&](std::uint32_t r) {
            return writer[r] >= 0 && block_of[r] == block && reads[r] == 1 &&
                   removed[static_cast<std::size_t>(writer[r])] == 0;
        };
        // Turns i into the pair and drops the writer. With t = x * y and then d = t + z, i becomes
        // one multiply-then-add with a = x, b = y, c = z, still writing d. r and other are passed
        // by value because i.a and i.b are overwritten before other is used.
        auto take = [&](std::uint32_t r, et_pair_form form, std::uint32_t other) {
            auto const w = static_cast<std::size_t>(writer[r]);
            removed[w] = 1;
            i.op = pair_op(s.code[w].op, form);
            i.a = s.code[w].a;
            i.b = s.code[w].b;
            i.c = other;
        };
        // The product (or sum, or difference) read in first place, else in second: a + t is
        // t + a and a * t is t * a exactly, a - t becomes c - t.
        auto fold = [&](et_pair_form first, et_pair_form second) {
            // Only one side is folded: in (p * q) + (x * y) the first product goes into the pair
            // and the second stays an instruction whose result is read as c. A negation has no
            // second operand, so its b is not looked at.
            if (single(i.a)) {
                take(i.a, first, i.b);
            } else if (i.op != evRealNegate && single(i.b)) {
                take(i.b, second, i.a);
            }
        };
        switch (i.op) {
        case evRealAdd:
            fold(evPairAdd, evPairAdd);
            break;
        case evRealSubtract:
            fold(evPairSubtract, evPairSubtractFrom);
            break;
        case evRealMultiply:
            fold(evPairMultiply, evPairMultiply);
            break;
        case evRealNegate:
            fold(evPairNegate, evPairNegate);
            break;
        default:
            break;
        }
        // Tested after the fold, so a pair is never folded again. In a + b + c + d the first two
        // additions become a pair, and the third stays a plain addition that a later reader can
        // still take.
        if (foldable(i.op)) {
            writer[i.dst] = static_cast<std::int64_t>(k);
            block_of[i.dst] = block;
        }
    }
    // Close the gaps, moving every jump target along.
    std::vector<std::uint32_t> moved(n + 1, 0);
    // moved gives each old position its new one. With instruction 1 of four removed it holds 0, 1,
    // 1, 2, 3: a jump to the removed one lands on the next one kept, and the extra last entry
    // serves targets at the old end.
    std::uint32_t next = 0;
    for (std::size_t k = 0; k < n; ++k) {
        moved[k] = next;
        if (removed[k] == 0) {
            s.code[next++] = s.code[k];
        }
    }
    moved[n] = next;
    s.code.resize(next);
    // Addresses are marked first and translated afterwards, each once; translating while walking
    // the code would shift an entry twice if two instructions named it. Unmarked entries hold
    // counts and registers and must stay unchanged.
    std::vector<char> address(s.targets.size(), 0);
    for (instruction& i : s.code) {
        std::uint32_t table = 0;
        std::uint32_t entries = 0;
        switch (i.op) {
        case evRealIf:
            table = i.c;
            entries = 3;
            break;
        case evRealSelect:
            table = i.c;
            entries = i.dst + 2;
            break;
        case evRealLimitJump:
            table = i.dst;
            entries = 4;
            break;
        case evRealGoto:
            // A goto holds its address in the instruction itself, not in the table.
            i.a = moved[i.a];
            continue;
        default:
            continue;
        }
        for (std::uint32_t e = 0; e < entries; ++e) {
            address[table + e] = 1;
        }
    }
    for (std::size_t t = 0; t < s.targets.size(); ++t) {
        if (address[t] != 0) {
            s.targets[t] = moved[s.targets[t]];
        }
    }
}

} // namespace

program::program(auto_deriv_double const& value, std::uint64_t count, bool fused, et_order order)
    : outputs_(count), fused_(fused) {
    auto made = std::make_shared<shared_code>();
    graph g;
    std::vector<graph::id> const outputs = read_lists(g, value, count);
    made->full = schedule(g, outputs, order);
    // Asking for the first output alone then skips the work for the others. With a single output
    // the full stream already is that stream, and this one stays empty.
    if (count > 1) {
        made->value = schedule(g, std::span<graph::id const>(outputs.data(), 1), order);
    }
    graph real;
    std::vector<graph::id> real_outputs;
    real_ = lower_to_real(g, outputs, fused, real, real_outputs);
    // If lowering fails, the real streams stay empty and eval goes straight to the generic form.
    if (real_) {
        // The order matters: combine_pairs recognises only real instructions, so they must be
        // translated first. The constants are then put into their registers, and copies of the
        // program take them over with the register arrays.
        auto finish = [&](stream& s, std::vector<double>& registers) {
            to_real_instructions(s);
            combine_pairs(s);
            registers.assign(s.registers, 0.0);
            for (auto const& [r, c] : s.constants) {
                registers[r] = real.constants[c].get_double();
            }
        };
        made->real_full = schedule(real, real_outputs, order);
        finish(made->real_full, real_full_registers_);
        if (count > 1) {
            made->real_value =
                schedule(real, std::span<graph::id const>(real_outputs.data(), 1), order);
            finish(made->real_value, real_value_registers_);
        }
    }
    // The graph is emptied only now, because the scheduling and lowering above still needed it
    // whole. Its nodes stay, since the loop below reads them.
    made->constants = std::move(g.constants);
    made->paths = std::move(g.paths);
    made->any_path =
        std::any_of(made->paths.begin(), made->paths.end(),
                    [](expression_branch const& p) { return !p.is_null(); }) ||
        std::any_of(made->constants.begin(), made->constants.end(),
                    [](expression_value const& c) { return !c.get_branch().is_null(); });
    // Histories change as time advances, so they go into the program itself and not into the code
    // that copies share.
    histories_ = std::move(g.histories);
    made->output_variables.reserve(count);
    for (graph::id o : outputs) {
        graph_node const& node = g.node(o);
        // An output that is just a variable records that variable's index, and -1 stands for
        // anything else; const_variable depends on this.
        made->output_variables.push_back(
            node.kind == evGraphVar ? static_cast<std::int64_t>(node.aux) : -1);
    }
    code_ = std::move(made);
    own_results_ = std::make_unique<expression_value[]>(count);
}

bool program::check(auto_deriv_double const& value, std::uint64_t count) {
    // Built only to be measured and dropped on return; nothing is scheduled.
    graph g;
    static_cast<void>(read_lists(g, value, count));
    // The build numbers its operations, registers and instructions in 32 bits. Registers are
    // at most one per node, and either order holds a few instructions per node and operand
    // (lazily within a budget of four, ahead about one), the real form's graph no more: below
    // 2^24 nodes and operands every count stays far under 2^32.
    constexpr std::size_t csSafeSize = std::size_t{1} << 24;
    return g.size() + g.operand_count() < csSafeSize;
}

program::program(program const& other)
    : outputs_(other.outputs_), code_(other.code_), histories_(other.histories_),
      fused_(other.fused_), real_(other.real_), real_full_registers_(other.real_full_registers_),
      real_value_registers_(other.real_value_registers_) {
    // The generic registers are left null, and the copy makes them at its first generic run. The
    // real registers are copied above because they already hold the constants.
    own_results_ = std::make_unique<expression_value[]>(outputs_);
}

program::~program() = default;

std::unique_ptr<expression_value[]> program::fresh_registers(stream const& s) const {
    auto registers = std::make_unique<expression_value[]>(s.registers);
    // Constants are written once per register array and not again before later runs, so an
    // instruction must not use a constant's register as its destination.
    for (auto const& [r, c] : s.constants) {
        registers[r] = code_->constants[c];
    }
    return registers;
}

void program::run(stream const& s, std::unique_ptr<expression_value[]>& registers,
                  value_ptrs const& vars, bool track) {
    if (registers == nullptr) {
        // Made at the first run of the generic form: most programs only ever run the real one.
        registers = fresh_registers(s);
    }
    expression_value* const r = registers.get();
    // Only variables are loaded anew for each run.
    for (auto const& [reg, index] : s.variables) {
        load(r[reg], index, vars);
    }
    // A refused value kind marks the register it was to be written to, and everything computed
    // from it; it is raised only when it reaches a result, as the term evaluator raises it only
    // on the path it takes.
    poison_.assign(s.registers, 0);
    errors_.clear();
    // Gives the error's position plus one, so that 0 can mean no error: the first failure returns
    // 1, and store finds it in errors_[0].
    auto fail = [&] {
        errors_.push_back(std::current_exception());
        return static_cast<std::uint32_t>(errors_.size());
    };
    instruction const* const code = s.code.data();
    std::uint32_t const* const targets = s.targets.data();
    std::uint32_t pc = 0;
    // A decision that failed marks every choice of its block and skips the block.
    auto fail_block = [&](std::uint32_t table, std::uint32_t arms, std::uint32_t error) {
        // The table holds the alternatives' addresses, the end address, the number of result
        // registers and then those registers. For an if whose table starts at 10, these are 10 and
        // 11, 12, 13, and 14 onwards.
        std::uint32_t const members = targets[table + arms + 1];
        for (std::uint32_t k = 0; k < members; ++k) {
            poison_[targets[table + arms + 2 + k]] = error;
        }
        pc = targets[table + arms];
    };
    for (;;) {
        // pc already points to the next instruction here, so a jump simply overwrites it.
        instruction const& i = code[pc++];
        switch (i.op) {
        case evInsFunc: {
            std::uint64_t const n = operand_count(i.code);
            std::uint32_t const operands[3] = {i.a, i.b, i.c};
            std::uint32_t bad = 0;
            // Only the operands the operation really has are checked. The first marked one passes
            // its error on to the result, and the kernel is not called.
            for (std::uint64_t k = 0; k < n && bad == 0; ++k) {
                bad = poison_[operands[k]];
            }
            poison_[i.dst] = bad;
            kernel const k = kernel_of(i.code);
            if (bad != 0 || k == nullptr) {
                break;
            }
            expression_value* v[4] = {&r[i.dst], &r[i.a], &r[i.b], &r[i.c]};
            // Only invalid is turned into a mark; other exceptions leave run at once.
            try {
                k(v, track);
            } catch (invalid const&) {
                poison_[i.dst] = fail();
            }
            break;
        }
        case evInsHistory: {
            history_function const& h = histories_[i.b];
            expression_value* results[1] = {&r[i.dst]};
            bool const with_argument = h.get_num_args() == 1;
            // Without an argument, a names no operand, so its mark must not be consulted.
            poison_[i.dst] = with_argument ? poison_[i.a] : 0;
            if (poison_[i.dst] != 0) {
                break;
            }
            try {
                if (with_argument) {
                    h.eval(results, r[i.a]);
                } else {
                    h.eval(results);
                }
            } catch (invalid const&) {
                poison_[i.dst] = fail();
            }
            break;
        }
        case evInsWrap:
            r[i.dst] = r[i.a];
            poison_[i.dst] = poison_[i.a];
            if (track && !code_->paths[i.b].is_null()) {
                // Works on a copy, because the stored path is shared by all copies of the program
                // and used again in the next run. The path comes first, then the branch the value
                // already carries.
                expression_branch path(code_->paths[i.b]);
                path += r[i.a].get_branch();
                r[i.dst].get_branch() = std::move(path);
            }
            break;
        case evInsMove:
            r[i.dst] = r[i.a];
            poison_[i.dst] = poison_[i.a];
            break;
        case evInsIf:
            if (poison_[i.a] != 0) {
                fail_block(i.c, 2, poison_[i.a]);
            } else {
                // The first address is taken when the condition holds, the second when it does
                // not.
                pc = targets[i.c + (value_math::truth(r[i.a]) ? 0 : 1)];
            }
            break;
        case evInsSelect:
            if (poison_[i.b] != 0) {
                fail_block(i.c, i.dst + 1, poison_[i.b]);
            } else {
                // Slots are numbered from 1: with the table at 20, slot 3 uses the address in
                // entry 22.
                pc = targets[i.c + select_slot(r[i.b], i.dst) - 1];
            }
            break;
        case evInsLimit: {
            // When several operands are marked, the first in the order a, b, c decides which error
            // is passed on.
            std::uint32_t bad = poison_[i.a] != 0
                                    ? poison_[i.a]
                                    : (poison_[i.b] != 0 ? poison_[i.b] : poison_[i.c]);
            int region = -1;
            if (bad == 0) {
                try {
                    region = limit_region(r[i.a], r[i.b], r[i.c], "limit_select");
                } catch (invalid const&) {
                    bad = fail();
                }
            }
            if (bad != 0) {
                fail_block(i.dst, 3, bad);
            } else {
                // Regions 0 to 2 pick an alternative. A negative region takes entry 3, the end of
                // the block, so no alternative runs.
                pc = targets[i.dst + (region < 0 ? 3 : static_cast<std::uint32_t>(region))];
            }
            break;
        }
        case evInsGoto:
            pc = i.a;
            break;
        default:
            return; // the end
        }
    }
}

void program::store(stream const& s, expression_value const* registers, std::uint64_t n,
                    result_cells const& cells) {
    // Errors surface here and not in run, so a failure that does not reach output n does not
    // disturb it.
    if (std::uint32_t const bad = poison_[s.outputs[n]]; bad != 0) {
        std::rethrow_exception(errors_[bad - 1]);
    }
    expression_value* cell = result_cell(n, cells);
    expression_value const& source = registers[s.outputs[n]];
    if (cell != &source) {
        *cell = source;
    }
}

expression_value* program::eval(std::uint64_t n, value_ptrs const& vars, result_cells const& cells,
                                bool track) {
    if (real_) {
        stream const& s = real_for(n);
        double* const r = real_registers_for(n);
        // When the real run returns false, its registers are ignored and the generic form computes
        // everything again from vars.
        if (run_real(s, r, vars, track)) {
            expression_value* cell = result_cell(n, cells);
            set_real_result(cell, r[s.outputs[n]], track);
            return cell;
        }
    }
    // The short stream has one output, the first, so it serves only n = 0; with a single output
    // the full stream is used.
    if (n == 0 && !count_one()) {
        run(code_->value, value_registers_, vars, track);
        store(code_->value, value_registers_.get(), 0, cells);
    } else {
        run(code_->full, full_registers_, vars, track);
        store(code_->full, full_registers_.get(), n, cells);
    }
    return result_cell(n, cells);
}

void program::eval_all_generic(value_ptrs const& vars, result_cells const& cells, bool track) {
    // One run serves all outputs. If output n raises an error, the results before it have already
    // been stored.
    run(code_->full, full_registers_, vars, track);
    for (std::uint64_t n = 0; n < outputs_; ++n) {
        store(code_->full, full_registers_.get(), n, cells);
    }
}

expression_value* program::const_variable(std::uint64_t n, value_ptrs const& vars) const {
    std::int64_t const index = n < code_->output_variables.size() ? code_->output_variables[n] : -1;
    if (index < 0) {
        return nullptr;
    }
    // Throws std::out_of_range if vars is too short, where load would take 0. A null entry is
    // returned as it is, so null can also mean an unbound variable.
    return vars.at(static_cast<std::size_t>(index));
}

// This and the two methods below reach only this program's histories; each copy has to be told
// separately.
void program::set_time(double t) {
    for (auto& h : histories_) {
        h.set_time(t);
    }
}

void program::reset_history() {
    for (auto& h : histories_) {
        h.reset_history();
    }
}

void program::advance_history() {
    for (auto& h : histories_) {
        h.advance_history();
    }
}

std::uint64_t program::get_mem_usage() const {
    // The shared code counts once over all the copies that use it: each takes its share.
    std::uint64_t shared = sizeof(shared_code) + code_->full.get_mem_usage() +
                           code_->value.get_mem_usage() + code_->real_full.get_mem_usage() +
                           code_->real_value.get_mem_usage() +
                           code_->constants.capacity() * sizeof(expression_value) +
                           code_->paths.capacity() * sizeof(expression_branch) +
                           code_->output_variables.capacity() * sizeof(std::int64_t);
    for (auto const& p : code_->paths) {
        shared += p.entry_bytes();
    }
    // With three users, 3000 shared bytes add 1000 to each. The lower bound of 1 keeps the divisor
    // from being 0.
    auto const users = static_cast<std::uint64_t>(std::max<long>(code_.use_count(), 1));
    // The generic registers are counted in full even if no generic run has made them yet.
    return sizeof(program) + shared / users +
           (real_full_registers_.capacity() + real_value_registers_.capacity()) * sizeof(double) +
           histories_.capacity() * sizeof(history_function) +
           (code_->full.registers + code_->value.registers + outputs_) * sizeof(expression_value);
}

} // namespace granite::expression_impl
