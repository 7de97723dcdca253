/*
 * Checks message packets, the proxies that send them, the catalogue that gives identifiers their
 * texts, and the printer that writes messages to the standard streams. Tests put a text into
 * nsOutputNamedFormats, directly or from a file, then build or send a packet and compare the
 * result. That catalogue is shared by the tests, so they use identifiers of their own and set the
 * texts they depend on. The file tests write catalogues to a temporary directory and collect what
 * loading fires on "osprey/warn"; those handlers capture local vectors and must be disconnected
 * before the vectors go.
 */
#include "osprey/output/default_printer.h"
#include "osprey/output/named_formats.h"
#include "osprey/output/packet.h"
#include "osprey/output/proxy.h"
#include "osprey/output/quiet_scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace osprey::output;

namespace {

// Collects the texts sent on one channel of a private transmitter.
struct channel_log {
    osprey::event::transmitter t;
    std::vector<std::string> texts;
    explicit channel_log(std::string const& channel) {
        t.connect(channel, [this](boost::any& a) {
            texts.push_back(osprey::default_osprey_output::text_of(a));
        });
    }
};

// Redirects a stream into a string for the lifetime of the object.
struct capture {
    std::ostream& os;
    std::streambuf* old;
    std::ostringstream buf;
    // old is initialised before the body swaps the buffer, so it holds the stream's own buffer.
    explicit capture(std::ostream& s) : os(s), old(s.rdbuf()) { os.rdbuf(buf.rdbuf()); }
    // Runs before buf is destroyed, so the stream is not left pointing at a dead buffer, even when
    // a failed assertion leaves the test early.
    ~capture() { os.rdbuf(old); }
};

std::filesystem::path temp_dir(char const* name) {
    // The process id keeps test processes running at the same time out of each other's files. A
    // directory that already exists is no error.
    auto d =
        std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
}

} // namespace

TEST(messages, named_packet_formats_its_typed_arguments) {
    nsOutputNamedFormats.set("TEST-1", "node %1% has %2% devices at %3% V (%4%)");
    // Marker %1% takes the first argument after the identifier, so the identifier is not among the
    // four arguments counted below.
    named_packet p("TEST-1", "out", 3, 1.5, std::uint64_t{7});
    EXPECT_EQ(p.get_format_name(), "TEST-1");
    EXPECT_EQ(p.to_string(), "node out has 3 devices at 1.5 V (7)");
    ASSERT_NE(p.get_payload(), nullptr);
    EXPECT_EQ(p.get_payload()->get_arg_count(), 4u);
}

TEST(messages, unknown_identifier_never_throws_and_still_shows_identifier_and_arguments) {
    // No text is set for this identifier, so the packet falls back to the identifier, a colon and
    // the arguments joined by ", ". Without arguments the identifier stands alone.
    named_packet p("NOSUCH-42", "a", 2);
    EXPECT_EQ(p.to_string(), "NOSUCH-42: a, 2");
    named_packet q("NOSUCH-43");
    EXPECT_EQ(q.to_string(), "NOSUCH-43");
}

TEST(messages, catalogue_text_with_too_few_or_too_many_markers_keeps_the_message) {
    // Three kinds of mismatch follow: a surplus argument is dropped, a marker without an argument
    // becomes empty, and a text with a stray '%' is shown as written with the arguments after it.
    nsOutputNamedFormats.set("TEST-2", "only %1%");
    EXPECT_EQ(named_packet("TEST-2", "x", "y").to_string(), "only x");
    nsOutputNamedFormats.set("TEST-3", "%1% and %2%");
    EXPECT_EQ(named_packet("TEST-3", "x").to_string(), "x and ");
    nsOutputNamedFormats.set("TEST-4", "broken %");
    EXPECT_EQ(named_packet("TEST-4", "x").to_string(), "broken % x");
}

TEST(messages, packet_clone_clear_and_unnamed_form) {
    packet p("  %1%", std::string("text"));
    EXPECT_EQ(p.to_string(), "  text");
    // Naming the packet leaves its text alone: to_string still gives the formatted text without
    // the identifier.
    p.set_format_name("X-1");
    packet q;
    EXPECT_EQ(q.to_string(), "");
    q.clone(p);
    EXPECT_EQ(q.get_format_name(), "X-1");
    EXPECT_EQ(q.to_string(), "  text");
    p.clear();
    EXPECT_EQ(p.get_format_name(), "");
    EXPECT_EQ(p.to_string(), "");
    EXPECT_EQ(q.to_string(), "  text"); // the clone owns its payload
}

TEST(messages, proxy_fires_bound_arguments_before_the_packet) {
    osprey::event::transmitter t;
    std::string seen;
    // Two parameters, because one value is bound and the packet follows it; a transmitter calls
    // only handlers of the fired argument count. The packet arrives as a pointer, so the handler
    // takes its text at once instead of keeping the pointer.
    t.connect("vlt/error", [&](boost::any& id, boost::any& p) {
        seen =
            boost::any_cast<std::string>(id) + "|" + boost::any_cast<packet const*>(p)->to_string();
    });
    // t is declared before the proxy, so it is destroyed after the proxy that holds its address.
    proxy px("vlt/error", &t);
    px.bind(boost::any(std::string("run1")));
    nsOutputNamedFormats.set("TEST-5", "value %1%");
    px.do_named_packet("TEST-5", 12);
    EXPECT_EQ(seen, "run1|value 12");
    EXPECT_EQ(px.get_bound_count(), 1);
}

TEST(messages, proxy_output_without_text_fires_only_the_bound_arguments) {
    osprey::event::transmitter t;
    int bare = 0, one = 0, two = 0;
    t.connect("vlt/warn_summary", [&] { ++bare; });
    t.connect("vlt/warn_summary", [&](boost::any&) { ++one; });
    t.connect("bound", [&](boost::any&) { ++two; });
    proxy summary("vlt/warn_summary", &t);
    // Nothing is bound, so the event goes out with no arguments: the first handler hears it and
    // the handler of one argument does not.
    summary.output();
    proxy bound("bound", &t);
    bound.bind(boost::any(1));
    // One bound value makes this a one-argument event, which reaches the handler on "bound".
    bound.output();
    EXPECT_EQ(bare, 1);
    EXPECT_EQ(one, 0); // no payload travels with it
    EXPECT_EQ(two, 1);
}

TEST(messages, a_quiet_scope_withholds_and_counts_what_its_thread_sends) {
    osprey::event::transmitter t;
    int fired = 0;
    t.connect("vlt/warn", [&](boost::any&) { ++fired; });
    proxy px("vlt/warn", &t);
    nsOutputNamedFormats.set("TEST-7", "value %1%");
    {
        quiet_scope const outer;
        px.do_named_packet("TEST-7", 1);
        {
            quiet_scope const inner;
            px.output("text");
            px.output();
            // Both forms count, the one with a text and the one that would fire bound arguments
            // only.
            EXPECT_EQ(inner.withheld(), 2u) << "the innermost scope counts";
        }
        // Another thread sends as usual while this one is quiet.
        std::thread([&] { px.do_named_packet("TEST-7", 2); }).join();
        // Just the message sent before the inner scope opened: the inner scope's two are not added
        // to the outer one, and the other thread's message is not withheld at all.
        EXPECT_EQ(outer.withheld(), 1u);
    }
    EXPECT_EQ(fired, 1) << "only the other thread's message went out";
    px.do_named_packet("TEST-7", 3);
    EXPECT_EQ(fired, 2) << "the thread speaks again once its scopes closed";
}

TEST(messages, catalogue_file_loads_and_reports_malformed_lines_by_file_and_line) {
    auto dir = temp_dir("osprey_cat");
    auto file = dir / "component.msg";
    // The unnamed stream is closed at the end of the statement, so the whole text is in the file
    // before load_file opens it. The other tests that write files this way rely on the same thing.
    std::ofstream(file)
        << "# comment\n\nCAT-1 = first %1%\nthis line has no equals sign\nCAT-2=tab\\there\n";
    std::vector<std::string> warnings;
    auto c = osprey::event::connect("osprey/warn", [&](boost::any& a) {
        warnings.push_back(osprey::default_osprey_output::text_of(a));
    });
    // The warning is itself a catalogued message. Its text is set here so that the file and line
    // checked below appear in it.
    nsOutputNamedFormats.set("OSPREY-1", "Malformed entry in message catalogue %1% at line %2%");
    // The result is the number of entries taken: the comment, the blank line and the malformed
    // line do not count.
    EXPECT_EQ(nsOutputNamedFormats.load_file(file.string()), 2);
    c.disconnect();
    EXPECT_EQ(nsOutputNamedFormats.lookup("CAT-1"), "first %1%");
    // The file holds a backslash and a 't'; loading turns the pair into one tab character.
    EXPECT_EQ(nsOutputNamedFormats.lookup("CAT-2"), "tab\there");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(file.string()), std::string::npos);
    EXPECT_NE(warnings[0].find("line 4"), std::string::npos);
    std::filesystem::remove_all(dir);
}

// The catalogues are loaded again after the plug-ins: a file read before and unchanged since is
// replayed from what it held, which must be what reading it again gives.
TEST(messages, a_catalogue_loaded_again_gives_its_entries_and_warnings_in_file_order) {
    auto dir = temp_dir("osprey_cat_again");
    auto file = dir / "component.msg";
    std::ofstream(file) << "RC-1 = before %1%\nthis line has no equals sign\nRC-2 = after\\tend\n";
    nsOutputNamedFormats.set("OSPREY-1", "Malformed entry in message catalogue %1% at line %2%");
    std::vector<std::string> seen; // each warning with the entries as they stand when it is sent
    // The handler looks up both entries while load_file is still running, so each record shows
    // which entries were in place when the warning was sent.
    auto c = osprey::event::connect("osprey/warn", [&](boost::any& a) {
        seen.push_back(osprey::default_osprey_output::text_of(a) + " | " +
                       nsOutputNamedFormats.lookup("RC-1") + " | " +
                       nsOutputNamedFormats.lookup("RC-2"));
    });
    EXPECT_EQ(nsOutputNamedFormats.load_file(file.string()), 2);
    auto const first = seen;
    ASSERT_EQ(first.size(), 1u);
    // RC-1 stands before the malformed line, so it is already loaded when the warning goes out.
    // RC-2 is left out of this check because its line comes later.
    EXPECT_NE(first[0].find("line 2 (OSPREY-1) | before %1% | "), std::string::npos) << first[0];
    EXPECT_EQ(nsOutputNamedFormats.lookup("RC-2"), "after\tend");

    // Two rounds, so that a load is also tested after one that itself followed an unchanged file.
    for (int again = 0; again < 2; ++again) {
        // A plug-in changed both entries in between: loading the file again restores them, the
        // first before the warning, the second after it.
        nsOutputNamedFormats.set("RC-1", "plug-in");
        nsOutputNamedFormats.set("RC-2", "plug-in");
        seen.clear();
        EXPECT_EQ(nsOutputNamedFormats.load_file(file.string()), 2);
        ASSERT_EQ(seen.size(), 1u);
        // RC-2 still has the plug-in's text at this moment, which proves that a repeated load does
        // not store all entries first and send the warnings afterwards.
        EXPECT_NE(seen[0].find("line 2 (OSPREY-1) | before %1% | plug-in"), std::string::npos)
            << seen[0];
        EXPECT_EQ(nsOutputNamedFormats.lookup("RC-1"), "before %1%");
        EXPECT_EQ(nsOutputNamedFormats.lookup("RC-2"), "after\tend");
    }

    // A file changed since is read again.
    std::ofstream(file) << "RC-1 = rewritten\nRC-3 = new\n";
    seen.clear();
    // The rewritten file has no malformed line, so the old warning must not come back with the new
    // entries.
    EXPECT_EQ(nsOutputNamedFormats.load_file(file.string()), 2);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(nsOutputNamedFormats.lookup("RC-1"), "rewritten");
    EXPECT_EQ(nsOutputNamedFormats.lookup("RC-3"), "new");

    // A file gone since cannot be read.
    std::filesystem::remove(file);
    nsOutputNamedFormats.set("OSPREY-2", "Cannot read message catalogue %1%");
    seen.clear();
    // An unreadable file gives -1, which keeps it apart from a readable one without entries, which
    // gives 0.
    EXPECT_EQ(nsOutputNamedFormats.load_file(file.string()), -1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].find("Cannot read message catalogue " + file.string()), std::string::npos)
        << seen[0];
    c.disconnect();
    std::filesystem::remove_all(dir);
}

// An entry's text lives in what its catalogue file held when it was read (or in what set was
// given): it must outlive the file being read again changed, which replaces the file's kept
// texts, and the caller's text that set copied. The blocks freed meanwhile are written over.
TEST(messages, entries_keep_their_texts_when_their_file_is_read_again_changed) {
    auto dir = temp_dir("osprey_cat_keep");
    auto file = dir / "component.msg";
    // Longer than a std::string usually keeps inside itself, so the text has a heap block that
    // could be freed and used again.
    std::string const kept = "a text long enough to need a block of its own %1%";
    std::ofstream(file) << "KEEP-1 = " << kept << "\nKEEP-2 = first\nKEEP-3 = also first\n";
    EXPECT_EQ(nsOutputNamedFormats.load_file(file.string()), 3);
    {
        std::string given = "given by a plug-in, long enough for a block of its own";
        nsOutputNamedFormats.set("KEEP-3", given);
        // The same length is written over the old characters, so an entry that merely pointed at
        // the caller's text would now read as a row of 'x'. The end of the scope then frees the
        // string.
        given.assign(given.size(), 'x');
    }
    // KEEP-1 and KEEP-3 are gone from the file, yet their entries must stay: loading adds and
    // replaces entries but removes none.
    std::ofstream(file) << "KEEP-2 = second, after the file changed\n";
    EXPECT_EQ(nsOutputNamedFormats.load_file(file.string()), 1);
    std::vector<std::string> litter;
    // The lengths run from 64 to 255 and start again at 64 when i is 192, so blocks of many sizes
    // are taken and filled with '#'. Text kept in a freed block would probably be overwritten.
    for (int i = 0; i < 256; ++i)
        litter.emplace_back(static_cast<std::size_t>(64 + i % 192), '#');
    EXPECT_EQ(nsOutputNamedFormats.lookup("KEEP-1"), kept);
    EXPECT_EQ(nsOutputNamedFormats.lookup("KEEP-2"), "second, after the file changed");
    // The text given to set replaced the file's "also first", and the second load did not mention
    // KEEP-3, so the plug-in's text stands.
    EXPECT_EQ(nsOutputNamedFormats.lookup("KEEP-3"),
              "given by a plug-in, long enough for a block of its own");
    EXPECT_TRUE(nsOutputNamedFormats.has("KEEP-1"));
    std::filesystem::remove_all(dir);
}

// The second directory load of a run (after the plug-ins) must leave the entries as a fresh
// reading of every file in name order gives them: the later file's entry wins, a format changed
// in between is restored, a file changed in between is read again, and a malformed line is
// reported at every load.
TEST(messages, directories_loaded_again_give_every_entry_its_last_file_text) {
    auto dir = temp_dir("osprey_cat_dirs");
    std::ofstream(dir / "a.msg") << "DIR-1 = from a\nDIR-2 = only a\n";
    std::ofstream(dir / "b.msg") << "DIR-1 = from b\n";
    std::vector<std::string> const dirs{dir.string()};
    nsOutputNamedFormats.set("OSPREY-1", "Malformed entry in message catalogue %1% at line %2%");
    std::vector<std::string> warnings;
    auto c = osprey::event::connect("osprey/warn", [&](boost::any& a) {
        warnings.push_back(osprey::default_osprey_output::text_of(a));
    });
    // An identifier without an entry looks up as an empty text, so the result ends in " | " until
    // DIR-3 exists.
    auto entries = [] {
        return nsOutputNamedFormats.lookup("DIR-1") + " | " + nsOutputNamedFormats.lookup("DIR-2") +
               " | " + nsOutputNamedFormats.lookup("DIR-3");
    };

    nsOutputNamedFormats.load_directories(dirs);
    // Both files define DIR-1 and b.msg is read after a.msg, so its text wins; DIR-2 stands in
    // a.msg alone.
    EXPECT_EQ(entries(), "from b | only a | ");
    nsOutputNamedFormats.load_directories(dirs);
    EXPECT_EQ(entries(), "from b | only a | ");

    nsOutputNamedFormats.set("DIR-1", "plug-in");
    nsOutputNamedFormats.set("DIR-2", "plug-in");
    nsOutputNamedFormats.load_directories(dirs);
    EXPECT_EQ(entries(), "from b | only a | ") << "formats changed in between are restored";

    // Loading a.msg alone puts its DIR-1 over the one from b.msg, so the next directory load has
    // to store b.msg's entry again although neither file changed.
    nsOutputNamedFormats.load_file((dir / "a.msg").string());
    EXPECT_EQ(entries(), "from a | only a | ");
    nsOutputNamedFormats.load_directories(dirs);
    EXPECT_EQ(entries(), "from b | only a | ") << "a single file loaded in between is undone";

    std::ofstream(dir / "b.msg") << "DIR-1 = rewritten\nDIR-3 = new in b\n";
    nsOutputNamedFormats.load_directories(dirs);
    EXPECT_EQ(entries(), "rewritten | only a | new in b");

    // The new file comes last by name, so its DIR-2 replaces the one from a.msg. Its first line is
    // the malformed one that the warnings below refer to.
    std::ofstream(dir / "c.msg") << "no equals sign\nDIR-2 = from c\n";
    nsOutputNamedFormats.load_directories(dirs);
    EXPECT_EQ(entries(), "rewritten | from c | new in b") << "a file added in between is read";
    // Only c.msg has a malformed line, so none of the earlier loads may have warned.
    ASSERT_EQ(warnings.size(), 1u);
    nsOutputNamedFormats.load_directories(dirs);
    EXPECT_EQ(entries(), "rewritten | from c | new in b");
    ASSERT_EQ(warnings.size(), 2u) << "the malformed line is reported at every load";
    // The second warning comes from the load in which no file had changed, and it must still name
    // the file and the line.
    EXPECT_NE(warnings[1].find((dir / "c.msg").string()), std::string::npos) << warnings[1];
    EXPECT_NE(warnings[1].find("line 1"), std::string::npos) << warnings[1];
    c.disconnect();
    std::filesystem::remove_all(dir);
}

// The catalogue files of a directory: regular files and links to them named "*.msg", in name
// order; directories, dangling links, hidden ".msg" and other extensions are passed over
// without a warning, and a directory written with a final slash gives the same files.
TEST(messages, catalogue_directories_list_their_msg_files_in_name_order) {
    namespace fs = std::filesystem;
    auto dir = temp_dir("osprey_cat_list");
    std::ofstream(dir / "b.msg") << "LIST-1 = from b\n";
    std::ofstream(dir / "target.txt") << "LIST-1 = from the link\nLIST-2 = link\n";
    // The link counts under its own name, c.msg, and is read after b.msg. Its target is not listed
    // by itself, because its name ends in ".txt".
    fs::create_symlink(dir / "target.txt", dir / "c.msg");
    fs::create_symlink(dir / "nothing", dir / "d.msg");
    fs::create_directory(dir / "e.msg");
    std::ofstream(dir / ".msg") << "LIST-3 = hidden\n";
    std::ofstream(dir / "a.msg.bak") << "LIST-3 = other extension\n";
    // Sets the text of the warning for unreadable files, so that one sent by mistake would be
    // readable in the failure report.
    nsOutputNamedFormats.set("OSPREY-2", "Cannot read message catalogue %1%");
    std::vector<std::string> warnings;
    auto c = osprey::event::connect("osprey/warn", [&](boost::any& a) {
        warnings.push_back(osprey::default_osprey_output::text_of(a));
    });
    for (auto const& d : {dir.string(), dir.string() + "/"}) {
        // Emptied in each round, so the second spelling of the directory cannot pass on what the
        // first one loaded.
        nsOutputNamedFormats.set("LIST-1", "");
        nsOutputNamedFormats.set("LIST-2", "");
        nsOutputNamedFormats.set("LIST-3", "");
        // The directory that does not exist is passed over without a warning, which the check on
        // warnings after the loop confirms.
        nsOutputNamedFormats.load_directories({d, (dir / "missing").string()});
        EXPECT_EQ(nsOutputNamedFormats.lookup("LIST-1"), "from the link")
            << d << ": c.msg comes after b.msg";
        EXPECT_EQ(nsOutputNamedFormats.lookup("LIST-2"), "link") << d;
        EXPECT_EQ(nsOutputNamedFormats.lookup("LIST-3"), "") << d;
    }
    c.disconnect();
    // Comparing with an empty vector, rather than testing empty(), prints the unexpected texts on
    // failure.
    EXPECT_EQ(warnings, std::vector<std::string>{});
    fs::remove_all(dir);
}

TEST(messages, catalogue_texts_turn_their_escapes_into_characters) {
    struct text_case {
        char const* written;
        char const* loaded;
    };
    // Escapes are taken from left to right: in the fifth row the file holds two backslashes and an
    // 'n', the pair becomes one backslash and the 'n' stays a letter. Unknown escapes and a lone
    // backslash at the end are kept as written.
    text_case const cases[] = {
        {"plain", "plain"},
        {"a\\nb", "a\nb"},
        {"\\tlead and trail\\t", "\tlead and trail\t"},
        {"back\\\\slash", "back\\slash"},
        {"\\\\n stays", "\\n stays"},
        {"other \\x kept", "other \\x kept"},
        {"ends in \\", "ends in \\"},
        {"%1% of %2%", "%1% of %2%"},
    };
    auto dir = temp_dir("osprey_cat_escapes");
    auto file = dir / "escapes.msg";
    {
        // The inner block closes the file, so all entries are written before the first load. They
        // are numbered ESC-1 to ESC-8 in the order of the table.
        std::ofstream out(file);
        int n = 0;
        for (auto const& c : cases)
            out << "ESC-" << ++n << " = " << c.written << "\n";
    }
    for (int load = 0; load < 2; ++load) { // read, then replayed
        EXPECT_EQ(nsOutputNamedFormats.load_file(file.string()),
                  static_cast<long>(std::size(cases)));
        int n = 0;
        for (auto const& c : cases) {
            EXPECT_EQ(nsOutputNamedFormats.lookup("ESC-" + std::to_string(++n)), c.loaded)
                << c.written;
            // Spoils the entry after checking it, so the second round passes only if the load
            // stores the text again.
            nsOutputNamedFormats.set("ESC-" + std::to_string(n), "changed");
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(messages, catalogue_lines_lose_spaces_tabs_and_carriage_returns_at_both_ends) {
    struct line_case {
        char const* line;
        char const* id;     // the entry the line makes; nullptr: none
        char const* loaded; // its text
    };
    // Blanks are removed at the ends of the line and around the '=', not inside the text. TRIM-6
    // shows that an entry with an empty text is still an entry and not a malformed line.
    line_case const cases[] = {
        {"TRIM-1=plain", "TRIM-1", "plain"},
        {"  TRIM-2 = spaced  ", "TRIM-2", "spaced"},
        {"\tTRIM-3\t=\ttabbed\t", "TRIM-3", "tabbed"},
        {"TRIM-4 = windows line\r", "TRIM-4", "windows line"},
        {" \t\r TRIM-5 \r\t = \t inner  blanks stay \r ", "TRIM-5", "inner  blanks stay"},
        {"TRIM-6 =  \t\r", "TRIM-6", ""},
        {"   # a comment after blanks", nullptr, nullptr},
        {" \t \r", nullptr, nullptr},
        {"\r", nullptr, nullptr},
    };
    auto dir = temp_dir("osprey_cat_trim");
    auto file = dir / "trim.msg";
    {
        // Binary mode writes the bytes unchanged, so the carriage returns reach the file exactly
        // as the table has them.
        std::ofstream out(file, std::ios::binary);
        for (auto const& c : cases)
            out << c.line << "\n";
        // There is an equals sign but nothing except blanks before it, which is malformed too.
        out << " \t= no identifier\n"; // the only malformed line: the last
    }
    nsOutputNamedFormats.set("OSPREY-1", "Malformed entry in message catalogue %1% at line %2%");
    std::vector<std::string> warnings;
    auto c = osprey::event::connect("osprey/warn", [&](boost::any& a) {
        warnings.push_back(osprey::default_osprey_output::text_of(a));
    });
    // Counts the rows whose id is not null: 6 of the 9.
    long const entries =
        std::count_if(std::begin(cases), std::end(cases), [](auto const& x) { return x.id; });
    EXPECT_EQ(nsOutputNamedFormats.load_file(file.string()), entries);
    for (auto const& x : cases) {
        if (x.id) {
            EXPECT_EQ(nsOutputNamedFormats.lookup(x.id), x.loaded) << x.line;
        }
    }
    c.disconnect();
    ASSERT_EQ(warnings.size(), 1U) << "blank and comment lines are no errors";
    EXPECT_NE(warnings[0].find("line " + std::to_string(std::size(cases) + 1)), std::string::npos)
        << warnings[0];
    std::filesystem::remove_all(dir);
}

TEST(messages, catalogue_directories_give_their_msg_files_in_name_order) {
    auto dir = temp_dir("osprey_cat_dir");
    struct entry {
        char const* name;
        bool loaded;
    };
    // The extension must be exactly ".msg" in small letters with something before it, so ".msg",
    // "d.MSG" and "msg" are not loaded, while "e.x.msg" and "f..msg" are. Each file writes
    // DIR-ORDER, which shows the order, and an entry named after itself, which shows whether it
    // was read.
    entry const files[] = {{"b.msg", true},      {"a.msg", true},  {".msg", false},
                           {"c.msg.bak", false}, {"d.MSG", false}, {"e.x.msg", true},
                           {"a-b.msg", true},    {"msg", false},   {"f..msg", true}};
    for (auto const& f : files)
        std::ofstream(dir / f.name)
            << "DIR-ORDER = " << f.name << "\nDIR-" << f.name << " = here\n";
    std::filesystem::create_directories(dir / "g.msg"); // a directory is no catalogue
    // The missing directory is given first, to show that it does not stop the one after it from
    // being loaded.
    nsOutputNamedFormats.load_directories({(dir / "missing").string(), dir.string()});
    for (auto const& f : files)
        EXPECT_EQ(nsOutputNamedFormats.has(std::string("DIR-") + f.name), f.loaded) << f.name;
    // The last in name order wins.
    EXPECT_EQ(nsOutputNamedFormats.lookup("DIR-ORDER"), "f..msg");
    std::filesystem::remove_all(dir);
}

TEST(messages, default_printer_prefixes_and_streams) {
    // The printer listens to the global events for as long as it lives, so it has to stay in scope
    // while the events below are fired.
    osprey::default_osprey_output printer;
    {
        capture err(std::cerr);
        osprey::event::fire("osprey/warn", "careful");
        osprey::event::fire("osprey/error", std::string("broken\n"));
        // The first text came without a line end and the second with one; each gives exactly one
        // line, so the printer adds the line end only where it is lacking.
        EXPECT_EQ(err.buf.str(), "WARN: careful\nERROR: broken\n");
    }
    {
        capture out(std::cout);
        ::unsetenv("OSPREY_INFO");
        // The variable is not set, so nothing is printed. Setting it between two fires changes the
        // outcome for the same printer, so it is read again after construction.
        osprey::event::fire("osprey/info", "hidden");
        ::setenv("OSPREY_INFO", "Yes", 1);
        osprey::event::fire("osprey/info", "shown");
        ::unsetenv("OSPREY_INFO");
        EXPECT_EQ(out.buf.str(), "INFO: shown\n");
    }
}

TEST(messages, default_printer_names_the_identifier_of_a_catalogued_packet) {
    osprey::default_osprey_output printer;
    nsOutputNamedFormats.set("TEST-6", "disk %1% full");
    capture err(std::cerr);
    // No transmitter is given, so the proxy fires on the global one, where the printer listens.
    // The identifier follows in brackets; the plain texts of the test before have none to show.
    proxy("osprey/error").do_named_packet("TEST-6", "/tmp");
    EXPECT_EQ(err.buf.str(), "ERROR: disk /tmp full (TEST-6)\n");
}

// An identifier is letters, digits, '_', '-', '.' and ':' of ASCII; any other byte (a blank
// inside, a slash, a byte of a UTF-8 letter) makes the line malformed.
TEST(messages, catalogue_identifiers_take_ascii_letters_digits_and_four_marks) {
    auto dir = temp_dir("osprey_cat_ids");
    struct row {
        char const* id;
        bool valid;
        char const* why;
    };
    // The rejected ASCII marks include the direct neighbours of the letter ranges: '@' and '['
    // around the capitals, the grave accent and '{' around the small letters. A range check that
    // is off by one at those ends would fail here.
    row const rows[] = {
        {"AZaz09_-.:", true, "every accepted class at once"},
        {"X", true, "one letter"},
        {"9", true, "one digit"},
        {"ID 1", false, "a blank inside"},
        {"ID/1", false, "a slash"},
        {"ID@1", false, "an at sign, just below the capitals"},
        {"ID[1", false, "a bracket, just above the capitals"},
        {"ID`1", false, "a grave accent, just below the small letters"},
        {"ID{1", false, "a brace, just above the small letters"},
        {"CAF\xc3\x89-1", false, "the bytes of a UTF-8 letter"},
    };
    nsOutputNamedFormats.set("OSPREY-1", "Malformed entry in message catalogue %1% at line %2%");
    int k = 0;
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        // A file for each row, so that its result and its warning are judged apart from the other
        // rows.
        auto file = dir / ("ids" + std::to_string(k++) + ".msg");
        std::ofstream(file) << r.id << " = text of " << r.why << "\n";
        std::vector<std::string> warnings;
        auto c = osprey::event::connect("osprey/warn", [&](boost::any& a) {
            warnings.push_back(osprey::default_osprey_output::text_of(a));
        });
        EXPECT_EQ(nsOutputNamedFormats.load_file(file.string()), r.valid ? 1 : 0);
        c.disconnect();
        // A malformed identifier gives one warning and no entry; a valid one gives an entry and no
        // warning.
        EXPECT_EQ(warnings.size(), r.valid ? 0u : 1u);
        EXPECT_EQ(nsOutputNamedFormats.has(r.id), r.valid);
    }
    std::filesystem::remove_all(dir);
}

// A catalogue is read to its end whatever its size; a directory of that name holds nothing.
TEST(messages, a_catalogue_is_read_whole_whatever_its_size) {
    auto dir = temp_dir("osprey_cat_whole");
    struct row {
        char const* what;
        std::size_t filler_lines; // comment lines before the two entries
        // When false, the file ends right after the last entry's text, and that entry must still
        // be taken.
        bool final_line_end;
    };
    row const rows[] = {{"two lines", 0, true},
                        {"no line end at the end", 0, false},
                        {"past a 16 KiB block", 400, true},
                        {"past several blocks", 3000, false}};
    int k = 0;
    for (auto const& r : rows) {
        auto file = dir / ("whole" + std::to_string(k++) + ".msg");
        {
            std::ofstream out(file);
            for (std::size_t i = 0; i < r.filler_lines; ++i)
                out << "# filler line " << i << " of the catalogue\n";
            out << "WHOLE-1 = first\nWHOLE-2 = last of " << r.what
                << (r.final_line_end ? "\n" : "");
        }
        // Cleared first, because each row writes the same two identifiers and an entry left by the
        // previous row could hide a failed load.
        nsOutputNamedFormats.set("WHOLE-1", "");
        nsOutputNamedFormats.set("WHOLE-2", "");
        EXPECT_EQ(nsOutputNamedFormats.load_file(file.string()), 2) << r.what;
        EXPECT_EQ(nsOutputNamedFormats.lookup("WHOLE-1"), "first") << r.what;
        EXPECT_EQ(nsOutputNamedFormats.lookup("WHOLE-2"), std::string("last of ") + r.what)
            << r.what;
    }
    // Creates a file of no bytes: loading it succeeds with 0 entries.
    std::ofstream(dir / "empty.msg").flush();
    EXPECT_EQ(nsOutputNamedFormats.load_file((dir / "empty.msg").string()), 0);
    std::filesystem::create_directory(dir / "folder.msg");
    std::vector<std::string> warnings;
    auto c = osprey::event::connect("osprey/warn", [&](boost::any& a) {
        warnings.push_back(osprey::default_osprey_output::text_of(a));
    });
    // A directory gives 0 and no warning, unlike a file that does not exist, which gives -1 and a
    // warning.
    EXPECT_EQ(nsOutputNamedFormats.load_file((dir / "folder.msg").string()), 0);
    c.disconnect();
    EXPECT_TRUE(warnings.empty());

    // A pipe has no size to go by: read until its writer closes it.
    auto const pipe = dir / "pipe.msg";
    // If this failed, the stream below would create an ordinary file and the test would no longer
    // read from a pipe.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Needs a thread of its own: opening a pipe for writing waits until a reader opens it. The
    // 3000 lines are also about 107 kB, more than a Linux pipe holds by default, so the writer has
    // to wait for the reader again while writing.
    std::thread writer([&] {
        std::ofstream out(pipe);
        for (int i = 0; i < 3000; ++i)
            out << "# filler line " << i << " of the catalogue\n";
        out << "WHOLE-1 = piped\n";
    });
    EXPECT_EQ(nsOutputNamedFormats.load_file(pipe.string()), 1);
    // Joined after the load, since the writer cannot finish before load_file has read the pipe;
    // joining first would wait for ever.
    writer.join();
    EXPECT_EQ(nsOutputNamedFormats.lookup("WHOLE-1"), "piped");
    std::filesystem::remove_all(dir);
}
