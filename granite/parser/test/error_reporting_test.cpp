// Syntax-error texts of the grammars rewritten into PARSER messages.
#include "test_support.h"

#include <granite/parser/error_reporting.h>
#include <granite/parser/info_netlist.h>

#include <osprey/mem_info.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using granite::parser::info_netlist;
using namespace granite::parser::testing;

// bison_error takes the unexpected token and the expected ones out of the report text. With
// expected tokens it sends PARSER-3, otherwise PARSER-2. The alternatives are split at the word or
// and joined again with commas, so "a or  b\tor c" becomes "a, b, c".
TEST(error_reporting, syntax_errors_become_parser2_or_parser3) {
    // The constructor takes both lines before both columns, whereas the printed form pairs line
    // and column. 12, 12, 1, 30 therefore reads [12:1-12:30].
    info_netlist const where("a.vlt", 12, 12, 1, 30);
    struct row {
        char const* report;
        char const* id;
        std::vector<std::string> args;
        char const* why;
    };
    // A report that does not begin as a syntax error still produces PARSER-2, but with an empty
    // token, so its own text does not reach the message.
    row const rows[] = {
        {"syntax error, unexpected identifier",
         "PARSER-2",
         {"a.vlt[12:1-12:30]", "identifier"},
         "nothing expected"},
        {"syntax error, unexpected end-of-line, expecting identifier or number",
         "PARSER-3",
         {"a.vlt[12:1-12:30]", "end-of-line", "identifier, number"},
         "two tokens expected"},
        {"syntax error, unexpected x, expecting a or  b\tor c",
         "PARSER-3",
         {"a.vlt[12:1-12:30]", "x", "a, b, c"},
         "any white space around or"},
        {"syntax error, unexpected a, expecting b, expecting c",
         "PARSER-3",
         {"a.vlt[12:1-12:30]", "a", "b, expecting c"},
         "split at the first expecting"},
        {"syntax error", "PARSER-2", {"a.vlt[12:1-12:30]", ""}, "a bare syntax error"},
        {"value out of range in .tran",
         "PARSER-2",
         {"a.vlt[12:1-12:30]", ""},
         "another form: not reported"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        // A new log for each row makes the count of one below refer to this report alone.
        message_log log;
        granite::parser::bison_error(where, r.report);
        ASSERT_EQ(log.all().size(), 1u);
        EXPECT_EQ(log.all()[0].channel, "granite/parser/error");
        EXPECT_EQ(log.all()[0].id, r.id);
        EXPECT_EQ(log.all()[0].args, r.args);
    }
}

TEST(error_reporting, plain_errors_and_context_reports) {
    info_netlist const where("b.vlt", 3, 4, 5, 6);
    message_log log;
    // This overload has no location. It sends the text unchanged as the single argument of
    // PARSER-1.
    granite::parser::bison_error("memory exhausted");
    granite::parser::bison_context_error(where, "bad value");
    granite::parser::bison_context_warning(where, "odd value");
    ASSERT_EQ(log.all().size(), 3u);
    EXPECT_EQ(log.all()[0].id, "PARSER-1");
    EXPECT_EQ(log.all()[0].args, std::vector<std::string>{"memory exhausted"});
    EXPECT_EQ(log.all()[1].id, "PARSER-4");
    EXPECT_EQ(log.all()[1].channel, "granite/parser/error");
    EXPECT_EQ(log.all()[1].args, (std::vector<std::string>{"b.vlt[3:5-4:6]", "bad value"}));
    // Since errors and warnings share PARSER-4, a listener has to tell them apart by the channel.
    EXPECT_EQ(log.all()[2].id, "PARSER-4") << "a warning has the identifier of an error";
    EXPECT_EQ(log.all()[2].channel, "granite/parser/warn");
}

TEST(info_netlist, formats_copies_and_reports_its_size) {
    info_netlist where("top.vlt", 7, 9, 2, 14);
    EXPECT_EQ(where.format_info(), "top.vlt[7:2-9:14]");
    where.set_lines(1, 1);
    where.set_columns(1, 1);
    // copy() returns a new object that the caller must delete, hence the owner here. It carries
    // the changed lines and columns, not those given at construction.
    std::unique_ptr<granite::parser::info> copy(where.copy());
    EXPECT_EQ(copy->format_info(), "top.vlt[1:1-1:1]");
    EXPECT_EQ(info_netlist().format_info(), "[0:0-0:0]");
    osprey::mem_info report("location");
    where.extract_mem_usage(report);
    EXPECT_EQ(report.get_size(), sizeof(info_netlist))
        << "the file name is shared, not the location's own";
}

// The checks compare addresses, not texts, because equal texts in separate strings would pass
// otherwise. A copied location must point to the same shared name too.
TEST(info_netlist, every_location_of_a_file_shares_one_copy_of_its_name) {
    std::string const path = "/a/rather/long/directory/path/to/the/netlist/top.vlt";
    info_netlist const first(path, 1, 1, 1, 5);
    info_netlist const second(std::string(path), 2, 2, 1, 9); // an equal text, not the same string
    info_netlist const other("/elsewhere/other.vlt", 1, 1, 1, 1);
    EXPECT_EQ(&first.get_filename(), &second.get_filename());
    EXPECT_NE(&first.get_filename(), &other.get_filename());
    EXPECT_EQ(first.get_filename(), path);
    std::unique_ptr<granite::parser::info> copy(second.copy());
    EXPECT_EQ(&static_cast<info_netlist const&>(*copy).get_filename(), &first.get_filename());
    // Lines and columns beyond 32 bits read as the largest.
    info_netlist const far(path, std::uint64_t{1} << 40, 1, 1, 1);
    EXPECT_EQ(far.get_first_line(), 0xFFFFFFFFu);
}

TEST(info_netlist, a_location_named_by_the_shared_copy_keeps_that_copy) {
    // A caller may hold the shared copy itself (the native grammar's locations do); a name asked
    // for in between must not take its place, whichever name was asked for last.
    std::string const* const a = info_netlist::shared_filename("/first/a.vlt");
    std::string const* const b = info_netlist::shared_filename("/second/b.vlt");
    ASSERT_NE(a, b);
    // Each round asks for both names in turn, so every lookup after the first follows one for the
    // other name. A cache that remembers just the latest name would be caught here.
    for (int round = 0; round < 3; ++round) {
        info_netlist const at_a(*a, 1, 1, 1, 2);
        info_netlist const at_b(*b, 3, 3, 1, 4);
        EXPECT_EQ(&at_a.get_filename(), a);
        EXPECT_EQ(&at_b.get_filename(), b);
        EXPECT_EQ(at_a.format_info(), "/first/a.vlt[1:1-1:2]");
        EXPECT_EQ(at_b.format_info(), "/second/b.vlt[3:1-3:4]");
    }
    // The argument is a temporary, so the returned pointer cannot refer to it and must be the copy
    // that is already kept.
    EXPECT_EQ(info_netlist::shared_filename(std::string("/first/a.vlt")), a);
    EXPECT_EQ(info_netlist::shared_filename(std::string()), &info_netlist().get_filename());
}

} // namespace
