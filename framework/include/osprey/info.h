// Run information: program name and version (set by the program plug-in's init), the run's
// date and time, working directory and installation root.
#pragma once

#include "osprey/export.h"

#include <string>
#include <vector>

namespace osprey {

class OSPREY_API info {
public:
    static info& instance();
    static void shutdown();

    [[nodiscard]] std::string const& get_program_name() const { return program_name_; }
    void set_program_name(std::string n) { program_name_ = std::move(n); }
    [[nodiscard]] std::string const& get_version() const { return version_; }
    void set_version(std::string v) { version_ = std::move(v); }

    // "%m-%d-%Y", "%H:%M" and both joined by one blank, local time at creation.
    [[nodiscard]] std::string const& get_date() const { return date_; }
    [[nodiscard]] std::string const& get_time() const { return time_; }
    [[nodiscard]] std::string const& get_date_time() const { return date_time_; }
    [[nodiscard]] std::string const& get_run_directory() const { return run_directory_; }

    // The installation root: the program path less up to three trailing components (each
    // removed only when a parent exists), in generic form.
    [[nodiscard]] std::string const& get_root() const { return root_; }
    void set_root(std::string r) { root_ = std::move(r); }
    // Derives the root from a program path.
    static std::string root_from_program_path(std::string const& program_path);

    void set_arguments(std::vector<std::string> args) { arguments_ = std::move(args); }
    [[nodiscard]] std::vector<std::string> const& get_arguments() const { return arguments_; }
    // The arguments rebuilt as one text, separated by blanks.
    [[nodiscard]] std::string get_command_line() const;

private:
    info();

    std::string program_name_ = "osprey";
    std::string version_ = "none";
    std::string date_, time_, date_time_, run_directory_, root_;
    std::vector<std::string> arguments_;
};

} // namespace osprey
