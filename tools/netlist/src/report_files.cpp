#include "report_files.h"

#include <granite/parser/task.h>

#include <osprey/command_line.h>
#include <osprey/main.h>

#include <fstream>
#include <iostream>
#include <system_error>

namespace granite {

namespace fs = std::filesystem;

void report_guard::add_input(std::string const& input) {
    auto const sep = input.find("://");
    inputs_.emplace_back(sep == std::string::npos ? input : input.substr(sep + 3));
}

void report_guard::add_files_read(parser::task const& task) {
    for (auto const& [key, record] : task.get_netlists()) {
        if (!record.get_real_path().empty()) {
            inputs_.emplace_back(record.get_real_path());
        }
    }
}

void report_guard::refuse_inputs_as_reports() const {
    auto const& cl = osprey::command_line::instance();
    for (char const* option : {"output", "ast", "dumpreducergraph"}) {
        if (!cl.has_option(option)) {
            continue;
        }
        std::string const report = cl.get_option_as<std::string>(option);
        for (fs::path const& input : inputs_) {
            // A report that does not exist yet is no input; equivalent follows links.
            std::error_code ec;
            if (fs::equivalent(report, input, ec) && !ec) {
                std::cout << "ERROR: Report file " << report << " is an input netlist.\n";
                osprey::main::exit(20);
            }
        }
    }
}

void write_report(std::string const& path, std::function<void(std::ostream&)> const& write) {
    std::ofstream file(path, std::ios::out | std::ios::trunc);
    if (!file) {
        std::cout << "WARNING: Report file " << path << " cannot be opened for writing.\n";
        return;
    }
    write(file);
    file.close();
    if (!file) {
        std::cout << "WARNING: Report file " << path << " could not be written whole.\n";
    }
}

} // namespace granite
