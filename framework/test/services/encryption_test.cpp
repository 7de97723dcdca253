/*
 * Exercises pass-phrase encryption by writing a small file, reading it back through enc::buffer
 * and then damaging the stored text in chosen places. The fixture's write() makes a good file in a
 * scratch directory, a test edits its text, and expect_clean_failure() demands a refusal with a
 * single reported message. Further tests cover the writer's argument checks, the lookup of a
 * deployment pass phrase in the environment or a key file, the builders that join two key pieces,
 * and the SHA-512 helper.
 */
#include "osprey/encryption.h"
#include "osprey/event/transmitter.h"
#include "osprey/exceptions.h"

#include "test_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include <sys/stat.h>

namespace enc = osprey::encryption;
using osprey::test::read_file;
using osprey::test::scratch_dir;
using osprey::test::write_file;

namespace {

// A fresh random pass phrase for every test run: none is written into the sources.
std::string random_pass_phrase() {
    std::random_device rd;
    // Codes 33 to 126 are the printable ASCII characters without the blank, so a phrase holds no
    // newline and can be stored as the first line of a key file.
    std::uniform_int_distribution<int> pick(33, 126);
    std::string s(24, ' ');
    for (auto& c : s)
        c = static_cast<char>(pick(rd));
    return s;
}

// Collects what is fired on "osprey/error".
class error_sink {
public:
    // The handler captures this, so the object must not be copied and must disconnect before it
    // goes away. texts is declared before c_ and is therefore already built when the connection is
    // made.
    error_sink()
        : c_(osprey::event::connect("osprey/error", [this](boost::any& a) {
              // The pointer form of any_cast gives null for another payload type instead of
              // throwing, so such events are ignored.
              if (auto* s = boost::any_cast<std::string>(&a))
                  texts.push_back(*s);
          })) {}
    ~error_sink() { c_.disconnect(); }
    error_sink(error_sink const&) = delete;
    error_sink& operator=(error_sink const&) = delete;
    std::vector<std::string> texts;

private:
    boost::signals2::connection c_;
};

class encryption_test : public testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so each one has its own phrase and
    // directory.
    std::string const pass_ = random_pass_phrase();
    std::string const plain_ = "* netlist\nR1 a b 1k\nV1 a 0 dc 1\n.end\n";
    scratch_dir dir_;
    // Initialised from dir_, so it must stay declared after it.
    std::string file_ = dir_ / "secret.enl";

    // PBKDF2 costs time in proportion to the iteration count, so the minimum keeps these tests
    // quick. The malformed-file rows also depend on this count appearing in the header.
    void write(std::map<std::string, std::string> const& header = {{"parser", "pspice"}}) {
        enc::write_encrypted_file(file_, plain_, pass_, header, enc::csMinIterations);
    }
    // Reads the file with the pass phrase and checks a clean failure mentioning `why`.
    void expect_clean_failure(std::string const& pass, std::string const& why) {
        // Must be connected before the read, or the event would be missed.
        error_sink errors;
        enc::buffer reader(pass);
        EXPECT_FALSE(reader.read_encrypted_file(file_));
        EXPECT_EQ(reader.get_text(), "") << "no partial text";
        EXPECT_TRUE(reader.get_header().empty());
        EXPECT_NE(reader.get_error().find(why), std::string::npos) << reader.get_error();
        // An assertion because texts[0] is used next. It returns from this helper only; the
        // calling test goes on.
        ASSERT_EQ(errors.texts.size(), 1u) << "the reader reports its own failure once";
        EXPECT_NE(errors.texts[0].find(file_), std::string::npos) << "the message names the file";
        // Looks for pass_, the phrase that enciphered the file, even when the read was tried with
        // another one.
        EXPECT_EQ(errors.texts[0].find(pass_), std::string::npos) << "never the pass phrase";
    }
};

} // namespace

TEST_F(encryption_test, round_trip_with_header) {
    write();
    std::string text = read_file(file_);
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(text.rfind(std::string(enc::csFileMarker) + "\n", 0), 0u)
        << "first line is the marker";
    EXPECT_NE(text.find("\nkdf: PBKDF2(SHA-512)\n"), std::string::npos);
    EXPECT_NE(text.find("\ncipher: AES-256/CBC/PKCS7\n"), std::string::npos);
    EXPECT_NE(text.find("\nparser: pspice\n\n"), std::string::npos)
        << "plain entries end the header, then a blank line";
    EXPECT_EQ(text.find("R1 a b"), std::string::npos) << "the body is enciphered";
    struct stat st {};
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    // The mask drops the file-type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    enc::buffer reader(pass_);
    ASSERT_TRUE(reader.read_encrypted_file(file_)) << reader.get_error();
    EXPECT_EQ(reader.get_text(), plain_);
    EXPECT_EQ(reader.get_header_value("parser"), "pspice");
    EXPECT_TRUE(reader.has_header_value("salt"));
    EXPECT_EQ(reader.get_error(), "");
}

TEST_F(encryption_test, same_text_encrypts_differently_each_time) {
    EXPECT_NE(enc::encrypt_text(plain_, pass_, {}, enc::csMinIterations),
              enc::encrypt_text(plain_, pass_, {}, enc::csMinIterations))
        << "fresh salt and IV";
}

TEST_F(encryption_test, empty_and_large_texts_round_trip) {
    // The second text is 100005 characters long and ends with a carriage return and newline pair
    // plus "end", so a change to line endings would show. It is written over the file of the first
    // round.
    for (std::string const& t : {std::string(), std::string(100000, 'x') + "\r\nend"}) {
        enc::write_encrypted_file(file_, t, pass_, {}, enc::csMinIterations);
        enc::buffer reader(pass_);
        ASSERT_TRUE(reader.read_encrypted_file(file_));
        EXPECT_EQ(reader.get_text(), t);
    }
}

TEST_F(encryption_test, wrong_pass_phrase_fails_cleanly) {
    write();
    expect_clean_failure(random_pass_phrase(), "authentication failed");
}

TEST_F(encryption_test, changed_body_byte_fails_cleanly) {
    write();
    std::string text = read_file(file_);
    // The body starts right after the first blank line, and offset 10 lies inside its first line.
    // Writing A, or B where A stood, always changes the character yet keeps it valid Base64, so
    // the failure has to come from authentication and not from decoding.
    auto body = text.find("\n\n") + 2;
    std::size_t pos = body + 10;
    text[pos] = text[pos] == 'A' ? 'B' : 'A';
    write_file(file_, text);
    expect_clean_failure(pass_, "authentication failed");
}

TEST_F(encryption_test, changed_header_entry_fails_cleanly) {
    write();
    std::string text = read_file(file_);
    auto pos = text.find("parser: pspice");
    // Both texts have 14 characters, so the layout stays the same and only the value differs. The
    // entry is readable in the file but still covered by the authentication.
    text.replace(pos, 14, "parser: spectr");
    write_file(file_, text);
    expect_clean_failure(pass_, "authentication failed");
}

TEST_F(encryption_test, truncated_files_fail_cleanly) {
    write();
    std::string const text = read_file(file_);
    struct row {
        std::size_t keep;
        char const* why;
    };
    auto body = text.find("\n\n") + 2;
    // Each row keeps the first `keep` characters. The empty reason in the first row is found in
    // every message, so that row accepts whichever check fails first. In the second, 64 characters
    // and their newline make one body line.
    row const rows[] = {
        {text.size() - 10, ""},                  // a few body characters short: any clean failure
        {body + 64 + 1, "truncated or damaged"}, // one body line only
        {body, "truncated or damaged"},          // no body at all
        {text.find("mac:"), "the header does not end"}, // cut inside the header
        {0, "first line is not the marker"},            // empty file
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        write_file(file_, text.substr(0, r.keep));
        expect_clean_failure(pass_, r.why);
    }
}

TEST_F(encryption_test, malformed_files_fail_cleanly) {
    write();
    std::string const text = read_file(file_);
    struct row {
        std::string content;
        char const* why;
    };
    // The searched text must be present: otherwise find gives npos and replace throws
    // std::out_of_range. A change to the header's wording therefore shows up here first.
    auto swap = [&text](std::string const& from, std::string const& to) {
        std::string t = text;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    // Each row expects the message of its own check, not the general authentication failure,
    // although all of them alter the file.
    row const rows[] = {
        {"plain netlist\n", "first line is not the marker"},
        {swap("iterations: 1000", "iterations: 999999999999"), "iteration count"},
        {swap("format: 1", "format: 9"), "format 9 is not supported"},
        {swap("cipher: AES-256/CBC/PKCS7", "cipher: DES"), "cipher DES is not supported"},
        {swap("salt: ", "salt: zz"), "salt is malformed"},
        {swap("\nkdf:", "\nbroken line\nkdf:"), "malformed"},
        {swap("\n\n", "\n\n!!!"), "not valid Base64"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        write_file(file_, r.content);
        expect_clean_failure(pass_, r.why);
    }
    std::remove(file_.c_str());
    expect_clean_failure(pass_, "cannot be opened");
}

// Unlike the reader, which returns false and keeps a message, the writer throws. Refused are a
// name the file format uses itself, a blank in a key, a line break in a value and an empty pass
// phrase.
TEST_F(encryption_test, writer_rejects_bad_header_entries) {
    EXPECT_THROW((void)enc::encrypt_text("x", pass_, {{"salt", "mine"}}, enc::csMinIterations),
                 osprey::invalid_parameter);
    EXPECT_THROW((void)enc::encrypt_text("x", pass_, {{"bad key", "v"}}, enc::csMinIterations),
                 osprey::invalid_parameter);
    EXPECT_THROW((void)enc::encrypt_text("x", pass_, {{"k", "two\nlines"}}, enc::csMinIterations),
                 osprey::invalid_parameter);
    EXPECT_THROW((void)enc::encrypt_text("x", "", {}, enc::csMinIterations),
                 osprey::invalid_parameter);
    EXPECT_THROW(
        enc::write_encrypted_file(dir_ / "no/dir/f.enl", "x", pass_, {}, enc::csMinIterations),
        std::system_error);
}

TEST_F(encryption_test, deployment_pass_phrase_comes_from_the_environment_or_a_protected_file) {
    ::unsetenv("OSPREY_ENL_KEY");
    ::unsetenv("OSPREY_ENL_KEY_FILE");
    // Both variables were cleared first, so a setting from outside cannot decide the result.
    try {
        (void)enc::deployment_pass_phrase();
        ADD_FAILURE() << "no setting must not give a pass phrase";
    } catch (osprey::invalid_parameter const& e) {
        EXPECT_STREQ(e.what(),
                     "osprey::invalid_parameter: Invalid parameter requested: OSPREY_ENL_KEY");
    }

    std::string key_file = dir_ / "key";
    // The newline ends the line and must not become part of the phrase.
    write_file(key_file, pass_ + "\n");
    ::chmod(key_file.c_str(), 0600);
    ::setenv("OSPREY_ENL_KEY_FILE", key_file.c_str(), 1);
    EXPECT_EQ(enc::deployment_pass_phrase(), pass_) << "first line of the key file";

    ::chmod(key_file.c_str(), 0640);
    EXPECT_THROW((void)enc::deployment_pass_phrase(), osprey::invalid_parameter)
        << "group-readable key file refused";
    ::chmod(key_file.c_str(), 0604);
    EXPECT_THROW((void)enc::deployment_pass_phrase(), osprey::invalid_parameter)
        << "world-readable key file refused";

    ::setenv("OSPREY_ENL_KEY", pass_.c_str(), 1);
    // The key file still has the mode just refused, so success shows that the variable is enough
    // by itself.
    EXPECT_EQ(enc::deployment_pass_phrase(), pass_) << "the variable itself wins";
    ::unsetenv("OSPREY_ENL_KEY");
    ::unsetenv("OSPREY_ENL_KEY_FILE");

    write();
    enc::buffer reader(pass_);
    EXPECT_TRUE(reader.read_encrypted_file(file_));
}

TEST(encryption_builders, pieces_join_as_documented) {
    EXPECT_EQ(enc::gen_dec_key1("ab", "cd"), "abcd");
    // Characters are taken in turn from both pieces: a, b, c, d, then the e left over from the
    // longer one.
    EXPECT_EQ(enc::gen_dec_key2("ace", "bd"), "abcde");
    // The second piece is appended backwards: "cd" becomes "dc".
    EXPECT_EQ(enc::gen_dec_key3("ab", "cd"), "abdc");
    std::string h = enc::gen_dec_key4("a", "b");
    EXPECT_EQ(h.size(), 128u) << "SHA-512 as hex";
    EXPECT_EQ(h.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(h, enc::gen_dec_key4("ab", "x")) << "the zero byte keeps the pieces apart";
    EXPECT_EQ(h, enc::gen_dec_key4("a", "b")) << "deterministic";
    for (auto fn :
         {&enc::gen_dec_key1, &enc::gen_dec_key2, &enc::gen_dec_key3, &enc::gen_dec_key4}) {
        EXPECT_THROW((void)fn("", "x"), osprey::invalid_parameter);
        EXPECT_THROW((void)fn("x", ""), osprey::invalid_parameter);
    }
    // The loop above already requires this call to throw; here only the text matters, which names
    // the function and the empty piece.
    try {
        (void)enc::gen_dec_key2("x", "");
    } catch (osprey::invalid_parameter const& e) {
        EXPECT_STREQ(
            e.what(),
            "osprey::invalid_parameter: Invalid parameter requested: gen_dec_key2: piece 2");
    }
}

// Known digests (FIPS 180-2 test vectors), written upper case.
TEST(encryption, sha512_hex_matches_the_standard_vectors) {
    struct row {
        char const* text;
        char const* digest;
    } const rows[] = {
        {"", "CF83E1357EEFB8BDF1542850D66D8007D620E4050B5715DC83F4A921D36CE9CE"
             "47D0D13C5D85F2B0FF8318D2877EEC2F63B931BD47417A81A538327AF927DA3E"},
        {"abc", "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A"
                "2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE80E2A9AC94FA54CA49F"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.text);
        // The comparison is case-sensitive: sha512_hex must give upper-case digits, while
        // gen_dec_key4 is held to lower case above.
        EXPECT_EQ(enc::sha512_hex(r.text), r.digest);
    }
}
