// The interface through which the expansion hands hardware-description data to an HDL handler
// (a compiler or co-simulator). The user creates the ward, keeps it alive through the
// expansion and sets `hco`; the expansion walker sets `fco` when it has made the flattened
// circuit and then calls, in this order:
//
//   initialize_interface                     once
//   add_hdl_search_directory, add_hdl_file   the search directories and the database's files
//   pre_expansion                            when the expansion starts
//   add_hdl_instance (and add_hdl_file for generated files)   as the expansion goes
//   elaborate                                at its end
//
// A false answer is a failure the walker reports. The base accepts everything and does nothing.
#pragma once

#include "granite/circuit/flattened/expansion/device.h"
#include "granite/circuit/flattened/export.h"

#include <cstdint>
#include <string>
#include <vector>

namespace granite {
class scope;
}

namespace granite::circuit {

class flattened;
class hierarchical;

class GRANITE_CIRCUIT_FLATTENED_API hdl_ward {
public:
    hdl_ward() = default;
    hdl_ward(hdl_ward const&) = delete;
    hdl_ward& operator=(hdl_ward const&) = delete;
    virtual ~hdl_ward();

    virtual bool initialize_interface();
    virtual bool pre_expansion();
    virtual bool add_hdl_search_directory(std::string const& directory);
    // A file: its name ("__source__" for the netlist's own), a number, its path, options,
    // module and alias texts, two flags and the path elements of the block that named it.
    virtual bool add_hdl_file(std::string const& name, std::uint64_t number,
                              std::string const& path, std::string const& options,
                              std::string const& module, std::string const& alias, bool first_flag,
                              bool second_flag, std::vector<std::string> const& block_path);
    // A module instance: two names, two name lists, its parameters, two flags, its enclosing
    // levels (instance, master, nets) and the path elements of its block.
    virtual bool add_hdl_instance(std::string const& first_name, std::string const& second_name,
                                  std::vector<std::string> const& first_list,
                                  std::vector<std::string> const& second_list,
                                  granite::scope const& parameters, bool first_flag,
                                  bool second_flag, std::vector<expansion::context> const& levels,
                                  std::vector<std::string> const& block_path);
    virtual bool elaborate();

    hierarchical* hco = nullptr; // the hierarchical database; not owned
    flattened* fco = nullptr;    // the flattened circuit; not owned
};

} // namespace granite::circuit
