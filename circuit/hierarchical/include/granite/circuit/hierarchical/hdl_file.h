// The record of one hardware-description file a netlist names (Verilog-A, Verilog-AMS,
// Verilog, SystemVerilog, VHDL source, or a compiled library): its settings, the aliases of
// its modules and the modules, parameter sets, connect modules, connect rules and
// disciplines found in it.
//
// This simulator does not read HDL files: extract() only reports "HCO-7" for the kinds it
// would read. The scanning operations below read one statement's text each (a module, a
// discipline, a parameter set, connect rules) for callers that have the text:
//
//   std::string text = "module amp(inp, outp); input inp; output [3:0] outp; endmodule";
//   file.extract_module_from_source(file.path, text, "module", file.modules, macros);
#pragma once

#include "granite/circuit/hierarchical/export.h"
#include "granite/circuit/hierarchical/hdl_macros.h"
#include "granite/circuit/hierarchical/hdl_module.h"
#include "granite/circuit/hierarchical/hdl_records.h"
#include "granite/circuit/hierarchical/object.h"

#include <granite/util/alias_map.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace granite::circuit::hierarchy {

class GRANITE_CIRCUIT_HIERARCHICAL_API hdl_file : public object {
public:
    // The file's language, from its extension.
    enum et_file_type : std::int32_t {
        ftNone = 0,
        ftLibrary = 1,
        ftVerilogA = 2,
        ftVerilogAms = 3,
        ftVerilog = 4,
        ftSystemVerilog = 5,
        ftVhdl = 6,
    };

    using module_table = std::unordered_map<std::string, hdl_module>;

    hdl_file() = default;
    // An empty record of that path; type and digital flag follow from the extension.
    explicit hdl_file(std::string const& file_path);
    // An empty record, then clone.
    hdl_file(hdl_file const& other);
    hdl_file& operator=(hdl_file const& other);
    ~hdl_file() override;

    // Every field of other (the macro reference too), then the object part.
    void clone(hdl_file const& other);
    // Empties the alias and item tables, path and options; type ftNone; forced, extraction-
    // call and extracted flags false; no macro table; the object part cleared. Disciplines,
    // include directories, key, aliased module, alias and digital flag stay.
    void clear();
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    // Sets type (and the digital flag for .v, .sv, .vhd, .vhdl) from the path's extension,
    // compared without case; an unknown extension leaves them.
    void extract_file_type(std::string const& file_path) const;

    // Once per record (the extracted flag stays set even when this throws): a missing file
    // throws invalid_hdl_file_path, an unknown extension invalid_hdl_file_extension; a
    // library or a Verilog-family source reports "HCO-7"; SystemVerilog and VHDL need
    // nothing. Returns true.
    bool extract() const;
    bool extract_from_source() const;
    bool extract_from_file(std::string const& file_path, hdl_macros const& macros) const;
    bool extract_from_library() const;

    // An included name: an absolute name that exists, or the first of the current file's
    // directory, the installation's "include" directory and the include directories that
    // holds it. A missing absolute name gives ""; otherwise "HCO-6" (name, current file) on
    // "granite/hco/error" and invalid_hdl_file with this record's path.
    [[nodiscard]] std::string find_include_file(std::string const& current_file,
                                                std::string const& name) const;

    // Strips comments from one line of source; in_block_comment carries an open block
    // comment from line to line. The result is trimmed and, outside a comment, ends in one
    // blank.
    static void massage_line(std::string& line, bool& in_block_comment);
    // Removes closed block comments and attributes "(* ... *)" from a statement text, then
    // resolves its macros.
    static void massage_block(std::string& text, hdl_macros const& macros);

    // Reads one discipline statement (domain "continuous" unless given);
    // duplicate_hdl_discipline_in_file when the file has it already.
    void extract_discipline_from_source(std::string const& file_name, std::string& text,
                                        hdl_macros const& macros);
    // Reads a parameter-set header "paramset name module;" (a repeated name replaces).
    void extract_paramset_from_source(std::string const& file_name, std::string& text,
                                      hdl_macros const& macros);
    // Reads a connect-rules header; duplicate_hdl_connect_rules_in_file when repeated.
    void extract_connect_rules_from_source(std::string const& file_name, std::string& text,
                                           hdl_macros const& macros);
    // Reads one module statement opened by keyword ("module", "connectmodule", ...) into
    // target: name, ports in header order with directions, buses, disciplines and domains,
    // and parameters. duplicate_hdl_module_in_file when target has the name (target
    // unchanged). The first module read becomes the aliased module.
    void extract_module_from_source(std::string const& file_name, std::string& text,
                                    std::string const& keyword, module_table& target,
                                    hdl_macros const& macros) const;

    granite::alias_map module_aliases;
    granite::alias_map paramset_aliases;
    granite::alias_map connect_module_aliases;
    granite::alias_map connect_rules_aliases;
    module_table modules;
    std::unordered_map<std::string, hdl_paramset> paramsets;
    module_table connect_modules;
    std::unordered_map<std::string, hdl_connect_rules> connect_rules;
    std::map<std::string, std::string> disciplines; // discipline -> domain
    std::vector<std::string> include_directories;
    std::string key;     // "hdlfile(" escaped path ")", set by the registry
    std::string path;    // as the netlist gave it
    std::string options; // compiler options
    // The module an alias refers to; the module reader fills it with the first module.
    mutable std::string aliased_module;
    std::string alias;
    mutable et_file_type type = ftNone;
    mutable bool digital = false;
    bool forced = false;
    // Set by the builders' extraction call; the expander leaves such digital files out of
    // the further digital files it announces.
    bool extraction_call = false;
    mutable bool extracted = false;
    // The text macros of the circuit that holds the record; not owned.
    hdl_macros const* macros = nullptr;
};

} // namespace granite::circuit::hierarchy
