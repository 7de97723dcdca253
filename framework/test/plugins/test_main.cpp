// Test plug-in with a main routine: registers an option and a command-line group, prints what
// the run gave it, makes the run's temporary directory and ends through osprey::main::exit.
#include "osprey/command_line.h"
#include "osprey/main.h"
#include "osprey/options.h"
#include "osprey/plugin.h"
#include "osprey/temp_files.h"

#include <cstdlib>
#include <fstream>
#include <iostream>

namespace po = boost::program_options;

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_osprey_test_main() {
    osprey::options::instance().set_option_as<std::string>("test_value", "unset");
    po::options_description g("Test options");
    g.add_options()("test_exit", po::value<int>()->default_value(25),
                    "Exit code of the test main routine.");
    osprey::command_line::instance().add_group(g);
    return 1;
}

OSPREY_PLUGIN_EXPORT void _osprey_plugin_main_osprey_test_main() {
    auto& o = osprey::options::instance();
    std::cout << "test_value=" << o.get_option_as<std::string>("test_value") << '\n';
    std::cout << "tmpdir=" << osprey::temp_files::instance().get_temp_dir() << '\n';
    int code = osprey::command_line::instance().get_option_as<int>("test_exit");
    std::cout.flush();
    osprey::main::exit(code);
}

OSPREY_PLUGIN_EXPORT void _osprey_plugin_exit_osprey_test_main() {
    if (char const* marker = std::getenv("OSPREY_TEST_EXIT_MARKER"))
        std::ofstream(marker) << "exit called\n";
}
