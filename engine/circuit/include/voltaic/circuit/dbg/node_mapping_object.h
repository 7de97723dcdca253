// Name and index work of the matrix debugger: the DC solution is forced to a reference
// solution read from a file whose nodes another simulator numbered and named, the Jacobian is
// loaded there and written with the reference names and numbers.
//
//   node_mapping_object map(&circuit);         // circuit index <-> name, from the node list
//   map.read_xml_file("run.golden.xml");       // reference solution and "coefficient"
//   map.get_solution_vector(solution);         // the reference values by circuit index
//   ... load the Jacobian at that point ...
//   map.output_file = "run.forced.xml";
//   map.output_xml_file(matrix);               // node map, then the matrix's Jacobian element
//
// Reference names read upper or lower case; "D1,A" (a device pin) is the circuit's "d1.p",
// "Q1,CX" is "q1.c". The reference file is outside input: it is parsed without network access
// and without entity substitution. One thread.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/matrix/index_maps.h"

#include <cstdint>
#include <map>
#include <string>

using xmlDoc = struct _xmlDoc;
using xmlNode = struct _xmlNode;

namespace granite::circuit {
class flattened;
}
namespace voltaic::matrix {
class bsmp;
class ija;
} // namespace voltaic::matrix

namespace voltaic::dbg {

class VOLTAIC_SOLVER_API node_mapping_object {
public:
    // Fills circuit_nodes from the circuit's node list.
    explicit node_mapping_object(granite::circuit::flattened const* circuit);
    node_mapping_object(node_mapping_object const&) = delete;
    node_mapping_object& operator=(node_mapping_object const&) = delete;
    virtual ~node_mapping_object();

    // (index, name) per node of the circuit, the index its place in the node list; a name met
    // twice is reported ("DBG-ERROR-10010") and left out.
    void populate_volt4_index_names(granite::circuit::flattened const* circuit);

    // Reads the reference file: false with "DBG-ERROR-10001" (no such file), "-10002" (not
    // XML) or "-10003" (no root element); a root other than "golden_input" reads nothing
    // and is true. Otherwise true when every part read.
    bool read_xml_file(std::string const& file);
    // The "node" elements of a "solution_vector": reference index from 1, name and value.
    // Afterwards the ground "0" always has a reference value (0 unless the file gave one).
    bool read_solution_vector(xmlDoc* doc, xmlNode* vector);
    // The first "prop" named "coefficient" sets coefficient.
    bool read_prop(xmlDoc* doc, xmlNode* props);
    // The reference Jacobian is not compared: nothing is read.
    bool read_jacobian(xmlDoc* doc, xmlNode* jacobian);

    // Copies the reference value of every circuit node into values[circuit index]; a node
    // without one keeps its value (and is listed on standard output). False for null.
    bool get_solution_vector(double* values) const;

    // Reference name to circuit form (recorded in name_map), and back.
    std::string get_mapped_volt4_name(std::string const& reference);
    [[nodiscard]] std::string get_mapped_spice3_name(std::string const& circuit_name) const;
    // Reference index to circuit index and back; an unpaired index maps to itself.
    [[nodiscard]] std::uint64_t get_mapped_volt4_index(std::uint64_t reference) const;
    [[nodiscard]] std::uint64_t get_mapped_spice3_index(std::uint64_t circuit_index) const;
    // The circuit index of a name, or 2^64 - 1; the name of an index, or null.
    [[nodiscard]] std::uint64_t get_volt4_node_index_by_name(std::string const& name) const;
    [[nodiscard]] std::string const* get_volt4_node_name_by_index(std::uint64_t index) const;

    // Writes the head of output_file (the node map), then lets the matrix append its Jacobian.
    bool output_xml_file(matrix::bsmp& jacobian);
    bool output_xml_file(matrix::ija& g, matrix::ija& c);

    std::map<std::string, double> solution;                 // by reference name
    boost::bimap<std::uint64_t, std::string> circuit_nodes; // circuit index <-> circuit name
    std::map<std::string, std::string> name_map;            // circuit form -> reference name
    matrix::node_name_map reference_nodes;                  // reference index <-> reference name
    matrix::index_map index_map;                            // reference index <-> circuit index
    std::string output_file;
    double coefficient = 0.0; // factor of the dynamic entries in the debugger's matrix load

private:
    void write_head() const;
};

} // namespace voltaic::dbg
