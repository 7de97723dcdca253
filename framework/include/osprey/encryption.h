// The encrypted-file format (encrypted netlists ".enl" and model files).
//
// Layout (text):
//   -------- ENCRYPTED FILE --------
//   format: 1
//   kdf: PBKDF2(SHA-512)
//   iterations: 200000
//   salt: <32 random bytes, hex>
//   cipher: AES-256/CBC/PKCS7
//   iv: <16 random bytes, hex>
//   mac: HMAC(SHA-512)
//   parser: pspice                 <- plain entries given by the writer, any number
//   <blank line>
//   <Base64 of ciphertext || 64-byte tag, 64 characters a line>
//
// PBKDF2(SHA-512) turns the pass phrase and salt into 96 bytes: a 32-byte cipher key and a
// separate 64-byte MAC key. The tag is HMAC-SHA-512 over the header (every line from the first
// up to the blank line, each ended by "\n") followed by the ciphertext (encrypt-then-MAC), so
// the header entries are authenticated too. The reader checks the tag before it decrypts: a
// wrong pass phrase, a changed byte or a truncated file is a clean failure with a message, and
// no text is handed out.
//
// Reading an encrypted netlist:
//   osprey::encryption::buffer reader(osprey::encryption::deployment_pass_phrase());
//   if (!reader.read_encrypted_file(path)) return false;   // reported on "osprey/error"
//   parse(reader.get_text()); reader.get_header_value("parser");
//
// The pass phrase is a deployment secret and never part of the code: deployment_pass_phrase()
// reads the environment variable "OSPREY_ENL_KEY" (the pass phrase itself) or, when that is
// unset, the file named by "OSPREY_ENL_KEY_FILE" (its first line), which must not be readable
// by group or others. Nothing here prints or stores a pass phrase.
#pragma once

#include "osprey/export.h"

#include <cstdint>
#include <map>
#include <string>

namespace osprey::encryption {

OSPREY_API inline constexpr char const* csFileMarker = "-------- ENCRYPTED FILE --------";
OSPREY_API inline constexpr std::uint64_t csDefaultIterations = 200000;
// The iteration counts a reader accepts (a huge count in a damaged header must not hang it).
OSPREY_API inline constexpr std::uint64_t csMinIterations = 1000;
OSPREY_API inline constexpr std::uint64_t csMaxIterations = 10000000;

// The reader of the format for one pass phrase.
class OSPREY_API buffer {
public:
    explicit buffer(std::string pass_phrase);
    buffer(buffer const&) = delete;
    buffer& operator=(buffer const&) = delete;
    ~buffer(); // wipes the pass phrase and the plain text

    // Reads and decrypts the file. False after reporting the reason on "osprey/error"; the
    // buffer then holds no text and no header.
    [[nodiscard]] bool read_encrypted_file(std::string const& path);
    // The same for the file's content; `source` names it in messages.
    [[nodiscard]] bool read_encrypted_text(std::string const& content, std::string const& source);

    [[nodiscard]] std::string const& get_text() const { return text_; }
    // Every header entry (the format's own and the plain ones).
    [[nodiscard]] std::map<std::string, std::string> const& get_header() const { return header_; }
    [[nodiscard]] bool has_header_value(std::string const& key) const {
        return header_.count(key) != 0;
    }
    // The entry's value, "" when absent.
    [[nodiscard]] std::string get_header_value(std::string const& key) const;
    // Why the last read failed ("" after a success); never holds secret material.
    [[nodiscard]] std::string const& get_error() const { return error_; }

private:
    bool fail(std::string const& source, std::string const& why);

    std::string pass_phrase_;
    std::string text_;
    std::map<std::string, std::string> header_;
    std::string error_;
};

// The file text for the plain text under the pass phrase, with fresh random salt and IV.
// Plain header keys are letters, digits, "_", "-" and "."; they may not be one of the
// format's own keys, and values may not hold line ends: otherwise osprey::invalid_parameter
// (naming the key). An empty pass phrase is osprey::invalid_parameter("pass phrase").
[[nodiscard]] OSPREY_API std::string
encrypt_text(std::string const& plain_text, std::string const& pass_phrase,
             std::map<std::string, std::string> const& plain_header = {},
             std::uint64_t iterations = csDefaultIterations);
// Writes encrypt_text(...) to the file (permissions 0600); throws std::system_error when it
// cannot be written.
OSPREY_API void write_encrypted_file(std::string const& path, std::string const& plain_text,
                                     std::string const& pass_phrase,
                                     std::map<std::string, std::string> const& plain_header = {},
                                     std::uint64_t iterations = csDefaultIterations);

// The deployment's pass phrase (see above). Throws osprey::invalid_parameter naming the
// setting when neither variable gives a non-empty pass phrase, or when the key file cannot be
// read or is readable by group or others.
[[nodiscard]] OSPREY_API std::string deployment_pass_phrase();

// Pass-phrase builders for deployments that keep the pass phrase in pieces: each joins two
// non-empty pieces into one text, and an empty piece throws osprey::invalid_parameter
// ("gen_dec_keyN: piece 1" or "... piece 2").
//   gen_dec_key1: a followed by b
//   gen_dec_key2: the characters of a and b interleaved (a0 b0 a1 b1 ...), the rest of the
//                 longer one after
//   gen_dec_key3: a followed by b reversed
//   gen_dec_key4: the SHA-512 of a, a zero byte and b, as lower-case hex
[[nodiscard]] OSPREY_API std::string gen_dec_key1(std::string const& a, std::string const& b);
[[nodiscard]] OSPREY_API std::string gen_dec_key2(std::string const& a, std::string const& b);
[[nodiscard]] OSPREY_API std::string gen_dec_key3(std::string const& a, std::string const& b);
[[nodiscard]] OSPREY_API std::string gen_dec_key4(std::string const& a, std::string const& b);

// The SHA-512 digest of the text as 128 upper-case hexadecimal digits (file names and keys
// derived from a text, such as the fitting cache's).
[[nodiscard]] OSPREY_API std::string sha512_hex(std::string const& text);

} // namespace osprey::encryption
