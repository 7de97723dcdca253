// The Spectre dialect through a parse task: the input is one netlist held in memory. The task
// runs in an empty scratch directory, so relative includes find nothing.
#include "fuzz_support.h"

#include <granite/ast/node.h>
#include <granite/parser/task.h>
#include <granite/parser_spectre/parser_spectre.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (chdir(osprey_fuzz::scratch_dir().c_str()) != 0) {
        std::abort();
    }
    granite::parser::osprey_plugin_init_granite_parser_spectre();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string const text(reinterpret_cast<char const*>(data), size);
    granite::parser::task t;
    if (!t.add_netlist_string(text, "input.scs", "spectre")) {
        return 0;
    }
    std::unique_ptr<granite::ast::node> root = t.parse();
    (void)root;
    return 0;
}
