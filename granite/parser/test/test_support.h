// Test helpers of the parser framework: a log of the PARSER messages sent, a test-only
// dialect with a trivial line format, and temporary copies of the fixture tree.
//
// The line dialect reads one statement a line ("#" starts a comment):
//   text <words>          an evStringValue with the words
//   include <path>        an include statement (evIncludeContainer + empty anchor)
//   lib <path> <section>  an include of one section of a file
//   section <name>        opens a section (statements go under an evSectionContainer)
//   endsection [<name>]   closes it
//   inline <words>        an include whose text is the words (add_include_string)
//   discard <path>        registers an include, then deletes the statement as error recovery
//                         would, and fails the parse
//   fail                  an error in the netlist: the parse fails
//   throw                 the parser throws
#pragma once

#include <granite/parser/framework.h>
#include <granite/parser/parser_base.h>

#include <boost/signals2/connection.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace granite::ast {
class node;
}

namespace granite::parser::testing {

struct message {
    std::string channel;
    std::string id; // "" for unnamed packets
    std::vector<std::string> args;
    std::string text; // the formatted packet
};

// Records every packet sent on the parser channels (and on "granite/parser/warning", where
// nothing must arrive, and "osprey/error", where the encrypted-file reader reports).
class message_log {
public:
    message_log();
    message_log(message_log const&) = delete;
    message_log& operator=(message_log const&) = delete;
    ~message_log();

    [[nodiscard]] std::vector<message> const& all() const { return messages_; }
    // The messages of that identifier.
    [[nodiscard]] std::vector<message> with_id(std::string const& id) const;
    [[nodiscard]] std::vector<message> on_channel(std::string const& channel) const;
    void clear() { messages_.clear(); }

private:
    std::vector<message> messages_;
    std::vector<boost::signals2::connection> connections_;
};

// One parse call of the line dialect.
struct read_entry {
    std::string dialect;
    std::string name;
    bool include = false;
    bool protected_text = false;
    bool trace_lexer = false;
    bool trace_parser = false;
};

class line_parser : public parser_base {
public:
    explicit line_parser(std::string dialect) : dialect_(std::move(dialect)) {}

    bool parse_file(std::string const& path) override;
    bool parse_string(std::string const& text) override;
    bool parse_string(std::string const& text, std::string const& name) override;

    // Every parse call since the last clear.
    static std::vector<read_entry>& log();

private:
    bool run(std::string const& text, std::string const& name);

    std::string dialect_;
};

// Registers "line" (extension "ln", the default), "alt" (extension "alt") and "nullp" (a
// factory that makes nothing) in a fresh registry.
void register_test_dialects();

// A fresh directory under the system's temporary directory, removed (permissions restored
// first) when the object goes.
class temp_dir {
public:
    temp_dir();
    temp_dir(temp_dir const&) = delete;
    temp_dir& operator=(temp_dir const&) = delete;
    ~temp_dir();

    [[nodiscard]] std::filesystem::path const& path() const { return path_; }
    // path() / relative, as a generic text.
    [[nodiscard]] std::string operator/(std::string const& relative) const;
    // Writes a file (directories made as needed).
    void write(std::string const& relative, std::string const& content) const;

private:
    std::filesystem::path path_;
};

// Copies the fixture tree test/data/tree into the directory.
void copy_fixture_tree(temp_dir const& dir);

// The evStringValue texts of the tree in depth-first order (references are not followed).
[[nodiscard]] std::vector<std::string> texts_of(ast::node const& tree);

// Runs f on a thread that has given up the privilege to read files regardless of their
// permissions, so that a file without read permission is unreadable also for root. False
// when the privilege could not be dropped.
bool run_without_read_override(std::function<void()> const& f);

} // namespace granite::parser::testing
