// Renumbers the states of the native dialect's generated scanner so that the states common
// netlists pass through lie together at the start of the transition table.
//
//   voltaic3_state_order order <hot states> <flex output> <scanner>   (the build's step)
//   voltaic3_state_order keys <flex output> <state numbers>          (writes hot states)
//
// The full table (a row of next states per state) is some 1.5 MB, and a parse passes through
// a few hundred of its 7800 states. Numbered as flex built them, those rows lie all over the
// table, so every run faults in nearly all of it; grouped, a few pages. The scanner is the same
// automaton: start states keep their numbers (the code computes them from the condition), the
// jam state stays 0, a transition keeps its sign (negative: the match ends there), and each
// state keeps its accepting rule. Only where each row lies changes.
//
// Hot states are named by where they are reached, not by their number, which changes whenever
// a rule does: a condition (with "^" for the start at the beginning of a line) and the text
// whose characters lead there from it. A name that no longer leads anywhere is skipped.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A table of the generated scanner: where its numbers lie in the text, and the numbers.
struct table {
    std::size_t begin = 0; // the first character after the "=" of its definition
    std::size_t end = 0;   // its closing "} ;"
    std::string type;      // flex_int16_t or flex_int32_t
    std::vector<long> values;
};

std::string read_file(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(std::string const& path, std::string const& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

// The numbers of the table defined by "static const <type> <name>[", in text order.
table find_table(std::string const& text, std::string const& name) {
    table found;
    for (char const* type : {"flex_int16_t", "flex_int32_t", "YY_CHAR"}) {
        std::string const head = std::string("static const ") + type + " " + name + "[";
        std::size_t const at = text.find(head);
        if (at != std::string::npos) {
            found.type = type;
            found.begin = text.find('=', at) + 1;
            break;
        }
    }
    if (found.type.empty()) {
        throw std::runtime_error("no table " + name + " in the scanner (not full tables?)");
    }
    found.end = text.find("} ;", found.begin);
    if (found.end == std::string::npos) {
        throw std::runtime_error("table " + name + " has no end");
    }
    for (std::size_t i = found.begin; i < found.end;) {
        char const c = text[i];
        if (c == '-' || (c >= '0' && c <= '9')) {
            char* stop = nullptr;
            found.values.push_back(std::strtol(text.c_str() + i, &stop, 10));
            i = static_cast<std::size_t>(stop - text.c_str());
        } else {
            ++i;
        }
    }
    return found;
}

struct scanner {
    std::string text;
    table next;   // yy_nxt: states x classes
    table accept; // yy_accept: one per state
    std::vector<int> byte_class;
    std::size_t classes = 0;
    std::size_t states = 0;
    std::map<std::string, int> conditions; // start conditions by name

    explicit scanner(std::string const& path) : text(read_file(path)) {
        next = find_table(text, "yy_nxt");
        accept = find_table(text, "yy_accept");
        table const ec = find_table(text, "yy_ec");
        std::size_t const dims = text.find("yy_nxt[][");
        classes = std::stoul(text.substr(dims + 9));
        states = accept.values.size();
        if (classes == 0 || next.values.size() != states * classes || ec.values.size() != 256) {
            throw std::runtime_error("unexpected table sizes in the scanner");
        }
        byte_class.assign(ec.values.begin(), ec.values.end());
        // The conditions are numbered by "#define NAME n" lines from INITIAL on.
        std::size_t at = text.find("#define INITIAL 0");
        while (at != std::string::npos && text.compare(at, 8, "#define ") == 0) {
            std::size_t const name_end = text.find(' ', at + 8);
            std::size_t const line_end = text.find('\n', at);
            std::string const name = text.substr(at + 8, name_end - at - 8);
            int const number = std::stoi(text.substr(name_end + 1, line_end - name_end - 1));
            if (number != static_cast<int>(conditions.size())) {
                break;
            }
            conditions.emplace(name, number);
            at = line_end + 1;
        }
        if (conditions.empty() || fixed_states() > states) {
            throw std::runtime_error("no start conditions in the scanner");
        }
    }

    // The jam state and the start states (1 + 2 c, one more at the beginning of a line).
    [[nodiscard]] std::size_t fixed_states() const { return 2 * conditions.size() + 1; }
    [[nodiscard]] long at(std::size_t state, std::size_t cls) const {
        return next.values[state * classes + cls];
    }
};

// The character a class is written with in a hot state's name: a lower-case letter or digit
// when the class has one (the scanner ignores case), else a printable one, else any.
std::vector<int> class_letters(scanner const& s) {
    std::vector<int> letter(s.classes, -1);
    auto const rank = [](int b) {
        if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) {
            return 0;
        }
        return b > ' ' && b < 127 ? 1 : 2;
    };
    for (int b = 0; b < 256; ++b) {
        int& l = letter[static_cast<std::size_t>(s.byte_class[static_cast<std::size_t>(b)])];
        if (l < 0 || rank(b) < rank(l)) {
            l = b;
        }
    }
    return letter;
}

std::string escaped(std::string const& raw) {
    std::string out;
    for (unsigned char const c : raw) {
        if (c > ' ' && c < 127 && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02x", c);
            out += code;
        }
    }
    return out;
}

std::string unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// keys: the name of each listed state, by the shortest text that reaches it from the first
// start state that does (conditions in their order).
int write_keys(std::string const& flex_output, std::string const& numbers) {
    scanner const s(flex_output);
    std::vector<int> const letter = class_letters(s);
    std::vector<std::string> name(s.states);
    std::vector<bool> named(s.states, false);
    std::vector<std::pair<std::string, int>> by_number(s.conditions.begin(), s.conditions.end());
    std::sort(by_number.begin(), by_number.end(),
              [](auto const& a, auto const& b) { return a.second < b.second; });
    std::deque<std::size_t> queue;
    for (auto const& [condition, number] : by_number) {
        for (int bol = 0; bol < 2; ++bol) {
            std::size_t const start =
                1 + 2 * static_cast<std::size_t>(number) + static_cast<std::size_t>(bol);
            if (!named[start]) {
                named[start] = true;
                name[start] = condition + (bol != 0 ? "^" : "") + "\t";
                queue.push_back(start);
            }
        }
    }
    while (!queue.empty()) {
        std::size_t const from = queue.front();
        queue.pop_front();
        for (std::size_t cls = 0; cls < s.classes; ++cls) {
            long const to = s.at(from, cls);
            auto const state = static_cast<std::size_t>(to < 0 ? -to : to);
            if (state == 0 || named[state] || letter[cls] < 0) {
                continue;
            }
            named[state] = true;
            name[state] = name[from] + escaped(std::string(1, static_cast<char>(letter[cls])));
            if (to > 0) {
                queue.push_back(state);
            }
        }
    }
    std::ifstream in(numbers);
    std::size_t state = 0;
    while (in >> state) {
        if (state >= s.fixed_states() && state < s.states && named[state]) {
            std::cout << name[state] << '\n';
        }
    }
    return 0;
}

// The state a hot state's name leads to, or 0.
std::size_t walk(scanner const& s, std::string const& line) {
    std::size_t const tab = line.find('\t');
    if (tab == std::string::npos) {
        return 0;
    }
    std::string condition = line.substr(0, tab);
    std::size_t bol = 0;
    if (!condition.empty() && condition.back() == '^') {
        condition.pop_back();
        bol = 1;
    }
    auto const found = s.conditions.find(condition);
    if (found == s.conditions.end()) {
        return 0;
    }
    std::size_t state = 1 + 2 * static_cast<std::size_t>(found->second) + bol;
    std::string const path = unescaped(std::string_view(line).substr(tab + 1));
    for (std::size_t i = 0; i < path.size(); ++i) {
        auto const byte = static_cast<unsigned char>(path[i]);
        long const to = s.at(state, static_cast<std::size_t>(s.byte_class[byte]));
        if (to == 0 || (to < 0 && i + 1 != path.size())) {
            return 0;
        }
        state = static_cast<std::size_t>(to < 0 ? -to : to);
    }
    return state;
}

// The table's text in flex's layout: rows of ten numbers, a blank line every ten rows.
std::string numbers_text(std::vector<long> const& values, std::size_t from, std::size_t count) {
    std::string out;
    char number[16];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(number, sizeof number, "%5ld", values[from + i]);
        out += number;
        if (i + 1 != count) {
            out += ',';
            if ((i + 1) % 10 == 0) {
                out += (i + 1) % 100 == 0 ? "\n\n    " : "\n    ";
            }
        }
    }
    return out;
}

// The text with flex's line directives that name its own file naming the output, at the lines
// they now stand on (the tables' text changed length).
std::string relined(std::string const& text, std::string const& flex_output,
                    std::string const& output) {
    std::string const own = "\"" + flex_output + "\"";
    std::string out;
    std::size_t line = 1;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string_view const row(text.data() + at, end - at);
        if (row.rfind("#line ", 0) == 0 && row.find(own) != std::string_view::npos) {
            out += "#line " + std::to_string(line + 1) + " \"" + output + "\"\n";
        } else {
            out += row;
        }
        ++line;
        at = end;
    }
    return out;
}

int write_ordered(std::string const& hot_list, std::string const& flex_output,
                  std::string const& output) {
    scanner const s(flex_output);
    // New place of each state: the fixed ones stay, the hot ones follow in the list's order,
    // then every other state in flex's order.
    std::vector<std::size_t> place(s.states, s.states);
    std::size_t next_place = s.fixed_states();
    for (std::size_t k = 0; k < next_place; ++k) {
        place[k] = k;
    }
    std::ifstream hot(hot_list);
    if (!hot) {
        throw std::runtime_error("cannot read " + hot_list);
    }
    std::size_t listed = 0;
    std::size_t found = 0;
    for (std::string line; std::getline(hot, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        ++listed;
        std::size_t const state = walk(s, line);
        if (state != 0 && place[state] == s.states) {
            place[state] = next_place++;
            ++found;
        }
    }
    for (std::size_t k = 0; k < s.states; ++k) {
        if (place[k] == s.states) {
            place[k] = next_place++;
        }
    }
    std::vector<long> next(s.next.values.size());
    std::vector<long> accept(s.states);
    for (std::size_t k = 0; k < s.states; ++k) {
        std::size_t const row = place[k];
        accept[row] = s.accept.values[k];
        for (std::size_t cls = 0; cls < s.classes; ++cls) {
            long const to = s.at(k, cls);
            auto const target = static_cast<std::size_t>(to < 0 ? -to : to);
            auto const moved = static_cast<long>(place[target]);
            next[row * s.classes + cls] = to < 0 ? -moved : moved;
        }
    }
    std::string rows = "\n    {\n";
    for (std::size_t k = 0; k < s.states; ++k) {
        rows += "    {\n    " + numbers_text(next, k * s.classes, s.classes) + "\n    },\n\n";
    }
    rows += "    ";
    std::string const accepts = "\n    {   " + numbers_text(accept, 0, s.states) + "\n    ";
    // The later table first, so that the earlier one's offsets still hold.
    std::string text = s.text;
    auto const replace = [&text](table const& t, std::string const& with) {
        text.replace(t.begin, t.end - t.begin, with);
    };
    if (s.accept.begin > s.next.begin) {
        replace(s.accept, accepts);
        replace(s.next, rows);
    } else {
        replace(s.next, rows);
        replace(s.accept, accepts);
    }
    text = "/* States renumbered: " + std::to_string(found) + " of " + std::to_string(listed) +
           " hot states first. */\n" + text;
    write_file(output, relined(text, flex_output, output));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        std::vector<std::string> const args(argv + 1, argv + argc);
        if (args.size() == 4 && args[0] == "order") {
            return write_ordered(args[1], args[2], args[3]);
        }
        if (args.size() == 3 && args[0] == "keys") {
            return write_keys(args[1], args[2]);
        }
        std::cerr << "usage: voltaic3_state_order order <hot states> <flex output> <scanner>\n"
                     "       voltaic3_state_order keys <flex output> <state numbers>\n";
    } catch (std::exception const& e) {
        std::cerr << "voltaic3_state_order: " << e.what() << '\n';
    }
    return 1;
}
