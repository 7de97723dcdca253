// The output statement walker on hand-made parse subtrees: selectors by match type, nested
// exceptions, depths and the device variables by output type.
#include "voltaic/output/ast/output_walker.h"
#include "voltaic/output/selector.h"
#include "voltaic/output/selector_records.h"
#include "voltaic/simulation/transmitter.h"

#include <granite/ast/node.h>
#include <granite/ast/node_type.h>
#include <granite/ast/walker.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ga = granite::ast;
namespace vo = voltaic::output;

namespace {

using named = std::vector<std::pair<std::string, std::string>>;

// An output statement node with the named values, and the modifiers as children of one
// "modifiers" named value.
std::unique_ptr<ga::node> statement(named const& values,
                                    std::vector<std::string> const& modifiers = {}) {
    auto n = std::make_unique<ga::node>(ga::evOutput, "");
    for (auto const& [name, value] : values) {
        n->add_named_value(name, ga::evStringValue, value);
    }
    if (!modifiers.empty()) {
        // Without modifiers the child is left out altogether rather than added empty, so the
        // walker also meets statements that lack it.
        ga::node* m = n->add_child(ga::evNamedValue, "modifiers");
        for (std::string const& text : modifiers) {
            m->add_child(ga::evStringValue, text);
        }
    }
    return n;
}

// What one walk produced, kept after the walker is gone: the two selectors are owned here, while
// the depth and output type are copies.
struct walked {
    std::unique_ptr<vo::selector> select;
    std::unique_ptr<vo::variable_selector> variables;
    std::uint64_t depth = 0;
    std::string type;
};

// Runs a fresh walker over one statement. The output walker is built on the generic walker and the
// transmitter, so both are declared first and outlive it; the walk is started on the generic one
// and its results are read from the output walker. The raw pointers it returns are taken over at
// once, so each may be wrapped only once.
walked walk(ga::node& n) {
    vo::transmitter t;
    ga::walker w;
    voltaic::ast::output_walker out(w, t);
    w.real_walk_hierarchy(&n, "", "native", w.skip_root);
    return {std::unique_ptr<vo::selector>(out.get_selector()),
            std::unique_ptr<vo::variable_selector>(out.get_variable_selector()), out.depth,
            out.output_type};
}

} // namespace

TEST(output_walker, selectors_by_match_type) {
    struct row {
        named values;
        int precedence; // -1: no selector
        std::string regex;
    };
    // Without a match type the text is used as it stands and ranks highest, at 9. A hier_start
    // without text selects everything at 1, and with text it is tied to the start of a name or to
    // a dot. A wildcard is anchored at both ends and each * becomes .*, while its dot stays
    // unescaped. The model and unknown types leave no selector.
    std::vector<row> const rows{
        {{{"type", "v"}, {"match", "out"}}, 9, "out"},
        {{{"type", "v"}, {"matchtype", "hier_start"}}, 1, ".*"},
        {{{"type", "v"}, {"matchtype", "hier_start"}, {"match", "x1"}}, 3, "(^|\\.)x1"},
        {{{"type", "v"}, {"matchtype", "wildcard"}, {"match", "x*.out"}}, 3, "^x.*.out$"},
        {{{"type", "v"}, {"matchtype", "regex"}, {"match", "a.c"}}, 3, "a.c"},
        {{{"type", "i"}, {"matchtype", "model"}, {"match", "nch"}}, -1, ""},
        {{{"type", "v"}, {"matchtype", "other"}}, -1, ""},
    };
    for (row const& r : rows) {
        auto n = statement(r.values);
        walked const w = walk(*n);
        if (r.precedence < 0) {
            EXPECT_EQ(w.select, nullptr);
            continue;
        }
        // Stops the test on null, since the next lines dereference the selector; the streamed
        // regex tells which row failed.
        ASSERT_NE(w.select, nullptr) << r.regex;
        EXPECT_EQ(w.select->get_selector_precedence(), r.precedence) << r.regex;
        EXPECT_EQ(w.select->get_regex_str(), r.regex);
    }
}

TEST(output_walker, depths_and_top_selectors) {
    auto top = statement({{"matchtype", "top"}, {"topn", "2"}});
    walked const plain = walk(*top);
    ASSERT_NE(plain.select, nullptr);
    // Without a match the depth is left on the walker and the selector is a plain one; with a
    // match, as below, the selector carries the depth itself and wraps the one it starts from.
    EXPECT_EQ(plain.depth, 2U);
    EXPECT_EQ(plain.select->get_selector_precedence(), 2);
    auto from = statement({{"matchtype", "top"}, {"topn", "2"}, {"match", "x1"}});
    walked const nested = walk(*from);
    auto const* s = dynamic_cast<vo::selector_top_from const*>(nested.select.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->depth, 2U);
    ASSERT_NE(s->from, nullptr);
    EXPECT_EQ(s->from->get_regex_str(), "x1");
    auto bad = statement({{"matchtype", "top"}, {"topn", "abc"}});
    // A depth that is not a number ends as 0 instead of raising an error.
    EXPECT_EQ(walk(*bad).depth, 0U);
}

TEST(output_walker, except_clauses_nest_in_order) {
    auto n = statement({{"type", "v"}, {"matchtype", "regex"}, {"match", "out"}});
    // Builds two sibling exceptions, the first with one of its own: out except (x1.out except
    // x1.out2) except vdd. The siblings must keep their statement order, as the checks index them.
    ga::node* first = n->add_child(ga::evOutputExcept, "");
    first->add_named_value("match", ga::evStringValue, "x1.out");
    ga::node* inner = first->add_child(ga::evOutputExcept, "");
    inner->add_named_value("match", ga::evStringValue, "x1.out2");
    ga::node* second = n->add_child(ga::evOutputExcept, "");
    second->add_named_value("match", ga::evStringValue, "vdd");
    walked const w = walk(*n);
    ASSERT_NE(w.select, nullptr);
    ASSERT_EQ(w.select->get_exceptions().size(), 2U);
    // The text of an exception includes that of the exceptions nested in it, so the inner pattern
    // is searched for rather than compared whole.
    EXPECT_EQ(w.select->get_exceptions()[0]->get_regex_str().find("x1.out2") != std::string::npos,
              true);
    EXPECT_EQ(w.select->get_exceptions()[0]->get_exceptions().size(), 1U);
    EXPECT_EQ(w.select->get_exceptions()[1]->get_regex_str(), "vdd");
    EXPECT_TRUE(w.select->check("y.out"));
    // The first exception matches this name and its inner one, x1.out2, does not, so the exclusion
    // stands; y.out meets no exception and is kept.
    EXPECT_FALSE(w.select->check("x1.out"));
    EXPECT_FALSE(w.select->check("vdd"));
}

TEST(output_walker, device_variables_by_output_type) {
    // For type i the modifiers name the pins wanted: d and g give just that set, and no modifiers
    // at all means every pin current.
    auto with = statement({{"type", "i"}, {"match", "m1"}}, {"d", "g"});
    walked const currents = walk(*with);
    EXPECT_EQ(currents.variables->pin_currents, (std::set<std::string>{"d", "g"}));
    EXPECT_FALSE(currents.variables->all_pin_currents);
    auto without = statement({{"type", "i"}, {"match", "m1"}});
    EXPECT_TRUE(walk(*without).variables->all_pin_currents);
    // For type xp the modifiers make no difference: with or without d the power flag is set and no
    // pin is recorded.
    for (auto const& modifiers : {std::vector<std::string>{}, std::vector<std::string>{"d"}}) {
        auto xp = statement({{"type", "xp"}, {"match", "x1"}}, modifiers);
        walked const power = walk(*xp);
        EXPECT_TRUE(power.variables->power);
        EXPECT_TRUE(power.variables->pin_currents.empty());
    }
    auto volts = statement({{"type", "v"}, {"match", "out"}});
    walked const v = walk(*volts);
    EXPECT_FALSE(v.variables->all_parameters || v.variables->all_pin_currents ||
                 v.variables->power);
    // An expression overrides the given type: the statement says v, yet the walker reports expr.
    auto expression = statement({{"type", "v"}, {"expr", "v(a)-v(b)"}});
    EXPECT_EQ(walk(*expression).type, "expr");
}
