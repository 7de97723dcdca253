// The scanner the plug-in is built from, against the one flex wrote: its states are placed
// anew (the common ones first), and it must stay the same automaton.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string const glGenerated = std::string(OSPREY_BUILD_ROOT) + "/parsers/native/generated/";

std::string read_text(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The numbers of a table "<name>[...] = { ... } ;" of a generated scanner.
std::vector<long> numbers_of(std::string const& text, std::string const& name) {
    std::vector<long> values;
    std::size_t const head = text.find(" " + name + "[");
    if (head == std::string::npos) {
        return values;
    }
    std::size_t const end = text.find("} ;", head);
    for (std::size_t i = text.find('=', head) + 1; i < end;) {
        if (text[i] == '-' || (text[i] >= '0' && text[i] <= '9')) {
            char* stop = nullptr;
            values.push_back(std::strtol(text.c_str() + i, &stop, 10));
            i = static_cast<std::size_t>(stop - text.c_str());
        } else {
            ++i;
        }
    }
    return values;
}

struct automaton {
    std::vector<long> next;
    std::vector<long> accept;
    std::vector<long> byte_class;
    std::size_t classes = 0;
    std::map<std::string, std::size_t> conditions;

    explicit automaton(std::string const& path) {
        std::string const text = read_text(path);
        next = numbers_of(text, "yy_nxt");
        accept = numbers_of(text, "yy_accept");
        byte_class = numbers_of(text, "yy_ec");
        classes = accept.empty() ? 0 : next.size() / accept.size();
        std::istringstream lines(text.substr(text.find("#define INITIAL 0")));
        std::string hash, name;
        std::size_t number = 0;
        while (lines >> hash >> name >> number && hash == "#define" &&
               number == conditions.size()) {
            conditions.emplace(name, number);
        }
    }
    [[nodiscard]] long at(std::size_t state, std::size_t cls) const {
        return next[state * classes + cls];
    }
    [[nodiscard]] std::size_t starts() const { return 2 * conditions.size() + 1; }
};

// Every state reached from a start state corresponds to one of the other automaton, reached by
// the same characters: the same accepting rule, and from it transitions of the same sign into
// corresponding states. The start states (their numbers are computed by the code) and the jam
// state correspond to themselves.
TEST(scanner_states, the_placed_scanner_is_the_automaton_flex_made) {
    automaton const made(glGenerated + "voltaic3_scanner_flex.cpp");
    automaton const placed(glGenerated + "voltaic3_scanner.cpp");
    ASSERT_GT(made.accept.size(), made.starts());
    ASSERT_EQ(made.accept.size() * made.classes, made.next.size());
    ASSERT_EQ(placed.next.size(), made.next.size());
    ASSERT_EQ(placed.accept.size(), made.accept.size());
    ASSERT_EQ(placed.byte_class, made.byte_class);
    ASSERT_EQ(placed.conditions, made.conditions);

    std::vector<long> to_placed(made.accept.size(), -1);
    std::deque<std::size_t> queue;
    for (std::size_t s = 0; s < made.starts(); ++s) {
        to_placed[s] = static_cast<long>(s);
        queue.push_back(s);
    }
    std::size_t reached = 0;
    std::size_t wrong = 0;
    while (!queue.empty() && wrong < 10) {
        std::size_t const m = queue.front();
        queue.pop_front();
        auto const p = static_cast<std::size_t>(to_placed[m]);
        ++reached;
        if (made.accept[m] != placed.accept[p]) {
            ADD_FAILURE() << "state " << m << " (placed " << p << ") accepts another rule";
            ++wrong;
        }
        for (std::size_t c = 0; c < made.classes; ++c) {
            long const mt = made.at(m, c);
            long const pt = placed.at(p, c);
            if ((mt < 0) != (pt < 0) || (mt == 0) != (pt == 0)) {
                ADD_FAILURE() << "state " << m << ", class " << c << ": " << mt << " against "
                              << pt;
                ++wrong;
                continue;
            }
            auto const mn = static_cast<std::size_t>(mt < 0 ? -mt : mt);
            long const pn = pt < 0 ? -pt : pt;
            if (to_placed[mn] < 0) {
                to_placed[mn] = pn;
                queue.push_back(mn);
            } else if (to_placed[mn] != pn) {
                ADD_FAILURE() << "state " << mn << " placed at " << to_placed[mn] << " and at "
                              << pn;
                ++wrong;
            }
        }
    }
    EXPECT_EQ(wrong, 0U);
    EXPECT_GT(reached, made.accept.size() / 2) << "most states are reached from the start states";
}

// The states of the list lie at the front: each name of the list that still leads somewhere
// (a changed rule may leave a name stale: it is skipped) leads, in the placed scanner, to a row
// before the end of the listed ones (the start states come first).
TEST(scanner_states, the_listed_states_come_first) {
    automaton const placed(glGenerated + "voltaic3_scanner.cpp");
    std::ifstream list(std::string(OSPREY_SOURCE_ROOT) +
                       "/parsers/native/src/scanner/hot_states.txt");
    ASSERT_TRUE(list.good());
    std::size_t listed = 0;
    std::vector<std::size_t> rows;
    for (std::string line; std::getline(list, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        ++listed;
        std::size_t const tab = line.find('\t');
        std::string condition = line.substr(0, tab);
        std::size_t bol = 0;
        if (condition.back() == '^') {
            condition.pop_back();
            bol = 1;
        }
        auto const found = placed.conditions.find(condition);
        if (found == placed.conditions.end()) {
            continue; // a condition since removed
        }
        std::size_t state = 1 + 2 * found->second + bol;
        std::string const path = line.substr(tab + 1);
        for (std::size_t i = 0; i < path.size() && state != 0; ++i) {
            unsigned char byte = static_cast<unsigned char>(path[i]);
            if (byte == '\\') {
                byte = static_cast<unsigned char>(std::stoi(path.substr(i + 2, 2), nullptr, 16));
                i += 3;
            }
            long const to = placed.at(state, static_cast<std::size_t>(placed.byte_class[byte]));
            state = static_cast<std::size_t>(to < 0 ? -to : to);
        }
        if (state != 0) {
            rows.push_back(state);
        }
    }
    ASSERT_GT(listed, 100U);
    EXPECT_GT(rows.size(), listed / 2) << "most names still lead to a state";
    std::size_t late = 0;
    for (std::size_t const row : rows) {
        late += row >= placed.starts() + listed ? 1 : 0;
    }
    EXPECT_EQ(late, 0U) << "of " << listed;
}

} // namespace
