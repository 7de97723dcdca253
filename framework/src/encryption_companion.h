// Private: the cryptography of the encrypted-file format, served by the companion library
// libosprey_encryption (on Botan). libosprey loads it from beside itself the first time a file
// is read or written in the format or a digest is taken: Botan and the libraries it brings were
// about a fifth of the start of every run, and few runs touch an encrypted file.
#pragma once

#include "osprey/export.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace osprey::encryption::detail {

struct companion_calls {
    // Reads the format's text under a non-empty pass phrase: true with the plain text and every
    // header entry, or false with why set (never secret material). The text is given only after
    // the tag has been checked.
    bool (*read)(std::string const& pass_phrase, std::string const& content, std::string& text,
                 std::map<std::string, std::string>& header, std::string& why);
    // The format's text for the plain text (encrypt_text's contract).
    std::string (*encrypt)(std::string const& plain_text, std::string const& pass_phrase,
                           std::map<std::string, std::string> const& plain_header,
                           std::uint64_t iterations);
    // The SHA-512 digest of the bytes as hexadecimal digits.
    std::string (*sha512_hex)(std::string const& bytes, bool upper_case);
};

inline constexpr char const* csCompanionEntry = "osprey_encryption_companion_calls";

// The companion's calls, loaded on first use (thread safe); throws std::runtime_error naming the
// library when it cannot be loaded.
companion_calls const& companion();

// Shared by the format's reader and writer (libosprey) and the companion, which calls them in
// libosprey.
OSPREY_API bool is_reserved(std::string const& key);
OSPREY_API bool valid_key(std::string const& key);
OSPREY_API std::string strip_cr(std::string s);
// Overwrites memory that held secrets, in a way the compiler keeps.
OSPREY_API void scrub(void* data, std::size_t size) noexcept;

} // namespace osprey::encryption::detail
