// The program's command line on Boost.Program_options. The framework registers its own
// groups; plug-in inits append theirs, so the full parse runs after the named plug-ins have
// loaded. Long options cannot be abbreviated, and "-D name=value" sets a registry option.
#pragma once

#include "osprey/export.h"

#include <boost/program_options.hpp>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace osprey {

class OSPREY_API command_line {
public:
    static command_line& instance();
    static void shutdown();

    command_line(command_line const&) = delete;
    command_line& operator=(command_line const&) = delete;

    // The usage line, printed after the application name.
    void set_usage(std::string usage) { usage_ = std::move(usage); }
    [[nodiscard]] std::string const& get_usage() const { return usage_; }

    // A group printed by "help" and "helpfull", in order of addition.
    void add_group(boost::program_options::options_description const& group);
    // A group that is parsed but printed only by "helpfull".
    void add_hidden_group(boost::program_options::options_description const& group);
    // A group that is parsed but never printed, not even by "helpfull" (a program's internal
    // switches).
    void add_unlisted_group(boost::program_options::options_description const& group);
    boost::program_options::positional_options_description& get_positional() { return positional_; }

    // Reads only "plugin", "plugin_path" and "msgdir", ignoring everything else.
    struct pre_read {
        std::vector<std::string> plugins, plugin_path, msgdirs;
    };
    static pre_read pre_parse(std::vector<std::string> const& args);

    // Parses every argument (args[0] is the program) against all registered groups; throws
    // boost::program_options::error for unknown or malformed options.
    void parse(std::vector<std::string> const& args);

    // Whether the option is present (an option with a default always is).
    [[nodiscard]] bool has_option(std::string const& name) const;
    // The value as bool, int, double, uint64, text or list of texts; a missing value throws
    // invalid_option, a wrong type reports on "osprey/error" and throws invalid_option_type.
    template <class T> [[nodiscard]] T get_option_as(std::string const& name) const;
    // The value as text, for the option registry ("" for values that are not texts or numbers).
    [[nodiscard]] std::string get_option_text(std::string const& name) const;

    [[nodiscard]] boost::program_options::variables_map const& get_values() const {
        return values_;
    }
    // The "-D" assignments in order of appearance.
    [[nodiscard]] std::vector<std::string> get_defines() const;

    // "help": the usage line and the listed groups; full adds the hidden ones. A program that
    // set a version is named with it first: "<program> - v<version>".
    void print_help(std::ostream& os, std::string const& program, bool full,
                    std::string const& version = "") const;

private:
    command_line();

    std::string usage_;
    std::vector<boost::program_options::options_description> listed_;
    std::vector<boost::program_options::options_description> hidden_;
    std::vector<boost::program_options::options_description> unlisted_;
    boost::program_options::positional_options_description positional_;
    boost::program_options::variables_map values_;
};

} // namespace osprey
