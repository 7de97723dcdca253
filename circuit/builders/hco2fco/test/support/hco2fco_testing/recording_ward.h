// An HDL handler for tests: records the calls and what the last instance carried, and
// answers false from the operation named in `refuse`.
#pragma once

#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/hdl_ward.h>

#include <granite/params/scope.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace hco2fco_testing {

// Stands in for a real HDL handler by appending a line of text to one shared list, so a test can
// check both the content and the order of the calls. Recording comes before the comparison with
// the refused name, so a refused call still leaves its line. The list grows over the object's
// life, while the instance fields are overwritten by each new instance. Nothing resets either, so
// a reused object mixes runs.
class recording_ward : public granite::circuit::hdl_ward {
public:
    // Leaves no entry in calls, so expected lists must not include it.
    bool initialize_interface() override { return refuse != "initialize_interface"; }
    bool pre_expansion() override {
        calls.push_back("pre_expansion");
        return refuse != "pre_expansion";
    }
    bool add_hdl_search_directory(std::string const& directory) override {
        calls.push_back("directory " + directory);
        return refuse != "add_hdl_search_directory";
    }
    bool add_hdl_file(std::string const& name, std::uint64_t number, std::string const& path,
                      std::string const& options, std::string const& module,
                      std::string const& alias, bool first_flag, bool second_flag,
                      std::vector<std::string> const& block_path) override {
        std::ostringstream os;
        // The flags print as adjacent digits: name a, number 1, path p, module m, flags true and
        // false, block path x give "file a 1 p [] [m] [] 10 /x".
        os << "file " << name << " " << number << " " << path << " [" << options << "] [" << module
           << "] [" << alias << "] " << first_flag << second_flag;
        for (std::string const& p : block_path) {
            os << " /" << p;
        }
        calls.push_back(os.str());
        return refuse != "add_hdl_file";
    }
    bool add_hdl_instance(std::string const& first_name, std::string const& second_name,
                          std::vector<std::string> const& first_list,
                          std::vector<std::string> const& second_list,
                          granite::scope const& parameters, bool first_flag, bool second_flag,
                          std::vector<granite::circuit::expansion::context> const& levels,
                          std::vector<std::string> const& block_path) override {
        // Only the two names go into the list; the rest is kept for the latest instance alone.
        calls.push_back("instance " + first_name + " " + second_name);
        ports = first_list;
        nets = second_list;
        exact = first_flag;
        second = second_flag;
        level_list = levels;
        nesting = block_path;
        w = parameters.get_double("w");
        return refuse != "add_hdl_instance";
    }
    bool elaborate() override {
        calls.push_back("elaborate");
        return refuse != "elaborate";
    }

    // Must match a method name exactly; empty refuses nothing.
    std::string refuse;
    std::vector<std::string> calls;
    std::vector<std::string> ports;
    std::vector<std::string> nets;
    bool exact = false;
    // Starts true, unlike exact, so false shows that an instance arrived with the flag cleared.
    bool second = true;
    std::vector<granite::circuit::expansion::context> level_list;
    std::vector<std::string> nesting;
    double w = 0.0;
};

} // namespace hco2fco_testing
