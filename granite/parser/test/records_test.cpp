// Netlist and include records: unique names, caching and printing.
#include <granite/parser/include.h>
#include <granite/parser/netlist.h>
#include <granite/parser/paths.h>

#include <gtest/gtest.h>

#include <sstream>

namespace {

using granite::parser::include;
using granite::parser::netlist;

// Goes through the stream operator, the only printing interface these tests check.
std::string printed(netlist const& n) {
    std::ostringstream os;
    os << n;
    return os.str();
}

TEST(netlist_record, starts_to_be_parsed_from_a_file_without_node) {
    // The path mixes backslashes and a slash, and construction does not resolve it: the real path
    // stays empty until it is set.
    netlist n("C:\\not\\unix/x.vlt", "voltaic3");
    EXPECT_EQ(n.get_parser(), "voltaic3");
    EXPECT_EQ(n.get_state(), netlist::evStateToBeParsed);
    EXPECT_EQ(n.get_type(), netlist::evTypeNetlist);
    EXPECT_EQ(n.get_source(), netlist::evSourceFile);
    EXPECT_EQ(n.get_node(), nullptr);
    EXPECT_TRUE(n.get_real_path().empty());
}

TEST(netlist_record, unique_names_keep_file_and_section_apart) {
    struct row {
        char const* real_path;
        char const* section;
        char const* expected;
        char const* why;
    };
    // The name has the form f(file)s(section). Unescaped, the section "s)s(" would give
    // f(/a/x.vlt)s(s)s(), whose parts can no longer be told apart. A whole file keeps the empty
    // s(), so it differs from each of its sections.
    row const rows[] = {
        {"/a/x.vlt", "", "f(/a/x.vlt)s()", "a whole file"},
        {"/a/x.vlt", "tt", "f(/a/x.vlt)s(tt)", "a section ends with its name"},
        {"/a/x.vlt", "TT", "f(/a/x.vlt)s(tt)", "section names are case-insensitive"},
        {"/a/b:c(1).vlt", "", "f(/a/b&colon;c&lparen;1&rparen;.vlt)s()",
         "colon and parentheses are escaped"},
        {"/a/x.vlt", "s)s(", "f(/a/x.vlt)s(s&rparen;s&lparen;)",
         "a section cannot fake the separator"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.why);
        netlist n;
        // The name is built from the real path; the plain path is left empty here.
        n.set_real_path(row.real_path);
        n.set_section(row.section);
        EXPECT_EQ(n.get_unique_name(), row.expected);
    }
}

TEST(netlist_record, path_change_clears_the_cached_name_real_path_change_keeps_it) {
    netlist n;
    n.set_real_path("/a/x.vlt");
    std::string const first = n.get_unique_name();
    n.set_real_path("/a/y.vlt");
    // Whoever needs a new name after changing the real path must clear the cached one, which
    // set_path does.
    EXPECT_EQ(n.get_unique_name(), first) << "a computed name survives a new real path";
    n.set_path("/a/y.vlt");
    // The cached getter computes nothing, so the empty string proves that set_path dropped the
    // name. It has to be checked before get_unique_name, which would fill the cache again.
    EXPECT_EQ(n.get_cached_unique_name(), "");
    EXPECT_EQ(n.get_unique_name(), "f(/a/y.vlt)s()");
}

TEST(netlist_record, prints_its_fields_and_only_a_computed_unique_name) {
    netlist n("/a/x.vlt", "voltaic3");
    n.set_real_path("/a/x.vlt");
    n.set_section("tt");
    n.set_state(netlist::evStateWaitingOnParent);
    n.set_type(netlist::evTypeInclude);
    // The unique name's place between the dashes is empty, because printing does not compute the
    // name and so leaves the record unchanged.
    EXPECT_EQ(printed(n),
              "/a/x.vlt - section(tt) -  - parser(voltaic3) state(evStateWaitingOnParent) "
              "type(evTypeInclude) source(evSourceFile)");
    (void)n.get_unique_name();
    EXPECT_EQ(printed(n), "/a/x.vlt - section(tt) - f(/a/x.vlt)s(tt) - parser(voltaic3) "
                          "state(evStateWaitingOnParent) type(evTypeInclude) source(evSourceFile)");
    // 17 lies outside the named states. The label is still printed, with nothing between its
    // parentheses, so the other fields keep their places.
    n.set_state(static_cast<netlist::et_state>(17));
    EXPECT_NE(printed(n).find(" state() "), std::string::npos)
        << "an out-of-range state prints nothing";
}

TEST(include_record, matches_the_netlist_record_of_the_same_file_and_section) {
    netlist n;
    n.set_real_path("/n/lib/models.ln");
    n.set_section("tt");
    // The two types build the name separately but must agree: "TT" is folded to tt, and both give
    // f(/n/lib/models.ln)s(tt).
    EXPECT_EQ(include("/n/lib/models.ln", "TT").get_unique_name(), n.get_unique_name());
    EXPECT_NE(include("/n/lib/models.ln").get_unique_name(), n.get_unique_name());
}

TEST(include_record, files_are_taken_by_identity) {
    std::string const start = granite::parser::initial_working_directory();
    EXPECT_EQ(include("x.ln").get_file(), start + "/x.ln")
        << "relative: against the start-up directory";
    // "b/.." cancels out and "." is dropped, so different spellings of a path become one file in
    // the graph.
    EXPECT_EQ(include("/a/b/../c/./x.ln").get_file(), "/a/c/x.ln") << "dot components are folded";
}

TEST(include_record, prints_as_file_and_section) {
    std::ostringstream whole;
    whole << include("/a/x.ln");
    EXPECT_EQ(whole.str(), "/a/x.ln");
    std::ostringstream part;
    part << include("/a/x.ln", "ff");
    // Unlike the unique name, this form is for reading; the section part is left out altogether
    // for a whole file.
    EXPECT_EQ(part.str(), "/a/x.ln,section:ff");
}

} // namespace
