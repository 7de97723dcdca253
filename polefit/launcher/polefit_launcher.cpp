// The compiler's program: the framework's entry with the compiler plug-in named in front of
// the user's arguments.
#include <osprey/main.h>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc) + 2);
    args.emplace_back(argc > 0 ? argv[0] : "polefit");
    args.emplace_back("--plugin");
    args.emplace_back("polefit");
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return osprey::main::run(args);
}
