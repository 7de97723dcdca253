/*
 * Gives instances that share a report key a digital module of their own. For each such instance,
 * process_report derives a new module name, adds an expand statement to the root subcircuit that
 * maps the instance to that name, writes a renamed copy of the module's source into a temporary
 * directory and has that copy extracted into the database. The statement and the copy must carry
 * the same name, so both take it from one module_name call. The helpers work line by line on the
 * text and do not parse the language.
 */
#include "granite/circuit/expander/digital_uniquifier.h"

#include "granite/circuit/expander/report.h"

#include <granite/circuit/ast2hco/hdl_walker.h>
#include <granite/circuit/flattened/file_system.h>
#include <granite/circuit/hierarchical/expand.h>
#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/circuit/hierarchical/subcircuit.h>

#include <osprey/output/proxy.h>
#include <osprey/temp_files.h>

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace granite::circuit::expansion {

namespace {

// Bounds the memory one line can take; copy_module gives up on a source with a longer line.
constexpr std::size_t csMaxLine = std::size_t(1) << 20U; // 1 MiB

osprey::output::proxy const& warn() {
    static osprey::output::proxy const fsChannel("granite/expander/warn");
    return fsChannel;
}

std::string lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Reads one line (without its newline) of at most csMaxLine bytes. 0: no more lines, 1: a
// line, 2: a longer line (not kept).
int read_line(std::istream& in, std::string& line) {
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    if (buffer == nullptr || !in.good()) {
        return 0;
    }
    bool any = false;
    for (;;) {
        int const c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            // Reading straight from the buffer does not touch the stream state, so the end is
            // recorded here; the next call then sees it and returns 0. A last line without a
            // newline is still delivered first.
            in.setstate(std::ios::eofbit);
            return any ? 1 : 0;
        }
        any = true;
        if (c == '\n') {
            return 1;
        }
        // Tested after the newline, so a line of exactly csMaxLine bytes is still accepted. The
        // rest of a longer line stays unread, and the caller has to stop there.
        if (line.size() == csMaxLine) {
            return 2;
        }
        line.push_back(static_cast<char>(c));
    }
}

// The line without its comments; `in_block` carries an open "/*" comment across lines.
std::string code_of(std::string const& line, bool& in_block) {
    std::string code;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Checked before the other markers, so "//" inside a block comment does not end the line.
        if (in_block) {
            if (line.compare(i, 2, "*/") == 0) {
                in_block = false;
                ++i;
            }
            continue;
        }
        if (line.compare(i, 2, "//") == 0) {
            break;
        }
        if (line.compare(i, 2, "/*") == 0) {
            in_block = true;
            ++i;
            continue;
        }
        code.push_back(line[i]);
    }
    return code;
}

// Where " " + name stands as a word in the line (compared without regard to case): followed
// by a blank, a tab, "(", "#", ";" or the line's end. Positions of the blank.
std::vector<std::size_t> name_positions(std::string const& lowered_line,
                                        std::string const& lowered_name) {
    std::vector<std::size_t> found;
    std::string const needle = " " + lowered_name;
    for (std::size_t at = lowered_line.find(needle); at != std::string::npos;
         at = lowered_line.find(needle, at + 1)) {
        // In "module inv(a, y);" the needle " inv" is found at 6 and after is 10, the "(", so it
        // counts. In "module inverter" the next character is "e", and the match is dropped.
        std::size_t const after = at + needle.size();
        if (after == lowered_line.size() || lowered_line[after] == ' ' ||
            lowered_line[after] == '\t' || lowered_line[after] == '(' ||
            lowered_line[after] == '#' || lowered_line[after] == ';') {
            found.push_back(at);
        }
    }
    return found;
}

// Needs ascending positions that do not overlap, as name_positions delivers them. For "module
// inv(a, y);" with position 6 and size 3 it copies "module ", adds the new name and goes on from
// 10 with "(a, y);". Positions found in the lowered line fit here because lowering keeps the
// length.
std::string renamed(std::string const& line, std::vector<std::size_t> const& positions,
                    std::size_t name_size, std::string const& new_name) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at : positions) {
        out.append(line, from, at + 1 - from);
        out += new_name;
        from = at + 1 + name_size;
    }
    out.append(line, from, std::string::npos);
    return out;
}

// Copies the module from the source into the copy under its new name; false when the source
// cannot be opened, holds no header of the module or has a line over 1 MiB.
bool copy_module(std::string const& source, std::string const& copy, std::string const& module,
                 std::string const& new_module) {
    std::ofstream out(copy, std::ios::out | std::ios::trunc);
    std::ifstream in(source);
    if (!in.is_open()) {
        return false;
    }
    std::string const lowered_module = lower(module);
    std::string line;
    bool started = false;
    bool in_block = false;
    for (;;) {
        int const got = read_line(in, line);
        if (got == 0) {
            // A source that ends without endmodule still counts as copied once the header was
            // seen.
            return started;
        }
        if (got == 2) {
            return false;
        }
        std::vector<std::size_t> const positions = name_positions(lower(line), lowered_module);
        if (!started) {
            // Lines before the header are skipped; the header needs "module" and the name on the
            // same line.
            if (line.find("module") == std::string::npos || positions.empty()) {
                continue;
            }
            started = true;
        }
        out << renamed(line, positions, module.size(), new_module) << '\n';
        // Comments are removed only for this test, so an endmodule inside one does not end the
        // copy; the written line keeps its comments.
        if (code_of(line, in_block).find("endmodule") != std::string::npos) {
            return true;
        }
    }
}

} // namespace

// Turns an instance name into a file name without path or shell characters: "x1.u[0]" becomes
// "x1___DOT___u___X5B___0___X5D___".
std::string digital_uniquifier::file_stem(std::string const& instance) {
    std::string stem;
    for (char const c : instance) {
        auto const u = static_cast<unsigned char>(c);
        if (c == '.') {
            stem += "___DOT___";
        } else if (std::isalnum(u) != 0 || c == '_' || c == '-') {
            stem.push_back(c);
        } else {
            // Two hex digits and the terminating null; the unsigned char value never needs more
            // digits.
            char hex[3];
            std::snprintf(hex, sizeof(hex), "%02X", static_cast<unsigned>(u));
            stem += "___X";
            stem += hex;
            stem += "___";
        }
    }
    return stem;
}

// Only the dots of the instance path are replaced: "inv" and "x1.u2" give
// "inv___VAMS___x1___DOT___u2".
std::string digital_uniquifier::module_name(std::string const& module,
                                            std::string const& instance) {
    std::string converted;
    for (char const c : instance) {
        if (c == '.') {
            converted += "___DOT___";
        } else {
            converted.push_back(c);
        }
    }
    return module + "___VAMS___" + converted;
}

// Escapes the regex characters and anchors both ends, so the pattern for "x1.u1" does not also
// match "x1.u10" or "x1_u1".
std::string digital_uniquifier::instance_pattern(std::string const& instance) {
    std::string pattern = "^";
    for (char const c : instance) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) {
            pattern.push_back('\\');
        }
        pattern.push_back(c);
    }
    pattern.push_back('$');
    return pattern;
}

void digital_uniquifier::process_report(report const& found, hierarchical& database) const {
    osprey::temp_files& temp = osprey::temp_files::instance();
    std::string const directory_name = "ams_uniquified";
    static_cast<void>(temp.mkdir(directory_name));
    std::string const directory = temp.get_unique_path(directory_name);

    for (auto const& [key, entries] : found.instances) {
        // A lone instance shares its module with no other entry of the key and keeps the original
        // name.
        if (entries.size() < 2) {
            continue;
        }
        for (report::instance_entry const& entry : entries) {
            std::string const new_module = module_name(entry.module, entry.name);

            hierarchy::expand statement;
            // Each statement carries the supply maps and sets of its own instance, so instances of
            // one module can keep different supplies.
            statement.inst = instance_pattern(entry.name);
            statement.master = entry.module;
            statement.new_master = new_module;
            statement.supply_map_high = entry.high_map;
            statement.supply_map_low = entry.low_map;
            statement.supplies_high = entry.high_set;
            statement.supplies_low = entry.low_set;
            database.get_writeable_root_subcircuit().body.expands.push_back(statement);

            std::string const copy = file_system::joined(
                directory, file_stem(entry.name) + file_system::extension(entry.file));
            if (!copy_module(entry.file, copy, entry.module, new_module)) {
                warn().do_named_packet("EXPANDER-63", entry.name, entry.module, entry.file);
            }
            // The output stream closed when copy_module returned, so the extraction reads a
            // flushed file.
            ast2hco::extract_hdl_file(copy, nullptr, "", "voltaic3", database, nullptr, false);
        }
    }
}

} // namespace granite::circuit::expansion
