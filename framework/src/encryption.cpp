/*
 * Reads and writes the encrypted-file format, finds the deployment's pass phrase and combines key
 * pieces, leaving the cryptography to a companion library reached through a table of calls. A
 * buffer holds the pass phrase and, after a successful read, the plain text and header; its
 * failures go through fail(), which empties both and returns false. The writer and the pass phrase
 * functions report failure by throwing instead. Helpers in the detail namespace are shared with
 * the companion, so both sides apply the same header rules.
 */
#include "osprey/encryption.h"

#include "encryption_companion.h"
#include "osprey/exceptions.h"
#include "osprey/os/os.h"
#include "osprey/platform/dynamic_library.h"
#include "services_report.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef OSPREY_ENCRYPTION_COMPANION
#error "OSPREY_ENCRYPTION_COMPANION must name the encryption companion library's file"
#endif

namespace osprey::encryption {

namespace detail {

// These are the keys the format fills in itself. The encrypter refuses them as extra header
// entries, since the reader rejects a header that repeats a key.
bool is_reserved(std::string const& key) {
    return key == "format" || key == "kdf" || key == "iterations" || key == "salt" ||
           key == "cipher" || key == "iv" || key == "mac";
}

// Colons and spaces are excluded, so the first ": " in a header line ends the key, whatever the
// value contains.
bool valid_key(std::string const& key) {
    if (key.empty())
        return false;
    return std::all_of(key.begin(), key.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '_' || c == '-' || c == '.';
    });
}

// Removes one carriage return at most, so lines ending in CR LF compare equal to lines ending in
// LF.
std::string strip_cr(std::string s) {
    if (!s.empty() && s.back() == '\r')
        s.pop_back();
    return s;
}

void scrub(void* data, std::size_t size) noexcept {
    if (size > 0)
        ::explicit_bzero(data, size);
}

companion_calls const& companion() {
    return platform::companion_table<companion_calls>(
        OSPREY_ENCRYPTION_COMPANION, csCompanionEntry,
        "The encrypted-file format needs its companion library");
}

} // namespace detail

namespace {

void check_pieces(std::string const& a, std::string const& b, char const* name) {
    if (a.empty())
        throw invalid_parameter(std::string(name) + ": piece 1");
    if (b.empty())
        throw invalid_parameter(std::string(name) + ": piece 2");
}

} // namespace

// ---- reader --------------------------------------------------------------------------------

buffer::buffer(std::string pass_phrase) : pass_phrase_(std::move(pass_phrase)) {}

// Overwrites the contents before the strings release their memory, which would otherwise keep the
// pass phrase and plain text.
buffer::~buffer() {
    detail::scrub(pass_phrase_.data(), pass_phrase_.size());
    detail::scrub(text_.data(), text_.size());
}

// An absent key and a key with an empty value both give an empty string.
std::string buffer::get_header_value(std::string const& key) const {
    auto it = header_.find(key);
    return it == header_.end() ? std::string() : it->second;
}

bool buffer::fail(std::string const& source, std::string const& why) {
    // Scrubbed before clear(), which only resets the length and leaves the characters in memory.
    detail::scrub(text_.data(), text_.size());
    text_.clear();
    header_.clear();
    error_ = why;
    osprey::detail::report_error("Cannot read encrypted file " + source + ": " + why);
    return false;
}

bool buffer::read_encrypted_file(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(path, "it cannot be opened");
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return fail(path, "it cannot be read");
    return read_encrypted_text(content, path);
}

bool buffer::read_encrypted_text(std::string const& content, std::string const& source) {
    text_.clear();
    header_.clear();
    error_.clear();
    if (pass_phrase_.empty())
        return fail(source, "no pass phrase is set");
    detail::companion_calls const* calls = nullptr;
    try {
        // Fetching the table may have to load the library. A failure there becomes an ordinary
        // false result here, whereas encrypt_text() lets the exception through.
        calls = &detail::companion();
    } catch (std::exception const& e) {
        return fail(source, e.what());
    }
    std::string why;
    if (!calls->read(pass_phrase_, content, text_, header_, why))
        return fail(source, why);
    return true;
}

// ---- writer --------------------------------------------------------------------------------

std::string encrypt_text(std::string const& plain_text, std::string const& pass_phrase,
                         std::map<std::string, std::string> const& plain_header,
                         std::uint64_t iterations) {
    return detail::companion().encrypt(plain_text, pass_phrase, plain_header, iterations);
}

void write_encrypted_file(std::string const& path, std::string const& plain_text,
                          std::string const& pass_phrase,
                          std::map<std::string, std::string> const& plain_header,
                          std::uint64_t iterations) {
    // Encrypted before the file is opened: a refused parameter throws here, while an existing file
    // at this path is still untruncated.
    std::string text = encrypt_text(plain_text, pass_phrase, plain_header, iterations);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "osprey::encryption: " + path);
    std::size_t done = 0;
    // write() may accept only part of the data or be interrupted by a signal, so the loop goes on
    // from the bytes already written.
    while (done < text.size()) {
        ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            // Saved first because close() may change errno.
            int err = errno;
            ::close(fd);
            throw std::system_error(err, std::generic_category(), "osprey::encryption: " + path);
        }
        done += static_cast<std::size_t>(w);
    }
    // Some file systems report a failed write only at close, so its result counts as part of the
    // write.
    if (::close(fd) != 0)
        throw std::system_error(errno, std::generic_category(), "osprey::encryption: " + path);
}

// ---- pass phrase ---------------------------------------------------------------------------

std::string deployment_pass_phrase() {
    // The variable holding the phrase itself wins; the file is consulted only when it is unset or
    // empty.
    std::string direct = os::getenv_as<std::string>("OSPREY_ENL_KEY");
    if (!direct.empty())
        return direct;
    std::string path = os::getenv_as<std::string>("OSPREY_ENL_KEY_FILE");
    if (path.empty())
        throw invalid_parameter("OSPREY_ENL_KEY");
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw invalid_parameter("OSPREY_ENL_KEY_FILE (" + path + " cannot be opened)");
    struct stat st {};
    // The checks use the open descriptor, not the path, so they apply to the very file that is
    // read below, even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw invalid_parameter("OSPREY_ENL_KEY_FILE (" + path + " is not a regular file)");
    }
    // Any permission bit for group or others is refused: modes 0600 and 0400 pass, 0640 does not.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        throw invalid_parameter("OSPREY_ENL_KEY_FILE (" + path +
                                " is accessible by group or others)");
    }
    std::string content;
    char buf[512];
    // The size is tested after each read, so content stops growing once it holds 65536 bytes, or
    // 128 full buffers; the block read after that is dropped.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0 && content.size() < 65536;)
        content.append(buf, static_cast<std::size_t>(n));
    detail::scrub(buf, sizeof buf);
    ::close(fd);
    // Only the first line counts: "abc\r\nnote" gives "abc". Without a newline find() returns npos
    // and the whole content is taken.
    std::string phrase = detail::strip_cr(content.substr(0, content.find('\n')));
    detail::scrub(content.data(), content.size());
    if (phrase.empty())
        throw invalid_parameter("OSPREY_ENL_KEY_FILE (" + path + " holds no pass phrase)");
    return phrase;
}

// ---- builders ------------------------------------------------------------------------------

std::string gen_dec_key1(std::string const& a, std::string const& b) {
    check_pieces(a, b, "gen_dec_key1");
    return a + b;
}

// Alternates the characters of both pieces and then appends what is left of the longer one: "abc"
// and "12345" give "a1b2c345".
std::string gen_dec_key2(std::string const& a, std::string const& b) {
    check_pieces(a, b, "gen_dec_key2");
    std::string out;
    out.reserve(a.size() + b.size());
    std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (i < a.size())
            out += a[i];
        if (i < b.size())
            out += b[i];
    }
    return out;
}

// Appends the second piece backwards: "abc" and "123" give "abc321".
std::string gen_dec_key3(std::string const& a, std::string const& b) {
    check_pieces(a, b, "gen_dec_key3");
    return a + std::string(b.rbegin(), b.rend());
}

std::string gen_dec_key4(std::string const& a, std::string const& b) {
    check_pieces(a, b, "gen_dec_key4");
    std::string bytes = a;
    // The zero byte marks where the first piece ends, so "ab" with "c" and "a" with "bc" give
    // different digests. It is added as a character because the literal "\0" would append nothing.
    bytes += '\0';
    bytes += b;
    std::string digest = detail::companion().sha512_hex(bytes, false);
    detail::scrub(bytes.data(), bytes.size());
    return digest;
}

// Gives upper-case digits, unlike gen_dec_key4(), so the two texts differ in case even for equal
// bytes.
std::string sha512_hex(std::string const& text) {
    return detail::companion().sha512_hex(text, true);
}

} // namespace osprey::encryption
