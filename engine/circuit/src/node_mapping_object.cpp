/*
 * Relates the nodes of a reference solution, read from an XML file, to the nodes of the circuit,
 * and writes matrices in terms of that relation. The constructor records circuit names by index,
 * and read_xml_file relies on them to place the reference nodes. Reading fills the solution
 * values, the running numbers of the reference nodes, the name table and the index table.
 * get_solution_vector and output_xml_file draw on these tables, so they belong after the read.
 */
#include "voltaic/circuit/dbg/node_mapping_object.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/matrix/bsmp.h"
#include "voltaic/matrix/ija.h"

#include "granite/circuit/flattened/flattened.h"
#include "osprey/xml.h"

#include <boost/lexical_cast.hpp>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>

namespace voltaic::dbg {

namespace {

bool is_element(xmlNode const* n, char const* name) {
    return n->type == XML_ELEMENT_NODE &&
           osprey::xml::library().compare(n->name, reinterpret_cast<xmlChar const*>(name)) == 0;
}

// The attribute's text, or nothing when the element lacks it.
bool attribute(xmlNode* n, char const* name, std::string& value) {
    // get_prop hands out a string that this function must free, so it is copied first. value stays
    // untouched when the attribute is absent.
    auto const& x = osprey::xml::library();
    xmlChar* v = x.get_prop(n, reinterpret_cast<xmlChar const*>(name));
    if (v == nullptr)
        return false;
    value = reinterpret_cast<char const*>(v);
    x.free(v);
    return true;
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

node_mapping_object::node_mapping_object(granite::circuit::flattened const* circuit) {
    populate_volt4_index_names(circuit);
}

node_mapping_object::~node_mapping_object() = default;

void node_mapping_object::populate_volt4_index_names(granite::circuit::flattened const* circuit) {
    auto const& nodes = circuit->get_nodes();
    auto const count = nodes.get_num_nodes();
    for (std::uint64_t i = 0; i < count; ++i) {
        auto const* n = nodes.get_node(nodes.get_id(i)); // throws invalid_id for a stray id
        std::string const name(n->get_id().get_name());
        // The two-way map rejects an entry if either its index or its name is taken; such a node
        // is reported and left out, and the loop goes on.
        if (!circuit_nodes.insert({i, name}).second)
            glError.do_named_packet("DBG-ERROR-10010", i, name);
    }
}

bool node_mapping_object::read_xml_file(std::string const& file) {
    std::error_code ec;
    // The error_code overload reports a failed lookup as false instead of throwing.
    if (file.empty() || !std::filesystem::exists(file, ec)) {
        glError.do_named_packet("DBG-ERROR-10001", static_cast<std::uint64_t>(file.size()));
        return false;
    }
    // No network and no entity substitution: the file is outside input.
    auto const& x = osprey::xml::library();
    xmlDoc* doc = x.read_file(file.c_str(), nullptr, XML_PARSE_NONET);
    if (doc == nullptr) {
        glError.do_named_packet("DBG-ERROR-10002", file);
        return false;
    }
    xmlNode* root = x.root_element(doc);
    if (root == nullptr) {
        glError.do_named_packet("DBG-ERROR-10003", file);
        x.free_doc(doc);
        return false;
    }
    bool ok = true;
    // A file with another root element yields true with nothing read.
    if (is_element(root, "golden_input")) {
        try {
            for (xmlNode* c = root->children; c != nullptr; c = c->next) {
                // The reader stands before && ok so that it still runs after an earlier failure,
                // and that failure is not forgotten.
                if (is_element(c, "solution_vector"))
                    ok = read_solution_vector(doc, c) && ok;
                else if (is_element(c, "jacobian"))
                    continue;
                else if (is_element(c, "props"))
                    ok = read_prop(doc, c) && ok;
            }
        } catch (...) {
            // lexical_cast in the readers throws on text that is no number; the tree is freed
            // before the exception goes on.
            x.free_doc(doc);
            throw;
        }
    }
    x.free_doc(doc);
    return ok;
}

bool node_mapping_object::read_solution_vector(xmlDoc* /*doc*/, xmlNode* vector) {
    // Ground has the reference value 0 however the reading ends (unless the file gave one).
    struct ground_guard {
        std::map<std::string, double>& s;
        ~ground_guard() { s.try_emplace("0", 0.0); }
    } guard{solution};

    std::uint64_t counter = 0;
    for (xmlNode* c = vector->children; c != nullptr; c = c->next) {
        if (!is_element(c, "node"))
            continue;
        std::string name;
        std::string text;
        // An element without its name or value cannot be placed: it is passed over.
        if (!attribute(c, "name", name) || !attribute(c, "value", text))
            continue;
        double const value = boost::lexical_cast<double>(text);
        // Numbers run from 1 over elements with both attributes, including nodes the circuit
        // lacks: if the second of three is unknown, index_map holds 1 and 3.
        ++counter;
        if (!solution.emplace(name, value).second) {
            glError.do_named_packet("DBG-ERROR-10004", name, value);
            return false;
        }
        if (!reference_nodes.insert({counter, name}).second) {
            glError.do_named_packet("DBG-ERROR-10005", counter, name);
            return false;
        }
        std::string const circuit_name = get_mapped_volt4_name(name);
        std::uint64_t const index = get_volt4_node_index_by_name(circuit_name);
        if (index == std::numeric_limits<std::uint64_t>::max()) {
            std::cout << "Node " << circuit_name << " does not exist.\n";
            continue;
        }
        // Fails when two reference names meet in one circuit node: N1 and n1 both become n1, so
        // the second is refused here.
        if (!index_map.insert({counter, index}).second) {
            glError.do_named_packet("DBG-ERROR-10007", counter, index);
            return false;
        }
    }
    return true;
}

bool node_mapping_object::read_prop(xmlDoc* /*doc*/, xmlNode* props) {
    for (xmlNode* c = props->children; c != nullptr; c = c->next) {
        std::string name;
        if (!is_element(c, "prop") || !attribute(c, "name", name) || name != "coefficient")
            continue;
        std::string text;
        // A coefficient without a value leaves the dynamic entries out, as none would.
        if (attribute(c, "value", text))
            coefficient = boost::lexical_cast<double>(text);
        break;
    }
    return true;
}

bool node_mapping_object::read_jacobian(xmlDoc* /*doc*/, xmlNode* /*jacobian*/) {
    return true;
}

// values must have room for each index in circuit_nodes. An entry without a reference value keeps
// what the caller put there, and the result is still true.
bool node_mapping_object::get_solution_vector(double* values) const {
    if (values == nullptr)
        return false;
    for (auto const& [index, name] : circuit_nodes.left) {
        std::string const reference = get_mapped_spice3_name(name);
        auto it = solution.find(reference);
        if (it == solution.end())
            std::cout << "Skip node " << reference << '\n';
        else
            values[index] = it->second;
    }
    return true;
}

// Lowercases the name and rewrites a comma suffix: L1,X becomes l1.p and Q1,BE becomes q1.b. The
// spelling is also recorded in name_map for the way back, so a second call that yields the same
// form reports an error.
std::string node_mapping_object::get_mapped_volt4_name(std::string const& reference) {
    std::string form = reference;
    for (char& ch : form)
        ch = ascii_lower(ch);
    auto const n = form.size();
    if (n > 2) {
        if (form[n - 2] == ',')
            form.replace(n - 2, 2, ".p");
        else if (form[n - 3] == ',')
            form.replace(n - 3, 3, std::string(".") + form[n - 2]);
    }
    if (!name_map.emplace(form, reference).second)
        glError.do_named_packet("DBG-ERROR-10009", form, reference);
    return form;
}

std::string node_mapping_object::get_mapped_spice3_name(std::string const& circuit_name) const {
    // name_map gives back the exact spelling; a name that was not recorded is assumed to be
    // uppercase, which leaves the ground name 0 as it is.
    auto it = name_map.find(circuit_name);
    if (it != name_map.end())
        return it->second;
    std::string upper = circuit_name;
    for (char& ch : upper)
        ch = ascii_upper(ch);
    return upper;
}

std::uint64_t node_mapping_object::get_mapped_volt4_index(std::uint64_t reference) const {
    // A number without a partner comes back unchanged, so callers cannot tell a miss from an
    // identical index.
    auto it = index_map.left.find(reference);
    return it == index_map.left.end() ? reference : it->second;
}

std::uint64_t node_mapping_object::get_mapped_spice3_index(std::uint64_t circuit_index) const {
    auto it = index_map.right.find(circuit_index);
    return it == index_map.right.end() ? circuit_index : it->second;
}

std::uint64_t node_mapping_object::get_volt4_node_index_by_name(std::string const& name) const {
    auto it = circuit_nodes.right.find(name);
    // The largest value marks a miss; read_solution_vector tests for it.
    return it == circuit_nodes.right.end() ? std::numeric_limits<std::uint64_t>::max() : it->second;
}

std::string const* node_mapping_object::get_volt4_node_name_by_index(std::uint64_t index) const {
    auto it = circuit_nodes.left.find(index);
    return it == circuit_nodes.left.end() ? nullptr : &it->second;
}

// Starts the file afresh and leaves result_output open: the dump that follows is given the same
// file name, and the stream is closed on return before it runs.
void node_mapping_object::write_head() const {
    std::ofstream out(output_file, std::ios::trunc);
    out << "<result_output>\n    <node_map>\n";
    for (auto const& [form, reference] : name_map)
        out << "        <node name=\"" << reference << "\" value=\"" << form << "\"/>\n";
    out << "    </node_map>\n";
}

bool node_mapping_object::output_xml_file(matrix::bsmp& jacobian) {
    write_head();
    jacobian.dump_xml(output_file, index_map, reference_nodes);
    return true;
}

bool node_mapping_object::output_xml_file(matrix::ija& g, matrix::ija& c) {
    write_head();
    // dump gets c before g, the reverse of this method's parameters.
    matrix::ija::dump(output_file, c, g, index_map, reference_nodes);
    return true;
}

} // namespace voltaic::dbg
