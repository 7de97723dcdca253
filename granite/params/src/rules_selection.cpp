// Derivative rules of the functions whose value is one of their arguments. Their value lists
// mark every selectable argument with a branch term numbered from the expression's branch
// counter; their derivative lists pick the derivative of the chosen argument by the same test.
#include "granite/params/expression_impl/auto_deriv_double.h"

#include "rules_support.h"

namespace granite::expression_impl {

namespace {

using rules::args_type;
using rules::emitter;
using F = term;

// [C0] T >= 1 0 if: the condition compared with the logic threshold.
void threshold_condition(emitter& e, term_list const& c0, double thresh) {
    // Operands come before their operation. With thresh 0.5, a condition of 0.7 makes the
    // comparison 1 and the if leaves 1.0; a condition of 0.3 leaves 0.0.
    e.list(c0).num(thresh).op(F::evOpBooleanGte).num(1.0).num(0.0).op(F::evOpBooleanIf);
}

// The value list is the condition, the two alternatives and the if. A branch term follows each
// alternative, so a counter standing at 4 marks them 4 and 5; the derivative lists draw no
// numbers.
void conditional(auto_deriv_double& result, args_type const& args,
                 granite::expression_branch& branch, bool use_threshold, double thresh) {
    // Tested before anything is built, so a refused call leaves the branch counter where it was,
    // and args[0] to args[2] exist below.
    if (args.size() != 3) {
        rules::refuse(result, "needs 3 arguments in if_then_else()");
        return;
    }
    term_list const c0 = args[0].get_term_list(0);
    emitter e0(result, 0);
    if (use_threshold) {
        threshold_condition(e0, c0, thresh);
    } else {
        e0.list(c0);
    }
    e0.list(args[1].get_term_list(0)).branch(branch).list(args[2].get_term_list(0)).branch(branch);
    e0.op(F::evOpBooleanIf);
    result.set_order(0);
    // The condition counts here too: if it alone has derivatives, the lists below are still
    // written, from the alternatives' entries.
    std::uint64_t const n = rules::max_deriv(args);
    for (std::uint64_t i = 1; i <= n; ++i) {
        // The condition enters with its value, never with a derivative.
        emitter ei(result, i);
        if (use_threshold) {
            threshold_condition(ei, c0, thresh);
        } else {
            ei.list(c0);
        }
        ei.list(args[1].get_term_list(i)).list(args[2].get_term_list(i)).op(F::evOpBooleanIf);
    }
    rules::carry_error(result, args);
}

void extremum(auto_deriv_double& result, args_type const& args, granite::expression_branch& branch,
              term::et_function f, char const* name) {
    if (args.empty()) {
        rules::refuse(result, std::string("not enough arguments for ") + name + "()");
        return;
    }
    std::uint64_t const n = rules::max_deriv(args);
    // One argument leaves nothing to choose: its lists pass through without a branch term and the
    // counter stays put. Index 0 is the value, hence the <= in the loop.
    if (args.size() == 1) {
        for (std::uint64_t i = 0; i <= args[0].deriv_count(); ++i) {
            emitter(result, i).list(args[0].get_term_list(i));
        }
        rules::carry_error(result, args);
        return;
    }
    // A left fold: the first argument seeds it, and each later one appends its list, its branch
    // term and f. Three arguments a, b, c give a b f c f, with a branch term after each letter.
    emitter e0(result, 0);
    e0.list(args[0].get_term_list(0)).branch(branch);
    for (std::size_t k = 1; k < args.size(); ++k) {
        e0.list(args[k].get_term_list(0)).branch(branch).op(f);
    }
    if (n > 0) {
        result.set_order(n);
        // The extremum without branch terms, built once and shared by every product below.
        auto_deriv_double chain;
        // Drawing no branch terms here keeps the counter at one number per argument. Two one-term
        // arguments already make three terms, more than emitter::list keeps in line when the list
        // can be shared.
        emitter ec(chain, 0);
        ec.list(args[0].get_term_list(0));
        for (std::size_t j = 1; j < args.size(); ++j) {
            ec.list(args[j].get_term_list(0)).op(f);
        }
        term_list const chosen = chain.get_term_list(0);
        for (std::uint64_t i = 1; i <= n; ++i) {
            // Sum over k of (result == x_k) dx_k: tied arguments all contribute.
            emitter ei(result, i);
            // For max(3, 5) the tests give 0 and 1, so the sum is 0 * dx_0 + 1 * dx_1 = dx_1. For
            // max(5, 5) it is dx_0 + dx_1.
            for (std::size_t k = 0; k < args.size(); ++k) {
                ei.list(chosen)
                    .list(args[k].get_term_list(0))
                    .op(F::evOpBooleanEq)
                    .list(args[k].get_term_list(i))
                    .op(F::evOpMultiply);
                // The first product has no partner yet; each later one is added to the running sum
                // at once.
                if (k != 0) {
                    ei.op(F::evOpAdd);
                }
            }
        }
    }
    rules::carry_error(result, args);
}

} // namespace

void auto_deriv_double::ADif(auto_deriv_double& result, std::vector<auto_deriv_double> const& args,
                             granite::expression_branch& branch, double, double, double) {
    conditional(result, args, branch, false, 0.0);
}

// Only the first of the three numbers is used. A condition equal to it counts as true.
void auto_deriv_double::ADif_thresh(auto_deriv_double& result,
                                    std::vector<auto_deriv_double> const& args,
                                    granite::expression_branch& branch, double thresh, double,
                                    double) {
    conditional(result, args, branch, true, thresh);
}

void auto_deriv_double::ADmax(auto_deriv_double& result, std::vector<auto_deriv_double> const& args,
                              granite::expression_branch& branch, double, double, double) {
    extremum(result, args, branch, F::evFunctionMax, "max");
}

void auto_deriv_double::ADmin(auto_deriv_double& result, std::vector<auto_deriv_double> const& args,
                              granite::expression_branch& branch, double, double, double) {
    extremum(result, args, branch, F::evFunctionMin, "min");
}

void auto_deriv_double::ADlimit(auto_deriv_double& result,
                                std::vector<auto_deriv_double> const& args,
                                granite::expression_branch& branch, double, double, double) {
    if (args.size() < 3) {
        rules::refuse(result, "not enough arguments for limit()");
        return;
    }
    if (args.size() > 3) {
        rules::refuse(result, "too many arguments for limit()");
        return;
    }
    term_list const x0 = args[0].get_term_list(0);
    term_list const l0 = args[1].get_term_list(0);
    term_list const h0 = args[2].get_term_list(0);
    // Any of the three can be the result, so each gets its own number: a counter at 7 marks them
    // 7, 8 and 9 in argument order.
    emitter(result, 0).list(x0).branch(branch).list(l0).branch(branch).list(h0).branch(branch).op(
        F::evFunctionLimit);
    std::uint64_t const n = rules::max_deriv(args);
    if (n > 0) {
        result.set_order(n);
        for (std::uint64_t i = 1; i <= n; ++i) {
            // The values decide which derivative limit_select returns.
            emitter(result, i)
                .list(x0)
                .list(l0)
                .list(h0)
                .list(args[0].get_term_list(i))
                .list(args[1].get_term_list(i))
                .list(args[2].get_term_list(i))
                .op(F::evFunctionLimitSelect);
        }
    }
    rules::carry_error(result, args);
}

void auto_deriv_double::ADselect(auto_deriv_double& result,
                                 std::vector<auto_deriv_double> const& args,
                                 granite::expression_branch& branch, double, double, double) {
    if (args.size() < 2) {
        rules::refuse(result, "need at least 2 arguments in SELECT");
        return;
    }
    // This only warns, and building goes on. A count of one means a value without derivatives, so
    // such a first argument passes silently.
    if (args[0].list_count() != 1) {
        result.auto_deriv_double_warning("select() is not differentiable");
    }
    auto const m = static_cast<double>(args.size());
    emitter e(result, 0);
    // The count goes in twice, ahead of the arguments and right before the operation. Four
    // arguments give 4 a0 a1 a2 a3 4 select, with a branch term after each a; the first argument
    // is counted and marked like the others.
    e.num(m);
    for (auto const& a : args) {
        e.list(a.get_term_list(0)).branch(branch);
    }
    e.num(m).op(F::evOpSelect);
    result.set_order(0);
    rules::carry_error(result, args);
}

} // namespace granite::expression_impl
