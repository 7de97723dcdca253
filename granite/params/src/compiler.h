// The compiler from a syntax tree to an automatic-differentiation value, for one expression:
// list 0 computes the value, list k the partial derivative with respect to independent
// variable k. Names become parameters of the expression, operators and functions go through
// the dialect's table, and a user-function call inlines the function's body compiled with
// the compiled arguments bound to the argument names. Every error goes through the
// expression's error report (EXPRESSION-99 and invalid_expression).
#pragma once

#include "granite/params/expression.h"
#include "granite/params/expression_impl/node.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace granite::expression_impl {

class compiler {
public:
    using arg_map = granite::expression::arg_map;

    explicit compiler(granite::expression const& e) : expr_(e), context_(&own_context_) {}
    compiler(compiler const&) = delete;
    compiler& operator=(compiler const&) = delete;
    // A top-level compile leaves a counter still at (0) as no array again.
    ~compiler();

    // Compiles the subtree n into result (fresh or empty).
    void eval_tree(auto_deriv_double& result, node const& n, arg_map const& args) const;

    void do_number(auto_deriv_double& result, node const& n) const;
    void do_radix(char radix_letter, auto_deriv_double& result, node const& n) const;
    void do_param(auto_deriv_double& result, node const& n, arg_map const& args) const;
    void do_param_derivs(auto_deriv_double& result, std::uint64_t deriv_index) const;
    void do_voltage(auto_deriv_double& result, node const& n) const;
    void do_current(auto_deriv_double& result, node const& n) const;
    void do_hier_current(auto_deriv_double& result, node const& n) const;
    void do_charge(auto_deriv_double& result, node const& n) const;
    void do_measure(auto_deriv_double& result, node const& n) const;
    void do_const(auto_deriv_double& result, node const& n) const;
    void do_param_func(auto_deriv_double& result, node const& n) const;
    void do_analysis(auto_deriv_double& result, node const& n) const;
    void do_function(auto_deriv_double& result, node const& n, arg_map const& args,
                     bool is_call) const;

    // Deeper nesting than this is reported instead of exhausting the stack.
    static constexpr std::size_t max_depth = 2000;

private:
    // Shared by the compilers of one top-level compile: the user functions whose bodies are
    // being inlined (a recursive call is reported, not expanded forever) and the nesting depth.
    struct context {
        std::vector<std::string> active;
        std::size_t depth = 0;
    };

    compiler(granite::expression const& e, context* shared) : expr_(e), context_(shared) {}

    void compile_node(auto_deriv_double& result, node const& n, arg_map const& args) const;
    // A binary operator and the chain of binary operators below it on the left, iteratively.
    void binary_chain(auto_deriv_double& result, node const& n, arg_map const& args) const;

    [[noreturn]] void error(std::string const& message) const { expr_.expression_error(message); }
    // The expression's branch counter as the rules take it: (0) held as an array.
    [[nodiscard]] granite::expression_branch& branch_counter() const;
    void constant(auto_deriv_double& result, double c) const;
    void seed(auto_deriv_double& result, param const& p) const;
    // The seeded value of the parameter prefix + node text of child, registered with kind.
    void node_quantity(auto_deriv_double& result, node const& child, char const* prefix,
                       param::et_type kind, char const* function) const;
    void ternary(auto_deriv_double& result, node const& n, arg_map const& args) const;
    void user_function(auto_deriv_double& result, node const& n,
                       std::vector<auto_deriv_double> const& args, arg_map const& arguments) const;
    // The modifier forms vr, vi, vp, vm, vdb (and those of i and xi) applied to v.
    void apply_variant(auto_deriv_double& result, auto_deriv_double const& v,
                       std::string const& word) const;

    granite::expression const& expr_;
    context* context_;
    context own_context_;
    // False branches shared by nested conditionals, and their compiled values (this
    // compiler's tree and arguments only).
    mutable std::unordered_set<node const*> shared_nodes_;
    mutable std::unordered_map<node const*, auto_deriv_double> compiled_;
};

// The false branch of a conditional written once at the end of nested conditionals: from the
// true branch, the third child of the first three-child conditional on the chain of second
// children. Throws std::invalid_argument when the chain ends before one.
node const& find_false_node(node const& n);

} // namespace granite::expression_impl
