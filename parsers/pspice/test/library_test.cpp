// The test model library written in the layout vendors use (continued parenthesised lists with
// comment and empty lines between their parts, ";" comments, mixed case, macromodels built from
// behavioural sources, includes of a second file's sections): it reads without a message, with
// every definition in its tree, and the same with CR LF line ends.
#include "support/pspice_support.h"

#include "granite/parser_pspice/parser_pspice.h"
#include "granite/parser_voltaic3/parser_voltaic3.h"

#include <granite/ast/node.h>
#include <granite/dialect_testing/library_files.h>
#include <granite/dialect_testing/message_capture.h>
#include <granite/parser/task.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include <unistd.h>

namespace {

using pspice_testing::parse_statements;

using dialect_testing::with_crlf;

// The file comes back as one string, so the tests below can rewrite its line ends or cut it before
// parsing.
std::string fixture(char const* name) {
    return dialect_testing::read_file(std::string(OSPREY_TEST_SOURCE_DIR) + "/data/" + name);
}

// "Type:name" of every top-level statement, with its count.
std::map<std::string, int> definitions(granite::ast::node const& root) {
    // Type and name together form the key, so a model and a function of the same name stay apart.
    // Only direct children of the root are counted; what a subcircuit or a section holds does not
    // appear.
    std::map<std::string, int> out;
    for (auto const* child : root.get_children())
        ++out[granite::ast::node::type_to_string(child->get_type()) + ":" + child->get_value()];
    return out;
}

TEST(pspice_library, every_definition_is_read) {
    auto const parsed = parse_statements(fixture("vendor_models.lib"));
    EXPECT_TRUE(parsed.ok);
    // The streamed front() is evaluated only when the expectation fails, that is when there is a
    // message to show, so it is not called on an empty list.
    EXPECT_TRUE(parsed.messages.empty()) << parsed.messages.front();
    // The whole map is compared, so a missing definition and an unexpected one both fail, while
    // their order in the library does not matter. The two includes of vendor_extras.lib share one
    // key, hence the count of 2. A definition added to the library needs a row here and may change
    // the totals in the parse task test below.
    std::map<std::string, int> const expected = {
        {"evModel:dsig", 1},
        {"evModel:dideal", 1},
        {"evModel:dz5v1", 1},
        {"evModel:qgen_n", 1},
        {"evModel:qgen_p", 1},
        {"evModel:nch_l3", 1},
        {"evModel:nch_b3", 1},
        {"evModel:pch_b3", 1},
        {"evModel:rthin", 1},
        {"evModel:cvar", 1},
        {"evModel:clin", 1},
        {"evModel:lsat", 1},
        {"evModel:sw_relay", 1},
        {"evModel:sw_sense", 1},
        {"evFunction:half", 1},
        {"evFunction:clamp", 1},
        {"evSubcircuit:opamp_x", 1},
        {"evSubcircuit:amp2", 1},
        {"evSubcircuit:polymix", 1},
        {"evSubcircuit:buf_d", 1},
        {"evIncludeContainer:vendor_extras.lib", 2},
    };
    EXPECT_EQ(definitions(*parsed.root), expected);
}

// Lists continued over comment, empty and ";" lines read as one line.
TEST(pspice_library, continued_models_and_macromodels) {
    auto const parsed = parse_statements(fixture("vendor_models.lib"));
    std::map<std::string, std::string> trees;
    // The key is the name alone, so a later statement replaces an earlier one of the same name, as
    // with the two includes. The names looked up below are defined once each.
    for (auto const* child : parsed.root->get_children())
        trees[child->get_value()] = dialect_testing::one_line_tree(*child);
    // A name missing from the map gives an empty string, which fails the comparison instead of
    // throwing. Numbers are kept as text: .57 has no leading zero and 2.5n keeps its suffix.
    EXPECT_EQ(trees["dsig"], "Model:dsig{ModelMaster:diode NamedValue:is{DoubleValue:2.5n} "
                             "NamedValue:rs{DoubleValue:.57} NamedValue:n{DoubleValue:1.75} "
                             "NamedValue:cjo{DoubleValue:4p} NamedValue:m{DoubleValue:.33} "
                             "NamedValue:vj{DoubleValue:.75} NamedValue:bv{IntegerValue:100} "
                             "NamedValue:ibv{DoubleValue:100u} NamedValue:tt{DoubleValue:12n} "
                             "NamedValue:tnom{IntegerValue:27}}");
    EXPECT_EQ(trees["nch_b3"],
              "Model:nch_b3{ModelMaster:mosfet ModelType:n ModelLevel:7 "
              "NamedValue:version{DoubleValue:3.3} NamedValue:tox{DoubleValue:4.1e-9} "
              "NamedValue:vth0{DoubleValue:0.42} NamedValue:k1{DoubleValue:0.55} "
              "NamedValue:u0{IntegerValue:350} NamedValue:vsat{DoubleValue:8.5e4} "
              "NamedValue:rdsw{IntegerValue:150} NamedValue:tnom{IntegerValue:25} "
              "NamedValue:chargem{IntegerValue:1}}");
    // The prefix is 11 characters of Model:cvar{, 12 of ModelMaster: and 19 of the master, 42 in
    // all. The parameters are left open, as the point is the promoted master; clin below keeps the
    // plain one.
    EXPECT_EQ(trees["cvar"].substr(0, 42), "Model:cvar{ModelMaster:nonlinear_capacitor");
    EXPECT_EQ(trees["clin"].substr(0, 32), "Model:clin{ModelMaster:capacitor");
    // The name rpole is a parameter, a resistor and the expression giving that resistor's value,
    // and the tree keeps the three apart. In ebuf, dimension 1 takes the one pair n4 and 0 as
    // controls; the remaining fields 0 and 1 become p0 and p1, so num_coeff is 2.
    EXPECT_EQ(trees["opamp_x"],
              "Subcircuit:opamp_x{Pin{StringValue:inp} Pin{StringValue:inn} "
              "Pin{StringValue:out} NamedValue:gain{IntegerValue:2} "
              "NamedValue:rpole{DoubleValue:1k} NamedValue:gint{ExpressionValue:2*half(gain)} "
              "Instance:egain{Pin{StringValue:n1} Pin{StringValue:0} "
              "SpecialFunction:equation{NamedValue:equation{ExpressionValue:gint*(v(inp)-v(inn))}} "
              "InstanceMaster:nonlinear_vcvs InstanceMasterType:device} "
              "Instance:rpole{Pin{StringValue:n1} Pin{StringValue:n2} "
              "NamedValue:r{ExpressionValue:rpole} InstanceMaster:resistor "
              "InstanceMasterType:device} Instance:cpole{Pin{StringValue:n2} Pin{StringValue:0} "
              "NamedValue:c{DoubleValue:1n} InstanceMaster:capacitor InstanceMasterType:device} "
              "Instance:glim{Pin{StringValue:0} Pin{StringValue:n3} "
              "SpecialFunction:table{NamedValue:input{ExpressionValue:v(n2)} "
              "NamedValue:val1_0{DoubleValue:-15} NamedValue:data_0{DoubleValue:-15m} "
              "NamedValue:val1_1{DoubleValue:15} NamedValue:data_1{DoubleValue:15m}} "
              "InstanceMaster:nonlinear_vccs InstanceMasterType:device} "
              "Instance:rlim{Pin{StringValue:n3} Pin{StringValue:0} NamedValue:r{DoubleValue:1k} "
              "InstanceMaster:resistor InstanceMasterType:device} "
              "Instance:elag{Pin{StringValue:n4} Pin{StringValue:0} "
              "SpecialFunction:laplace{NamedValue:lhs{ExpressionValue:v(n3)} "
              "NamedValue:rhs{ExpressionValue:1/(1+s*1u)}} InstanceMaster:nonlinear_vcvs "
              "InstanceMasterType:device} Instance:ebuf{Pin{StringValue:out} Pin{StringValue:0} "
              "SpecialFunction:poly{NamedValue:dimension{IntegerValue:1} "
              "NamedValue:ctrl1p{StringValue:n4} NamedValue:ctrl1n{StringValue:0} "
              "NamedValue:p0{IntegerValue:0} NamedValue:p1{IntegerValue:1} "
              "NamedValue:num_coeff{IntegerValue:2}} InstanceMaster:nonlinear_vcvs "
              "InstanceMasterType:device}}");
    // The 150 characters end just after the opening brace of tdly. They fix the order of pins,
    // optional pins with their default nets, and parameters, and leave the values and the body
    // open.
    EXPECT_EQ(trees["buf_d"].substr(0, 150),
              "Subcircuit:buf_d{Pin{StringValue:in} Pin{StringValue:out} "
              "OptionalPin:dpwr{StringValue:$g_dpwr} OptionalPin:dgnd{StringValue:$g_dgnd} "
              "NamedValue:tdly{");
}

TEST(pspice_library, crlf_line_ends_give_the_same_tree) {
    for (char const* file : {"vendor_models.lib", "vendor_extras.lib"}) {
        SCOPED_TRACE(file);
        // The LF reading is the reference, so a changed fixture needs no new expected text here.
        // Its own success is checked as well, because two failed readings could also give equal
        // trees.
        auto const lf = parse_statements(fixture(file));
        auto const crlf = parse_statements(with_crlf(fixture(file)));
        EXPECT_TRUE(lf.ok);
        EXPECT_TRUE(crlf.ok);
        EXPECT_TRUE(crlf.messages.empty()) << crlf.messages.front();
        EXPECT_EQ(crlf.tree(), lf.tree());
    }
}

TEST(pspice_library, the_second_file_holds_its_sections) {
    auto const parsed = parse_statements(fixture("vendor_extras.lib"));
    EXPECT_TRUE(parsed.ok);
    EXPECT_TRUE(parsed.messages.empty()) << parsed.messages.front();
    // What the sections contain is absent from this map, since definitions() does not look below
    // the top level.
    std::map<std::string, int> const expected = {{"evSectionContainer:typ", 1},
                                                 {"evSectionContainer:fast", 1}};
    EXPECT_EQ(definitions(*parsed.root), expected);
}

} // namespace

namespace {

// A library cut anywhere (inside a continued list, a brace expression, a subcircuit body)
// reads to its end: it succeeds or reports why, never silently fails.
TEST(pspice_library, a_library_cut_anywhere_is_read_or_reported) {
    std::string const text = fixture("vendor_models.lib");
    // Without this check an empty fixture would skip the loop and pass. With more than 1000
    // characters there are at least 28 cuts, at 1, 38, 75 and so on; the step of 37 lets them fall
    // at varying places in a line.
    ASSERT_GT(text.size(), 1000U);
    for (std::size_t cut = 1; cut < text.size(); cut += 37) {
        SCOPED_TRACE(cut);
        auto const parsed = parse_statements(text.substr(0, cut));
        EXPECT_TRUE(parsed.ok || !parsed.messages.empty());
    }
}

} // namespace

namespace {

namespace fs = std::filesystem;

// The nodes of each type in the tree, not counting again what a reference to statements read
// before holds.
std::map<std::string, int> node_counts(granite::ast::node const& root) {
    std::map<std::string, int> out;
    // A std::function gives the lambda a name it can call itself by. It captures by reference,
    // which holds because it runs only while this function does.
    std::function<void(granite::ast::node const&)> const walk = [&](granite::ast::node const& n) {
        ++out[granite::ast::node::type_to_string(n.get_type())];
        // The reference node itself has been counted by now; only its children are left out.
        // Walking into them would count the same statements a second time and raise the totals the
        // test below expects.
        if (n.has_children() && n.get_type() != granite::ast::evReferenceContainer)
            for (auto const* child : n.get_children())
                if (child != nullptr)
                    walk(*child);
    };
    walk(root);
    return out;
}

// Read by a netlist through .LIB in a parse task, the library brings its second file's sections
// (one read quoted, one unquoted: the file is read once, the second include refers to it),
// without a message.
TEST(pspice_library, read_through_a_parse_task_with_its_sections) {
    (void)granite::parser::osprey_plugin_init_granite_parser_voltaic3();
    (void)granite::parser::osprey_plugin_init_granite_parser_pspice();
    fs::path const dir =
        fs::temp_directory_path() / ("pspice_library_" + std::to_string(::getpid()));
    // The process number in the name keeps test processes running at the same time apart; a
    // directory left by an earlier process with the same number is cleared first.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (char const* name : {"vendor_models.lib", "vendor_extras.lib"})
        fs::copy_file(fs::path(OSPREY_TEST_SOURCE_DIR) / "data" / name, dir / name);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the task reads it. The first line is the title, and .LIB names the library without a
    // directory because it was copied beside this file.
    std::ofstream(dir / "top.pspice") << "library reader\n.LIB vendor_models.lib\n.END\n";
    dialect_testing::message_capture capture;
    granite::parser::task task;
    ASSERT_TRUE(task.add_netlist((dir / "top.pspice").string()));
    auto const root = task.parse();
    // Removed before the result is asserted, so a parse without a tree leaves no directory behind.
    // The checks after this need only the tree in memory.
    fs::remove_all(dir);
    ASSERT_TRUE(root);
    EXPECT_TRUE(capture.all().empty()) << capture.all().front().id;
    auto const counts = node_counts(*root);
    // 14 models of the library and one of each section; 4 subcircuits and the typical
    // section's divider; the two user functions.
    EXPECT_EQ(counts.at("evModel"), 16);
    EXPECT_EQ(counts.at("evSubcircuit"), 5);
    // at() throws for a type that was not met, so a missing kind of node fails the test rather
    // than reading as zero.
    EXPECT_EQ(counts.at("evFunction"), 2);
    EXPECT_EQ(counts.at("evSectionContainer"), 2);
    EXPECT_EQ(counts.at("evReferenceContainer"), 1);
}

} // namespace
