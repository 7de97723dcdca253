// The executable form of a compiled expression: one pass over a flat array of instructions
// computes the value and every derivative, each shared sub-result once (graph.h, schedule.h).
//
//   program p(value, count);                 // from the compiled lists 0 .. count-1
//   p.eval_all(vars, cells, track);          // all results into cells (or the program's own)
//   p.eval(n, vars, cells, track);           // result n only
//
// Two forms of the same program: the real form runs on plain doubles whenever every variable
// it reads holds a real (and no branch paths are wanted); the generic form runs on value cells
// and takes complex numbers, texts and branch paths. Results match the term evaluator
// (evaluator.h) run on the same lists, which stays the reference form for inspection: bit for
// bit, except where fused operations are allowed (within 1 ulp). Registers are fixed at build
// time (the generic form's at its first run): evaluating allocates nothing for real results.
// Copies share the instructions and constants, which nothing changes after the build. One
// thread at a time per program.
#pragma once

#include "granite/params/export.h"
#include "graph.h"
#include "schedule.h"

#include "granite/params/expression.h"
#include "granite/params/expression_impl/term.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

namespace granite::expression_impl {

class GRANITE_PARAMS_API program {
public:
    // Builds the program of lists 0 .. count-1 of value; fused allows the fused operations in the
    // real form. Throws std::invalid_argument for lists the evaluator would refuse,
    // std::length_error when they are too large to number.
    program(auto_deriv_double const& value, std::uint64_t count, bool fused = false,
            et_order order = evOrderLazy);
    program(program const& other);
    program& operator=(program const&) = delete;
    ~program();

    // Reads lists 0 .. count-1 of value as the build does, throwing what the build throws for
    // them, and builds nothing more. True when they are so far inside the build's limits that
    // the build cannot fail; false when only building them can tell.
    [[nodiscard]] static bool check(auto_deriv_double const& value, std::uint64_t count);

    [[nodiscard]] std::uint64_t output_count() const { return outputs_; }

    // Evaluates result n (n < output_count()) into cells[n] when it is bound, else into the
    // program's own cell n; returns that cell. Raises what an operation raises (invalid).
    granite::expression_value* eval(std::uint64_t n, value_ptrs const& vars,
                                    result_cells const& cells, bool track);
    // Evaluates every result in one pass. Returns true when the results are plain reals (the
    // real form ran), false when they are copies of the generic registers.
    bool eval_all(value_ptrs const& vars, result_cells const& cells, bool track) {
        if (real_ && run_real(code_->real_full, real_full_registers_.data(), vars, track)) {
            double const* const r = real_full_registers_.data();
            std::uint32_t const* const out = code_->real_full.outputs.data();
            for (std::uint64_t n = 0; n < outputs_; ++n) {
                set_real_result(result_cell(n, cells), r[out[n]], track);
            }
            return true;
        }
        eval_all_generic(vars, cells, track);
        return false;
    }

    // The cell that receives result n.
    [[nodiscard]] granite::expression_value* result_cell(std::uint64_t n,
                                                         result_cells const& cells) const {
        if (n < cells.size() && cells[n] != nullptr) {
            return cells[n];
        }
        return &own_results_[n];
    }
    // The variable cell when result n is one plain variable, else null; std::out_of_range for a
    // variable index beyond vars.
    [[nodiscard]] granite::expression_value* const_variable(std::uint64_t n,
                                                            value_ptrs const& vars) const;

    // History states: set the present time, reset every number, accept the present point.
    void set_time(double t);
    void reset_history();
    void advance_history();

    [[nodiscard]] std::uint64_t get_mem_usage() const;

    [[nodiscard]] bool is_fused() const { return fused_; }
    [[nodiscard]] bool has_real_form() const { return real_; }

    // Inspection (tests): instructions and registers of the pass over every result, in the
    // generic and in the real form (whose instructions carry et_real_op in op).
    [[nodiscard]] stream const& full_stream() const { return code_->full; }
    [[nodiscard]] stream const& value_stream() const {
        return count_one() ? code_->full : code_->value;
    }
    [[nodiscard]] stream const& real_stream() const { return code_->real_full; }

private:
    [[nodiscard]] bool count_one() const { return outputs_ == 1; }
    void eval_all_generic(value_ptrs const& vars, result_cells const& cells, bool track);
    void run(stream const& s, std::unique_ptr<granite::expression_value[]>& registers,
             value_ptrs const& vars, bool track);
    // The real form, when every variable it reads holds a real; false (nothing run) otherwise.
    // With track it also refuses where the generic form would record a branch path (an
    // alternative wrapped in one, a constant or a variable carrying one): elsewhere it serves
    // a tracking evaluation as well (an equation without conditionals tracks at every Newton
    // iteration for nothing).
    bool run_real(stream const& s, double* registers, value_ptrs const& vars, bool track);
    // A real result into its cell; under tracking the cell's path is emptied, as the generic
    // form would leave it.
    static void set_real_result(granite::expression_value* cell, double value, bool track) {
        cell->set_double(value);
        if (track && !cell->get_branch().is_null()) {
            cell->get_branch() = granite::expression_branch();
        }
    }
    [[nodiscard]] stream const& real_for(std::uint64_t n) {
        return n == 0 && !count_one() ? code_->real_value : code_->real_full;
    }
    [[nodiscard]] double* real_registers_for(std::uint64_t n) {
        return n == 0 && !count_one() ? real_value_registers_.data() : real_full_registers_.data();
    }
    void store(stream const& s, granite::expression_value const* registers, std::uint64_t n,
               result_cells const& cells);
    std::unique_ptr<granite::expression_value[]> fresh_registers(stream const& s) const;

    // What the build makes and no evaluation changes, shared by every copy of the program
    // (expressions are copied with their compiled form far more often than compiled).
    struct shared_code {
        std::vector<granite::expression_value> constants;
        std::vector<granite::expression_branch> paths;
        bool any_path = false; // some entry of paths, or some constant, carries a path
        std::vector<std::int64_t> output_variables; // per result: its variable index, or -1
        stream full;                                // every result
        stream value;                               // result 0 alone (when there are derivatives)
        stream real_full;
        stream real_value;
    };

    std::uint64_t outputs_ = 0;
    std::shared_ptr<shared_code const> code_;
    std::vector<history_function> histories_; // their states are the copy's own
    std::unique_ptr<granite::expression_value[]> full_registers_;
    std::unique_ptr<granite::expression_value[]> value_registers_;
    std::unique_ptr<granite::expression_value[]> own_results_;
    bool fused_ = false;
    bool real_ = false;                       // the real form exists (no constant that is not real)
    std::vector<double> real_full_registers_; // constants loaded once
    std::vector<double> real_value_registers_;
    // Per register of the running pass: 0, or 1 + the index of the error it carries.
    std::vector<std::uint32_t> poison_;
    std::vector<std::exception_ptr> errors_;
};

// Test access to the compiled form of an expression (null when nothing is compiled).
struct GRANITE_PARAMS_API program_access {
    [[nodiscard]] static program const* of(granite::expression const& e) {
        return e.program_.get();
    }
    // Every result of a compiled expression into its cells, with or without branch tracking;
    // true when the real form ran.
    static bool eval_all(granite::expression const& e, bool track) {
        return e.program_->eval_all(e.value_ptrs_, e.result_ptrs_, track);
    }
};

} // namespace granite::expression_impl
