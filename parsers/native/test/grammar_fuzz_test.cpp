// The whole grammar against a realistic netlist and thousands of damaged copies of it: the
// netlist parses cleanly, and no damaged copy crashes, hangs or leaks (the sanitizer build
// runs this too). The mutations are seeded, so every run reads the same inputs.
#include "support/parse_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

std::string fixture(char const* name) {
    std::ifstream in(std::string(OSPREY_TEST_SOURCE_DIR) + "/data/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One random edit: delete, insert or replace a character, or drop, repeat or swap a line.
std::string mutate(std::string text, std::mt19937& gen) {
    static char const alphabet[] =
        " \t\n+*;&=(){}[]<>'\",.:_-/0123456789abcdefgkmnpstuvxyz.ENDSUBCKT$@!";
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(gen);
    };
    if (text.empty())
        return text;
    switch (pick(6)) {
    case 0:
        text.erase(pick(text.size()), 1 + pick(8));
        break;
    case 1:
        text.insert(pick(text.size()), 1, alphabet[pick(sizeof alphabet - 1)]);
        break;
    case 2:
        text[pick(text.size())] = alphabet[pick(sizeof alphabet - 1)];
        break;
    default: {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        if (lines.size() < 3)
            break;
        std::size_t a = 1 + pick(lines.size() - 1), b = 1 + pick(lines.size() - 1);
        if (text.size() % 3 == 0)
            lines.erase(lines.begin() + static_cast<long>(a));
        else if (text.size() % 3 == 1)
            lines.insert(lines.begin() + static_cast<long>(a), lines[b]);
        else
            std::swap(lines[a], lines[b]);
        text.clear();
        for (auto const& l : lines)
            text += l + "\n";
    }
    }
    return text;
}

} // namespace

TEST(GrammarFuzz, RealisticNetlistParsesWithoutError) {
    auto const r = voltaic3_testing::parse_netlist(fixture("realistic.vlt"));
    for (auto const& m : r.messages)
        ADD_FAILURE() << m;
    EXPECT_TRUE(r.ok);
}

TEST(GrammarFuzz, DamagedNetlistsEndCleanly) {
    std::string const base = fixture("realistic.vlt");
    ASSERT_FALSE(base.empty());
    std::mt19937 gen(20261219);
    int parsed = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string text = base;
        for (int k = 0, n = 1 + static_cast<int>(gen() % 4); k < n; ++k)
            text = mutate(text, gen);
        SCOPED_TRACE("mutant " + std::to_string(i));
        auto const r = voltaic3_testing::parse_netlist(text);
        parsed += r.ok ? 1 : 0;
        if (!r.ok) {
            EXPECT_FALSE(r.messages.empty()) << "a failed parse says why:\n" << text;
        }
    }
    // Some edits leave a valid netlist (a changed value, a swapped element line).
    EXPECT_GT(parsed, 0);
}
