// The mixed-signal connect-rule writer. While the expander meets wrapped hardware-description
// module instances it collects one discipline per pair of supply references, the digital nets
// of each discipline (as out-of-module references) and the connect-module templates serving
// it; at the end it writes one Verilog-AMS file with the disciplines, a module declaring the
// remote nets and the connect rules:
//
//   ams_wrappers w;                                      // makes <run temp>/ams_wrappers
//   w.set_default_supplies("vdd", "0", "std");           // discipline "logic"
//   w.add_remote_disciplines("x1.u2", ports, supply_pins, "std", high_map, low_map);
//   std::string file = w.create_connect_rules(connect_module_statement);
//
// Templates are read from <installation root>/etc/ams_templates: "voltaicams_cm_ss_" name
// ".vams" for a connect-rule name, "voltaicams_cm_bogus.vams" for digital ports on supplies.
// Errors go to "granite/expander/error" and raise the status given to status_sink.
#pragma once

#include "granite/circuit/expander/export.h"

#include <granite/circuit/hierarchical/pin.h>

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace granite {
class status;
}

namespace granite::circuit::hierarchy {
class hdl_connect_module;
}

namespace granite::circuit::expansion {

class GRANITE_CIRCUIT_EXPANDER_API ams_wrappers {
public:
    // Supply pin name -> (compared exactly, the net bound to it).
    using supply_pin_map = std::map<std::string, std::pair<bool, std::string>>;
    using supply_map = std::unordered_map<std::string, std::string>;

    // The supplies and connect-rule name of one discipline.
    struct rule {
        std::string high;
        std::string low;
        std::string name;
    };

    // Makes the output directory in the run's temporary directory (removed with its contents
    // at exit) and takes the templates directory from the installation root.
    ams_wrappers();
    ams_wrappers(ams_wrappers const&) = delete;
    ams_wrappers& operator=(ams_wrappers const&) = delete;
    ~ams_wrappers();

    // Records the rule of the discipline (the first registration of a discipline keeps its
    // supplies and name) and points its connect modules at the template. A missing template
    // sends "EXPANDER-26" (path), records nothing and answers false.
    bool register_connect_rule(std::string const& discipline, std::string const& name,
                               std::string const& high, std::string const& low);
    // The rule of the discipline "logic".
    void set_default_supplies(std::string const& high, std::string const& low,
                              std::string const& name);
    // Points the power discipline at the bogus template; false ("EXPANDER-26") when missing.
    bool register_bogus_connect_rule();

    // The digital nets of one instance, each with the supplies its net names in the maps. A
    // net in neither map sends "EXPANDER-55" ("high"/"low", net, path) and ends with false.
    bool add_remote_disciplines(std::string const& path, std::vector<hierarchy::pin> const& pins,
                                supply_pin_map const& supply_pins, std::string const& name,
                                supply_map const& high_map, supply_map const& low_map);
    // The same with one pair of supplies for every net.
    bool add_remote_disciplines(std::string const& path, std::vector<hierarchy::pin> const& pins,
                                supply_pin_map const& supply_pins, std::string const& name,
                                std::string const& high, std::string const& low);

    // Writes <output_dir>/voltaicams_connect_rules.vams and returns its path (generic form).
    // A file that cannot be written sends "EXPANDER-61" (path, reason) and answers "".
    std::string create_connect_rules(hierarchy::hdl_connect_module const& module);

    // The template of a connect module; invalid_ams_wrapper for a name not held.
    [[nodiscard]] std::string const& get_template(std::string const& connect_module) const;
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    // "voltaic_logic_vdd_" H "_vss_" L, every character outside [A-Za-z0-9_] of the
    // references written "___".
    [[nodiscard]] static std::string discipline_name(std::string const& high,
                                                     std::string const& low);
    // path "." net, or path ".\" net " " (an escaped identifier) for a net with a "[".
    [[nodiscard]] static std::string remote_reference(std::string const& path,
                                                      std::string const& net);

    std::map<std::string, std::vector<std::string>> remote_disciplines;
    std::unordered_map<std::string, std::string> connect_modules;  // module -> template
    std::unordered_map<std::string, std::string> discipline_files; // discipline -> template
    std::map<std::string, rule> connect_rules;
    std::string remote_module_name = "voltaicams_remote_disciplines";
    std::string output_dir;
    std::string power_discipline = "voltaicams_you_should_not_be_hooking_digital_to_power";
    std::filesystem::path templates_dir;
    // Raised to state 2 with every error sent; may be null.
    granite::status* status_sink = nullptr;

private:
    [[nodiscard]] bool is_supply(std::string const& net, supply_pin_map const& supply_pins) const;
    [[nodiscard]] bool template_exists(std::filesystem::path const& file) const;
};

// The parameter list of one connect statement: " #( .VOLTAIC_SUPPLY_VDD(".H"),
// .VOLTAIC_SUPPLY_VSS(".L")", then ", .name(value)" per parameter of the module, " )".
GRANITE_CIRCUIT_EXPANDER_API void print_parameters(std::ostream& os, std::string const& high,
                                                   std::string const& low,
                                                   hierarchy::hdl_connect_module const& module);

} // namespace granite::circuit::expansion
