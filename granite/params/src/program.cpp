#include "program.h"

#include "granite/expression_impl/exceptions.h"
#include "granite/expression_impl/value_math.h"
#include "granite/expression_value.h"
#include "operations.h"

#include <exception>
#include <stdexcept>

namespace granite::expression_impl {

namespace {

using granite::expression_value;

// A variable into its register as the term evaluator loads it: a copy of the bound cell, or
// the real 0 when the slot is unbound.
void load(expression_value& cell, std::uint64_t index, value_ptrs const& vars)
{
    if (index < vars.size() && vars[index] != nullptr) {
        expression_value const* source = vars[index];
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

} // namespace

program::program(auto_deriv_double const& value, std::uint64_t count, et_order order) : outputs_(count)
{
    graph g;
    std::vector<graph::id> const outputs = read_lists(g, value, count);
    full_ = schedule(g, outputs, order);
    if (count > 1) {
        value_ = schedule(g, std::span<graph::id const>(outputs.data(), 1), order);
    }
    constants_ = std::move(g.constants);
    paths_ = std::move(g.paths);
    histories_ = std::move(g.histories);
    output_variables_.reserve(count);
    for (graph::id o : outputs) {
        graph_node const& node = g.node(o);
        output_variables_.push_back(node.kind == evGraphVar ? static_cast<std::int64_t>(node.aux) : -1);
    }
    full_registers_ = fresh_registers(full_);
    if (count > 1) {
        value_registers_ = fresh_registers(value_);
    }
    own_results_ = std::make_unique<expression_value[]>(count);
}

program::program(program const& other)
    : outputs_(other.outputs_), constants_(other.constants_), paths_(other.paths_), histories_(other.histories_),
      output_variables_(other.output_variables_), full_(other.full_), value_(other.value_)
{
    full_registers_ = fresh_registers(full_);
    if (!count_one()) {
        value_registers_ = fresh_registers(value_);
    }
    own_results_ = std::make_unique<expression_value[]>(outputs_);
}

program::~program() = default;

std::unique_ptr<expression_value[]> program::fresh_registers(stream const& s) const
{
    auto registers = std::make_unique<expression_value[]>(s.registers);
    for (auto const& [r, c] : s.constants) {
        registers[r] = constants_[c];
    }
    return registers;
}

void program::run(stream const& s, std::unique_ptr<expression_value[]>& registers, value_ptrs const& vars,
                  bool track)
{
    expression_value* const r = registers.get();
    for (auto const& [reg, index] : s.variables) {
        load(r[reg], index, vars);
    }
    // A refused value kind marks the register it was to be written to, and everything computed
    // from it; it is raised only when it reaches a result, as the term evaluator raises it only
    // on the path it takes.
    poison_.assign(s.registers, 0);
    errors_.clear();
    auto fail = [&] {
        errors_.push_back(std::current_exception());
        return static_cast<std::uint32_t>(errors_.size());
    };
    instruction const* const code = s.code.data();
    std::uint32_t const* const targets = s.targets.data();
    std::uint32_t pc = 0;
    // A decision that failed marks every choice of its block and skips the block.
    auto fail_block = [&](std::uint32_t table, std::uint32_t arms, std::uint32_t error) {
        std::uint32_t const members = targets[table + arms + 1];
        for (std::uint32_t k = 0; k < members; ++k) {
            poison_[targets[table + arms + 2 + k]] = error;
        }
        pc = targets[table + arms];
    };
    for (;;) {
        instruction const& i = code[pc++];
        switch (i.op) {
        case evInsFunc: {
            std::uint64_t const n = operand_count(i.code);
            std::uint32_t const operands[3] = {i.a, i.b, i.c};
            std::uint32_t bad = 0;
            for (std::uint64_t k = 0; k < n && bad == 0; ++k) {
                bad = poison_[operands[k]];
            }
            poison_[i.dst] = bad;
            kernel const k = kernel_of(i.code);
            if (bad != 0 || k == nullptr) {
                break;
            }
            expression_value* v[4] = {&r[i.dst], &r[i.a], &r[i.b], &r[i.c]};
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
            if (track && !paths_[i.b].is_null()) {
                expression_branch path(paths_[i.b]);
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
                pc = targets[i.c + (value_math::truth(r[i.a]) ? 0 : 1)];
            }
            break;
        case evInsSelect:
            if (poison_[i.b] != 0) {
                fail_block(i.c, i.dst + 1, poison_[i.b]);
            } else {
                pc = targets[i.c + select_slot(r[i.b], i.dst) - 1];
            }
            break;
        case evInsLimit: {
            std::uint32_t bad = poison_[i.a] != 0 ? poison_[i.a] : (poison_[i.b] != 0 ? poison_[i.b] : poison_[i.c]);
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
                pc = targets[i.dst + (region < 0 ? 3 : static_cast<std::uint32_t>(region))];
            }
            break;
        }
        case evInsGoto: pc = i.a; break;
        default: return; // the end
        }
    }
}

expression_value* program::result_cell(std::uint64_t n, std::vector<expression_value*> const& cells) const
{
    if (n < cells.size() && cells[n] != nullptr) {
        return cells[n];
    }
    return &own_results_[n];
}

void program::store(stream const& s, expression_value const* registers, std::uint64_t n,
                    std::vector<expression_value*> const& cells)
{
    if (std::uint32_t const bad = poison_[s.outputs[n]]; bad != 0) {
        std::rethrow_exception(errors_[bad - 1]);
    }
    expression_value* cell = result_cell(n, cells);
    expression_value const& source = registers[s.outputs[n]];
    if (cell != &source) {
        *cell = source;
    }
}

expression_value* program::eval(std::uint64_t n, value_ptrs const& vars, std::vector<expression_value*> const& cells,
                                bool track)
{
    if (n == 0 && !count_one()) {
        run(value_, value_registers_, vars, track);
        store(value_, value_registers_.get(), 0, cells);
    } else {
        run(full_, full_registers_, vars, track);
        store(full_, full_registers_.get(), n, cells);
    }
    return result_cell(n, cells);
}

void program::eval_all(value_ptrs const& vars, std::vector<expression_value*> const& cells, bool track)
{
    run(full_, full_registers_, vars, track);
    for (std::uint64_t n = 0; n < outputs_; ++n) {
        store(full_, full_registers_.get(), n, cells);
    }
}

expression_value* program::const_variable(std::uint64_t n, value_ptrs const& vars) const
{
    std::int64_t const index = n < output_variables_.size() ? output_variables_[n] : -1;
    if (index < 0) {
        return nullptr;
    }
    return vars.at(static_cast<std::size_t>(index));
}

void program::set_time(double t)
{
    for (auto& h : histories_) {
        h.set_time(t);
    }
}

void program::reset_history()
{
    for (auto& h : histories_) {
        h.reset_history();
    }
}

void program::advance_history()
{
    for (auto& h : histories_) {
        h.advance_history();
    }
}

std::uint64_t program::get_mem_usage() const
{
    std::uint64_t bytes = sizeof(program) + full_.get_mem_usage() + value_.get_mem_usage() +
                          constants_.capacity() * sizeof(expression_value) +
                          paths_.capacity() * sizeof(expression_branch) +
                          histories_.capacity() * sizeof(history_function) +
                          output_variables_.capacity() * sizeof(std::int64_t) +
                          (full_.registers + value_.registers + outputs_) * sizeof(expression_value);
    for (auto const& p : paths_) {
        bytes += p.entry_bytes();
    }
    return bytes;
}

} // namespace granite::expression_impl
