// The matrix debugger's node mapping: reference names to circuit nodes and back, the reference
// file's pieces, the solution copy and the head of the output file.
#include "voltaic/circuit/dbg/node_mapping_object.h"

#include "voltaic/matrix/bsmp.h"

#include "granite/circuit/flattened/flattened.h"

#include "voltaic_test/capture.h"

#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unistd.h>

using granite::circuit::id;
using voltaic::dbg::node_mapping_object;
namespace fs = std::filesystem;

namespace {

class node_mapping : public ::testing::Test {
protected:
    // Nodes get their index in the order of the list, after ground at 0. The tests count on these
    // numbers, so a new name belongs at the end, and the expected count of five nodes changes with
    // it.
    void SetUp() override {
        auto& nets = circuit.get_names().get_map(id::evNet);
        for (char const* n : {"out", "d1.p", "q1.c", "mid"})
            circuit.get_nodes().add_node(nets.add_name(n));
        // The process id keeps test processes running side by side out of each other's directory;
        // within one process the directory is made anew for each test and removed after it.
        dir = fs::temp_directory_path() / ("node_mapping_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string file(std::string const& name, std::string const& text) const {
        auto const p = (dir / name).string();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test opens it.
        std::ofstream(p) << text;
        return p;
    }
    static std::string read(std::string const& path) {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // `nodes` goes inside the solution vector and `rest` after the jacobian, both unescaped, so
    // the caller must pass well-formed elements.
    static std::string golden(std::string const& nodes, std::string const& rest = "") {
        return "<?xml version=\"1.0\"?>\n<golden_input>\n  <solution_vector>\n" + nodes +
               "  </solution_vector>\n  <jacobian><row index='1'/></jacobian>\n" + rest +
               "</golden_input>\n";
    }

    granite::circuit::flattened circuit; // nodes 0 "0", 1 out, 2 d1.p, 3 q1.c, 4 mid
    fs::path dir;
};

} // namespace

TEST_F(node_mapping, circuit_nodes_by_index_and_name) {
    node_mapping_object m(&circuit);
    ASSERT_EQ(m.circuit_nodes.size(), 5u);
    EXPECT_EQ(m.get_volt4_node_index_by_name("0"), 0u);
    EXPECT_EQ(m.get_volt4_node_index_by_name("q1.c"), 3u);
    // The two lookups report a miss differently: the name lookup returns the largest index, the
    // index lookup a null pointer, here for 5, one past the last node.
    EXPECT_EQ(m.get_volt4_node_index_by_name("nowhere"), std::numeric_limits<std::uint64_t>::max());
    ASSERT_NE(m.get_volt4_node_name_by_index(4), nullptr);
    EXPECT_EQ(*m.get_volt4_node_name_by_index(4), "mid");
    EXPECT_EQ(m.get_volt4_node_name_by_index(5), nullptr);
    EXPECT_EQ(m.coefficient, 0.0);
    EXPECT_TRUE(m.output_file.empty());
}

// The name is put in lower case, and the last comma becomes a dot if text stands on both sides of
// it, so `R,AB,C` gives `r,ab.p` while `a,` keeps its comma. The part after that comma is
// rewritten too: in these rows A, G and C turn into p, and CX into c.
TEST_F(node_mapping, reference_names_in_circuit_form) {
    struct row {
        char const* reference;
        char const* circuit;
    };
    row const rows[] = {{"D1,A", "d1.p"},     {"Q1,CX", "q1.c"}, {"OUT", "out"},
                        {"a,", "a,"},         {",b", ",b"},      {"X1.M1,G", "x1.m1.p"},
                        {"R,AB,C", "r,ab.p"}, {"", ""}};
    node_mapping_object m(&circuit);
    for (auto const& r : rows) {
        EXPECT_EQ(m.get_mapped_volt4_name(r.reference), r.circuit) << r.reference;
        // Relies on the line before, which recorded the pair: `q1.c` alone does not hold enough to
        // give back `Q1,CX`.
        EXPECT_EQ(m.get_mapped_spice3_name(r.circuit), r.reference) << r.reference;
    }
    // An unrecorded circuit name reads in upper case.
    EXPECT_EQ(m.get_mapped_spice3_name("x2.n7"), "X2.N7");
    // A second reference name of one circuit form: the first mapping stays.
    voltaic_test::message_capture cap;
    EXPECT_EQ(m.get_mapped_volt4_name("out"), "out");
    EXPECT_EQ(m.get_mapped_spice3_name("out"), "OUT");
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"vlt/error DBG-ERROR-10009 out|out"});
}

// Named node elements are numbered in file order from 1, with ground at 0: OUT 1, GHOST 2, D1,A 3.
// The loose text, the node without a name and the `other` element take no number. The first
// coefficient counts, so 5 does not replace 2e9.
TEST_F(node_mapping, a_reference_file_is_read_by_reference_index) {
    auto const path = file(
        "run.golden.xml",
        golden("    <node name=\"OUT\" value=\"1.5\"/>\n"
               "    <node name=\"GHOST\" value=\"9\"/>\n"
               "    text between elements\n"
               "    <node name=\"D1,A\" value=\"-2.5e-3\"/>\n"
               "    <node value=\"4\"/>\n"
               "    <other name=\"MID\" value=\"4\"/>\n",
               "  <props><prop name=\"x\" value=\"1\"/><prop name=\"coefficient\" value=\"2e9\"/>"
               "<prop name=\"coefficient\" value=\"5\"/></props>\n"));
    node_mapping_object m(&circuit);
    voltaic_test::message_capture cap;
    voltaic_test::stdout_capture out;
    ASSERT_TRUE(m.read_xml_file(path));
    EXPECT_TRUE(cap.lines().empty());
    EXPECT_EQ(out.text(), "Node ghost does not exist.\n");
    EXPECT_EQ(m.coefficient, 2e9);
    EXPECT_EQ(m.solution, (std::map<std::string, double>{
                              {"0", 0.0}, {"OUT", 1.5}, {"GHOST", 9.0}, {"D1,A", -2.5e-3}}));
    // GHOST used up reference index 2 although it is no circuit node.
    EXPECT_EQ(m.reference_nodes.left.at(3), "D1,A");
    // Reference 3 is circuit node 2, and the pairing works in both directions. An index without a
    // pair comes back unchanged, so a result of 2 can stand for D1,A as well as for the unpaired
    // GHOST.
    EXPECT_EQ(m.get_mapped_volt4_index(1), 1u);
    EXPECT_EQ(m.get_mapped_volt4_index(3), 2u);
    EXPECT_EQ(m.get_mapped_spice3_index(2), 3u);
    EXPECT_EQ(m.get_mapped_volt4_index(2), 2u); // unpaired: itself
    EXPECT_EQ(m.get_mapped_spice3_index(4), 4u);
    EXPECT_EQ(m.index_map.size(), 2u);
}

TEST_F(node_mapping, the_solution_goes_to_the_circuit_indexes) {
    auto const path = file("a.golden.xml", golden("    <node name=\"OUT\" value=\"1.5\"/>\n"
                                                  "    <node name=\"Q1,CX\" value=\"0.7\"/>\n"));
    node_mapping_object m(&circuit);
    ASSERT_TRUE(m.read_xml_file(path));
    // One slot per circuit node, ground included. The -1 shows which slots are left alone: a node
    // the file lacks keeps its old content and is named on standard output. Q1,CX comes second in
    // the file but is circuit node 3, so its 0.7 lands in slot 3.
    std::vector<double> x(5, -1.0);
    voltaic_test::stdout_capture out;
    EXPECT_TRUE(m.get_solution_vector(x.data()));
    EXPECT_EQ(x, (std::vector<double>{0.0, 1.5, -1.0, 0.7, -1.0}));
    EXPECT_EQ(out.text(), "Skip node D1.P\nSkip node MID\n");
    EXPECT_FALSE(m.get_solution_vector(nullptr));
}

// A foreign root is not an error: the call returns true, but not even ground is entered, so the
// copy afterwards skips node 0 as well.
TEST_F(node_mapping, a_root_other_than_golden_input_reads_nothing) {
    auto const path = file("other.xml", "<results><solution_vector><node name=\"OUT\" value=\"1\"/>"
                                        "</solution_vector></results>");
    node_mapping_object m(&circuit);
    ASSERT_TRUE(m.read_xml_file(path));
    EXPECT_TRUE(m.solution.empty());
    std::vector<double> x(5, 3.0);
    voltaic_test::stdout_capture out;
    EXPECT_TRUE(m.get_solution_vector(x.data()));
    EXPECT_EQ(out.text(),
              "Skip node 0\nSkip node OUT\nSkip node D1.P\nSkip node Q1.C\nSkip node MID\n");
    EXPECT_EQ(x, std::vector<double>(5, 3.0));
}

TEST_F(node_mapping, bad_files_and_broken_vectors) {
    struct row {
        char const* what;
        std::string text; // empty: no file written
        std::string name;
        bool result;
        std::vector<std::string> messages;
        bool mid_read = false; // the node after the failure
    };
    std::string const p = (dir / "f.xml").string();
    // A repeated name (10004) or a second reference name for a paired circuit node (10007) stops
    // the reading, so MID is missing. With two vectors the second one's first node is reported at
    // index 1, which OUT already has; there MID is still read, though the call returns false.
    row const rows[] = {
        {"empty name", "", "", false, {"vlt/error DBG-ERROR-10001 0"}},
        {"no file", "", "missing.xml", false, {"vlt/error DBG-ERROR-10001 11"}},
        {"not xml", "<golden_input><unclosed>", p, false, {"vlt/error DBG-ERROR-10002 " + p}},
        {"empty xml", "<?xml version=\"1.0\"?>\n", p, false, {"vlt/error DBG-ERROR-10002 " + p}},
        {"a name twice",
         golden("<node name=\"OUT\" value=\"1\"/><node name=\"OUT\" value=\"2\"/><node "
                "name=\"MID\" value=\"3\"/>"),
         p,
         false,
         {"vlt/error DBG-ERROR-10004 OUT|2"}},
        {"two vectors",
         "<golden_input><solution_vector><node name=\"OUT\" value=\"1\"/></solution_vector>"
         "<solution_vector><node name=\"MID\" value=\"2\"/></solution_vector></golden_input>",
         p,
         false,
         {"vlt/error DBG-ERROR-10005 1|MID"},
         true},
        {"one node in two cases",
         golden("<node name=\"OUT\" value=\"1\"/><node name=\"out\" value=\"2\"/><node "
                "name=\"MID\" value=\"3\"/>"),
         p,
         false,
         {"vlt/error DBG-ERROR-10009 out|out", "vlt/error DBG-ERROR-10007 2|1"}},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.what);
        if (!r.text.empty())
            file("f.xml", r.text);
        node_mapping_object m(&circuit);
        voltaic_test::message_capture cap;
        EXPECT_EQ(m.read_xml_file(r.name), r.result);
        EXPECT_EQ(cap.lines(), r.messages);
        if (r.text.find("<node") != std::string::npos) {
            EXPECT_EQ(m.solution.count("0"),
                      1u); // ground has its value whatever stopped the reading
            EXPECT_EQ(m.solution.count("MID"), r.mid_read ? 1u : 0u);
        }
    }
    // A value that is no number ends the reading with the conversion error.
    file("f.xml", golden("<node name=\"OUT\" value=\"1.5V\"/>"));
    // The whole value has to be a number: 1.5 followed by V fails, and read_xml_file lets the
    // exception through instead of returning false.
    node_mapping_object m(&circuit);
    EXPECT_THROW(m.read_xml_file(p), boost::bad_lexical_cast);
}

TEST_F(node_mapping, external_entities_are_not_expanded) {
    // The content is itself a valid number, so an expanded entity would show up as a coefficient
    // of 42 and not as a conversion error.
    auto const secret = file("secret.txt", "42");
    auto const path = file(
        "e.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE golden_input [<!ENTITY x SYSTEM \"file://" +
                     secret +
                     "\">]>\n<golden_input><props><prop name=\"coefficient\" "
                     "value=\"&x;\"/></props></golden_input>\n");
    node_mapping_object m(&circuit);
    voltaic_test::message_capture cap;
    // The entity is left as a reference, so the value is no number rather than the file's text.
    bool threw = false;
    try {
        m.read_xml_file(path);
    } catch (boost::bad_lexical_cast const&) {
        threw = true;
    }
    EXPECT_NE(m.coefficient, 42.0);
    EXPECT_TRUE(threw || m.coefficient == 0.0);
}

TEST_F(node_mapping, the_output_file_holds_the_node_map_and_the_jacobian) {
    auto const path =
        file("case.golden.xml",
             golden("<node name=\"OUT\" value=\"1\"/><node name=\"D1,A\" value=\"2\"/>"));
    node_mapping_object m(&circuit);
    ASSERT_TRUE(m.read_xml_file(path));
    voltaic::matrix::bsmp j(true);
    // The zeros only reserve the three positions. The matrix is then assembled, and the values are
    // written afterwards through find_element.
    j.insert_element(1, 1, 0.0);
    j.insert_element(2, 2, 0.0);
    j.insert_element(1, 2, 0.0);
    j.assemble();
    *j.find_element(1, 1, false) = 2.0;
    *j.find_element(2, 2, false) = 3.0;
    *j.find_element(1, 2, false) = -1.0;
    // Cuts off the ten characters of `golden.xml`, so the output goes to case.forced.xml beside
    // the input.
    m.output_file = path.substr(0, path.size() - 10) + "forced.xml";
    EXPECT_TRUE(m.output_xml_file(j));
    std::string const text = read(m.output_file);
    // The map is in order of the reference names, D1,A before OUT, not in the order of the file.
    std::string const head = "<result_output>\n    <node_map>\n"
                             "        <node name=\"D1,A\" value=\"d1.p\"/>\n"
                             "        <node name=\"OUT\" value=\"out\"/>\n"
                             "    </node_map>\n    <jacobian type='G'>\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_NE(text.find("<node index=\"2\" name=\"D1,A\"/>"), std::string::npos);
    EXPECT_TRUE(text.ends_with("    </jacobian>\n</result_output>\n"));
}
