#include "osprey/encryption.h"

#include "osprey/exceptions.h"
#include "osprey/os/os.h"
#include "services_report.h"

#include <botan/auto_rng.h>
#include <botan/base64.h>
#include <botan/cipher_mode.h>
#include <botan/hash.h>
#include <botan/hex.h>
#include <botan/mac.h>
#include <botan/mem_ops.h>
#include <botan/pwdhash.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace osprey::encryption {

namespace {

constexpr char const* csFormat = "1";
constexpr char const* csKdf = "PBKDF2(SHA-512)";
constexpr char const* csCipher = "AES-256/CBC/PKCS7";
constexpr char const* csMac = "HMAC(SHA-512)";
constexpr std::size_t csKeyBytes = 32;
constexpr std::size_t csMacKeyBytes = 64;
constexpr std::size_t csTagBytes = 64;
constexpr std::size_t csBlockBytes = 16;
constexpr std::size_t csSaltBytes = 32;
constexpr std::size_t csMinSaltBytes = 16;
constexpr std::size_t csBodyLine = 64;

bool is_reserved(std::string const& key) {
    return key == "format" || key == "kdf" || key == "iterations" || key == "salt" || key == "cipher" ||
           key == "iv" || key == "mac";
}

bool valid_key(std::string const& key) {
    if (key.empty()) return false;
    return std::all_of(key.begin(), key.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '_' || c == '-' || c == '.';
    });
}

std::string strip_cr(std::string s) {
    if (!s.empty() && s.back() == '\r') s.pop_back();
    return s;
}

struct keys {
    Botan::secure_vector<std::uint8_t> cipher_key;
    Botan::secure_vector<std::uint8_t> mac_key;
};

keys derive(std::string const& pass, std::vector<std::uint8_t> const& salt, std::uint64_t iterations) {
    auto family = Botan::PasswordHashFamily::create_or_throw(csKdf);
    auto hash = family->from_iterations(static_cast<std::size_t>(iterations));
    Botan::secure_vector<std::uint8_t> out(csKeyBytes + csMacKeyBytes);
    hash->derive_key(out.data(), out.size(), pass.data(), pass.size(), salt.data(), salt.size());
    keys k;
    k.cipher_key.assign(out.begin(), out.begin() + csKeyBytes);
    k.mac_key.assign(out.begin() + csKeyBytes, out.end());
    return k;
}

std::vector<std::uint8_t> tag_of(keys const& k, std::string const& header_text, std::uint8_t const* ct, std::size_t n) {
    auto mac = Botan::MessageAuthenticationCode::create_or_throw(csMac);
    mac->set_key(k.mac_key);
    mac->update(header_text);
    mac->update(ct, n);
    auto t = mac->final();
    return std::vector<std::uint8_t>(t.begin(), t.end());
}

std::string hex(std::vector<std::uint8_t> const& v) { return Botan::hex_encode(v.data(), v.size(), false); }

// Decodes hex; false for anything but an even run of hex digits.
bool unhex(std::string const& text, std::vector<std::uint8_t>& out) {
    if (text.empty() || text.size() % 2 != 0) return false;
    if (!std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; })) return false;
    out = Botan::hex_decode(text);
    return true;
}

void check_pieces(std::string const& a, std::string const& b, char const* name) {
    if (a.empty()) throw invalid_parameter(std::string(name) + ": piece 1");
    if (b.empty()) throw invalid_parameter(std::string(name) + ": piece 2");
}

} // namespace

// ---- reader --------------------------------------------------------------------------------

buffer::buffer(std::string pass_phrase) : pass_phrase_(std::move(pass_phrase)) {}

buffer::~buffer() {
    Botan::secure_scrub_memory(pass_phrase_.data(), pass_phrase_.size());
    Botan::secure_scrub_memory(text_.data(), text_.size());
}

std::string buffer::get_header_value(std::string const& key) const {
    auto it = header_.find(key);
    return it == header_.end() ? std::string() : it->second;
}

bool buffer::fail(std::string const& source, std::string const& why) {
    Botan::secure_scrub_memory(text_.data(), text_.size());
    text_.clear();
    header_.clear();
    error_ = why;
    detail::report_error("Cannot read encrypted file " + source + ": " + why);
    return false;
}

bool buffer::read_encrypted_file(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(path, "it cannot be opened");
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return fail(path, "it cannot be read");
    return read_encrypted_text(content, path);
}

bool buffer::read_encrypted_text(std::string const& content, std::string const& source) {
    text_.clear();
    header_.clear();
    error_.clear();
    if (pass_phrase_.empty()) return fail(source, "no pass phrase is set");

    std::vector<std::string> lines;
    {
        std::istringstream in(content);
        for (std::string l; std::getline(in, l);) lines.push_back(strip_cr(l));
    }
    if (lines.empty() || lines.front() != csFileMarker) return fail(source, "its first line is not the marker line");

    std::map<std::string, std::string> header;
    std::string header_text = std::string(csFileMarker) + "\n";
    std::size_t i = 1;
    for (; i < lines.size() && !lines[i].empty(); ++i) {
        std::string const& l = lines[i];
        auto colon = l.find(": ");
        std::string key = colon == std::string::npos ? l : l.substr(0, colon);
        if (colon == std::string::npos || !valid_key(key)) return fail(source, "header line " + std::to_string(i + 1) + " is malformed");
        if (!header.emplace(key, l.substr(colon + 2)).second) return fail(source, "header key " + key + " is repeated");
        header_text += l + "\n";
    }
    if (i >= lines.size()) return fail(source, "the file is truncated (the header does not end)");

    auto need = [&header](char const* key) -> std::string const* {
        auto it = header.find(key);
        return it == header.end() ? nullptr : &it->second;
    };
    for (char const* key : {"format", "kdf", "iterations", "salt", "cipher", "iv", "mac"})
        if (need(key) == nullptr) return fail(source, std::string("the header has no ") + key);
    if (*need("format") != csFormat) return fail(source, "format " + *need("format") + " is not supported");
    if (*need("kdf") != csKdf) return fail(source, "key derivation " + *need("kdf") + " is not supported");
    if (*need("cipher") != csCipher) return fail(source, "cipher " + *need("cipher") + " is not supported");
    if (*need("mac") != csMac) return fail(source, "authentication " + *need("mac") + " is not supported");

    std::uint64_t iterations = 0;
    std::string const& it_text = *need("iterations");
    auto [ptr, ec] = std::from_chars(it_text.data(), it_text.data() + it_text.size(), iterations);
    if (ec != std::errc() || ptr != it_text.data() + it_text.size() || iterations < csMinIterations ||
        iterations > csMaxIterations)
        return fail(source, "the iteration count is not acceptable");
    std::vector<std::uint8_t> salt, iv;
    if (!unhex(*need("salt"), salt) || salt.size() < csMinSaltBytes) return fail(source, "the salt is malformed");
    if (!unhex(*need("iv"), iv) || iv.size() != csBlockBytes) return fail(source, "the IV is malformed");

    std::string body;
    for (std::size_t k = i + 1; k < lines.size(); ++k)
        for (char c : lines[k])
            if (std::isspace(static_cast<unsigned char>(c)) == 0) body += c;

    try {
        Botan::secure_vector<std::uint8_t> data;
        try {
            data = Botan::base64_decode(body);
        } catch (std::exception const&) {
            return fail(source, "the body is not valid Base64 (damaged file)");
        }
        if (data.size() < csBlockBytes + csTagBytes || (data.size() - csTagBytes) % csBlockBytes != 0)
            return fail(source, "the body is truncated or damaged");
        std::size_t ct_len = data.size() - csTagBytes;

        keys k = derive(pass_phrase_, salt, iterations);
        auto expected = tag_of(k, header_text, data.data(), ct_len);
        // Authenticate before a single byte is decrypted.
        if (!Botan::constant_time_compare(expected.data(), data.data() + ct_len, csTagBytes))
            return fail(source, "authentication failed (wrong pass phrase, or the file was changed or damaged)");

        auto dec = Botan::Cipher_Mode::create_or_throw(csCipher, Botan::DECRYPTION);
        dec->set_key(k.cipher_key);
        dec->start(iv);
        Botan::secure_vector<std::uint8_t> plain(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(ct_len));
        dec->finish(plain);
        text_.assign(plain.begin(), plain.end());
    } catch (std::exception const&) {
        return fail(source, "decryption failed (damaged file)");
    }
    header_ = std::move(header);
    return true;
}

// ---- writer --------------------------------------------------------------------------------

std::string encrypt_text(std::string const& plain_text, std::string const& pass_phrase,
                         std::map<std::string, std::string> const& plain_header, std::uint64_t iterations) {
    if (pass_phrase.empty()) throw invalid_parameter("pass phrase");
    if (iterations < csMinIterations || iterations > csMaxIterations) throw invalid_parameter("iterations");
    for (auto const& [key, value] : plain_header) {
        if (!valid_key(key) || is_reserved(key) || value.find_first_of("\r\n") != std::string::npos)
            throw invalid_parameter(key);
    }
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
    for (auto const& [key, value] : plain_header) header_text += key + ": " + value + "\n";

    keys k = derive(pass_phrase, salt, iterations);
    auto enc = Botan::Cipher_Mode::create_or_throw(csCipher, Botan::ENCRYPTION);
    enc->set_key(k.cipher_key);
    enc->start(iv);
    Botan::secure_vector<std::uint8_t> data(plain_text.begin(), plain_text.end());
    enc->finish(data);
    auto tag = tag_of(k, header_text, data.data(), data.size());
    data.insert(data.end(), tag.begin(), tag.end());

    std::string b64 = Botan::base64_encode(data);
    std::string out = header_text + "\n";
    for (std::size_t p = 0; p < b64.size(); p += csBodyLine) out += b64.substr(p, csBodyLine) + "\n";
    return out;
}

void write_encrypted_file(std::string const& path, std::string const& plain_text, std::string const& pass_phrase,
                          std::map<std::string, std::string> const& plain_header, std::uint64_t iterations) {
    std::string text = encrypt_text(plain_text, pass_phrase, plain_header, iterations);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "osprey::encryption: " + path);
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            int err = errno;
            ::close(fd);
            throw std::system_error(err, std::generic_category(), "osprey::encryption: " + path);
        }
        done += static_cast<std::size_t>(w);
    }
    if (::close(fd) != 0) throw std::system_error(errno, std::generic_category(), "osprey::encryption: " + path);
}

// ---- pass phrase ---------------------------------------------------------------------------

std::string deployment_pass_phrase() {
    std::string direct = os::getenv_as<std::string>("OSPREY_ENL_KEY");
    if (!direct.empty()) return direct;
    std::string path = os::getenv_as<std::string>("OSPREY_ENL_KEY_FILE");
    if (path.empty()) throw invalid_parameter("OSPREY_ENL_KEY");
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw invalid_parameter("OSPREY_ENL_KEY_FILE (" + path + " cannot be opened)");
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw invalid_parameter("OSPREY_ENL_KEY_FILE (" + path + " is not a regular file)");
    }
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        throw invalid_parameter("OSPREY_ENL_KEY_FILE (" + path + " is accessible by group or others)");
    }
    std::string content;
    char buf[512];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0 && content.size() < 65536;) content.append(buf, static_cast<std::size_t>(n));
    Botan::secure_scrub_memory(buf, sizeof buf);
    ::close(fd);
    std::string phrase = strip_cr(content.substr(0, content.find('\n')));
    Botan::secure_scrub_memory(content.data(), content.size());
    if (phrase.empty()) throw invalid_parameter("OSPREY_ENL_KEY_FILE (" + path + " holds no pass phrase)");
    return phrase;
}

// ---- builders ------------------------------------------------------------------------------

std::string gen_dec_key1(std::string const& a, std::string const& b) {
    check_pieces(a, b, "gen_dec_key1");
    return a + b;
}

std::string gen_dec_key2(std::string const& a, std::string const& b) {
    check_pieces(a, b, "gen_dec_key2");
    std::string out;
    out.reserve(a.size() + b.size());
    std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (i < a.size()) out += a[i];
        if (i < b.size()) out += b[i];
    }
    return out;
}

std::string gen_dec_key3(std::string const& a, std::string const& b) {
    check_pieces(a, b, "gen_dec_key3");
    return a + std::string(b.rbegin(), b.rend());
}

std::string gen_dec_key4(std::string const& a, std::string const& b) {
    check_pieces(a, b, "gen_dec_key4");
    auto hash = Botan::HashFunction::create_or_throw("SHA-512");
    hash->update(a);
    std::uint8_t zero = 0;
    hash->update(&zero, 1);
    hash->update(b);
    auto digest = hash->final();
    return Botan::hex_encode(digest.data(), digest.size(), false);
}

std::string sha512_hex(std::string const& text) {
    auto hash = Botan::HashFunction::create_or_throw("SHA-512");
    hash->update(text);
    auto digest = hash->final();
    return Botan::hex_encode(digest.data(), digest.size(), true);
}

} // namespace osprey::encryption
