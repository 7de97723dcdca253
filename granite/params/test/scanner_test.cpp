/*
 * Runs the expression scanner over short texts and checks the tokens, their columns, its debug
 * trace and its failure behaviour. Most checks go through one helper, which picks a start state,
 * calls lex until it returns 0 and records each token as readable text with its span. A second
 * helper joins those records into one string that a table row can state in full. The start state
 * has to be chosen before the first lex call, because it decides how the power and caret
 * characters are read. Text attached to a token is handed over to the caller, who must delete it.
 */
#include "expression_scanner.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using granite_expression_impl::expression_parser;
using granite_expression_impl::expression_scanner;
using granite_expression_impl::location;

// Chooses how the scanner is started. With none it stays in its initial state 0, native puts it in
// state 1 and caret_power in state 2. The states differ in the power sign: "2**3" holds a ** token
// in state 1 alone, and "2^3" yields the ** token in state 2.
enum class start { none, native, caret_power };

// Token names as the grammar knows them, indexed by token number - 258.
char const* const token_names[] = {"&&",         "&",
                                   "||",         "|",
                                   "!",          "~",
                                   "^",          ">=",
                                   ">",          "<=",
                                   "<",          "==",
                                   "!=",         "+",
                                   "-",          "*",
                                   "/",          "%",
                                   "**",         "?",
                                   ":",          "hex number",
                                   "dec number", "oct number",
                                   "bin number", "double number",
                                   "(",          ")",
                                   "{",          "}",
                                   ",",          "v()",
                                   "i()",        "xi()",
                                   "q()",        "meas()",
                                   "const()",    "param()",
                                   "analysis()", "function",
                                   "variable",   "node variable",
                                   "node"};

struct token {
    std::string text; // "<name>" or "<name> <text>" for tokens that carry text
    // Columns count from 1, and end is one past the last character, so end - begin is the length
    // including any skipped characters in front.
    unsigned begin;
    unsigned end;
};

// Collects all tokens of a text and closes with an "end" record, so the result has one entry more
// than there are tokens. The scanner lives for this call only, which keeps start states from
// leaking between texts.
std::vector<token> scan(std::string const& text, start s = start::native) {
    std::istringstream in(text);
    expression_scanner scanner(&in);
    if (s == start::native) {
        scanner.start_with_voltaic3();
    } else if (s == start::caret_power) {
        scanner.start_with_isspice();
    }
    // Declared outside the loop because lex moves it forward from the previous token; a new
    // location per call would restart the columns at 1.
    location loc;
    std::vector<token> out;
    // The bound ends the loop should the scanner never return 0. The "end" record is then absent,
    // so a comparison fails instead of the test hanging.
    for (int guard = 0; guard < 100000; ++guard) {
        expression_parser::value_type value;
        // Cleared before each call so that a pointer already deleted in the previous round is not
        // carried over into a token that has no text.
        value.text = nullptr;
        int const t = scanner.lex(&value, &loc);
        if (t == 0) {
            out.push_back({"end", loc.begin.column, loc.end.column});
            break;
        }
        // The table has 43 names for the numbers 258 to 300: token 283 is entry 25, "double
        // number". A number outside that range is shown as "?" and its value, so it turns up in
        // the failure message instead of reading past the table.
        std::string name = (t >= 258 && t <= 300) ? token_names[t - 258] : "?" + std::to_string(t);
        // Numbers 279 to 283 are the five kinds of literal and 289 onwards are functions and
        // names; these carry text. The tokens between them, 284 to 288, are brackets and the comma
        // and carry none. Reordering the tokens of the grammar means changing these limits
        // together with the name table.
        if (t >= 279 && t <= 283) {
            name += ' ' + *value.text;
            // The text is copied into the name first, since this call owns the string and releases
            // it here.
            delete value.text;
        } else if (t >= 289) {
            name += ' ' + *value.text;
            delete value.text;
        }
        out.push_back({name, loc.begin.column, loc.end.column});
    }
    return out;
}

// The separator looks like the token for a single bar, so "d|e" becomes "variable d | | | variable
// e": the middle bar is the token.
std::string joined(std::vector<token> const& tokens) {
    std::string s;
    for (auto const& t : tokens) {
        if (!s.empty()) {
            s += " | ";
        }
        s += t.text;
    }
    return s;
}

TEST(scanner, tokens_per_start_state) {
    struct row {
        start state;
        char const* text;
        char const* expected;
        char const* why;
    };
    // Many rows turn on the longest match winning. "1k2" splits after "1k" because a suffix cannot
    // take a digit, and "8'hff" beats a node name because it covers more characters. With equal
    // length the order of the rules decides, as in "i::r1". The opening of a node function
    // switches to state 3, where "1+2" is one node name, and the closing parenthesis returns to
    // the state before, so that "+b" after it is an operator and a variable again.
    row const rows[] = {
        {start::native, "2**3", "double number 2 | ** | double number 3 | end",
         "** is power in state 1"},
        {start::caret_power, "2**3", "double number 2 | * | * | double number 3 | end",
         "no ** in state 2"},
        {start::none, "2**3", "double number 2 | * | * | double number 3 | end",
         "no ** in state 0"},
        {start::native, "2^3", "double number 2 | ^ | double number 3 | end",
         "^ is xor in state 1"},
        {start::caret_power, "2^3", "double number 2 | ** | double number 3 | end",
         "^ is power in state 2"},
        {start::native, "1k2", "double number 1k | double number 2 | end",
         "suffix is letters only"},
        {start::native, "1e+", "double number 1e | + | end", "exponent needs digits"},
        {start::native, "1e5.5", "double number 1e5 | double number .5 | end", "a second mantissa"},
        {start::native, "0x1f", "double number 0x | double number 1f | end",
         "no hexadecimal floats"},
        {start::native, "1__", "double number 1_ | variable _ | end",
         "suffix starts with underscore"},
        {start::native, "2.5meg", "double number 2.5meg | end", "scale suffix stays in the text"},
        {start::native, "1.5d-3", "double number 1.5d-3 | end", "d exponent"},
        {start::native, "8'hff", "hex number 8'hff | end", "sized hex literal"},
        {start::native, "8'HFF", "hex number 8'HFF | end", "radix letter in upper case"},
        {start::native, "'hff", "hex number 'hff | end", "size is optional"},
        {start::native, "'b101", "bin number 'b101 | end", "binary literal"},
        {start::native, "4'd19", "dec number 4'd19 | end", "decimal literal"},
        {start::native, "'o17", "oct number 'o17 | end", "octal literal"},
        {start::native, "'h", "variable h | end", "a lone apostrophe is skipped"},
        {start::native, "VDB(a)", "v() VDB | ( | node a | ) | end",
         "node function, state 3 popped by )"},
        {start::native, "vD(a)", "function vD | ( | variable a | ) | end",
         "d alone is no modifier"},
        {start::native, "v(a)+b", "v() v | ( | node a | ) | + | variable b | end",
         "state 1 is back after )"},
        {start::native, "v(v(out))", "v() v | ( | v() v | ( | node out | ) | ) | end",
         "nested node functions"},
        {start::native, "v(1+2)", "v() v | ( | node 1+2 | ) | end",
         "node names win inside node functions"},
        {start::native, "v(8'hff)", "v() v | ( | hex number 8'hff | ) | end",
         "a radix literal is longer than a node name"},
        {start::native, "i(m1,d)", "i() i | ( | node m1 | , | node d | ) | end", "two nodes"},
        {start::native, "XIM(x1.r)", "xi() XIM | ( | node x1.r | ) | end", "hierarchical current"},
        {start::native, "MEAS(a)", "meas() MEAS | ( | node a | ) | end", "meas in any case"},
        {start::native, "Meas(a)", "meas() Meas | ( | node a | ) | end", "meas in any case"},
        {start::native, "Const(m_pi)", "const() Const | ( | node m_pi | ) | end",
         "const in any case"},
        {start::native, "param(a,b)", "param() param | ( | node a | , | node b | ) | end", "param"},
        {start::native, "ANALYSIS(tran)", "analysis() ANALYSIS | ( | node tran | ) | end",
         "analysis"},
        {start::native, "q(c1)", "q() q | ( | node c1 | ) | end", "charge"},
        {start::native, "sin(x)", "function sin | ( | variable x | ) | end", "function call"},
        {start::native, "x.y(2)", "variable x.y | ( | double number 2 | ) | end",
         "a dotted name is never a function"},
        {start::native, "_f(2)", "variable _f | ( | double number 2 | ) | end",
         "a leading underscore is never a function"},
        {start::native, "AGE:x", "variable AGE | : | variable x | end",
         "prefixes are lower case only"},
        {start::native, "age:x", "node variable age:x | end", "prefixed node variable"},
        {start::native, "a:b", "node variable a:b | end", "a is a prefix"},
        {start::native, "a:i:b", "variable a:i:b | end", "colon pieces in a name"},
        {start::native, "a::", "variable a:: | end", "two colons in a name"},
        {start::native, "i:r1", "node variable i:r1 | end", "current prefix"},
        {start::native, "i::r1", "variable i::r1 | end", "equal length: the name rule wins"},
        {start::native, "x:r1", "variable x | : | variable r1 | end", "x is no prefix"},
        {start::native, "x=", "variable x | end", "a lone = is skipped"},
        {start::native, "a==b!=c", "variable a | == | variable b | != | variable c | end",
         "comparison pairs"},
        {start::native, "a&&b&c||d|e",
         "variable a | && | variable b | & | variable c | || | variable d | | | variable e | end",
         "logic"},
        {start::native, "!~a%b?c:d",
         "! | ~ | variable a | % | variable b | ? | variable c | : | variable d | end",
         "the other operators"},
        {start::native, "{a}", "{ | variable a | } | end", "braces"},
        {start::native, "\"a\"#;@\\`$", "variable a | end", "skipped characters"},
        {start::native,
         "\xc3\xa9"
         "a",
         "variable a | end", "bytes above 0x7f are skipped"},
        {start::native, "", "end", "empty text"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string(r.why) + ": " + r.text);
        // The whole token sequence is compared, including the closing "end", so surplus or lost
        // tokens fail as well as wrong ones.
        EXPECT_EQ(joined(scan(r.text, r.state)), r.expected);
    }
}

TEST(scanner, columns_are_one_based_and_blanks_widen_the_next_token) {
    auto const tokens = scan("ab+12");
    // Three tokens and the end record. The assertion stops the test on a wrong size, because the
    // lines below index the vector without a check.
    ASSERT_EQ(tokens.size(), 4U);
    EXPECT_EQ(tokens[0].begin, 1U);
    EXPECT_EQ(tokens[0].end, 3U); // a token of n characters at c ends at c+n
    EXPECT_EQ(tokens[1].begin, 3U);
    EXPECT_EQ(tokens[1].end, 4U);
    EXPECT_EQ(tokens[2].begin, 4U);
    EXPECT_EQ(tokens[2].end, 6U);
    EXPECT_EQ(tokens[3].begin, 6U); // end of input: no characters
    EXPECT_EQ(tokens[3].end, 6U);

    // Skipping a blank does not start a new span. The "a" ends at 2, the blanks fill columns 2 and
    // 3 and the plus sign stands in column 4, so its token runs from 2 to 5 although its text is
    // one character.
    auto const spaced = scan("a  +b");
    ASSERT_GE(spaced.size(), 2U);
    EXPECT_EQ(spaced[1].text, "+");
    EXPECT_EQ(spaced[1].begin, 2U); // the skipped blanks belong to the "+" token's span
    EXPECT_EQ(spaced[1].end, 5U);
}

// The parenthesis is what makes "vm" a node function and not a variable, so the scanner has to
// look at it. It must still give it back: the token ends at 1 + 2 = 3 and "(" follows as a token
// of its own.
TEST(scanner, node_function_text_excludes_the_parenthesis) {
    auto const tokens = scan("vm(x)");
    ASSERT_GE(tokens.size(), 2U);
    EXPECT_EQ(tokens[0].text, "v() vm");
    EXPECT_EQ(tokens[0].end, 3U); // the parenthesis is left for the next token
    EXPECT_EQ(tokens[1].text, "(");
}

TEST(scanner, skipped_characters_never_reach_standard_output) {
    // Flex copies characters that no rule matches to its output by default, so each skipped
    // character needs a rule that discards it. Capturing has to begin before the scan, or an
    // echoed character would be missed.
    testing::internal::CaptureStdout();
    (void)scan("a  \"#;@ b\t\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(scanner, long_text_spans_several_reads) {
    // Longer than one 8 KiB read: the scanner must refill its buffer without losing tokens.
    std::string text = "1";
    for (int i = 0; i < 3000; ++i) {
        text += "+x";
    }
    auto const tokens = scan(text);
    // One number, then 3000 pairs of plus sign and variable, then the end record: 6002 entries.
    // Each token is one character wide, so the end record begins at column 6002, one past the 6001
    // characters.
    EXPECT_EQ(tokens.size(), 1U + 2U * 3000U + 1U);
    EXPECT_EQ(tokens.back().text, "end");
    EXPECT_EQ(tokens.back().begin, text.size() + 1);
}

// Drives lex directly because the helper offers no way to switch on the trace, which has to be set
// before the first token is read.
TEST(scanner, trace_goes_to_standard_error) {
    std::istringstream in("a+1");
    expression_scanner scanner(&in);
    scanner.start_with_voltaic3();
    scanner.set_debug(true);
    testing::internal::CaptureStderr();
    location loc;
    expression_parser::value_type value;
    int t;
    while ((t = scanner.lex(&value, &loc)) != 0) {
        // Picks the same text-carrying tokens as the helper, 279 to 283 and 289 onwards. Here
        // value is not cleared between calls, so deleting on "+", token 271, could free the text
        // of "a" a second time.
        if (t >= 279 && t != 284 && t != 285 && t != 286 && t != 287 && t != 288) {
            delete value.text;
        }
    }
    std::string const trace = testing::internal::GetCapturedStderr();
    // Searches for fragments, since the full trace contains rule line numbers that move with any
    // edit of the scanner rules. The last fragment also confirms that end of input was met in
    // state 1, the one chosen above.
    EXPECT_NE(trace.find("--accepting rule at line "), std::string::npos);
    EXPECT_NE(trace.find("(\"a\")"), std::string::npos);
    EXPECT_NE(trace.find("--EOF (start condition 1)"), std::string::npos);
}

} // namespace

namespace {

// Reaches the recogniser's start-state stack directly to provoke an internal failure.
class underflowing_scanner : public expression_scanner {
public:
    using expression_scanner::expression_scanner;
    // The stack function is not open to outside callers, so a derived class has to pass the call
    // on.
    void pop() { yy_pop_state(); }
};

TEST(scanner, internal_failure_throws_instead_of_ending_the_process) {
    std::istringstream in("a");
    // Nothing has been scanned, so no state was pushed and the first pop already finds the stack
    // empty.
    underflowing_scanner scanner(&in);
    try {
        scanner.pop();
        // Reached only if pop returns normally. A different exception type is not caught here and
        // is reported by the test framework as a failure.
        FAIL() << "no exception";
    } catch (granite_expression_impl::scanner_error const& e) {
        // Compares the complete message, including the type name in front, so rewording it or
        // renaming the exception breaks this check.
        EXPECT_STREQ(e.what(),
                     "granite_expression_impl::scanner_error: start-condition stack underflow");
    }
}

} // namespace
