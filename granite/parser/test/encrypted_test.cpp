// Encrypted netlists: a fixture written by the framework's writer is read back through the
// task, with the dialect its header or inner extension names and with traces kept off; a
// tampered copy and a wrong pass phrase are refused without queueing anything.
#include "test_support.h"

#include <granite/ast/node.h>
#include <granite/parser/task.h>
#include <osprey/encryption.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

namespace {

using granite::parser::netlist;
using granite::parser::task;
using namespace granite::parser::testing;

// Sets an environment variable for the life of the object and restores it after.
class scoped_env {
public:
    // The old value is copied before the variable is changed, because setenv may invalidate the
    // pointer getenv returned. A null value removes the variable for the life of the object.
    scoped_env(char const* name, char const* value) : name_(name) {
        if (char const* old = std::getenv(name)) {
            old_ = std::string(old);
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // A copy would restore the variable a second time, possibly after somebody else had set it.
    scoped_env(scoped_env const&) = delete;
    scoped_env& operator=(scoped_env const&) = delete;
    // An empty old_ means the variable did not exist before. It is then removed, since setting it
    // to an empty text would be a different state.
    ~scoped_env() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A pass phrase made up for this test run only.
std::string fresh_pass_phrase() {
    std::random_device device;
    std::ostringstream os;
    for (int i = 0; i < 4; ++i) {
        os << std::hex << device();
    }
    return os.str();
}

class encrypted_test : public ::testing::Test {
protected:
    void SetUp() override { register_test_dialects(); }
    void TearDown() override { granite::parser::framework::shutdown(); }

    // Encrypts the text with the fixture's pass phrase into the temporary directory. An empty
    // parser_header leaves the entry out altogether, which is how the tests get a file that names
    // no dialect.
    void write(std::string const& relative, std::string const& text,
               std::string const& parser_header) const {
        std::map<std::string, std::string> header;
        if (!parser_header.empty()) {
            header["parser"] = parser_header;
        }
        osprey::encryption::write_encrypted_file(dir / relative, text, pass_phrase, header,
                                                 osprey::encryption::csMinIterations);
    }

    temp_dir dir;
    message_log log;
    // Members are initialised in the order of their declaration, so the phrase has to stand before
    // key_setting, which reads it.
    std::string const pass_phrase = fresh_pass_phrase();
    scoped_env key_setting{"OSPREY_ENL_KEY", pass_phrase.c_str()};
    // A key file configured in the surrounding environment could otherwise supply a phrase and
    // spoil the test for a missing one.
    scoped_env no_key_file{"OSPREY_ENL_KEY_FILE", nullptr};
    // Both traces are switched on for the whole fixture. Their absence for an encrypted file
    // therefore shows that the task suppressed them, and the plain file shows that the setting
    // works.
    scoped_env lexer_trace{"GRANITE_TRACE_LEXER", "1"};
    scoped_env parser_trace{"GRANITE_TRACE_PARSER", "yes"};
};

TEST_F(encrypted_test, is_read_back_by_the_header_dialect_with_traces_off) {
    write("secret.enl", "text hidden words\n", "alt");
    dir.write("plain.ln", "text open words\n");
    task t;
    ASSERT_TRUE(t.add_netlist(dir / "secret.enl"));
    ASSERT_TRUE(t.add_netlist(dir / "plain.ln"));
    netlist const* record = nullptr;
    // The record is looked up by path among the queued netlists. The pointer is used again after
    // parse() to see that the text was cleared, so the task must stay alive until then.
    for (auto const& [key, n] : t.get_netlists()) {
        if (n.get_path() == dir / "secret.enl") {
            record = &n;
        }
    }
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->get_parser(), "alt") << "the header names the dialect";
    // The text is decrypted when the netlist is added and held as a string, so the later parse
    // does not read the file.
    EXPECT_EQ(record->get_source(), netlist::evSourceString);

    auto root = t.parse();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(log.all().empty());
    bool saw_secret = false;
    for (auto const& e : line_parser::log()) {
        if (e.name == dir / "secret.enl") {
            saw_secret = true;
            EXPECT_EQ(e.dialect, "alt");
            EXPECT_TRUE(e.protected_text);
            EXPECT_FALSE(e.trace_lexer) << "no scanner trace of decrypted text";
            EXPECT_FALSE(e.trace_parser) << "no parser trace of decrypted text";
        } else {
            EXPECT_TRUE(e.trace_lexer) << "traces still work for plain files";
            EXPECT_TRUE(e.trace_parser);
        }
    }
    EXPECT_TRUE(saw_secret) << "parsed under the file's path as its name";
    auto texts = texts_of(*root);
    // Sorting keeps the comparison independent of the order in which the two netlists are parsed.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"hidden words", "open words"}));
    EXPECT_TRUE(record->get_text().empty()) << "the plain text is not kept after parsing";
}

TEST_F(encrypted_test, the_inner_extension_beats_the_header_and_the_header_beats_a_prefix) {
    write("model.ln.enl", "text m\n", "alt");
    write("bare.enl", "text b\n", "alt");
    write("anon.enl", "text a\n", "");
    struct row {
        std::string spec;
        std::string expected;
        char const* why;
    };
    // The dialect is decided in steps: inner extension, then header entry, then default. The first
    // file has alt in its header and still gets line because of .ln, while the second has a line
    // prefix and gets alt.
    std::vector<row> const rows{
        {dir / "model.ln.enl", "line", "the owner of .ln before .enl"},
        {"line://" + dir / "bare.enl", "alt", "with a prefix, the header still decides"},
        {dir / "anon.enl", "line", "no header entry, no inner extension: the default"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        task t;
        auto const [ok, record] = t.get_netlist_from_path(r.spec, "");
        ASSERT_TRUE(ok);
        EXPECT_EQ(record.get_parser(), r.expected);
        EXPECT_TRUE(record.is_protected_text());
    }
}

TEST_F(encrypted_test, an_included_encrypted_file_is_protected_too) {
    write("inner.enl", "text inner secret\n", "");
    dir.write("outer.ln", "include inner.enl\n");
    task t;
    ASSERT_TRUE(t.add_netlist(dir / "outer.ln"));
    ASSERT_NE(t.parse(), nullptr);
    // The log is indexed below, so its size is asserted first. Entry 0 is the plain outer file and
    // entry 1 the included one.
    ASSERT_EQ(line_parser::log().size(), 2u);
    EXPECT_TRUE(line_parser::log()[1].protected_text);
    EXPECT_FALSE(line_parser::log()[1].trace_lexer);
}

TEST_F(encrypted_test, a_tampered_copy_is_refused_and_nothing_is_queued) {
    write("secret.enl", "text hidden words\n", "alt");
    std::ifstream in(dir / "secret.enl");
    std::stringstream content;
    content << in.rdbuf();
    std::string text = content.str();
    // Change one character of the enciphered body (the last line before the final line end).
    auto const at = text.size() - 3;
    // The last character is the line end, so size() - 3 is the last but one of the body. Choosing
    // B when an A is found guarantees that the text really changes.
    text[at] = text[at] == 'A' ? 'B' : 'A';
    dir.write("tampered.enl", text);

    task t;
    EXPECT_FALSE(t.add_netlist(dir / "tampered.enl"));
    auto const refused = log.with_id("PARSER-25");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].channel, "granite/parser/error");
    EXPECT_EQ(refused[0].args, std::vector<std::string>{dir / "tampered.enl"});
    EXPECT_FALSE(log.on_channel("osprey/error").empty()) << "the reader says why";
    EXPECT_TRUE(t.get_netlists().empty());
}

TEST_F(encrypted_test, a_wrong_or_missing_pass_phrase_is_refused) {
    write("secret.enl", "text hidden words\n", "alt");
    {
        // Overrides the fixture's phrase for this block. Leaving the block puts the right phrase
        // back.
        scoped_env other{"OSPREY_ENL_KEY", "not-the-pass-phrase"};
        task t;
        EXPECT_FALSE(t.add_netlist(dir / "secret.enl"));
        EXPECT_EQ(log.with_id("PARSER-25").size(), 1u);
        EXPECT_TRUE(t.get_netlists().empty());
    }
    // Without clearing, the refusal from the first block would be counted again and the next block
    // would find PARSER-25 twice.
    log.clear();
    {
        // A missing phrase gives two messages: the reason as PARSER-32 and then the general
        // refusal PARSER-25, which the wrong phrase gives as well.
        scoped_env none{"OSPREY_ENL_KEY", nullptr};
        task t;
        EXPECT_FALSE(t.add_netlist(dir / "secret.enl"));
        EXPECT_EQ(log.with_id("PARSER-32").size(), 1u) << "no pass phrase configured";
        EXPECT_EQ(log.with_id("PARSER-25").size(), 1u);
        EXPECT_TRUE(t.get_netlists().empty());
    }
}

} // namespace
