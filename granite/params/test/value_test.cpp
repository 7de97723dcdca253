/*
 * Checks the value cell of the expression code and the branch path kept next to its value. A cell
 * holds a plain real, owns a complex, text or derivative value, or is bound to a caller's
 * variable, and its flags tell these forms apart. The tests take cells through construction,
 * setters, copying and assignment: owned storage must be duplicated, bound storage shared but not
 * freed. The path changes independently of the value and may be missing, present without entries,
 * or a list of 16-bit numbers.
 */
#include "granite/params/expression_impl/auto_deriv_double.h"
#include "granite/params/expression_value.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

namespace {

using granite::expression_branch;
using granite::expression_value;

std::string printed(expression_value const& v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

TEST(expression_value, forms_and_flags) {
    double x = 1.0;
    std::complex<double> z(1.0, 2.0);
    std::string s = "abc";
    granite::expression_impl::auto_deriv_double ad;
    struct row {
        expression_value value;
        unsigned flags;
        char const* why;
    };
    // In these rows an owned complex or text differs from its bound form by 0x40 (0x65 and 0x25,
    // 0x49 and 0x09), and a bound real from a plain one by 0x01.
    row const rows[] = {
        {expression_value(), 0x22, "default is a plain real"},
        {expression_value(2.5), 0x22, "plain real"},
        {expression_value(&x), 0x23, "bound real"},
        {expression_value(z), 0x65, "owned complex"},
        {expression_value(&z), 0x25, "bound complex"},
        {expression_value(s), 0x49, "owned text"},
        {expression_value(&s), 0x09, "bound text"},
        {expression_value(ad), 0x51, "owned derivative value"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(r.value.get_flags(), r.flags);
        EXPECT_TRUE(r.value.get_branch().is_null());
    }
}

TEST(expression_value, copying_a_bound_real_shares_the_number) {
    double x = 1.0;
    // The cell refers to x itself and the copy takes that binding over, so a later write to x
    // shows in both. x has to outlive the cells bound to it.
    expression_value bound(&x);
    expression_value copy(bound);
    x = 7.0;
    EXPECT_EQ(bound.get_double(), 7.0);
    EXPECT_EQ(copy.get_double(), 7.0);
    EXPECT_EQ(copy.get_flags(), 0x23);
}

TEST(expression_value, copying_an_owned_text_is_independent) {
    // Held by pointer so that the source can be destroyed before the copy is read; a shared text
    // would be gone by then.
    auto source = std::make_unique<expression_value>(std::string("abc"));
    expression_value copy(*source);
    EXPECT_NE(&copy.get_string(), &source->get_string());
    source.reset();
    EXPECT_EQ(copy.get_string(), "abc");
}

TEST(expression_value, setters_release_owned_storage_but_never_bound_storage) {
    expression_value owned(std::string("text"));
    owned.set_complex({3.0, 4.0}); // frees the owned text (a leak checker would see it otherwise)
    EXPECT_EQ(owned.get_flags(), 0x65);
    EXPECT_EQ(owned.get_complex(), std::complex<double>(3.0, 4.0));

    std::string callers = "mine";
    expression_value bound(&callers);
    // Setting a bound cell drops the binding instead of writing through it, so the caller's string
    // keeps its text.
    bound.set_complex({1.0, 0.0});
    EXPECT_EQ(callers, "mine"); // not freed, not changed
    bound.set_double(2.0);
    EXPECT_EQ(bound.get_flags(), 0x22);
    EXPECT_EQ(bound.get_double(), 2.0);
}

TEST(expression_value, branch_path_survives_value_changes_and_is_copied) {
    expression_value v(2.5);
    v.get_branch() = expression_branch{0};
    v.set_string("x");
    v.set_double(2.5);
    EXPECT_EQ(printed(v), "double(2.5)-branch(#(0))");
    expression_value copy(v);
    EXPECT_EQ(copy.get_branch(), (expression_branch{0}));
    expression_value assigned;
    assigned = v;
    EXPECT_EQ(printed(assigned), "double(2.5)-branch(#(0))");
}

TEST(expression_value, assignment_gives_the_source_whatever_the_target_held) {
    // Plain cells without a path on either side are copied inline; every other pair goes the
    // long way. Either way the target prints as the source, takes its path (or its lack of
    // one) and frees what it owned (a leak checker sees a text left behind).
    double x = 4.0;
    auto with_path = [](expression_value v, expression_branch b) {
        v.get_branch() = std::move(b);
        return v;
    };
    struct row {
        char const* why;
        expression_value target;
        expression_value source;
    };
    // In the row "a bound real replaced" the target refers to x, which is 4.0. Assigning 2.0 must
    // detach the target; had it been written through, the check of x after the loop would fail.
    row rows[] = {
        {"plain from plain", expression_value(1.0), expression_value(2.0)},
        {"a path dropped", with_path(expression_value(1.0), expression_branch{0}),
         expression_value(2.0)},
        {"a path taken", expression_value(1.0), with_path(expression_value(2.0), {3, 1})},
        {"a path of another length", with_path(expression_value(1.0), expression_branch{0}),
         with_path(expression_value(2.0), {3, 1})},
        {"an owned text replaced", expression_value(std::string("old")), expression_value(2.0)},
        {"an owned complex taken", expression_value(1.0),
         expression_value(std::complex<double>(1, 2))},
        {"a bound real replaced", expression_value(&x), expression_value(2.0)},
        {"a bound real taken", expression_value(1.0), expression_value(&x)},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.why);
        r.target = r.source;
        EXPECT_EQ(printed(r.target), printed(r.source));
        EXPECT_EQ(r.target.get_flags(), r.source.get_flags());
        EXPECT_EQ(r.target.get_branch(), r.source.get_branch());
        // Checked apart from equality so that a missing path and a path without entries are told
        // apart, whatever the comparison makes of them.
        EXPECT_EQ(r.target.get_branch().is_null(), r.source.get_branch().is_null());
    }
    EXPECT_EQ(x, 4.0); // a bound number is neither freed nor written
    expression_value owned(std::complex<double>(5, 6));
    expression_value copy;
    copy = owned;
    owned.set_double(0.0); // frees the source's number: the copy holds its own
    EXPECT_EQ(copy.get_complex(), std::complex<double>(5, 6));
}

// A real comes back with imaginary part 0 and a text as (0,0), so a caller who must tell a text
// from a zero has to look at the flags.
TEST(expression_value, get_complex_views) {
    EXPECT_EQ(expression_value(2.0).get_complex(), std::complex<double>(2.0, 0.0));
    EXPECT_EQ(expression_value(std::string("a")).get_complex(), std::complex<double>(0.0, 0.0));
    EXPECT_EQ(expression_value(std::complex<double>(1, -1)).get_complex(),
              std::complex<double>(1, -1));
}

// to_string gives the value alone, while streaming adds the path: "-branch" when one is present,
// "-local-branch(#(...))" when it is missing. The 0.1 is written with 17 significant digits,
// enough to read the same double back. A derivative value has a readable form only when streamed.
TEST(expression_value, text_forms) {
    double one = 1.0;
    granite::expression_impl::auto_deriv_double ad;
    EXPECT_EQ(expression_value(0.1).to_string(), "double(0.10000000000000001)");
    EXPECT_EQ(expression_value(std::complex<double>(1, 2)).to_string(), "complex((1,2))");
    EXPECT_EQ(expression_value(std::string("abc")).to_string(), "string(abc)");
    EXPECT_EQ(expression_value(ad).to_string(), "***unknown type***");

    EXPECT_EQ(printed(expression_value(&one)), "double(1)-local-branch(#(...))");
    expression_value with_empty_array(3.0);
    with_empty_array.get_branch() = expression_branch::empty_array();
    EXPECT_EQ(printed(with_empty_array), "double(3)-branch(#())");
    EXPECT_EQ(printed(expression_value(std::complex<double>(1, 2))),
              "complex((1,2))-local-branch(#(...))");
    EXPECT_EQ(printed(expression_value(std::string("t"))), "string(t)-local-branch(#(...))");
    EXPECT_EQ(printed(expression_value(ad)), "auto_deriv_double(order[0] = )-local-branch(#(...))");
}

TEST(expression_value, owned_derivative_value_is_duplicated_on_copy) {
    granite::expression_impl::auto_deriv_double ad;
    // One term and the error mark give the copy something to lose; both must survive the
    // destruction of the source.
    ad.add_term(granite::expression_impl::term(2.0), 0);
    ad.set_error();
    auto source = std::make_unique<expression_value>(ad);
    expression_value copy(*source);
    EXPECT_NE(&copy.get_deriv(), &source->get_deriv());
    source.reset();
    EXPECT_EQ(copy.get_deriv().get_lists()[0].size(), 1U);
    EXPECT_TRUE(copy.get_deriv().has_error());
}

TEST(expression_branch, concatenation_and_increment) {
    expression_branch empty;
    expression_branch a{1, 2};
    a += empty;
    EXPECT_EQ(a, (expression_branch{1, 2}));
    empty += expression_branch{3};
    EXPECT_EQ(empty, (expression_branch{3}));
    a += expression_branch{4, 5};
    EXPECT_EQ(a, (expression_branch{1, 2, 4, 5}));

    expression_branch counter;
    counter++;
    EXPECT_EQ(counter, (expression_branch{1})); // an empty path starts at (0), then advances
    // The increment works on the first entry, in 16 bits: 65535 becomes 0 and nothing is carried
    // into the 7.
    expression_branch wrap{65535, 7};
    wrap++;
    EXPECT_EQ(wrap, (expression_branch{0, 7}));

    std::ostringstream os;
    os << expression_branch{1, 3} << expression_branch() << expression_branch::empty_array();
    EXPECT_EQ(os.str(), "#(1-3)#(...)#()");
}

TEST(expression_branch, concatenation_stops_at_the_16_bit_count) {
    expression_branch big;
    expression_branch chunk{1};
    // Each pass doubles the path, so 15 passes give 2^15 = 32768 entries. The 16th would make
    // 65536, one more than a 16-bit count can hold, and the path stops at 65535 instead of the
    // count wrapping to 0.
    for (int i = 0; i < 16; ++i) {
        chunk += chunk; // 2^16 entries would not fit
    }
    EXPECT_EQ(chunk.size(), 65535);
    big += chunk;
    big += expression_branch{9};
    EXPECT_EQ(big.size(), 65535);
}

TEST(expression_branch, assignment_gives_the_source_path_whatever_the_lengths) {
    // Equal lengths reuse the held array; the others replace it. Either way the copy is
    // independent of its source.
    struct row {
        expression_branch target;
        expression_branch source;
    };
    std::vector<row> rows;
    rows.push_back({expression_branch{0}, expression_branch{5}});
    rows.push_back({expression_branch{1, 2}, expression_branch{3, 4}});
    rows.push_back({expression_branch{1}, expression_branch{3, 4, 5}});
    rows.push_back({expression_branch{1, 2, 3}, expression_branch{9}});
    rows.push_back({expression_branch(), expression_branch{6}});
    rows.push_back({expression_branch{6}, expression_branch()});
    rows.push_back({expression_branch::empty_array(), expression_branch{2}});
    rows.push_back({expression_branch{2}, expression_branch::empty_array()});
    for (auto& [target, source] : rows) {
        // Copied before the assignment, because the source is incremented below and can then no
        // longer serve as the expected path.
        expression_branch const expected(source);
        target = source;
        EXPECT_EQ(target, expected);
        EXPECT_EQ(target.is_null(), expected.is_null());
        if (!target.is_null() && target.size() > 0) {
            // In the first row the target has become (5) and the source now moves on to (6); with
            // a shared array the target would show 6 as well.
            source++;
            EXPECT_EQ(target, expected) << "the copy follows its source";
        }
    }
    expression_branch self{7, 8};
    // Target and source are one object here, so the assignment must not release the held array
    // before reading it.
    expression_branch const& same = self;
    self = same;
    EXPECT_EQ(self, (expression_branch{7, 8}));
}

} // namespace
