// The run-time tree's library search paths. The program, its shared libraries and plug-ins find
// one another relative to their own files only: an empty path element would make the loader
// search the current directory, so a library dropped beside a user's netlist would be loaded
// in place of ours, and an absolute path would tie the tree to the directory it was built in.
#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<char> read_all(fs::path const& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The texts of the dynamic-section entries with one of the tags of a 64-bit ELF file, in file
// order; throws when the file is not a 64-bit ELF object.
std::vector<std::string> dynamic_texts(fs::path const& p, std::initializer_list<std::int64_t> tags) {
    auto const b = read_all(p);
    if (b.size() < sizeof(Elf64_Ehdr) || std::memcmp(b.data(), ELFMAG, SELFMAG) != 0 ||
        b[EI_CLASS] != ELFCLASS64)
        throw std::runtime_error("not a 64-bit ELF file: " + p.string());
    Elf64_Ehdr eh;
    std::memcpy(&eh, b.data(), sizeof eh);
    auto section = [&](std::size_t i) {
        Elf64_Shdr sh;
        std::size_t const at = eh.e_shoff + i * eh.e_shentsize;
        if (at + sizeof sh > b.size()) throw std::runtime_error("section table cut: " + p.string());
        std::memcpy(&sh, b.data() + at, sizeof sh);
        return sh;
    };
    std::vector<std::string> out;
    for (std::size_t i = 0; i < eh.e_shnum; ++i) {
        auto const dyn = section(i);
        if (dyn.sh_type != SHT_DYNAMIC) continue;
        auto const str = section(dyn.sh_link);
        for (std::size_t at = dyn.sh_offset; at + sizeof(Elf64_Dyn) <= dyn.sh_offset + dyn.sh_size;
             at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn d;
            std::memcpy(&d, b.data() + at, sizeof d);
            if (d.d_tag == DT_NULL) break;
            if (std::find(tags.begin(), tags.end(), d.d_tag) != tags.end())
                out.emplace_back(b.data() + str.sh_offset + d.d_un.d_val);
        }
    }
    return out;
}

// The DT_RUNPATH (or DT_RPATH) text of a 64-bit ELF file; nullopt when it has none.
std::optional<std::string> search_path(fs::path const& p) {
    auto const texts = dynamic_texts(p, {DT_RUNPATH, DT_RPATH});
    if (texts.empty()) return std::nullopt;
    return texts.front();
}

std::vector<std::string> elements(std::string const& path) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
        auto const to = path.find(':', from);
        out.push_back(path.substr(from, to == std::string::npos ? std::string::npos : to - from));
        if (to == std::string::npos) return out;
        from = to + 1;
    }
}

} // namespace

TEST(runtime_tree, libraries_plug_ins_and_the_program_search_only_beside_themselves) {
    fs::path const root = OSPREY_BUILD_ROOT;
    std::vector<fs::path> files{root / "bin" / "l64" / "osprey"};
    for (auto const* dir : {"lib", "plugins"})
        for (auto const& e : fs::directory_iterator(root / dir))
            if (e.is_regular_file() && e.path().extension() == ".so") files.push_back(e.path());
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
        if (std::string(name) != "libosprey.so" && !fs::exists(lib / name)) continue;
        auto const needed = dynamic_texts(lib / name, {DT_NEEDED});
        ASSERT_FALSE(needed.empty()) << name;
        for (auto const& n : needed) EXPECT_EQ(n.find("libxml2"), std::string::npos) << name << " needs " << n;
    }
    auto const companion = dynamic_texts(lib / "libosprey_xml.so", {DT_NEEDED});
    EXPECT_NE(std::find_if(companion.begin(), companion.end(),
                           [](std::string const& n) { return n.rfind("libxml2", 0) == 0; }),
              companion.end());
}
