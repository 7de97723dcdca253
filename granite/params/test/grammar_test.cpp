/*
 * Checks the path from an expression's text to its tree. A driver receives a root node and a text;
 * when the parse succeeds the tree hangs under that root, and when it fails the driver reports a
 * message that the tests capture. The tests compare trees in a short or a typed printed form, and
 * check the reported columns, the traces and the exception texts. The last test runs the factory
 * and the grammar over the same listed and random texts and requires the same outcome from both.
 */
#include "granite/params/expression_impl/exceptions.h"
#include "granite/params/expression_impl/expression_driver.h"
#include "granite/params/expression_impl/factory.h"
#include "granite/params/expression_impl/node.h"

#include "osprey/mem_info.h"
#include "support/message_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using granite::expression_impl::node;
using granite_expression_impl::expression_driver;
using granite_expression_impl::location;

// Short form of a tree: the value text, then the children in brackets.
std::string shape(node const& n) {
    // An operator, a call or a leaf starts with its own text; the brackets appear only when there
    // are children, which is why "f()" comes out as plain "f".
    std::string s = n.get_value();
    if (!n.get_children().empty()) {
        s += '[';
        for (std::size_t i = 0; i < n.get_children().size(); ++i) {
            // Recursion writes each child in the same form. For "1+2*3" the root gives "+[", the
            // first child "1", then a comma, and the second child "*[2,3]" before the closing
            // bracket.
            s += (i != 0 ? "," : "") + shape(*n.get_children()[i]);
        }
        s += ']';
    }
    return s;
}

// Outcome of one parse, readable after the driver and its root node are gone: the tree is kept as
// text, not as nodes.
struct parsed {
    bool ok;
    std::string tree; // short form of the root's only child
    // Recording starts when the struct is created, so it has to exist before the parse; that is
    // why parse_text fills a caller's object.
    granite_test::message_capture capture;
};

// The root is declared before the driver, which keeps its address, and so outlives it.
void parse_text(std::string const& text, parsed& out) {
    node root;
    expression_driver driver(&root);
    out.ok = driver.parse(text);
    // The tree stays empty unless the root has exactly one child, so a parse that succeeds but
    // hangs nothing or several trees under the root still fails the shape comparison.
    if (out.ok && root.get_children().size() == 1) {
        out.tree = shape(root[0]);
    }
}

TEST(grammar, tree_shapes) {
    struct row {
        char const* text;
        char const* tree;
        char const* why;
    };
    // Operators of one level group from the left whatever their kind, so "a||b&&c" is (a||b)&&c
    // and not the C reading. Implicit products lean to the right instead, "2(a)b" being 2*(a*b),
    // except where an operand stands between two parentheses: "(a)2(c)" is (a*2)*c.
    row const rows[] = {
        {"1+2*3", "+[1,*[2,3]]", "* binds tighter than +"},
        {"1-2-3", "-[-[1,2],3]", "- is left-associative"},
        {"2**3**2", "**[2,**[3,2]]", "** is right-associative"},
        {"a*b**c", "*[a,**[b,c]]", "** binds tighter than *"},
        {"a<b==c", "==[<[a,b],c]", "comparisons share one level"},
        {"a||b&&c", "&&[||[a,b],c]", "logic operators share one level"},
        {"a^b|c", "|[^[a,b],c]", "^ is a logic operator in state 1"},
        {"a+b<c", "<[+[a,b],c]", "+ binds tighter than <"},
        {"a<b&&c", "&&[<[a,b],c]", "< binds tighter than &&"},
        {"a?b:c", "?[a,b,c]", "three-child conditional"},
        {"a?b", "?[a,b]", "two-child conditional"},
        {"a?b?c:d", "?[a,?[b,c,d]]", ": belongs to the nearest ?"},
        {"a?b:c?d:e", "?[a,b,?[c,d,e]]", "conditional is right-associative"},
        {"a&&b?c:d", "?[&&[a,b],c,d]", "? binds loosest"},
        {"-a**b", "**[-[a],b]", "a prefix binds tighter than **"},
        {"-2", "-[2]", "numbers carry no sign"},
        {"2*-3", "*[2,-[3]]", "prefix after an operator"},
        {"2**-3", "**[2,-[3]]", "prefix in an exponent"},
        {"-(-a)", "-[-[a]]", "parenthesised double prefix"},
        {"!a", "![a]", "not"},
        {"~a", "~[a]", "tilde"},
        {"+a", "+[a]", "unary plus stays in the tree"},
        {"2(x)", "*[2,x]", "number before a parenthesis"},
        {"(a)b", "*[a,b]", "operand after a parenthesis"},
        {"2(a)b", "*[2,*[a,b]]", "implicit product of three"},
        {"(a)(b)c", "*[a,*[b,c]]", "two parentheses and an operand"},
        {"(a)2(c)", "*[*[a,2],c]", "operand between parentheses"},
        {"x.y(a)(b)c", "*[x.y,*[*[a,b],c]]", "a dotted name before parentheses"},
        {"-(a)(b)", "*[-[a],b]", "the prefix applies to the first parenthesis"},
        {"(a)(b)", "*[a,b]", "two parentheses"},
        {"2(a)*3", "*[*[2,a],3]", "implicit product inside an explicit one"},
        {"{a}", "a", "braces leave no node"},
        {"((a))", "a", "parentheses leave no node"},
        {"VDB(out,in)", "vdb[out,in]", "node-function words are lower-cased, node names kept"},
        {"v(v(out))", "v[v[out]]", "voltage of a node function"},
        {"v(1+2)", "v[1+2]", "one node name"},
        {"I(R1)", "i[R1]", "current"},
        {"i(m1,d)", "i[m1,d]", "device and pin"},
        {"xi(x1.v1)", "xi[x1.v1]", "hierarchical current"},
        {"q(a,b)", "q[a,b]", "charge difference"},
        {"meas(m1)", "meas[m1]", "measure"},
        {"CONST(M_PI)", "const[M_PI]", "constant"},
        {"param(r1,r)", "param[r1,r]", "instance parameter"},
        {"analysis(tran)", "analysis[tran]", "analysis"},
        {"f()", "f", "no arguments"},
        {"Max(a,b,c)", "Max[a,b,c]", "function name keeps its case"},
        {"f(,x)", "f[x]", "a leading comma is accepted"},
        {"f(,x,y)", "f[x,y]", "a leading comma with two arguments"},
        {"f(g(x),h(y,z))", "f[g[x],h[y,z]]", "nested calls"},
        {"x=", "x", "a lone = is skipped"},
        {"8'hff+'b1", "+[8'hff,'b1]", "radix literals keep their text"},
        {"1.5k*2", "*[1.5k,2]", "suffixes stay in the number text"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string(r.why) + ": " + r.text);
        parsed p;
        parse_text(r.text, p);
        EXPECT_TRUE(p.ok);
        EXPECT_EQ(p.tree, r.tree);
        // A text that parses must do so silently; a stray warning counts as a failure here.
        EXPECT_TRUE(p.capture.seen.empty());
    }
}

// The short form drops node types, so this test prints the full form. One call holds a plain
// number, a radix number, a variable, a current reference, a node voltage and a conditional, and
// the expected text fixes their order as children along with their types. The conditional shows
// its type as a plain number.
TEST(grammar, node_types_of_leaves_and_calls) {
    node root;
    expression_driver driver(&root);
    ASSERT_TRUE(driver.parse("f(1,'hA,x,i:r1,v(n),a?b:c)"));
    std::ostringstream os;
    os << root[0];
    EXPECT_EQ(os.str(),
              "{t:evWordFunc,v:f,c:[{t:evValDouble,v:1},{t:evValRadixHex,v:'hA},{t:evWordVar,v:x},"
              "{t:evWordNodeVar,v:i:r1},{t:evWordFuncNodeVolt,v:v,c:[{t:evWordNode,v:n}]},"
              "{t:2,v:?,c:[{t:evWordVar,v:a},{t:evWordVar,v:b},{t:evWordVar,v:c}]}]}");
    EXPECT_EQ(root.get_children().size(), 1U);
}

// Columns count from 1 and both ends belong to the span. At the end of a text the span is empty,
// so the first column exceeds the last: "1+" has two characters and reports 3 and 2. In "1 2" the
// span starts at the blank, giving 2 to 3 for a token that stands in column 3.
TEST(grammar, syntax_errors_report_message_and_inclusive_columns) {
    struct row {
        char const* text;
        char const* message;
        char const* first;
        char const* last;
        char const* why;
    };
    row const rows[] = {
        {"1+", "syntax error, unexpected end", "3", "2",
         "error at the end of a text of n characters: n+1 and n"},
        {"1+*2", "syntax error, unexpected *", "3", "3", "a one-character token"},
        {"", "syntax error, unexpected end", "1", "1", "empty text"},
        {"a?b:", "syntax error, unexpected end", "5", "4", "conditional without its false part"},
        {"--a", "syntax error, unexpected -", "2", "2", "two prefix operators"},
        {"param(a)", "syntax error, unexpected ), expecting \",\"", "8", "8",
         "param needs two nodes"},
        {"xi(a,b)", "syntax error, unexpected \",\", expecting )", "5", "5", "xi takes one node"},
        {"v(a", "syntax error, unexpected end, expecting ) or \",\"", "4", "3",
         "missing parenthesis"},
        {"f(,)", "syntax error, unexpected )", "4", "4", "comma without argument"},
        {"f(x,)", "syntax error, unexpected )", "5", "5", "trailing comma"},
        {"f(,,x)", "syntax error, unexpected \",\"", "4", "4", "two leading commas"},
        {"1 2", "syntax error, unexpected double number, expecting end", "2", "3",
         "two operands; the blank widens the span"},
        {"12", "", "", "", "placeholder: one number parses"},
        {"a b", "syntax error, unexpected variable, expecting end", "2", "3", "two names"},
        {"(1", "syntax error, unexpected end, expecting )", "3", "2", "unclosed parenthesis"},
        {"{1)", "syntax error, unexpected ), expecting }", "3", "3", "mismatched brace"},
        {"abc+def)", "syntax error, unexpected ), expecting end", "8", "8",
         "stray parenthesis after a long text"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string(r.why) + ": " + r.text);
        parsed p;
        parse_text(r.text, p);
        // An empty message marks a row whose text must parse; the remaining checks would look for
        // an error that was not reported.
        if (std::string(r.message).empty()) {
            EXPECT_TRUE(p.ok);
            continue;
        }
        EXPECT_FALSE(p.ok);
        // Exactly one message per failed parse; the check also guards the access to the first
        // entry below.
        ASSERT_EQ(p.capture.seen.size(), 1U);
        auto const& m = p.capture.seen[0];
        EXPECT_EQ(m.channel, "granite/parser/error");
        EXPECT_EQ(m.id, "EXPRESSION-98");
        // The four arguments are the text, the first column, the last column and the message, and
        // the count must be right before they are indexed.
        ASSERT_EQ(m.args.size(), 4U);
        EXPECT_EQ(m.args[0], r.text);
        EXPECT_EQ(m.args[1], r.first);
        EXPECT_EQ(m.args[2], r.last);
        EXPECT_EQ(m.args[3], r.message);
    }
}

TEST(grammar, failed_parse_leaves_no_tree_to_use_and_no_leak) {
    // The parser owns partial trees while parsing: after a failure nothing hangs under the root.
    node root;
    expression_driver driver(&root);
    granite_test::message_capture capture;
    // The inner parenthesis is closed and the outer one is not, so the error comes at the end of
    // the text, after subtrees for a+b*c and d-e have been read.
    EXPECT_FALSE(driver.parse("f(a+b*c,(d-e)"));
    EXPECT_TRUE(root.get_children().empty());
    EXPECT_TRUE(driver.has_error());
}

// Parses share their thread's scanner: each begins afresh whatever the one before left, a text
// stopped inside a node function (where "2" is a node name) or one longer than the next.
TEST(grammar, each_parse_begins_afresh_after_the_one_before) {
    // Builds a new root and driver for each text, so whatever passes from one call to the next
    // must come from state outside them. Returns the typed tree, or "failed" for a text that gives
    // none.
    auto types = [](std::string const& text) {
        node root;
        expression_driver driver(&root);
        // Swallows the errors of the texts that are broken on purpose.
        granite_test::message_capture capture;
        if (!driver.parse(text) || root.get_children().size() != 1) {
            return std::string("failed");
        }
        std::ostringstream os;
        os << root[0];
        return os.str();
    };
    std::string const fresh = "{t:evOperator,v:*,c:[{t:evValDouble,v:2},{t:evWordVar,v:x}]}";
    EXPECT_EQ(types("2*x"), fresh);
    for (char const* before :
         {"v(a", "v(a,", "i(r1", "f(v(n", "2*", "longer_name_than_the_next+1"}) {
        SCOPED_TRACE(before);
        // The result does not matter, as some of these texts fail and the last one parses; what
        // counts is the state the parse leaves behind.
        static_cast<void>(types(before));
        EXPECT_EQ(types("2*x"), fresh);
        // A one-character text after a longer one would show leftover characters in the name.
        EXPECT_EQ(types("x"), "{t:evWordVar,v:x}");
    }
    std::string on_other_thread;
    // Joining at once makes the string complete before it is compared. The other thread has parsed
    // nothing before, so it must reach the same tree from a first use.
    std::thread([&] { on_other_thread = types("2*x"); }).join();
    EXPECT_EQ(on_other_thread, fresh);
}

TEST(grammar, driver_reports_and_location_text) {
    node root;
    expression_driver driver(&root);
    // The text a driver holds before its first parse.
    EXPECT_EQ(driver.get_text(), "0");
    granite_test::message_capture capture;
    EXPECT_TRUE(driver.parse("1+x"));
    EXPECT_EQ(root.get_children().size(), 1U);

    location loc;
    // The end column of a location is exclusive: begin 3 and end 4 cover one character and are
    // reported as 3 and 3.
    loc.begin.column = 3;
    loc.end.column = 4;
    driver.context_warning(loc, "careful");
    EXPECT_FALSE(driver.has_error()); // a warning leaves the result alone
    ASSERT_EQ(capture.seen.size(), 1U);
    EXPECT_EQ(capture.seen[0].channel, "granite/parser/warn");
    EXPECT_EQ(capture.seen[0].id, "EXPRESSION-98");
    EXPECT_EQ(capture.seen[0].args[1], "3");
    EXPECT_EQ(capture.seen[0].args[2], "3");

    // Without a location the message has its own identifier and two arguments, the text and the
    // message, instead of four. Unlike the warning before it, this sets the error flag although
    // the parse itself had succeeded.
    driver.error("no location");
    EXPECT_TRUE(driver.has_error());
    ASSERT_EQ(capture.seen.size(), 2U);
    EXPECT_EQ(capture.seen[1].channel, "granite/parser/error");
    EXPECT_EQ(capture.seen[1].id, "EXPRESSION-97");
    EXPECT_EQ(capture.seen[1].args, (std::vector<std::string>{"1+x", "no location"}));

    // A second driver, since the first now carries an error. Its failed parse adds to the same
    // capture, which is harmless because the counts were checked above.
    node root2;
    expression_driver driver2(&root2);
    EXPECT_FALSE(driver2.parse("1+*2"));
    loc.begin.column = 3;
    loc.end.column = 4;
    EXPECT_EQ(driver2.location_to_string(loc), "\"1+*2\" : [3-3]");
}

TEST(grammar, parser_trace_when_switched_on) {
#if !OSPREY_PARSER_TRACE
    // GTEST_SKIP returns from the test, so in a build without the trace none of the steps below
    // run.
    GTEST_SKIP() << "the grammar is built without its trace (OSPREY_PARSER_TRACE)";
#endif
    ::setenv("GRANITE_TRACE_PARSER", "Yes", 1);
    // Capturing starts before the driver exists and ends right after the parse, so the text read
    // back holds the trace of this one parse. The environment variable is set just as briefly,
    // which keeps other tests from tracing.
    testing::internal::CaptureStderr();
    node root;
    expression_driver driver(&root);
    bool const ok = driver.parse("1+2");
    std::string const trace = testing::internal::GetCapturedStderr();
    ::unsetenv("GRANITE_TRACE_PARSER");
    EXPECT_TRUE(ok);
    EXPECT_NE(trace.find("Starting parse"), std::string::npos);
    // Seeing a reduction as well as the start shows that the trace follows the parse and does not
    // stop after its first line.
    EXPECT_NE(trace.find("Reducing stack by rule "), std::string::npos);
}

} // namespace

namespace {

// The scanner has its own switch, separate from the parser's, and accepts "on" where the parser
// test uses "Yes".
TEST(grammar, scanner_trace_when_switched_on) {
    ::setenv("GRANITE_TRACE_LEXER", "on", 1);
    testing::internal::CaptureStderr();
    granite::expression_impl::node root;
    granite_expression_impl::expression_driver driver(&root);
    bool const ok = driver.parse("a*2");
    std::string const trace = testing::internal::GetCapturedStderr();
    ::unsetenv("GRANITE_TRACE_LEXER");
    EXPECT_TRUE(ok);
    EXPECT_NE(trace.find("--accepting rule at line "), std::string::npos);
    // The trace quotes the matched text, so the number token of "a*2" must appear as ("2").
    EXPECT_NE(trace.find("(\"2\")"), std::string::npos);
}

// The two plain exceptions carry no text, while the others begin with their qualified class name.
// That prefix is part of what() and so part of what is compared.
TEST(exceptions, texts) {
    EXPECT_STREQ(granite::expression_impl::invalid().what(), "");
    EXPECT_STREQ(granite::expression_impl::duplicate().what(), "");
    EXPECT_STREQ(granite::invalid_expression("1+").what(),
                 "granite::invalid_expression: Invalid expression: 1+");
    EXPECT_STREQ(granite::expression_impl::invalid_arg_mismatch("==").what(),
                 "granite::expression_impl::invalid_arg_mismatch: Invalid argument mismatch to "
                 "function \"==\"");
    // Both argument errors are caught as the common base.
    try {
        // Thrown as the derived type and caught by reference to the base, so what() must still
        // give the derived text. If the classes were not related, the exception would leave the
        // test and fail it.
        throw granite::expression_impl::invalid_arg_type("ddt", "complex");
    } catch (granite::expression_impl::invalid const& e) {
        EXPECT_STREQ(e.what(), "granite::expression_impl::invalid_arg_type: Invalid argument type "
                               "\"complex\" to function \"ddt\"");
    }
}

// The factory builds the tree of a plain text (one name, one number, a node voltage against a
// number) itself: it must be the grammar's tree, node types and texts included, and every
// other text must still reach the grammar.
TEST(grammar, the_factory_gives_the_grammars_tree_for_every_text) {
    // The first block covers the plain forms with variations in letter case, number format and
    // operator. The near misses differ from them by little: "v(out)**2" by one more star, "v(a,b)"
    // by a second node, "1-v(out)+2" by a further term, so a shortcut that stops reading too early
    // would give another tree.
    char const* const texts[] = {
        "r1",
        "e",
        "_x.y$2",
        "time",
        "0.35",
        "7",
        ".5e-3",
        "1.E+300",
        "1e999",
        "v(out)",
        "V(N1)",
        "v(out)-0.35",
        "v(n_2)+1e-3",
        "v(out)>0.5",
        "v(out)>=0.5",
        "v(out)<2",
        "v(out)<=2",
        "v(out)*2",
        "v(out)/4",
        "0.7-v(out)",
        "1e-3+V(a)",
        "2>=v(b)",
        "3.<v(c)",
        // near misses: the grammar's own reading
        "1e",
        "2k",
        "1d5",
        "1.5.3",
        "12'h1f",
        "v(out)**2",
        "v(out)--1",
        "v(out)>=-1",
        "v(a-b)",
        "v(a,b)",
        "v()",
        "vm(out)-1",
        "v(out)-1x",
        "1-v(out)+2",
        "-1+v(out)",
        "v(out)==1",
        "v(out)-",
        "-v(out)",
        "nv:out",
        "a::b",
        "a b",
        "v(out) -1",
        "",
    };
    std::vector<std::string> all(std::begin(texts), std::end(texts));
    // And short texts over the characters the plain forms are made of, drawn from a fixed seed.
    std::string const alphabet = "vV()0123456789.eE+-*/<>=_abn:' ";
    // The generator's sequence for a given seed is fixed by the standard, and the remainder is
    // used instead of a library distribution, whose results may differ between implementations. A
    // failing text therefore comes up again on another platform.
    std::mt19937 draw(20270101);
    for (int k = 0; k < 20000; ++k) {
        // Half of the texts get this start because random characters would form it in only about
        // one text in a thousand, leaving the node-voltage forms almost untested.
        std::string text = k % 2 == 0 ? "v(" : "";
        // One to nine characters, so a drawn text is not empty; the empty text is in the fixed
        // list.
        std::size_t const length = 1 + draw() % 9;
        for (std::size_t i = 0; i < length; ++i) {
            text += alphabet[draw() % alphabet.size()];
        }
        all.push_back(text);
    }
    for (std::string const& text : all) {
        SCOPED_TRACE("\"" + text + "\"");
        node root;
        // Declared outside the block below, like the root, because the outcome is needed after the
        // grammar's driver and its capture are gone.
        bool ok = false;
        {
            // The block ends this capture before the next one starts, so errors of the grammar's
            // run do not count against the factory.
            granite_test::message_capture capture;
            expression_driver driver(&root);
            ok = driver.parse(text);
        }
        granite_test::message_capture capture;
        // A new factory for each text, so an earlier text cannot influence the result. The entry
        // is used through a pointer while the factory is still alive.
        granite::expression_impl::factory f;
        granite::expression_impl::factory::entry const* e = f.parse(text);
        // Stops the whole test at the first disagreement, since the trees could not be compared if
        // just one side had parsed.
        ASSERT_EQ(e->ok, ok);
        // For a rejected text the agreement on failure is the entire check; the messages of the
        // two sides are not compared.
        if (!ok) {
            continue;
        }
        ASSERT_NE(e->root, nullptr);
        std::ostringstream from_factory;
        std::ostringstream from_grammar;
        // Both sides print from the root node down, so a difference in the root itself or in the
        // number of its children shows as well.
        from_factory << *e->root;
        from_grammar << root;
        EXPECT_EQ(from_factory.str(), from_grammar.str());
        // Reached for accepted texts only: a factory that tried the grammar, failed and recovered
        // would leave a message here.
        EXPECT_TRUE(capture.seen.empty());
        // The memory report counts what the nodes hold, so the buffers must match too.
        osprey::mem_info factory_bytes("tree");
        osprey::mem_info grammar_bytes("tree");
        e->root->extract_mem_usage(factory_bytes);
        root.extract_mem_usage(grammar_bytes);
        for (char const* member : {"value", "type"}) {
            EXPECT_EQ(factory_bytes.find_member(member)->size,
                      grammar_bytes.find_member(member)->size)
                << member;
        }
        // The child lists are accounted one level deeper, under the overhead, and need their own
        // lookup.
        EXPECT_EQ(factory_bytes.find_member("overhead")->find_member("children")->size,
                  grammar_bytes.find_member("overhead")->find_member("children")->size);
    }
}

} // namespace
