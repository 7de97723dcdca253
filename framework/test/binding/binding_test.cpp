// A library built as ours are (hidden visibility, its public API marked for export, its own
// functions bound when it is linked, its data when it is loaded) and a program sharing its
// data, objects and exceptions: each datum is one object in the process, and types compare
// equal across the objects.
#include "binding_library.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
namespace tb = osprey::test_binding;

namespace {

// Reads the pieces of an ELF file it is asked for (the files carry their debugging
// information: reading them whole would be slow).
class elf_file {
public:
    explicit elf_file(fs::path p) : path_(std::move(p)), in_(path_, std::ios::binary) {
        auto const ident = bytes(0, EI_NIDENT);
        if (std::memcmp(ident.data(), ELFMAG, SELFMAG) != 0 || ident[EI_CLASS] != ELFCLASS64)
            throw std::runtime_error("not a 64-bit ELF file: " + path_.string());
    }

    std::vector<char> bytes(std::uint64_t at, std::uint64_t size) {
        std::vector<char> b(size);
        in_.seekg(static_cast<std::streamoff>(at));
        in_.read(b.data(), static_cast<std::streamsize>(size));
        if (!in_)
            throw std::runtime_error("cut ELF file: " + path_.string());
        return b;
    }

    template <class T> T read(std::uint64_t at) {
        auto const b = bytes(at, sizeof(T));
        T v;
        std::memcpy(&v, b.data(), sizeof v);
        return v;
    }

private:
    fs::path path_;
    std::ifstream in_;
};

// The names of the symbols a 64-bit ELF shared object defines in its dynamic symbol table.
std::vector<std::string> exported_symbols(fs::path const& p) {
    elf_file f(p);
    auto const eh = f.read<Elf64_Ehdr>(0);
    auto section = [&](std::size_t i) {
        return f.read<Elf64_Shdr>(eh.e_shoff + i * eh.e_shentsize);
    };
    std::vector<std::string> out;
    for (std::size_t i = 0; i < eh.e_shnum; ++i) {
        auto const symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM)
            continue;
        auto const names = section(symbols.sh_link);
        auto const table = f.bytes(symbols.sh_offset, symbols.sh_size);
        auto text = f.bytes(names.sh_offset, names.sh_size);
        text.push_back('\0');
        for (std::size_t at = 0; at + sizeof(Elf64_Sym) <= table.size(); at += sizeof(Elf64_Sym)) {
            Elf64_Sym s;
            std::memcpy(&s, table.data() + at, sizeof s);
            if (s.st_shndx != SHN_UNDEF && s.st_name < names.sh_size)
                out.emplace_back(text.data() + s.st_name);
        }
    }
    return out;
}

} // namespace

TEST(binding, data_of_a_library_is_one_object_for_the_library_and_the_program) {
    // The static of an inline function that both define.
    EXPECT_EQ(tb::library_count(), &tb::shared_count());
    ++tb::shared_count();
    EXPECT_EQ(*tb::library_count(), tb::shared_count());
    // A global the program uses directly (the program holds the copy the library must use).
    EXPECT_EQ(tb::library_value(), &tb::glBindingValue);
    tb::glBindingValue = 9;
    EXPECT_EQ(*tb::library_value(), 9);
}

TEST(binding, types_made_on_either_side_are_the_same_types) {
    std::unique_ptr<tb::shape> made(tb::make_tagged());
    tb::shape const& made_ref = *made;
    EXPECT_EQ(typeid(made_ref), typeid(tb::tagged<int>));
    EXPECT_NE(dynamic_cast<tb::tagged<int>*>(made.get()), nullptr);
    EXPECT_EQ(dynamic_cast<tb::tagged<long>*>(made.get()), nullptr);
    EXPECT_EQ(made->name(), "tagged");
    tb::tagged<long> here;
    EXPECT_TRUE(tb::is_tagged(here));
    EXPECT_FALSE(tb::is_tagged(*made));

    EXPECT_THROW(tb::throw_binding_error(), tb::binding_error);
    EXPECT_THROW(tb::throw_tagged_error(), tb::tagged_error<int>);
    try {
        tb::throw_tagged_error();
        ADD_FAILURE() << "nothing thrown";
    } catch (tb::tagged_error<long> const&) {
        ADD_FAILURE() << "caught as another instance of the template";
    } catch (tb::binding_error const& e) {
        EXPECT_STREQ(e.what(), "tagged, from the library");
    }
}

// Every object that calls an inline function has a copy of its own, so a library does not export
// its copies (they only filled the symbol tables each run maps and the loader searches), but the
// static of an inline function stays exported: it must be one object in the process.
TEST(binding, a_library_exports_the_statics_of_inline_functions_but_not_the_functions) {
    auto const exported =
        exported_symbols(fs::path(OSPREY_BUILD_ROOT) / "lib" / "libosprey_test_binding.so");
    auto const has = [&](char const* name) {
        return std::find(exported.begin(), exported.end(), name) != exported.end();
    };
    struct row {
        char const* symbol;
        bool exported;
        char const* why;
    };
    row const rows[] = {
        {"_ZNK6osprey12test_binding6taggedIiE4nameB5cxx11Ev", false,
         "tagged<int>::name, inline, made out of line for the library's vtable"},
        {"_ZZN6osprey12test_binding12shared_countEvE5count", true,
         "the static of the inline shared_count"},
        {"_ZNK6osprey12test_binding5shape4nameB5cxx11Ev", true,
         "shape::name, defined in the library's source"},
        {"_ZN6osprey12test_binding14glBindingValueE", true, "a global of the library"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(has(r.symbol), r.exported) << r.symbol;
    }
}
