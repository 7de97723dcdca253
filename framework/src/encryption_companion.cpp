// The companion library of libosprey's encrypted-file format: every call into Botan
// (encryption_companion.h). The format itself is described in osprey/encryption.h.
#include "encryption_companion.h"

#include "osprey/encryption.h"
#include "osprey/exceptions.h"

#include <botan/auto_rng.h>
#include <botan/base64.h>
#include <botan/cipher_mode.h>
#include <botan/hash.h>
#include <botan/hex.h>
#include <botan/mac.h>
#include <botan/mem_ops.h>
#include <botan/pwdhash.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>
#include <vector>

namespace osprey::encryption::detail {

namespace {

// The encrypter writes these names into the header and the reader accepts no others; the last
// three also select the Botan algorithms. Changing one makes files written with the old name
// unreadable.
constexpr char const* csFormat = "1";
constexpr char const* csKdf = "PBKDF2(SHA-512)";
constexpr char const* csCipher = "AES-256/CBC/PKCS7";
constexpr char const* csMac = "HMAC(SHA-512)";
constexpr std::size_t csKeyBytes = 32;
constexpr std::size_t csMacKeyBytes = 64;
constexpr std::size_t csTagBytes = 64;
constexpr std::size_t csBlockBytes = 16;
constexpr std::size_t csSaltBytes = 32;
// The reader's lower limit, which is less than the 32 bytes the encrypter generates.
constexpr std::size_t csMinSaltBytes = 16;
constexpr std::size_t csBodyLine = 64;

// Encryption and authentication each get their own key. Botan's secure_vector wipes its memory on
// release.
struct keys {
    Botan::secure_vector<std::uint8_t> cipher_key;
    Botan::secure_vector<std::uint8_t> mac_key;
};

// Derives 96 bytes in one run and splits them: bytes 0 to 31 are the cipher key, 32 to 95 the MAC
// key. Reader and encrypter both come here, so the split is part of the format.
keys derive(std::string const& pass, std::vector<std::uint8_t> const& salt,
            std::uint64_t iterations) {
    auto family = Botan::PasswordHashFamily::create_or_throw(csKdf);
    auto hash = family->from_iterations(static_cast<std::size_t>(iterations));
    Botan::secure_vector<std::uint8_t> out(csKeyBytes + csMacKeyBytes);
    hash->derive_key(out.data(), out.size(), pass.data(), pass.size(), salt.data(), salt.size());
    keys k;
    k.cipher_key.assign(out.begin(), out.begin() + csKeyBytes);
    k.mac_key.assign(out.begin() + csKeyBytes, out.end());
    return k;
}

// Covers the header text, marker line and line ends included, followed by the ciphertext. Changing
// a header entry thus invalidates the tag just as changing the body does. The blank line between
// the two is not covered.
std::vector<std::uint8_t> tag_of(keys const& k, std::string const& header_text,
                                 std::uint8_t const* ct, std::size_t n) {
    auto mac = Botan::MessageAuthenticationCode::create_or_throw(csMac);
    mac->set_key(k.mac_key);
    mac->update(header_text);
    mac->update(ct, n);
    auto t = mac->final();
    return std::vector<std::uint8_t>(t.begin(), t.end());
}

std::string hex(std::vector<std::uint8_t> const& v) {
    return Botan::hex_encode(v.data(), v.size(), false);
}

// Decodes hex; false for anything but an even run of hex digits.
bool unhex(std::string const& text, std::vector<std::uint8_t>& out) {
    if (text.empty() || text.size() % 2 != 0)
        return false;
    // Checked beforehand because Botan's hex_decode skips white space by default and throws on
    // other characters.
    if (!std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return std::isxdigit(c) != 0; }))
        return false;
    out = Botan::hex_decode(text);
    return true;
}

bool failed(std::string& why, std::string text) {
    why = std::move(text);
    return false;
}

// Goes from cheap checks to costly ones: header syntax, required entries, supported algorithms,
// sizes, then key derivation, tag and decryption. The plain text is assigned only after the tag
// matches, and header_out only when everything has succeeded.
bool read(std::string const& pass_phrase, std::string const& content, std::string& text,
          std::map<std::string, std::string>& header_out, std::string& why) {
    std::vector<std::string> lines;
    {
        std::istringstream in(content);
        for (std::string l; std::getline(in, l);)
            lines.push_back(strip_cr(l));
    }
    if (lines.empty() || lines.front() != csFileMarker)
        return failed(why, "its first line is not the marker line");

    std::map<std::string, std::string> header;
    // The authenticated text is rebuilt from the stripped lines with plain newlines, so a file
    // whose line ends were converted to CR LF still matches its tag.
    std::string header_text = std::string(csFileMarker) + "\n";
    std::size_t i = 1;
    for (; i < lines.size() && !lines[i].empty(); ++i) {
        std::string const& l = lines[i];
        // Splits at the first separator only: "note: a: b" has the key note and the value "a: b".
        auto colon = l.find(": ");
        std::string key = colon == std::string::npos ? l : l.substr(0, colon);
        if (colon == std::string::npos || !valid_key(key))
            return failed(why, "header line " + std::to_string(i + 1) + " is malformed");
        // emplace() does not replace an existing entry, so a second value for a key is detected
        // here instead of one of them silently winning.
        if (!header.emplace(key, l.substr(colon + 2)).second)
            return failed(why, "header key " + key + " is repeated");
        header_text += l + "\n";
    }
    // The loop ran out of lines without meeting the blank one that ends the header. A file that
    // has the blank line but no body passes here and fails the size check below.
    if (i >= lines.size())
        return failed(why, "the file is truncated (the header does not end)");

    auto need = [&header](char const* key) -> std::string const* {
        auto it = header.find(key);
        return it == header.end() ? nullptr : &it->second;
    };
    // Once this loop has passed, need() cannot return null for these keys, which the dereferences
    // below rely on.
    for (char const* key : {"format", "kdf", "iterations", "salt", "cipher", "iv", "mac"})
        if (need(key) == nullptr)
            return failed(why, std::string("the header has no ") + key);
    if (*need("format") != csFormat)
        return failed(why, "format " + *need("format") + " is not supported");
    if (*need("kdf") != csKdf)
        return failed(why, "key derivation " + *need("kdf") + " is not supported");
    if (*need("cipher") != csCipher)
        return failed(why, "cipher " + *need("cipher") + " is not supported");
    if (*need("mac") != csMac)
        return failed(why, "authentication " + *need("mac") + " is not supported");

    std::uint64_t iterations = 0;
    std::string const& it_text = *need("iterations");
    // from_chars takes no leading space or plus sign and reports overflow. The pointer test also
    // refuses trailing characters, so "100000x" is not read as 100000.
    auto [ptr, ec] = std::from_chars(it_text.data(), it_text.data() + it_text.size(), iterations);
    if (ec != std::errc() || ptr != it_text.data() + it_text.size() ||
        iterations < csMinIterations || iterations > csMaxIterations)
        return failed(why, "the iteration count is not acceptable");
    std::vector<std::uint8_t> salt, iv;
    if (!unhex(*need("salt"), salt) || salt.size() < csMinSaltBytes)
        return failed(why, "the salt is malformed");
    if (!unhex(*need("iv"), iv) || iv.size() != csBlockBytes)
        return failed(why, "the IV is malformed");

    // White space is dropped, so neither the line length nor the kind of line end matters to the
    // decoder.
    std::string body;
    for (std::size_t k = i + 1; k < lines.size(); ++k)
        for (char c : lines[k])
            if (std::isspace(static_cast<unsigned char>(c)) == 0)
                body += c;

    try {
        Botan::secure_vector<std::uint8_t> data;
        try {
            data = Botan::base64_decode(body);
        } catch (std::exception const&) {
            return failed(why, "the body is not valid Base64 (damaged file)");
        }
        // At least 80 bytes are needed: PKCS7 padding makes even an empty text one 16-byte block,
        // and the tag adds 64. A 20-byte text pads to 32 bytes and gives 96, of which 96 - 64 = 32
        // is a multiple of 16.
        if (data.size() < csBlockBytes + csTagBytes ||
            (data.size() - csTagBytes) % csBlockBytes != 0)
            return failed(why, "the body is truncated or damaged");
        std::size_t ct_len = data.size() - csTagBytes;

        keys k = derive(pass_phrase, salt, iterations);
        auto expected = tag_of(k, header_text, data.data(), ct_len);
        // Authenticate before a single byte is decrypted.
        if (!Botan::constant_time_compare(expected.data(), data.data() + ct_len, csTagBytes))
            return failed(
                why,
                "authentication failed (wrong pass phrase, or the file was changed or damaged)");

        auto dec = Botan::Cipher_Mode::create_or_throw(csCipher, Botan::DECRYPTION);
        dec->set_key(k.cipher_key);
        dec->start(iv);
        // Leaves the tag out, as it is not ciphertext. finish() decrypts in place and removes the
        // padding, so the vector ends up with the length of the original text.
        Botan::secure_vector<std::uint8_t> plain(
            data.begin(), data.begin() + static_cast<std::ptrdiff_t>(ct_len));
        dec->finish(plain);
        text.assign(plain.begin(), plain.end());
    } catch (std::exception const&) {
        return failed(why, "decryption failed (damaged file)");
    }
    header_out = std::move(header);
    return true;
}

std::string encrypt(std::string const& plain_text, std::string const& pass_phrase,
                    std::map<std::string, std::string> const& plain_header,
                    std::uint64_t iterations) {
    if (pass_phrase.empty())
        throw invalid_parameter("pass phrase");
    if (iterations < csMinIterations || iterations > csMaxIterations)
        throw invalid_parameter("iterations");
    // A line break in a value would start another header line, and a trailing carriage return
    // would be stripped on reading, after which the tag would no longer match.
    for (auto const& [key, value] : plain_header) {
        if (!valid_key(key) || is_reserved(key) || value.find_first_of("\r\n") != std::string::npos)
            throw invalid_parameter(key);
    }
    // Salt and IV are drawn anew for each call, so encrypting the same text twice gives different
    // files. Both are stored in the header because the reader needs them to repeat the derivation
    // and the decryption.
    Botan::AutoSeeded_RNG rng;
    std::vector<std::uint8_t> salt(csSaltBytes), iv(csBlockBytes);
    rng.randomize(salt.data(), salt.size());
    rng.randomize(iv.data(), iv.size());

    std::string header_text = std::string(csFileMarker) + "\n";
    header_text += std::string("format: ") + csFormat + "\n";
    header_text += std::string("kdf: ") + csKdf + "\n";
    header_text += "iterations: " + std::to_string(iterations) + "\n";
    header_text += "salt: " + hex(salt) + "\n";
    header_text += std::string("cipher: ") + csCipher + "\n";
    header_text += "iv: " + hex(iv) + "\n";
    header_text += std::string("mac: ") + csMac + "\n";
    // The map yields the extra entries in key order. The reader authenticates lines in the order
    // it finds them, so it does not depend on this one.
    for (auto const& [key, value] : plain_header)
        header_text += key + ": " + value + "\n";

    keys k = derive(pass_phrase, salt, iterations);
    auto enc = Botan::Cipher_Mode::create_or_throw(csCipher, Botan::ENCRYPTION);
    enc->set_key(k.cipher_key);
    enc->start(iv);
    Botan::secure_vector<std::uint8_t> data(plain_text.begin(), plain_text.end());
    enc->finish(data);
    // Computed over the ciphertext, not the plain text, which lets the reader check it before
    // decrypting. The header text must be final by now, since a later change would break the tag.
    auto tag = tag_of(k, header_text, data.data(), data.size());
    data.insert(data.end(), tag.begin(), tag.end());

    std::string b64 = Botan::base64_encode(data);
    std::string out = header_text + "\n";
    // Wraps the Base64 text. A 5-byte text becomes 16 bytes of ciphertext plus 64 of tag; these 80
    // bytes encode to 108 characters, written as lines of 64 and 44.
    for (std::size_t p = 0; p < b64.size(); p += csBodyLine)
        out += b64.substr(p, csBodyLine) + "\n";
    return out;
}

// The 64-byte digest becomes 128 digits, in the case the caller asks for.
std::string sha512_hex(std::string const& bytes, bool upper_case) {
    auto hash = Botan::HashFunction::create_or_throw("SHA-512");
    hash->update(bytes);
    auto digest = hash->final();
    return Botan::hex_encode(digest.data(), digest.size(), upper_case);
}

// Initialised by position, so the order must follow the members of companion_calls.
companion_calls const csCalls = {read, encrypt, sha512_hex};

} // namespace

} // namespace osprey::encryption::detail

// C linkage keeps the symbol's name unmangled, so it equals csCompanionEntry, and default
// visibility exports it for lookup by that name. The table is static, so the pointer holds for as
// long as the library stays loaded.
extern "C" __attribute__((visibility("default"))) osprey::encryption::detail::companion_calls const*
osprey_encryption_companion_calls() {
    return &osprey::encryption::detail::csCalls;
}
