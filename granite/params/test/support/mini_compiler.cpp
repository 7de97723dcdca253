/*
 * Parses a text into a node tree and walks it depth first, building for each node a value list
 * and, with derivatives on, one more list per name. Leaves fill these lists directly. Operators,
 * calls and conditionals build their operands first and then hand them to the rule that the
 * dialect's table gives for the name. One branch counter, stored in the returned result, is passed
 * by reference to each rule, so whatever a rule does to it carries over to the next one and to the
 * caller.
 */
#include "mini_compiler.h"

#include "granite/expression_impl/expression_driver.h"
#include "granite/expression_impl/literals.h"
#include "granite/expression_impl/node.h"
#include "granite/util/string.h"

#include <stdexcept>

namespace granite_test {

namespace {

using granite::expression_tables;
using granite::expression_impl::auto_deriv_double;
using granite::expression_impl::node;
using granite::expression_impl::term;
namespace ei = granite::expression_impl;

class walker {
public:
    walker(std::string const& text, compile_options const& options, granite::expression_branch& counter)
        : text_(text), options_(options), counter_(counter)
    {
    }

    void eval(auto_deriv_double& result, node const& n) const
    {
        switch (n.get_type()) {
        case ei::evOperator: call(result, n, false); break;
        case ei::evOperatorTernary: ternary(result, n); break;
        case ei::evValRadixHex: constant(result, static_cast<double>(ei::radix_literal_value(n.get_value(), 'h'))); break;
        case ei::evValRadixDec: constant(result, static_cast<double>(ei::radix_literal_value(n.get_value(), 'd'))); break;
        case ei::evValRadixOct: constant(result, static_cast<double>(ei::radix_literal_value(n.get_value(), 'o'))); break;
        case ei::evValRadixBin: constant(result, static_cast<double>(ei::radix_literal_value(n.get_value(), 'b'))); break;
        case ei::evValDouble: constant(result, granite::util::string::to_double(n.get_value())); break;
        // The constant's name sits in the first child. The lookup also gets the whole text and the
        // dialect, which it needs to report an unknown name.
        case ei::evWordFuncNodeConst:
            constant(result, expression_tables::find_const(n[0].get_value(), text_, options_.language));
            break;
        case ei::evWordFunc: call(result, n, true); break;
        case ei::evWordVar: variable(result, n.get_value()); break;
        default: throw std::runtime_error("mini compiler: unsupported node " + n.type_to_string());
        }
    }

private:
    std::uint64_t deriv_count() const { return options_.derivatives ? options_.names.size() : 0; }

    void constant(auto_deriv_double& result, double c) const
    {
        result.set_order(deriv_count());
        result.add_term(term(c), 0);
        // A constant has slope zero in each independent variable: with two names and derivatives
        // on, 3 becomes the lists 3, 0, 0. With derivatives off the loop does not run and list 0
        // stands alone.
        for (std::uint64_t k = 1; k <= deriv_count(); ++k) {
            result.add_term(term(0.0), k);
        }
    }

    void variable(auto_deriv_double& result, std::string const& name) const
    {
        for (std::size_t i = 0; i < options_.names.size(); ++i) {
            if (options_.names[i] == name) {
                result.set_order(deriv_count());
                result.add_term(term(std::uint64_t{i}), 0);
                for (std::uint64_t k = 1; k <= deriv_count(); ++k) {
                    // Names count from 0 but derivative lists from 1, because list 0 is the value.
                    // The second of two names therefore gives v1, 0, 1.
                    result.add_term(term(k == i + 1 ? 1.0 : 0.0), k);
                }
                return;
            }
        }
        throw std::runtime_error("mini compiler: unknown name " + name);
    }

    void call(auto_deriv_double& result, node const& n, bool is_call) const
    {
        // Operands are built before the name is looked up, so a failure inside an operand is
        // thrown ahead of an unknown name at this node.
        std::vector<auto_deriv_double> args(n.get_children().size());
        for (std::size_t i = 0; i < args.size(); ++i) {
            eval(args[i], n[i]);
        }
        auto const rule = expression_tables::find_function(options_.language, n.get_value());
        if (rule == nullptr) {
            throw std::runtime_error(std::string(is_call ? "mini compiler: unknown function " : "Syntax error ") +
                                     n.get_value());
        }
        rule(result, args, counter_, options_.thresh, options_.one, options_.zero);
    }

    void ternary(auto_deriv_double& result, node const& n) const
    {
        if (n.get_children().size() == 3) {
            call(result, n, false);
            return;
        }
        // a ? b with the false branch written once at the end of nested conditionals.
        node const* f = &n[1];
        // Follows the true branches down to the conditional that has all three children and
        // borrows its false branch. In a ? b ? c : d the outer node has two children, so it is
        // compiled as a ? (b ? c : d) : d.
        for (;;) {
            if (f->get_type() != ei::evOperatorTernary) {
                throw std::runtime_error("mini compiler: badly formed conditional");
            }
            if (f->get_children().size() == 3) {
                f = &(*f)[2];
                break;
            }
            f = &(*f)[1];
        }
        // The tree is const, so the branch is added to a copy. Inner conditionals with two
        // children get theirs when the walk reaches them.
        node copy(n);
        copy.add_child(*f);
        call(result, copy, false);
    }

    std::string const& text_;
    compile_options const& options_;
    granite::expression_branch& counter_;
};

} // namespace

compiled compile(std::string const& text, compile_options const& options)
{
    node root;
    granite_expression_impl::expression_driver driver(&root);
    if (!driver.parse(text)) {
        throw std::runtime_error("mini compiler: syntax error in " + text);
    }
    compiled out;
    out.counter = granite::expression_branch{0};
    // The parsed expression hangs below root as its first child, so the walk starts there and not
    // at root itself.
    walker(text, options, out.counter).eval(out.value, root[0]);
    return out;
}

} // namespace granite_test
