/*
 * Builds the Verilog-AMS connect rules that join electrical nets to discrete disciplines named
 * after their high and low supplies. The add_remote_disciplines overloads sort pins into supplies,
 * filed under power_discipline, and signals, filed under the discipline of their supply pair, and
 * register the templates both need. create_connect_rules then writes the collected references and
 * rules to one text file, so pins added after it are not in that file. Template, supply and output
 * problems are reported through status_sink and come back as false or an empty path, while
 * get_template throws for a name that was not registered.
 */
#include "granite/circuit/expander/ams_wrappers.h"

#include "channels.h"

#include <granite/circuit/expander/exceptions.h>

#include <granite/circuit/hierarchical/hdl_records.h>
#include <granite/util/status.h>
#include <osprey/info.h>
#include <osprey/temp_files.h>

#include <osprey/regex.h>

#include <cctype>
#include <fstream>
#include <ostream>
#include <system_error>

namespace granite::circuit::expansion {

namespace {

constexpr char const* csOutputDir = "ams_wrappers";
constexpr char const* csRulesFile = "voltaicams_connect_rules.vams";
constexpr char const* csLogic = "logic";

bool same_name(std::string const& a, std::string const& b, bool exact) {
    if (exact) {
        return a == b;
    }
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter: tolower is undefined for negative values, which a plain char above 127
        // can be.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

ams_wrappers::ams_wrappers() {
    templates_dir =
        std::filesystem::path(osprey::info::instance().get_root()) / "etc" / "ams_templates";
    auto& temp = osprey::temp_files::instance();
    temp.mkdir(csOutputDir);
    output_dir = temp.get_unique_path(csOutputDir);
    // The directory is handed to the temp file manager in the remove_tree state; this class does
    // no clean-up itself, and its destructor is defaulted.
    temp.set_state(csOutputDir, osprey::temp_files::remove_tree);
}

ams_wrappers::~ams_wrappers() = default;

bool ams_wrappers::template_exists(std::filesystem::path const& file) const {
    std::error_code ec;
    // The error_code overload reports an unreadable path instead of throwing, and such a path
    // counts as missing.
    auto const s = std::filesystem::status(file, ec);
    return !ec && s.type() != std::filesystem::file_type::not_found;
}

// Nothing is stored until the template is found, so a false return leaves all the maps as they
// were. One template file serves all three directions: the name "a" maps voltaicams_e2l_a,
// voltaicams_l2e_a and voltaicams_bidir_a to voltaicams_cm_ss_a.vams.
bool ams_wrappers::register_connect_rule(std::string const& discipline, std::string const& name,
                                         std::string const& high, std::string const& low) {
    std::string const path =
        (templates_dir / ("voltaicams_cm_ss_" + name + ".vams")).generic_string();
    if (!template_exists(path)) {
        channels::send_error(status_sink, "EXPANDER-26", path);
        return false;
    }
    // try_emplace keeps the first rule of a discipline, whereas the assignments below replace
    // earlier paths.
    connect_rules.try_emplace(discipline, rule{high, low, name});
    connect_modules["voltaicams_e2l_" + name] = path;
    connect_modules["voltaicams_l2e_" + name] = path;
    connect_modules["voltaicams_bidir_" + name] = path;
    discipline_files[discipline] = path;
    return true;
}

void ams_wrappers::set_default_supplies(std::string const& high, std::string const& low,
                                        std::string const& name) {
    (void)register_connect_rule(csLogic, name, high, low);
}

// Serves the supply pins, which have no supply pair of their own. It adds no connect_rules entry;
// create_connect_rules writes the matching bogus statements when power_discipline has references.
// Repeated calls only store the same path again, so callers may run it once per pin.
bool ams_wrappers::register_bogus_connect_rule() {
    std::string const path = (templates_dir / "voltaicams_cm_bogus.vams").generic_string();
    if (!template_exists(path)) {
        channels::send_error(status_sink, "EXPANDER-26", path);
        return false;
    }
    discipline_files[power_discipline] = path;
    return true;
}

// Scans the whole map instead of looking the net up, because each pin carries its own flag
// (entry.first) for exact or case-blind comparison.
bool ams_wrappers::is_supply(std::string const& net, supply_pin_map const& supply_pins) const {
    for (auto const& [pin, entry] : supply_pins) {
        if (same_name(pin, net, entry.first)) {
            return true;
        }
    }
    return false;
}

// Finds the supplies pin by pin, so the pins of one instance may end up in different disciplines.
// It stops at the first signal pin without a high or low entry or without a template; whatever
// earlier pins added stays in place.
bool ams_wrappers::add_remote_disciplines(std::string const& path,
                                          std::vector<hierarchy::pin> const& pins,
                                          supply_pin_map const& supply_pins,
                                          std::string const& name, supply_map const& high_map,
                                          supply_map const& low_map) {
    for (auto const& p : pins) {
        std::string const& n = p.node;
        if (is_supply(n, supply_pins)) {
            remote_disciplines[power_discipline].push_back(remote_reference(path, n));
            (void)register_bogus_connect_rule();
            continue;
        }
        auto const h = high_map.find(n);
        auto const l = low_map.find(n);
        if (h == high_map.end() || l == low_map.end()) {
            // Both maps are tested separately so that a pin missing from both gets two messages
            // before the return.
            if (h == high_map.end()) {
                channels::send_error(status_sink, "EXPANDER-55", std::string("high"), n, path);
            }
            if (l == low_map.end()) {
                channels::send_error(status_sink, "EXPANDER-55", std::string("low"), n, path);
            }
            return false;
        }
        std::string high;
        std::string low;
        // The maps give the name of a supply pin, and supply_pins turns that into the supply
        // itself. With high_map a -> VDD and supply_pins VDD -> (true, "top.vdd"), pin a gets high
        // = "top.vdd".
        for (auto const& [pin, entry] : supply_pins) {
            if (same_name(pin, h->second, entry.first)) {
                high = entry.second;
            }
            if (same_name(pin, l->second, entry.first)) {
                low = entry.second;
            }
        }
        std::string const discipline = discipline_name(high, low);
        remote_disciplines[discipline].push_back(remote_reference(path, n));
        if (!register_connect_rule(discipline, name, high, low)) {
            return false;
        }
    }
    return true;
}

// All signal pins share the one given supply pair, so the discipline is worked out once and its
// rule is registered once at the end, even when every pin is a supply.
bool ams_wrappers::add_remote_disciplines(std::string const& path,
                                          std::vector<hierarchy::pin> const& pins,
                                          supply_pin_map const& supply_pins,
                                          std::string const& name, std::string const& high,
                                          std::string const& low) {
    std::string const discipline = discipline_name(high, low);
    // This reference is used while the loop may insert the power_discipline key, so the container
    // must keep references valid across insertions.
    auto& references = remote_disciplines[discipline];
    for (auto const& p : pins) {
        if (is_supply(p.node, supply_pins)) {
            remote_disciplines[power_discipline].push_back(remote_reference(path, p.node));
            (void)register_bogus_connect_rule();
        } else {
            references.push_back(remote_reference(path, p.node));
        }
    }
    return register_connect_rule(discipline, name, high, low);
}

// The dot before each supply is part of the quoted string: high "top.vdd" is written as
// .VOLTAIC_SUPPLY_VDD(".top.vdd"). The module's own parameters follow in the same list.
void print_parameters(std::ostream& os, std::string const& high, std::string const& low,
                      hierarchy::hdl_connect_module const& module) {
    os << " #( .VOLTAIC_SUPPLY_VDD(\"." << high << "\"), .VOLTAIC_SUPPLY_VSS(\"." << low << "\")";
    for (auto const& [name, entry] : module.parameters.get_params()) {
        os << ", ." << name << "(";
        if (entry.type == granite::scope::param::evDouble) {
            os << module.parameters.get_double(name);
        } else {
            os << module.parameters.get_string(name);
        }
        os << ")";
    }
    os << " )";
}

// Writes the disciplines first, then the module that assigns them to nets, then the connect rules,
// so that each discipline is declared before it is used. The file is truncated on each call, and
// an empty return means there is no usable file.
std::string ams_wrappers::create_connect_rules(hierarchy::hdl_connect_module const& module) {
    std::string const path = (std::filesystem::path(output_dir) / csRulesFile).generic_string();
    std::ofstream os(path, std::ios::trunc);
    if (!os) {
        channels::send_error(status_sink, "EXPANDER-61", path,
                             std::string("the file cannot be opened for writing"));
        return "";
    }
    // count is used because operator[] would create the key and make remote_disciplines look
    // filled.
    bool const power = remote_disciplines.count(power_discipline) != 0;
    os << "\n`include \"constants.h\"\n`include \"discipline.h\"\n\n";
    if (power) {
        os << "discipline " << power_discipline << "\ndomain discrete;\nenddiscipline\n\n";
    }
    for (auto const& [discipline, r] : connect_rules) {
        if (discipline != csLogic) {
            os << "discipline " << discipline << "\ndomain discrete;\nenddiscipline\n\n";
        }
    }
    if (!remote_disciplines.empty()) {
        os << "module " << remote_module_name << "();\n";
        for (auto const& [discipline, references] : remote_disciplines) {
            for (auto const& reference : references) {
                os << "    " << discipline << " " << reference << ";\n";
            }
        }
        os << "endmodule\n\n";
    }
    os << "connectrules voltaicams_connect_rules;\n";
    if (power) {
        os << "    connect voltaicams_e2l_bogus input electrical, output " << power_discipline
           << ";\n";
        os << "    connect voltaicams_l2e_bogus input " << power_discipline
           << ", output electrical;\n";
        os << "    connect voltaicams_bidir_bogus inout electrical, inout " << power_discipline
           << ";\n";
    }
    for (auto const& [discipline, r] : connect_rules) {
        os << "    connect voltaicams_e2l_" << r.name;
        print_parameters(os, r.high, r.low, module);
        os << "    input electrical, output " << discipline << ";\n";
        os << "    connect voltaicams_l2e_" << r.name;
        print_parameters(os, r.high, r.low, module);
        os << "    input " << discipline << ", output electrical;\n";
        os << "    connect voltaicams_bidir_" << r.name;
        print_parameters(os, r.high, r.low, module);
        os << "    inout electrical, inout " << discipline << ";\n";
        if (discipline != csLogic) {
            // Where a net meets both logic and this discipline, it resolves to this one. The logic
            // rule itself needs no such line.
            os << "    connect logic, " << discipline << " resolveto " << discipline << ";\n";
        }
    }
    os << "endconnectrules\n";
    // Closing flushes the buffer, so a late write error shows up in the stream state tested next.
    os.close();
    if (!os) {
        // A full disk or a vanished directory: the file the listeners would compile is broken.
        channels::send_error(status_sink, "EXPANDER-61", path,
                             std::string("the file could not be written"));
        return "";
    }
    return path;
}

// Knows only the three names stored per registered rule; any other name throws
// invalid_ams_wrapper. The returned reference points into the map.
std::string const& ams_wrappers::get_template(std::string const& connect_module) const {
    auto const found = connect_modules.find(connect_module);
    if (found == connect_modules.end()) {
        throw invalid_ams_wrapper(connect_module);
    }
    return found->second;
}

// An estimate: strings count with their reserved capacity, and each map entry adds a flat 16
// bytes.
std::uint64_t ams_wrappers::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this);
    for (auto const& [key, value] : connect_modules) {
        bytes += key.capacity() + value.capacity() + 16;
    }
    for (auto const& [key, value] : discipline_files) {
        bytes += key.capacity() + value.capacity() + 16;
    }
    for (auto const& [key, r] : connect_rules) {
        bytes += key.capacity() + r.name.capacity() + 16;
    }
    bytes += remote_module_name.capacity() + power_discipline.capacity() + output_dir.capacity();
    return bytes;
}

// Equal supply pairs give equal names, which is how pins come to share a discipline: "VDD1" and
// "VSS" give voltaic_logic_vdd_VDD1_vss_VSS. Non-word characters are replaced because the result
// is written as a plain Verilog identifier.
std::string ams_wrappers::discipline_name(std::string const& high, std::string const& low) {
    static osprey::regex::pattern const fsNonWord(R"(\W)");
    return "voltaic_logic_vdd_" + fsNonWord.replace(high, "___") + "_vss_" +
           fsNonWord.replace(low, "___");
}

// A net with a bracket becomes an escaped identifier: "top.x1" and "d[0]" give "top.x1.\d[0] ".
// The trailing blank ends the escape; without it the semicolon that create_connect_rules appends
// would be read as part of the name.
std::string ams_wrappers::remote_reference(std::string const& path, std::string const& net) {
    if (net.find('[') != std::string::npos) {
        return path + ".\\" + net + " ";
    }
    return path + "." + net;
}

} // namespace granite::circuit::expansion
