// The message catalogues against the code: every message identifier that a source sends has
// exactly one catalogue entry with a text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The CMake cache check comes first, so a build tree is left out whatever its name. The names
// below are then compared with the last component of p alone, not with its parents.
bool skipped_dir(fs::path const& p) {
    auto n = p.filename().string();
    // Build trees hold copies of the catalogues.
    if (fs::exists(p / "CMakeCache.txt"))
        return true;
    // Only build trees are skipped by name: circuit/builders holds sources and catalogues.
    bool const build_tree = n == "build" || n.rfind("build-", 0) == 0 || n.rfind("build_", 0) == 0;
    // rfind with position 0 compares at the start only, a prefix test: "build-debug" matches
    // "build-", while "builders" matches none of the three forms and is walked.
    return build_tree || n == "test" || n == "tests" || n == "bench" || n == ".git" || n == "out";
}

// Calls f for each regular file below root, in no fixed order. The iterator yields entries below
// root and not root itself, so a source root that is itself named "test" is still walked.
template <class F> void walk(fs::path const& root, F&& f) {
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        if (it->is_directory() && skipped_dir(it->path())) {
            // Must come before the loop's increment: it stops the next ++it from descending into
            // this directory.
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file())
            f(it->path());
    }
}

// A file that cannot be opened gives an empty text, so it adds no identifiers and no entries.
std::string slurp(fs::path const& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text without comments, so examples in comments do not count as sent.
std::string strip_comments(std::string const& t) {
    std::string out;
    out.reserve(t.size());
    // At most one of these states is on at a time, so "//" inside a string opens no comment and a
    // quote inside a comment opens no string.
    bool in_string = false, in_line = false, in_block = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        // At the last character n is '\0', so the look-ahead stays inside the text.
        char c = t[i], n = i + 1 < t.size() ? t[i + 1] : '\0';
        if (in_line) {
            // The line end is kept, so the code before a line comment does not run into the next
            // line.
            if (c == '\n')
                in_line = false, out += c;
            continue;
        }
        if (in_block) {
            if (c == '*' && n == '/')
                in_block = false, ++i;
            continue;
        }
        if (in_string) {
            out += c;
            // An escaped character is copied together with its backslash, so \" does not end the
            // string.
            if (c == '\\' && n)
                out += n, ++i;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '/' && n == '/') {
            in_line = true;
            ++i;
            continue;
        }
        if (c == '/' && n == '*') {
            in_block = true;
            ++i;
            continue;
        }
        if (c == '"')
            in_string = true;
        else if (c == '\'' && n && i + 2 < t.size() && t[i + 2] == '\'') {
            // A one-character literal is copied whole. Otherwise '"' would open a string here and
            // turn code and strings around for the text after it.
            out += t.substr(i, 3);
            i += 2;
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace

TEST(catalogues, every_identifier_sent_has_exactly_one_entry) {
    // Names of other things that look like message identifiers.
    std::set<std::string> const not_messages{"SHA",   "AES", "UTF", "ISO", "HMAC",
                                             "PBKDF", "CBC", "RSA", "CRC"};
    // The closing quote is part of the pattern, so the whole literal must be an identifier:
    // "TEST-1" matches, "TEST-1 failed" does not, and "X-1" does not because the prefix needs two
    // characters.
    std::regex const id_literal("\"([A-Z][A-Z0-9_]{1,})-([0-9]+(\\.[0-9a-z]+)?)\"");
    std::map<std::string, std::string> sent; // identifier -> first file
    std::map<std::string, int> defined;
    std::map<std::string, std::string> empty_text;
    walk(OSPREY_SOURCE_ROOT, [&](fs::path const& p) {
        auto ext = p.extension().string();
        if (ext == ".msg") {
            std::istringstream in(slurp(p));
            std::string line;
            while (std::getline(in, line)) {
                auto b = line.find_first_not_of(" \t");
                if (b == std::string::npos || line[b] == '#')
                    continue;
                auto eq = line.find('=');
                if (eq == std::string::npos)
                    continue;
                std::string id = line.substr(b, eq - b);
                // For "TEST-1 = x" the cut gives "TEST-1 " and the erase starts at 6. With nothing
                // before the '=', npos + 1 wraps to 0 and the identifier stays empty.
                id.erase(id.find_last_not_of(" \t") + 1);
                ++defined[id];
                // A carriage return counts as blank, so an entry with Windows line ends and no
                // text is still found.
                if (line.find_first_not_of(" \t\r", eq + 1) == std::string::npos)
                    empty_text[id] = p.string();
            }
            return;
        }
        if (ext != ".cpp" && ext != ".h" && ext != ".hpp" && ext != ".cc" && ext != ".c" &&
            ext != ".yy" && ext != ".l" && ext != ".ll" && ext != ".y")
            return;
        std::string text = strip_comments(slurp(p));
        for (std::sregex_iterator it(text.begin(), text.end(), id_literal), end; it != end; ++it) {
            // Group 1 is the part before the hyphen, so "UTF-8" and "SHA-256" are dropped by their
            // prefix whatever the number.
            if (not_messages.count((*it)[1]))
                continue;
            sent.emplace((*it)[1].str() + "-" + (*it)[2].str(), p.string());
        }
    });
    // With nothing collected the loop over sent would check nothing and pass, so an empty result
    // fails here.
    ASSERT_FALSE(sent.empty()) << "no identifiers found under " << OSPREY_SOURCE_ROOT;
    // A map counts a key as 0 or 1, so this proves presence; duplicates are caught by the next
    // loop, which also covers entries that no source sends.
    for (auto const& [id, file] : sent)
        EXPECT_EQ(defined.count(id), 1u)
            << id << " (sent in " << file << ") has no catalogue entry";
    for (auto const& [id, n] : defined)
        EXPECT_EQ(n, 1) << id << " is defined " << n << " times";
    for (auto const& [id, file] : empty_text)
        ADD_FAILURE() << id << " has an empty text in " << file;
}
