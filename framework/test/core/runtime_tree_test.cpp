// The run-time tree's library search paths. The program, its shared libraries and plug-ins find
// one another relative to their own files only: an empty path element would make the loader
// search the current directory, so a library dropped beside a user's netlist would be loaded
// in place of ours, and an absolute path would tie the tree to the directory it was built in.

#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// In one read: the sanitizer build's libraries are hundreds of megabytes, which a character
// iterator took minutes over.
std::vector<char> read_all(fs::path const& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<char> bytes(static_cast<std::size_t>(fs::file_size(p)));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// A 64-bit ELF file read whole, with its header; throws when the file is not one.
struct elf_file {
    explicit elf_file(fs::path const& p) : path(p), bytes(read_all(p)) {
        if (bytes.size() < sizeof(Elf64_Ehdr) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0 ||
            bytes[EI_CLASS] != ELFCLASS64)
            throw std::runtime_error("not a 64-bit ELF file: " + p.string());
        std::memcpy(&header, bytes.data(), sizeof header);
    }
    // Section header i; throws when the table is cut short.
    Elf64_Shdr section(std::size_t i) const {
        Elf64_Shdr sh;
        std::size_t const at = header.e_shoff + i * header.e_shentsize;
        if (at + sizeof sh > bytes.size())
            throw std::runtime_error("section table cut: " + path.string());
        std::memcpy(&sh, bytes.data() + at, sizeof sh);
        return sh;
    }
    fs::path path;
    std::vector<char> bytes;
    Elf64_Ehdr header{};
};

struct dynamic_section {
    std::vector<Elf64_Dyn> entries;
    std::string strings; // the string table the entries' texts point into
};

// The dynamic section of a 64-bit ELF file; throws when the file is not a 64-bit ELF object.
dynamic_section read_dynamic(fs::path const& p) {
    elf_file const f(p);
    auto const& b = f.bytes;
    auto const& eh = f.header;
    auto section = [&](std::size_t i) { return f.section(i); };
    dynamic_section out;
    for (std::size_t i = 0; i < eh.e_shnum; ++i) {
        auto const dyn = section(i);
        if (dyn.sh_type != SHT_DYNAMIC)
            continue;
        auto const str = section(dyn.sh_link);
        if (str.sh_offset + str.sh_size > b.size())
            throw std::runtime_error("string table cut: " + p.string());
        out.strings.assign(b.data() + str.sh_offset, str.sh_size);
        for (std::size_t at = dyn.sh_offset; at + sizeof(Elf64_Dyn) <= dyn.sh_offset + dyn.sh_size;
             at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn d;
            std::memcpy(&d, b.data() + at, sizeof d);
            if (d.d_tag == DT_NULL)
                break;
            out.entries.push_back(d);
        }
    }
    return out;
}

// The texts of the dynamic-section entries with one of the tags, in file order.
std::vector<std::string> dynamic_texts(fs::path const& p,
                                       std::initializer_list<std::int64_t> tags) {
    auto const dyn = read_dynamic(p);
    std::vector<std::string> out;
    for (auto const& d : dyn.entries)
        if (std::find(tags.begin(), tags.end(), d.d_tag) != tags.end())
            out.emplace_back(dyn.strings.c_str() + d.d_un.d_val);
    return out;
}

// Whether the loader binds every symbol of the file as it loads it, whatever the caller asks.
bool binds_at_load(fs::path const& p) {
    for (auto const& d : read_dynamic(p).entries) {
        if (d.d_tag == DT_BIND_NOW)
            return true;
        if (d.d_tag == DT_FLAGS && (d.d_un.d_val & DF_BIND_NOW) != 0)
            return true;
        if (d.d_tag == DT_FLAGS_1 && (d.d_un.d_val & DF_1_NOW) != 0)
            return true;
    }
    return false;
}

// What the loader's check of every binding of a file (ldd -r) prints.
std::string binding_check(fs::path const& p) {
    std::string const command = "ldd -r '" + p.string() + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    std::string out;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0;)
        out.append(chunk, n);
    return out;
}

#ifdef OSPREY_TEST_SETTLED_WEAK
// Calls `take` with each symbol of the dynamic symbol table of a 64-bit ELF file and its name
// (names past the string table are skipped).
template <typename F> void for_each_dynamic_symbol(fs::path const& p, F&& take) {
    elf_file const f(p);
    auto const& b = f.bytes;
    for (std::size_t i = 0; i < f.header.e_shnum; ++i) {
        auto const syms = f.section(i);
        if (syms.sh_type != SHT_DYNSYM)
            continue;
        auto const str = f.section(syms.sh_link);
        if (syms.sh_offset + syms.sh_size > b.size() || str.sh_offset + str.sh_size > b.size())
            throw std::runtime_error("symbol table cut: " + p.string());
        for (std::size_t at = syms.sh_offset;
             at + sizeof(Elf64_Sym) <= syms.sh_offset + syms.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, b.data() + at, sizeof sym);
            if (sym.st_name < str.sh_size)
                take(sym, b.data() + str.sh_offset + sym.st_name);
        }
    }
}
#endif

#ifdef OSPREY_TEST_SETTLED_WEAK
// The names of the undefined weak symbols of a 64-bit ELF file's dynamic symbol table.
std::vector<std::string> undefined_weak_symbols(fs::path const& p) {
    std::vector<std::string> out;
    for_each_dynamic_symbol(p, [&](Elf64_Sym const& sym, char const* name) {
        if (sym.st_shndx == SHN_UNDEF && ELF64_ST_BIND(sym.st_info) == STB_WEAK)
            out.emplace_back(name);
    });
    return out;
}
#endif

#ifdef OSPREY_TEST_HOT_TEXT
// Calls take(symbol, name) for each symbol of the given type that a 64-bit ELF file's full
// symbol table places in the named section; throws when the file has no such section or no
// symbol table.
template <class F>
void for_each_symbol_in(fs::path const& p, char const* section_name, unsigned type, F&& take) {
    elf_file const f(p);
    auto const& b = f.bytes;
    auto const names = f.section(f.header.e_shstrndx);
    std::optional<std::size_t> wanted;
    std::optional<Elf64_Shdr> symbols;
    for (std::size_t i = 0; i < f.header.e_shnum; ++i) {
        auto const sh = f.section(i);
        if (sh.sh_name < names.sh_size && names.sh_offset + names.sh_size <= b.size() &&
            std::strcmp(b.data() + names.sh_offset + sh.sh_name, section_name) == 0)
            wanted = i;
        if (sh.sh_type == SHT_SYMTAB)
            symbols = sh;
    }
    if (!wanted || !symbols)
        throw std::runtime_error(std::string("no ") + section_name +
                                 " or no symbol table: " + p.string());
    auto const strings = f.section(symbols->sh_link);
    if (symbols->sh_offset + symbols->sh_size > b.size() ||
        strings.sh_offset + strings.sh_size > b.size())
        throw std::runtime_error("symbol table cut: " + p.string());
    for (std::size_t at = symbols->sh_offset;
         at + sizeof(Elf64_Sym) <= symbols->sh_offset + symbols->sh_size; at += sizeof(Elf64_Sym)) {
        Elf64_Sym sym;
        std::memcpy(&sym, b.data() + at, sizeof sym);
        if (ELF64_ST_TYPE(sym.st_info) == type && sym.st_shndx == *wanted &&
            sym.st_name < strings.sh_size)
            take(sym, b.data() + strings.sh_offset + sym.st_name);
    }
}

// The names of the functions in a 64-bit ELF file's .text, in the order of their addresses.
std::vector<std::string> text_functions(fs::path const& p) {
    std::vector<std::pair<std::uint64_t, std::string>> functions;
    for_each_symbol_in(p, ".text", STT_FUNC, [&](Elf64_Sym const& sym, char const* name) {
        functions.emplace_back(sym.st_value, name);
    });
    std::sort(functions.begin(), functions.end());
    std::vector<std::string> out;
    for (auto& [address, name] : functions)
        out.push_back(std::move(name));
    return out;
}

// The name of the data object at the highest address of a 64-bit ELF file's .rodata; throws
// when there is none.
std::string last_read_only_object(fs::path const& p) {
    std::optional<std::pair<std::uint64_t, std::string>> last;
    for_each_symbol_in(p, ".rodata", STT_OBJECT, [&](Elf64_Sym const& sym, char const* name) {
        if (!last || sym.st_value > last->first)
            last.emplace(sym.st_value, name);
    });
    if (!last)
        throw std::runtime_error("no object in .rodata: " + p.string());
    return last->second;
}
#endif

std::vector<fs::path> shared_objects(fs::path const& dir) {
    std::vector<fs::path> out;
    if (!fs::exists(dir))
        return out;
    for (auto const& e : fs::directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() == ".so")
            out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// The DT_RUNPATH (or DT_RPATH) text of a 64-bit ELF file; nullopt when it has none.
std::optional<std::string> search_path(fs::path const& p) {
    auto const texts = dynamic_texts(p, {DT_RUNPATH, DT_RPATH});
    if (texts.empty())
        return std::nullopt;
    return texts.front();
}

std::vector<std::string> elements(std::string const& path) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
        auto const to = path.find(':', from);
        out.push_back(path.substr(from, to == std::string::npos ? std::string::npos : to - from));
        if (to == std::string::npos)
            return out;
        from = to + 1;
    }
}

} // namespace

TEST(runtime_tree, libraries_plug_ins_and_the_program_search_only_beside_themselves) {
    fs::path const root = OSPREY_BUILD_ROOT;
    std::vector<fs::path> files{root / "bin" / "l64" / "osprey"};
    for (auto const* dir : {"lib", "plugins"})
        for (auto const& e : fs::directory_iterator(root / dir))
            if (e.is_regular_file() && e.path().extension() == ".so")
                files.push_back(e.path());
    ASSERT_GT(files.size(), 2U);
    for (auto const& f : files) {
        auto const path = search_path(f);
        ASSERT_TRUE(path.has_value()) << f;
        for (auto const& e : elements(*path))
            EXPECT_EQ(e.rfind("$ORIGIN", 0), 0U) << f << ": \"" << *path << "\"";
    }
}

TEST(runtime_tree, an_empty_element_is_seen) {
    EXPECT_EQ(elements("$ORIGIN:"), (std::vector<std::string>{"$ORIGIN", ""}));
    EXPECT_EQ(elements("$ORIGIN/../lib"), (std::vector<std::string>{"$ORIGIN/../lib"}));
}

// Every run loads the framework and the simulator's engine: the libraries they need are mapped,
// relocated and searched by the loader at each start. The XML parser (with ICU, zlib and liblzma)
// serves help topics and node-mapping files only and comes with its companion when first used.
TEST(runtime_tree, the_libraries_of_every_run_need_no_xml_parser) {
    fs::path const lib = fs::path(OSPREY_BUILD_ROOT) / "lib";
    for (auto const* name : {"libosprey.so", "libvoltaic_solver.so"}) {
        // A build of some components only may lack the engine.
        if (std::string(name) != "libosprey.so" && !fs::exists(lib / name))
            continue;
        auto const needed = dynamic_texts(lib / name, {DT_NEEDED});
        ASSERT_FALSE(needed.empty()) << name;
        for (auto const& n : needed)
            EXPECT_EQ(n.find("libxml2"), std::string::npos) << name << " needs " << n;
    }
    auto const companion = dynamic_texts(lib / "libosprey_xml.so", {DT_NEEDED});
    EXPECT_NE(std::find_if(companion.begin(), companion.end(),
                           [](std::string const& n) { return n.rfind("libxml2", 0) == 0; }),
              companion.end());
}

// Some dependencies serve a few features only and come with a companion library of ours, opened
// through the platform layer when first used: no other library or plug-in of the tree, and not
// the program, may name them, or every start would map and relocate them.
// - Boost.Regex brings ICU (three libraries, a sixth of the loader's symbol look-ups at a start):
//   opened with the first pattern compiled.
// - Boost.Filesystem serves the IBIS, ageing and digital-module files of some circuits: opened
//   with the circuit libraries' first such query (a plug-in may load it for its own use).
// - PCRE matches the net-assertion rules' patterns only: opened at the first match.
TEST(runtime_tree, dependencies_opened_at_first_use_are_named_by_their_companion_only) {
    struct row {
        char const* companion;
        std::vector<char const*> dirs;      // whose objects must not name the dependency
        std::vector<char const*> libraries; // the dependency; the companion names the first
        bool optional;                      // a build of some components only may lack it
    };
    std::vector<row> const rows = {
        {"libosprey_regex.so", {"lib", "plugins"}, {"libboost_regex", "libicu"}, false},
        {"libgranite_file_system.so", {"lib"}, {"libboost_filesystem"}, true},
        {"libvoltaic_net_patterns.so", {"lib", "plugins"}, {"libpcre"}, true},
    };
    fs::path const root = OSPREY_BUILD_ROOT;
    for (auto const& r : rows) {
        SCOPED_TRACE(r.companion);
        std::vector<fs::path> files{root / "bin" / "l64" / "osprey"};
        for (auto const* dir : r.dirs)
            for (auto const& f : shared_objects(root / dir))
                if (f.filename() != r.companion)
                    files.push_back(f);
        ASSERT_GT(files.size(), 2U);
        for (auto const& f : files)
            for (auto const& n : dynamic_texts(f, {DT_NEEDED}))
                for (auto const* library : r.libraries)
                    EXPECT_EQ(n.find(library), std::string::npos) << f << " needs " << n;
        fs::path const companion = root / "lib" / r.companion;
        if (r.optional && !fs::exists(companion))
            continue;
        auto const needed = dynamic_texts(companion, {DT_NEEDED});
        std::string const first = r.libraries.front();
        EXPECT_NE(std::find_if(needed.begin(), needed.end(),
                               [&first](std::string const& n) { return n.rfind(first, 0) == 0; }),
                  needed.end());
    }
}

// The platform layer opens plug-ins and companion libraries with lazy binding for the libraries
// they bring; they themselves are linked to bind every symbol as they are opened, so that one
// needing a symbol that no library provides is refused then, with the loader's message.
TEST(runtime_tree, plug_ins_and_companions_bind_their_own_symbols_as_they_are_opened) {
    fs::path const root = OSPREY_BUILD_ROOT;
    auto files = shared_objects(root / "plugins");
    for (auto const& f : shared_objects(root / "tests" / "plugins"))
        files.push_back(f);
    for (auto const* name : {"libosprey_xml.so", "libosprey_encryption.so", "libosprey_regex.so"})
        files.push_back(root / "lib" / name);
    // A build of some components only may lack these.
    for (auto const* name : {"libagedb_sqlite.so", "libvoltaic_matrix_zoltan.so",
                             "libgranite_file_system.so", "libvoltaic_net_patterns.so"})
        if (fs::exists(root / "lib" / name))
            files.push_back(root / "lib" / name);
    ASSERT_GT(files.size(), 4U);
    for (auto const& f : files)
        EXPECT_TRUE(binds_at_load(f)) << f;
}

// The libraries bind a function at its first call: one that a library needs and that none of
// the libraries it names provides would end a run only there, with the loader's error. The
// loader's check of every binding finds such a symbol (or a missing library) in the tree first.
TEST(runtime_tree, every_library_and_plug_in_finds_each_symbol_it_needs) {
    fs::path const root = OSPREY_BUILD_ROOT;
    auto files = shared_objects(root / "lib");
    for (auto const& f : shared_objects(root / "plugins"))
        files.push_back(f);
    ASSERT_GT(files.size(), 2U);
    for (auto const& f : files) {
        auto const report = binding_check(f);
        EXPECT_EQ(report.find("undefined symbol"), std::string::npos) << f << ":\n" << report;
        EXPECT_EQ(report.find("not found"), std::string::npos) << f << ":\n" << report;
    }
}

// The check sees what it is there for: the test plug-in that needs a function nobody defines.
TEST(runtime_tree, the_binding_check_reports_a_symbol_nobody_defines) {
    auto const report = binding_check(fs::path(OSPREY_BUILD_ROOT) / "tests" / "plugins" /
                                      "osprey_test_unresolved.so");
    EXPECT_NE(report.find("undefined symbol: osprey_test_function_nobody_defines"),
              std::string::npos)
        << report;
}

// The start files of every object refer weakly to the profiler's and the transactional-memory
// library's hooks, which no run loads; the loader looked each up in every object of the scope
// for every library and plug-in, and found nothing. The linker settles them as null. A weak
// reference to a linked library's symbol (the C library's __cxa_finalize) stays for the loader.
TEST(runtime_tree, weak_references_nothing_defines_are_settled_when_linked) {
#ifndef OSPREY_TEST_SETTLED_WEAK
    GTEST_SKIP() << "an instrumented build keeps the toolchain's weak references";
#else
    fs::path const root = OSPREY_BUILD_ROOT;
    std::vector<fs::path> files{root / "bin" / "l64" / "osprey"};
    for (auto const* dir : {"lib", "plugins"})
        for (auto const& f : shared_objects(root / dir))
            files.push_back(f);
    ASSERT_GT(files.size(), 2U);
    for (auto const& f : files)
        for (auto const& name : undefined_weak_symbols(f))
            for (auto const* hook :
                 {"__gmon_start__", "_ITM_registerTMCloneTable", "_ITM_deregisterTMCloneTable"})
                EXPECT_NE(name, hook) << f;
    auto const framework = undefined_weak_symbols(root / "lib" / "libosprey.so");
    EXPECT_NE(std::find(framework.begin(), framework.end(), "__cxa_finalize"), framework.end());
#endif
}

// The loader searches an opened plug-in's libraries breadth first in the order of their NEEDED
// entries: the engine names the libraries its run-time look-ups go to most first, and the
// circuit builders that depend on the flattened circuit after it.
TEST(runtime_tree, the_engine_names_the_libraries_it_looks_up_most_first) {
    fs::path const engine = fs::path(OSPREY_BUILD_ROOT) / "lib" / "libvoltaic_solver.so";
    if (!fs::exists(engine))
        GTEST_SKIP() << "a build of some components only";
    // A sanitizer's run-time library must be loaded before everything else, so an instrumented
    // build names it first; the order asked for is that of the other entries.
    auto needed = dynamic_texts(engine, {DT_NEEDED});
    std::erase_if(needed, [](std::string const& n) {
        return n.starts_with("libasan.") || n.starts_with("libubsan.") ||
               n.starts_with("libtsan.") || n.starts_with("liblsan.");
    });
    std::vector<std::string> const first{"libgranite_circuit_flattened.so",
                                         "libgranite_circuit_hierarchical.so",
                                         "libgranite_params.so", "libvoltaic_matrix.so"};
    ASSERT_GE(needed.size(), first.size());
    EXPECT_EQ(std::vector<std::string>(needed.begin(),
                                       needed.begin() + static_cast<std::ptrdiff_t>(first.size())),
              first);
    auto const at = [&](char const* name) {
        return std::find(needed.begin(), needed.end(), name) - needed.begin();
    };
    EXPECT_LT(at("libgranite_circuit_flattened.so"), at("libgranite_circuit_hco2fco.so"));
    EXPECT_LT(at("libgranite_circuit_flattened.so"), at("libgranite_circuit_expander.so"));
}

// The kernel maps a library's file pages around every page a run touches, so the layout tuning
// links the static initialisers and then the functions common runs execute at the front of each
// object's text, ahead of the cold parts split off functions (which the linker otherwise puts
// first) and of the code most runs never execute. A list gone stale, or objects compiled without
// a section per function, leave the text in its plain order, and every run maps most of it again.
TEST(runtime_tree, the_functions_runs_execute_come_first_in_the_text) {
#ifndef OSPREY_TEST_HOT_TEXT
    GTEST_SKIP() << "this build keeps the plain layout (OSPREY_LAYOUT_TUNING off)";
#else
    fs::path const root = OSPREY_BUILD_ROOT;
    struct row {
        fs::path file;
        std::size_t least; // functions of the list known to be in the object
    };
    std::vector<row> rows{{root / "lib" / "libosprey.so", 300}};
    // A build of some components only may lack the engine and the dialect.
    for (row r : {row{root / "lib" / "libvoltaic_solver.so", 1000},
                  row{root / "plugins" / "granite_parser_voltaic3.so", 80}})
        if (fs::exists(r.file))
            rows.push_back(r);
    for (auto const& r : rows) {
        SCOPED_TRACE(r.file.string());
        auto const functions = text_functions(r.file);
        ASSERT_FALSE(functions.empty());
        auto const& first = functions.front();
        EXPECT_TRUE(first.starts_with("_GLOBAL__sub_I_") ||
                    first.find("__static_initialization_and_destruction") != std::string::npos)
            << first;
        auto const cold = std::find_if(functions.begin(), functions.end(),
                                       [](std::string const& n) { return n.ends_with(".cold"); });
        EXPECT_GE(static_cast<std::size_t>(cold - functions.begin()), r.least);
    }
#endif
}

// A run reads only the rows at the front of the native scanner's transition table, the largest
// data of the dialect; the data every run reads must not lie after it, where it had a run map
// a page of the table's end as well.
TEST(runtime_tree, the_scanner_transition_table_comes_last_in_the_read_only_data) {
#ifndef OSPREY_TEST_HOT_TEXT
    GTEST_SKIP() << "this build keeps the plain layout (OSPREY_LAYOUT_TUNING off)";
#else
    fs::path const dialect = fs::path(OSPREY_BUILD_ROOT) / "plugins" / "granite_parser_voltaic3.so";
    if (!fs::exists(dialect))
        GTEST_SKIP() << "a build of some components only";
    EXPECT_EQ(last_read_only_object(dialect), "_ZL6yy_nxt");
#endif
}
