/*
 * Turns a parsed expression tree into lists of terms, where list 0 holds the value and list k the
 * derivative by the k-th variable. Control enters at eval_tree, which limits nesting and caches
 * shared branches, then compile_node picks a handler by node type. Leaves become constants or
 * parameter terms; operators and functions compile their operands first and hand them to a rule
 * looked up by name. A user function's body runs through a second compiler that shares the nesting
 * depth and the list of active calls, but has its own cache. Checks rely on error() not returning.
 */
#include "compiler.h"

#include "granite/params/expression_impl/factory.h"
#include "granite/params/expression_impl/literals.h"
#include "granite/util/string.h"

#include <algorithm>
#include <stdexcept>

namespace granite::expression_impl {

namespace {

using AD = auto_deriv_double;

// Counts the nesting of one compile and refuses what would exhaust the stack.
class depth_guard {
public:
    // The count lives in the shared context, so the bodies of inlined user functions add to the
    // same depth as the expression that calls them. The destructor takes the level back even when
    // an error unwinds the stack.
    explicit depth_guard(std::size_t& depth) : depth_(depth) { ++depth_; }
    // A copy would decrement the count a second time for one increment.
    depth_guard(depth_guard const&) = delete;
    depth_guard& operator=(depth_guard const&) = delete;
    ~depth_guard() { --depth_; }

private:
    std::size_t& depth_;
};

// Registers a user function as being inlined for as long as its body compiles.
class active_call {
public:
    // The destructor pops the last name, whatever it is, so these objects must be destroyed in
    // reverse order of creation; keeping them as local variables ensures that.
    active_call(std::vector<std::string>& active, std::string const& name) : active_(active) {
        active_.push_back(name);
    }
    active_call(active_call const&) = delete;
    active_call& operator=(active_call const&) = delete;
    ~active_call() { active_.pop_back(); }

private:
    std::vector<std::string>& active_;
};

} // namespace

compiler::~compiler() {
    granite::expression_branch& counter = expr_.branch_counter_;
    // Only the compiler that owns its context cleans up; an inner one for a function body points
    // to its caller's context and must leave the counter alone. A counter still at its starting
    // value of a single 0 is cleared.
    if (context_ == &own_context_ && counter.size() == 1 && counter[0] == 0) {
        counter.clear();
    }
}

// Creates the counter on first demand, although the method is const: the counter belongs to the
// expression, so all rules and all nested compilers work on the same one.
granite::expression_branch& compiler::branch_counter() const {
    if (expr_.branch_counter_.is_null()) {
        expr_.branch_counter_ = granite::expression_branch{0};
    }
    return expr_.branch_counter_;
}

// Follows the middle operand of two-operand conditionals until one has three operands, and returns
// its last. For a ? b ? c : d the caller passes the inner conditional (b, c, d) and gets d.
// Reaching any other node first means that no false branch was written, and throws.
node const& find_false_node(node const& n) {
    node const* current = &n;
    while (current->get_type() == evOperatorTernary) {
        std::size_t const count = current->get_children().size();
        if (count == 3) {
            return (*current)[2];
        }
        if (count != 2) {
            break;
        }
        current = &(*current)[1];
    }
    throw std::invalid_argument("granite::expression_impl::find_false_node: no false branch");
}

void compiler::eval_tree(AD& result, node const& n, arg_map const& args) const {
    depth_guard const guard(context_->depth);
    // The guard has already counted this level, so a depth equal to max_depth still compiles and
    // the next one is refused.
    if (context_->depth > max_depth) {
        error("Expression nested too deeply");
    }
    // The cache is keyed by node address alone and ignores args. That holds because the recursion
    // passes one args map on unchanged and a function body, which has other arguments, gets its
    // own compiler.
    if (!shared_nodes_.empty() && shared_nodes_.count(&n) != 0) {
        // A false branch that several nested conditionals share: compiled once.
        auto const done = compiled_.find(&n);
        if (done != compiled_.end()) {
            result.clone(done->second);
            return;
        }
        compile_node(result, n, args);
        // Stored only after compile_node has succeeded, so a failed branch leaves no half-built
        // entry.
        compiled_.emplace(&n, result);
        return;
    }
    compile_node(result, n, args);
}

void compiler::compile_node(AD& result, node const& n, arg_map const& args) const {
    switch (n.get_type()) {
    case evOperator:
        // Two-operand operators go to the loop in binary_chain; other operand counts, such as a
        // unary minus, take the general path, where a name without a rule is a syntax error.
        if (n.get_children().size() == 2) {
            binary_chain(result, n, args);
        } else {
            do_function(result, n, args, false);
        }
        break;
    case evOperatorTernary:
        ternary(result, n, args);
        break;
    case evValRadixHex:
        do_radix('h', result, n);
        break;
    case evValRadixDec:
        do_radix('d', result, n);
        break;
    case evValRadixOct:
        do_radix('o', result, n);
        break;
    case evValRadixBin:
        do_radix('b', result, n);
        break;
    case evValDouble:
        do_number(result, n);
        break;
    case evWordFuncNodeVolt:
        do_voltage(result, n);
        break;
    case evWordFuncNodeCurr:
        do_current(result, n);
        break;
    case evWordFuncNodeHierCurr:
        do_hier_current(result, n);
        break;
    case evWordFuncNodeCharge:
        do_charge(result, n);
        break;
    case evWordFuncNodeMeasure:
        do_measure(result, n);
        break;
    case evWordFuncNodeConst:
        do_const(result, n);
        break;
    case evWordFuncNodeParam:
        do_param_func(result, n);
        break;
    case evWordFuncNodeAnalysis:
        do_analysis(result, n);
        break;
    case evWordFunc:
        do_function(result, n, args, true);
        break;
    case evWordVar:
    case evWordNodeVar:
    case evWordNode:
        do_param(result, n, args);
        break;
    default:
        error("Unrecognized tokenID: " + std::to_string(static_cast<int>(n.get_type())));
    }
}

void compiler::constant(AD& result, double c) const {
    std::uint64_t const count = expr_.deriv_count_;
    result.set_order(count);
    result.add_term(term(c), 0);
    // A constant has derivative 0 by each variable; the zeros are written out so that every list
    // has a term. With a count of 2 and c = 5 the lists are 5, 0, 0.
    if (expr_.derivatives && count != 0) {
        for (std::uint64_t k = 1; k <= count; ++k) {
            result.add_term(term(0.0), k);
        }
    }
}

void compiler::do_number(AD& result, node const& n) const {
    double c = 0.0;
    bool ok = true;
    try {
        c = granite::util::string::to_double(n.get_value());
    } catch (...) {
        ok = false;
    }
    // The conversion's own exception is swallowed above, so the user sees the offending text in
    // this message instead.
    if (!ok) {
        error("Invalid constant number \"" + n.get_value() + "\"");
    }
    constant(result, c);
}

void compiler::do_radix(char radix_letter, AD& result, node const& n) const {
    constant(result, static_cast<double>(radix_literal_value(n.get_value(), radix_letter)));
}

void compiler::do_const(AD& result, node const& n) const {
    if (n.get_children().size() != 1) {
        error("Wrong number of arguments in CONST()");
    }
    constant(result,
             granite::expression::find_const(n[0].get_value(), expr_.text_, expr_.language));
}

// Derivative indexes start at 1 because list 0 is the value. With a count of 3 and deriv_index 2,
// lists 1 to 3 receive 0, 1, 0; an index outside 1 to 3 gives zeros throughout.
void compiler::do_param_derivs(AD& result, std::uint64_t deriv_index) const {
    std::uint64_t const count = expr_.deriv_count_;
    if (!expr_.derivatives || count == 0) {
        return;
    }
    for (std::uint64_t k = 1; k <= count; ++k) {
        result.add_term(term(k == deriv_index ? 1.0 : 0.0), k);
    }
}

// A variable enters as its own slot in the value list, with derivative 1 by itself and 0 by the
// others.
void compiler::seed(AD& result, param const& p) const {
    result.set_order(expr_.deriv_count_);
    result.add_term(term(p.obTermVarIndex), 0);
    do_param_derivs(result, p.obDerivIndex);
}

void compiler::do_param(AD& result, node const& n, arg_map const& args) const {
    std::string const& name = n.get_value();
    auto const argument = args.find(name);
    // Arguments of the function being inlined come before parameters of the expression, so an
    // argument x hides a parameter x inside the body.
    if (argument != args.end()) {
        result.clone(argument->second);
        return;
    }
    param const& p = expr_.find_param(name);
    result.set_order(expr_.deriv_count_);
    if (p.value.is_deriv()) {
        // A compiled value bound to the name is inlined in place of a variable.
        auto const& lists = p.value.get_deriv().get_lists();
        // The bound value brings its own derivative lists, so they are copied list by list and
        // seed() is not used; seeding would treat the name as an independent variable.
        for (std::uint64_t i = 0; i < lists.size(); ++i) {
            result.add_terms(lists[i], i);
        }
        return;
    }
    seed(result, p);
}

void compiler::node_quantity(AD& result, node const& child, char const* prefix, param::et_type kind,
                             char const* function) const {
    if (child.get_type() != evWordNode) {
        // v(v(out)) and the like: a node function where a node name belongs.
        error(std::string("Invalid argument in ") + function + "(): a node name is expected, not " +
              (child.get_value().empty() ? std::string("an expression")
                                         : "\"" + child.get_value() + "()\""));
    }
    // The prefix keeps quantities with the same node name apart: v(out) and q(out) become the
    // parameters "nv:out" and "nq:out", each with its own slot.
    param& p = expr_.find_param(prefix + child.get_value());
    // Passing evTypeError as the kind leaves the parameter's existing type as it is.
    if (kind != param::evTypeError) {
        p.obType = kind;
    }
    seed(result, p);
}

// Applies the modifier spelled in the function name: "v" has none and copies the value, "vdb"
// gives "db", and "xir" gives "r" because the xi family has two letters. The comparison is
// case-sensitive and expects lower case.
void compiler::apply_variant(AD& result, AD const& v, std::string const& word) const {
    AD::rule rule = nullptr;
    // The modifier follows the family's letters: v, i or xi.
    std::string const suffix = word.substr(word[0] == 'x' ? 2 : 1);
    if (suffix.empty()) {
        result.clone(v);
        return;
    }
    if (suffix == "r") {
        rule = AD::ADconv_real;
    } else if (suffix == "i") {
        rule = AD::ADconv_imag;
    } else if (suffix == "p") {
        rule = AD::ADconv_phase;
    } else if (suffix == "m") {
        rule = AD::ADconv_mag;
    } else if (suffix == "db") {
        rule = AD::ADconv_mag_db;
    } else {
        error("Invalid node function " + word + "()");
    }
    std::vector<AD> const args{v};
    // The conversions get zeros in the places where do_function passes the logic threshold and
    // levels.
    rule(result, args, branch_counter(), 0.0, 0.0, 0.0);
}

void compiler::do_voltage(AD& result, node const& n) const {
    std::size_t const count = n.get_children().size();
    if (count != 1 && count != 2) {
        error("Wrong number of arguments in V()");
    }
    AD v;
    node_quantity(v, n[0], "nv:", param::evNode, "V");
    if (count == 2) {
        AD b;
        node_quantity(b, n[1], "nv:", param::evNode, "V");
        // The difference is taken before the modifier is applied. With v(a) = 3 and v(b) = -4,
        // vm(a,b) is the magnitude of 7, not 3 - 4 = -1.
        v = v - b;
    }
    apply_variant(result, v, n.get_value());
}

void compiler::do_current(AD& result, node const& n) const {
    std::size_t const count = n.get_children().size();
    if (count != 1 && count != 2) {
        error("Wrong number of arguments in I()");
    }
    AD v;
    if (count == 1) {
        node_quantity(v, n[0], "bi:", param::evBranch, "I");
    } else {
        // A device and one of its pins: one name, of no particular kind.
        if (n[0].get_type() != evWordNode || n[1].get_type() != evWordNode) {
            error("Invalid argument in I(): a device and a pin name are expected");
        }
        // For example, i(q1,c) reads the parameter "q1:p:c"; its type is left untouched, unlike
        // the one-argument form, which marks a branch.
        seed(v, expr_.find_param(n[0].get_value() + ":p:" + n[1].get_value()));
    }
    apply_variant(result, v, n.get_value());
}

void compiler::do_hier_current(AD& result, node const& n) const {
    if (n.get_children().size() != 1) {
        error("Wrong number of arguments in XI()");
    }
    AD v;
    node_quantity(v, n[0], "xi:", param::evHierCurrent, "XI");
    apply_variant(result, v, n.get_value());
}

// Unlike voltages and currents, charges take no modifier, so the plain value or difference is the
// result.
void compiler::do_charge(AD& result, node const& n) const {
    std::size_t const count = n.get_children().size();
    if (count != 1 && count != 2) {
        error("Wrong number of arguments in Q()");
    }
    if (count == 1) {
        node_quantity(result, n[0], "nq:", param::evCharge, "Q");
        return;
    }
    AD a;
    AD b;
    node_quantity(a, n[0], "nq:", param::evCharge, "Q");
    node_quantity(b, n[1], "nq:", param::evCharge, "Q");
    result = a - b;
}

void compiler::do_measure(AD& result, node const& n) const {
    if (n.get_children().size() != 1) {
        error("Wrong number of arguments in MEAS()");
    }
    node_quantity(result, n[0], "ms:", param::evMeasure, "MEAS");
}

void compiler::do_param_func(AD& result, node const& n) const {
    if (n.get_children().size() != 2) {
        error("Wrong number of arguments in PARAM()");
    }
    if (n[0].get_type() != evWordNode || n[1].get_type() != evWordNode) {
        error("Invalid argument in PARAM(): an instance and a parameter name are expected");
    }
    // For example, param(m1,gm) reads the parameter "m1:o:gm".
    seed(result, expr_.find_param(n[0].get_value() + ":o:" + n[1].get_value()));
}

void compiler::do_analysis(AD& result, node const& n) const {
    if (n.get_children().size() != 1) {
        error("Wrong number of arguments in ANALYSIS()");
    }
    node_quantity(result, n[0], "an:", param::evAnalysis, "ANALYSIS");
}

void compiler::do_function(AD& result, node const& n, arg_map const& args, bool is_call) const {
    std::vector<AD> values(n.get_children().size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Arguments compile before the name is looked up and before a user function is marked
        // active. So f(f(x)) is not taken for recursion: the inner call has finished when the
        // outer body starts.
        eval_tree(values[i], n[i], args);
    }
    // Built-in rules win over user functions of the same name.
    if (AD::rule const rule = expr_.find_function(n.get_value())) {
        rule(result, values, branch_counter(), granite::nsExpressionLogicThresh,
             granite::nsExpressionLogicOne, granite::nsExpressionLogicZero);
        return;
    }
    if (!is_call) {
        error("Syntax error");
    }
    user_function(result, n, values, args);
}

void compiler::binary_chain(AD& result, node const& n, arg_map const& args) const {
    // a+b+c+... and a*b*c*... are trees as deep as they are long: walk the chain of left
    // operands here instead of recursing into it, so a long sum or product is one level of
    // nesting. Operands compile in the same order as the recursion would take.
    std::vector<node const*> chain;
    node const* leftmost = &n;
    // The operator's name is not checked, so mixed chains are flattened too. For a*b+c the chain
    // holds + and then *, and leftmost ends at a. Right operands still recurse through eval_tree.
    while (leftmost->get_type() == evOperator && leftmost->get_children().size() == 2) {
        chain.push_back(leftmost);
        leftmost = &(*leftmost)[0];
    }
    AD accumulated;
    eval_tree(accumulated, *leftmost, args);
    // Walks from the innermost operator outwards: for a*b+c it first computes a*b, then adds c.
    for (auto level = chain.rbegin(); level != chain.rend(); ++level) {
        node const& op = **level;
        std::vector<AD> values(2);
        values[0] = std::move(accumulated);
        eval_tree(values[1], op[1], args);
        AD::rule const rule = expr_.find_function(op.get_value());
        if (rule == nullptr) {
            error("Syntax error");
        }
        // The rule writes into a separate object because values still holds the operands it reads.
        // The move below refills accumulated, which was emptied at the top of the loop.
        AD step;
        rule(step, values, branch_counter(), granite::nsExpressionLogicThresh,
             granite::nsExpressionLogicOne, granite::nsExpressionLogicZero);
        accumulated = std::move(step);
    }
    result = std::move(accumulated);
}

// Inlines the function's body with the compiled arguments bound to its argument names. The
// caller's own argument map is deliberately unnamed: the body must not see the arguments of the
// function that calls it.
void compiler::user_function(AD& result, node const& n, std::vector<AD> const& values,
                             arg_map const&) const {
    std::string const& name = n.get_value();
    function const& f = expr_.find_user_function(name);
    if (!f.is_defined() || f.get_body() == nullptr) {
        // Not defined (yet): the call reads as 0 until the scope chain supplies a definition.
        result.set_order(0);
        result.add_term(term(0.0), 0);
        return;
    }
    granite::function const& definition = f.get_definition();
    if (values.size() != definition.args.size()) {
        error("wrong number of arguments for user function " + name + "()");
    }
    // Catches indirect recursion as well: if f calls g and g calls f, the active list is f, g and
    // the message shows f() -> g() -> f().
    if (std::find(context_->active.begin(), context_->active.end(), name) !=
        context_->active.end()) {
        std::string chain;
        for (auto const& a : context_->active) {
            chain += a + "() -> ";
        }
        error("Recursive call of user function " + name + "() (" + chain + name + "())");
    }
    arg_map arguments;
    for (std::size_t i = 0; i < values.size(); ++i) {
        arguments[definition.args[i]] = values[i];
    }
    // The body compiles against this expression: its names are this expression's parameters
    // (registered here when the caller lacks them, so every variable slot is this
    // expression's) and the functions it calls are this expression's user functions.
    factory::entry const* body = factory::instance().parse(f.get_body()->get_text());
    if (!body->ok) {
        error("Syntax error in the body of user function " + name + "()");
    }
    active_call const call(context_->active, name);
    // Sharing the context carries depth and active calls into the body, while the fresh cache
    // keeps results for one set of arguments from being reused for another.
    compiler const inner(expr_, context_);
    inner.eval_tree(result, (*body->root)[0], arguments);
}

void compiler::ternary(AD& result, node const& n, arg_map const& args) const {
    std::size_t const count = n.get_children().size();
    // With all three operands present the conditional is an ordinary three-argument rule, and both
    // branches are compiled.
    if (count == 3) {
        do_function(result, n, args, false);
        return;
    }
    if (count != 2) {
        return;
    }
    // a ? b ? c : d: the false branch written once serves every level; it is compiled once
    // and shared by every level, however deep the chain.
    bool failed = false;
    try {
        node const& false_branch = find_false_node(n[1]);
        // The node must be registered before the true branch compiles, since the innermost
        // conditional inside it reaches the false branch first and fills the cache. For a ? b ? c
        // : d the inner level compiles d, and the outer level's values become a, the inner result
        // and the cached d.
        shared_nodes_.insert(&false_branch);
        std::vector<AD> values(3);
        eval_tree(values[0], n[0], args);
        eval_tree(values[1], n[1], args);
        eval_tree(values[2], false_branch, args);
        AD::rule const rule = expr_.find_function(n.get_value());
        if (rule == nullptr) {
            error("Syntax error");
        }
        rule(result, values, branch_counter(), granite::nsExpressionLogicThresh,
             granite::nsExpressionLogicOne, granite::nsExpressionLogicZero);
    } catch (...) {
        failed = true;
    }
    // Any exception from the two-operand form, including one raised inside a branch, is reported
    // as this one message.
    if (failed) {
        expr_.expression_error_ternary("Badly formed ternary conditional operator (?:)");
    }
}

} // namespace granite::expression_impl
