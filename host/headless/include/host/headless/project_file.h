// The headless host's project files: XML holding a project's documents with their components
// (designator, prefix, netlist template, port map, parameters, pins with their nets), net
// labels and power objects, and the project's outputs with their parameter texts.
//
//   <project name="rc" output_dir="out"><document name="rc.SchDoc">
//     <component designator="R1" prefix="R" netlist="@DESIGNATOR %1 %2 @VALUE"
//     portmap="(1:1)(2:2)">
//       <parameter name="Value" value="1k"/><pin number="1" net="IN"/></component>
//     <net name="GND" power="true"/></document>
//     <output name="LMSENetlist"
//     parameter1="Record=XSpiceNetlistView|TRAN_StopTime=0.005"/></project>
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace host::headless {

struct project_pin {
    std::string number;
    std::string net;
};

struct project_component {
    std::string designator;
    std::string prefix;
    std::string netlist; // the netlist template
    std::string portmap;
    std::vector<std::pair<std::string, std::string>> parameters;
    std::vector<project_pin> pins;
};

struct project_net {
    std::string name;
    bool power = false;
};

struct project_document {
    std::string name;
    std::vector<project_component> components;
    std::vector<project_net> nets;
};

struct project_output {
    std::string name;
    // "parameter1", "parameter2", ... in order.
    std::vector<std::string> parameters;
};

struct project_file {
    std::string path;       // the file, absolute
    std::string name;       // the project's name
    std::string output_dir; // absolute: output_dir against the file's folder
    std::vector<project_document> documents;
    std::vector<project_output> outputs;
    // The project's own parameters, <parameter name= value=/> under <project>.
    std::vector<std::pair<std::string, std::string>> parameters;
};

// A project file that cannot be read or is not such a project; the text says where and why.
class project_error : public std::runtime_error {
public:
    explicit project_error(std::string const& what)
        : std::runtime_error("host::headless::project_error: " + what) {}
};

// Reads the file; raises project_error for a missing file, malformed XML, a root other than
// <project> or a project without a name.
[[nodiscard]] project_file read_project_file(std::string const& path);
// The same from a text; base_folder resolves output_dir.
[[nodiscard]] project_file parse_project_text(std::string const& text, std::string const& path);

// Writes the project whole to project.path, through a temporary file beside it moved over it
// (a failure leaves an existing file as it was). Documents inside the project's folder are
// named relative to it; output_dir is written relative to the folder when it lies inside it.
// Raises project_error for a failed write.
void write_project_file(project_file const& project);

// Sets the parameter text "parameter<index>" (from 1) of the first output named output_name
// (without regard to case) in the project file. The file is written whole to a temporary file
// beside it and moved over it, so that a failure leaves the project as it was; raises
// project_error for an unreadable project, a missing output or a failed write.
void store_output_parameter(std::string const& path, std::string const& output_name,
                            std::size_t index, std::string const& value);

} // namespace host::headless
