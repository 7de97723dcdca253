// The HDL file record: settings, file type, extraction, include files, source preparation
// and the discipline, parameter-set and connect-rules readers.
#include "granite/circuit/hierarchical/hdl_file.h"

#include "granite/circuit/hierarchical/errors.h"

#include "channels.h"
#include "hdl_text.h"
#include "item_keys.h"

#include <osprey/info.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace granite::circuit::hierarchy {

namespace fs = std::filesystem;

hdl_file::hdl_file(std::string const& file_path) : path(file_path) {
    extract_file_type(file_path);
}

hdl_file::hdl_file(hdl_file const& other) : object() {
    clone(other);
}

hdl_file& hdl_file::operator=(hdl_file const& other) {
    if (this != &other) {
        object::clear();
        clone(other);
    }
    return *this;
}

hdl_file::~hdl_file() = default;

void hdl_file::clone(hdl_file const& other) {
    if (this == &other) {
        return;
    }
    module_aliases = other.module_aliases;
    paramset_aliases = other.paramset_aliases;
    connect_module_aliases = other.connect_module_aliases;
    connect_rules_aliases = other.connect_rules_aliases;
    modules = other.modules;
    paramsets = other.paramsets;
    connect_modules = other.connect_modules;
    connect_rules = other.connect_rules;
    disciplines = other.disciplines;
    include_directories = other.include_directories;
    key = other.key;
    path = other.path;
    options = other.options;
    aliased_module = other.aliased_module;
    alias = other.alias;
    type = other.type;
    digital = other.digital;
    forced = other.forced;
    extraction_call = other.extraction_call;
    extracted = other.extracted;
    macros = other.macros;
    object::clone(other);
}

void hdl_file::clear() {
    for (auto* map :
         {&module_aliases, &paramset_aliases, &connect_module_aliases, &connect_rules_aliases}) {
        map->aliases.clear();
    }
    modules.clear();
    paramsets.clear();
    connect_modules.clear();
    connect_rules.clear();
    path.clear();
    options.clear();
    type = ftNone;
    forced = false;
    extraction_call = false;
    extracted = false;
    macros = nullptr;
    object::clear();
}

std::uint64_t hdl_file::get_mem_usage() const {
    constexpr std::uint64_t csEntry = 48; // a hash or tree node around an entry
    std::uint64_t bytes = sizeof(*this) + path.capacity() + options.capacity();
    for (auto const* map :
         {&module_aliases, &paramset_aliases, &connect_module_aliases, &connect_rules_aliases}) {
        bytes += map->get_mem_usage();
    }
    for (auto const* table : {&modules, &connect_modules}) {
        for (auto const& [name, module] : *table) {
            bytes += csEntry + name.capacity() + module.get_mem_usage();
        }
    }
    for (auto const& [name, set] : paramsets) {
        bytes += csEntry + sizeof(set) + name.capacity() + set.name.capacity() +
                 set.module.capacity() + set.key.capacity() + set.file.capacity() +
                 set.file_key.capacity();
    }
    for (auto const& [name, rules] : connect_rules) {
        bytes += csEntry + sizeof(rules) + name.capacity() + rules.name.capacity() +
                 rules.key.capacity() + rules.file.capacity() + rules.file_key.capacity();
    }
    for (auto const& [name, domain] : disciplines) {
        bytes += csEntry + name.capacity() + domain.capacity();
    }
    return bytes;
}

// ---- file type and extraction -------------------------------------------------------------------

void hdl_file::extract_file_type(std::string const& file_path) const {
    struct kind {
        char const* extension;
        et_file_type type;
        bool digital;
    };
    static constexpr kind csKinds[] = {
        {".va", ftVerilogA, false},     {".vams", ftVerilogAms, false}, {".v", ftVerilog, true},
        {".sv", ftSystemVerilog, true}, {".vhd", ftVhdl, true},         {".vhdl", ftVhdl, true},
        {".cml", ftLibrary, false},
    };
    std::string const lower = item_keys::to_lower(file_path);
    for (auto const& k : csKinds) {
        if (lower.ends_with(k.extension)) {
            type = k.type;
            digital = digital || k.digital;
            return;
        }
    }
}

namespace {

bool something_at(fs::path const& where) {
    std::error_code ignored;
    return fs::exists(where, ignored);
}

} // namespace

bool hdl_file::extract() const {
    if (extracted) {
        return true;
    }
    extracted = true;
    if (!something_at(path)) {
        throw invalid_hdl_file_path(path);
    }
    switch (type) {
    case ftLibrary:
        return extract_from_library();
    case ftVerilogA:
    case ftVerilogAms:
    case ftVerilog:
        return extract_from_source();
    case ftSystemVerilog:
    case ftVhdl:
        return true;
    default:
        throw invalid_hdl_file_extension(path);
    }
}

bool hdl_file::extract_from_source() const {
    // The reading works on a copy, so the circuit's macros never change.
    hdl_macros const local = macros != nullptr ? *macros : hdl_macros();
    return extract_from_file(path, local);
}

bool hdl_file::extract_from_file(std::string const& /*file_path*/,
                                 hdl_macros const& /*macros*/) const {
    channels::error().do_named_packet("HCO-7");
    return true;
}

bool hdl_file::extract_from_library() const {
    channels::error().do_named_packet("HCO-7");
    return true;
}

std::string hdl_file::find_include_file(std::string const& current_file,
                                        std::string const& name) const {
    if (!name.empty() && name.front() == '/') {
        return something_at(name) ? name : std::string();
    }
    std::vector<fs::path> candidates;
    candidates.push_back(fs::path(current_file).parent_path() / name);
    // Without an installation root there is no "include" directory to look in.
    if (std::string const& root = osprey::info::instance().get_root(); !root.empty()) {
        candidates.emplace_back(root + "/include/" + name);
    }
    for (auto const& directory : include_directories) {
        candidates.push_back(fs::path(directory) / name);
    }
    for (auto const& candidate : candidates) {
        if (something_at(candidate)) {
            return candidate.string();
        }
    }
    channels::error().do_named_packet("HCO-6", name, current_file);
    throw invalid_hdl_file(path);
}

// ---- source preparation -------------------------------------------------------------------------

void hdl_file::massage_line(std::string& line, bool& in_block_comment) {
    // start: where the open comment began in this line (0 when it began on an earlier line).
    std::size_t start = 0;
    std::size_t search_from = 0; // where its "*/" may be, just after its "/*"
    std::size_t i = 0;
    bool in_string = false;
    for (;;) {
        if (in_block_comment) {
            auto const close = line.find("*/", search_from);
            if (close == std::string::npos) {
                line.erase(start);
                break;
            }
            line.erase(start, close + 2 - start);
            in_block_comment = false;
            i = 0;
            in_string = false;
            continue;
        }
        if (i >= line.size()) {
            break;
        }
        char const c = line[i];
        char const next = i + 1 < line.size() ? line[i + 1] : '\0';
        if (in_string) {
            in_string = c != '"';
            ++i;
        } else if (c == '"') {
            in_string = true;
            ++i;
        } else if (c == '/' && next == '/') {
            line.erase(i);
            break;
        } else if (c == '/' && next == '*') {
            in_block_comment = true;
            start = i;
            search_from = i + 2;
        } else {
            ++i;
        }
    }
    line = hdl_text::trim(line);
    if (!in_block_comment) {
        line += ' ';
    }
}

void hdl_file::massage_block(std::string& text, hdl_macros const& macros_in_force) {
    // Closed comments and attributes as [first, last) ranges, in the order found.
    std::vector<std::pair<std::size_t, std::size_t>> removed;
    enum { evText, evComment, evAttribute } state = evText;
    bool in_string = false;
    std::size_t opened = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char const c = text[i];
        char const next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '"') {
            in_string = !in_string;
            continue;
        }
        if (in_string) {
            continue;
        }
        if (state == evText && (c == '/' || c == '(') && next == '*') {
            state = c == '/' ? evComment : evAttribute;
            opened = i;
            ++i;
        } else if ((state == evComment && c == '*' && next == '/') ||
                   (state == evAttribute && c == '*' && next == ')')) {
            removed.emplace_back(opened, i + 2);
            state = evText;
            ++i;
        }
    }
    for (auto range = removed.rbegin(); range != removed.rend(); ++range) {
        text.erase(range->first, range->second - range->first);
    }
    macros_in_force.resolve_macros(text);
}

// ---- statement readers --------------------------------------------------------------------------

void hdl_file::extract_discipline_from_source(std::string const& file_name, std::string& text,
                                              hdl_macros const& macros_in_force) {
    massage_block(text, macros_in_force);
    std::vector<std::string> const tokens = hdl_text::split(text, ",;()={}\"");
    std::string name;
    std::string domain = "continuous";
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] == "discipline" && i + 1 < tokens.size()) {
            name = hdl_text::unescape(tokens[++i]);
        } else if (tokens[i] == "domain" && i + 1 < tokens.size()) {
            domain = hdl_text::unescape(tokens[++i]);
            while (i + 1 < tokens.size() && tokens[i + 1] != ";") {
                ++i;
            }
        }
    }
    if (!disciplines.emplace(name, domain).second) {
        throw duplicate_hdl_discipline_in_file(name, file_name);
    }
}

namespace {

// The header of a statement: massaged, cut at its first ";", its keyword removed, trimmed.
std::string statement_header(std::string& text, hdl_macros const& macros, char const* keyword) {
    hdl_file::massage_block(text, macros);
    std::string header = hdl_text::trim(text.substr(0, text.find(';')));
    if (auto const at = header.find(keyword); at != std::string::npos) {
        header.erase(at, std::char_traits<char>::length(keyword));
    }
    return hdl_text::trim(header);
}

} // namespace

void hdl_file::extract_paramset_from_source(std::string const& /*file_name*/, std::string& text,
                                            hdl_macros const& macros_in_force) {
    std::string const header = statement_header(text, macros_in_force, "paramset");
    auto const blank = std::find_if(header.begin(), header.end(), [](char c) {
        return std::isspace(static_cast<unsigned char>(c)) != 0;
    });
    hdl_paramset set(std::string(header.begin(), blank));
    set.module = blank == header.end() ? header : hdl_text::trim(std::string(blank, header.end()));
    set.file = path;
    set.file_key = key;
    paramsets[set.name] = set;
}

void hdl_file::extract_connect_rules_from_source(std::string const& file_name, std::string& text,
                                                 hdl_macros const& macros_in_force) {
    hdl_connect_rules rules(statement_header(text, macros_in_force, "connectrules"));
    rules.file = path;
    rules.file_key = key;
    if (!connect_rules.emplace(rules.name, rules).second) {
        throw duplicate_hdl_connect_rules_in_file(rules.name, file_name);
    }
}

} // namespace granite::circuit::hierarchy
