// Model libraries: the input is the text of a library file. The first names it defines are
// registered (shared, with instance parameters and with a digital timing set) and every
// registered model is copied; each written line must end in CR LF, and the copy must end,
// however the definitions call each other.
#include <lumenta/netlist/library_lines.h>
#include <lumenta/netlist/model_manager.h>
#include <lumenta/netlist/model_params.h>
#include <lumenta/netlist/model_writer.h>
#include <lumenta/netlist/netlist_writer.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The library file the inputs are written to, one per process, removed at exit.
struct library_file {
    library_file()
        : path((std::filesystem::temp_directory_path() /
                ("model_library_fuzzer_" + std::to_string(::getpid()) + ".lib"))
                   .string()) {}
    ~library_file() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    library_file(library_file const&) = delete;
    library_file& operator=(library_file const&) = delete;

    std::string path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string const input(reinterpret_cast<char const*>(data), size);
    static library_file const library;
    std::string const& file = library.path;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << input;
    }
    std::istringstream text(input);
    std::vector<std::string> lines;
    lumenta::XSpice_Util::ReadTextFileLines(text, lines);

    lumenta::TModelManager manager;
    char const* const params[] = {"", "K=1", "MNTYMX=\"TP=0 LD=2\""};
    int registered = 0;
    for (std::string line : lines) {
        if (registered == 8) {
            break;
        }
        if (line.empty() || line.front() != '.') {
            continue;
        }
        (void)lumenta::XSpice_Util::ExtractWord(line, true);
        std::string const name = lumenta::XSpice_Util::ExtractWord(line, true);
        (void)manager.AddModelInstance("X" + std::to_string(registered), name, file, "fuzz",
                                       params[registered % 3], nullptr);
        ++registered;
    }
    (void)manager.AddModelInstance("X99", "MISSING", file + ".none", "fuzz", "", nullptr);

    std::ostringstream netlist;
    lumenta::TNetlistLineWriter writer(&netlist, nullptr, nullptr);
    lumenta::TModelPaths const paths{"models", "/nonexistent", "/nonexistent/plugin"};
    lumenta::TModelWriter models(
        manager, writer, paths, [](std::string& line) { line += " "; }, true);
    models.WriteModels();
    std::string const written = netlist.str();
    for (std::size_t i = written.find('\n'); i != std::string::npos;
         i = written.find('\n', i + 1)) {
        if (i == 0 || written[i - 1] != '\r') {
            std::abort();
        }
    }

    // The input as a parameter text and as a number.
    std::string statement = ".MODEL G ugate ({MNTYMX})";
    lumenta::TModelWriter::ExpandMnTyMx(statement, input);
    (void)lumenta::NormaliseEngNumber(input);
    std::string line = input.substr(0, input.find('\n'));
    std::string failure;
    (void)paths.ResolveModelPathFile(line, failure);
    paths.ResolveManagedModelPath(line, file);
    return 0;
}
