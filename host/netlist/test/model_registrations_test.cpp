// Template lines registering the models they use.
#include <lumenta/netlist/model_libraries.h>
#include <lumenta/netlist/model_manager.h>
#include <lumenta/netlist/model_registrations.h>
#include <lumenta/netlist/netlist_writer.h>

#include <host/sdk/library_manager.h>
#include <host/sdk/part_properties.h>

#include "fake_design.h"
#include "fake_messages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace lumenta;
using namespace lumenta_netlist_test;

// The library comes from the source tree through a path set by the build, so the tests don't
// depend on the working directory.
std::string const gl_library = std::string(OSPREY_TEST_SOURCE_DIR) + "/data/models/opamp.lib";

// A model whose data file the host resolves to a fixed path.
class library_model : public fake_implementation {
public:
    bool DM_UseComponentLibrary() const override { return use_component_library; }
    std::string DM_DatafileFullPath(int index, std::string_view entity, std::string_view kind,
                                    std::string& found_in) const override {
        // Each question is kept as index, entity and kind, for instance "0 RMOD MDL", so a test
        // can check what was asked as well as what came back.
        asked.push_back(std::to_string(index) + " " + std::string(entity) + " " +
                        std::string(kind));
        // The prefix is put before whatever the caller passed in. It shows both that the model's
        // own lookup ran and what found_in held by then: an empty text becomes "own " and a
        // library path stays readable behind it.
        found_in = "own " + found_in;
        return file;
    }

    std::string file;
    bool use_component_library = false;
    // Mutable because the lookup that records into it is a const override.
    mutable std::vector<std::string> asked;
};

// A part placed from a component library. The kind, library and item given here are what the fake
// library manager gets to see when a model is looked up through its part, as the 2 in "source 2
// sim.lib" shows.
class library_part : public fake_part, public sdk::IPartProperties {
public:
    int DM_LibIdentifierKind() const override { return 2; }
    std::string DM_LibraryIdentifier() const override { return "parts.IntLib"; }
    std::string DM_DesignItemID() const override { return "OPAMP"; }
};

// Stands in for the host's library manager. It gives each lookup its own recognisable answer, so
// the resulting path and text tell which route was taken, and it notes the questions of three of
// the lookups.
class fake_library_manager : public sdk::IIntegratedLibraryManager {
public:
    std::string FindDatafileInStandardLibs(std::string_view, std::string_view) override {
        return {};
    }
    std::string FindComponentLibraryPath(int kind, std::string_view library,
                                         std::string_view item) override {
        asked.push_back("component " + std::to_string(kind) + " " + std::string(library) + " " +
                        std::string(item));
        return "/libs/" + std::string(library);
    }
    std::string FindModelLibraryPath(int, std::string_view, std::string_view,
                                     std::string_view model, std::string_view type) override {
        asked.push_back("model " + std::string(model) + " " + std::string(type));
        // Leaving model_file empty plays a component library that doesn't contain the model file.
        return model_file;
    }
    std::string FindDatafileEntitySourceDatafilePath(int kind, std::string_view location,
                                                     std::string_view entity,
                                                     std::string_view kind_text,
                                                     bool use_libraries) override {
        asked.push_back("source " + std::to_string(kind) + " " + std::string(location) + " " +
                        std::string(entity) + " " + std::string(kind_text) + " " +
                        (use_libraries ? "1" : "0"));
        // This text and the path from the next method are built from the same location but with
        // different prefixes, so a test would notice if the two were swapped.
        return "found " + std::string(location);
    }
    std::string FindDatafileEntityDatafilePath(int, std::string_view location, std::string_view,
                                               std::string_view, bool) override {
        // This lookup isn't recorded, so the last entry in asked remains the source question
        // whichever of the two is called first.
        return "/files/" + std::string(location);
    }

    std::string model_file;
    std::vector<std::string> asked;
};

// Everything one test needs, wired together. Members are constructed in the order they are
// declared, so workspace has to stay above lines, and manager, lines and libraries above
// registrations, which is built from them.
struct setup {
    // Without an argument there is no library manager, and models are then resolved through their
    // own data file.
    explicit setup(std::shared_ptr<sdk::IIntegratedLibraryManager> library_manager = nullptr)
        : lines(nullptr, workspace, nullptr),
          registrations(manager, lines, libraries, std::move(library_manager)) {}

    // A part with one model of that name, template and parameters.
    std::shared_ptr<library_model> model(std::string const& designator, std::string name,
                                         std::string netlist,
                                         std::vector<sdk::TParameter> parameters = {}) {
        auto part = std::make_shared<library_part>();
        part->designator = designator;
        auto m = std::make_shared<library_model>();
        m->name = std::move(name);
        m->file = gl_library;
        m->parameters = std::move(parameters);
        // The template travels as an ordinary parameter named Netlist, added behind the parameters
        // the caller gave.
        m->parameters.push_back({"Netlist", std::move(netlist)});
        // Part and model are linked both ways, because a model is asked for its part and a part
        // for its implementations.
        m->part = part;
        part->implementations.push_back(m);
        parts.push_back(part);
        return m;
    }

    std::shared_ptr<fake_workspace> workspace = std::make_shared<fake_workspace>();
    TNetlistLineWriter lines;
    TModelManager manager;
    TModelLibraries libraries;
    TModelRegistrations registrations;
    // Holds the parts made by model() as long as the setup lives, so they outlast the raw model
    // pointers the tests pass on.
    std::vector<std::shared_ptr<fake_part>> parts;
};

// The template decides: @MODEL and &MODEL both register the model, while R3 names RMOD but copies
// only @VALUE and is passed over. R4 copies a model without having a name, which gives an error
// and no record.
TEST(ModelRegistrations, DevicesRegisterWhenTheirTemplateCopiesAModel) {
    setup s;
    auto r1 = s.model("R1", "RMOD", "@DESIGNATOR %1 %2 @MODEL");
    auto r2 = s.model("R2", "rmod", "@DESIGNATOR %1 %2 &MODEL");
    auto r3 = s.model("R3", "RMOD", "@DESIGNATOR %1 %2 @VALUE");
    auto r4 = s.model("R4", "", "@DESIGNATOR %1 %2 @MODEL");
    s.registrations.RegisterDeviceModel("R1", r1.get());
    s.registrations.RegisterDeviceModel("R2", r2.get());
    s.registrations.RegisterDeviceModel("R3", r3.get());
    s.registrations.RegisterDeviceModel("R4", r4.get());
    ASSERT_EQ(s.manager.Count(), 1U) << "one file and one model name share a record";
    EXPECT_EQ(s.manager.GetModel(0)->Instances.size(), 2U);
    EXPECT_EQ(s.manager.GetModel(0)->Filename, gl_library);
    // No library manager was given and nothing had been found before, so the fake put its prefix
    // before an empty text.
    EXPECT_EQ(s.manager.GetModel(0)->FoundIn, "own ");
    // A device model is asked for with the kind MDL, and the file is asked for once in one
    // registration.
    EXPECT_EQ(r1->asked, (std::vector<std::string>{"0 RMOD MDL"}));
    EXPECT_EQ(
        s.workspace->messages->added,
        (std::vector<std::string>{"[Error] R4 - Model name not specified in SIM implementation"}));
}

// Gates with typical timing share one record and keep the plain name. Any other timing needs a
// copy of the model, because the timing is written into the model statement and not into the line
// of the instance.
TEST(ModelRegistrations, DigitalGatesGetACopyForTimingThatIsNotTypical) {
    setup s;
    std::vector<sdk::TParameter> const digital = {{"Spice Prefix", "A"}};
    auto typical = s.model("U1", "NAND", "@DESIGNATOR [%1 %2] %3 @MODEL", digital);
    auto typical2 = s.model("U2", "NAND", "@DESIGNATOR [%1 %2] %3 @MODEL", digital);
    auto fast = s.model("U3", "NAND", "@DESIGNATOR [%1 %2] %3 @MODEL",
                        {{"Spice Prefix", "A"}, {"Propagation", "min"}});
    // The registration edits the line it is given, so the lines are named strings that can be
    // compared afterwards.
    std::string a1 = "AU1 [a b] y NAND";
    std::string a2 = "AU2 [a b] y NAND";
    std::string a3 = "AU3 [a b] y NAND";
    s.registrations.RegisterCodeModel(a1, typical.get());
    s.registrations.RegisterCodeModel(a2, typical2.get());
    s.registrations.RegisterCodeModel(a3, fast.get());
    EXPECT_EQ(a1, "AU1 [a b] y NAND");
    EXPECT_EQ(a2, "AU2 [a b] y NAND");
    // The number counts records with parameters, not records as such: this is the second record
    // but the first with timing, so it gets $0.
    EXPECT_EQ(a3, "AU3 [a b] y NAND$0");
    ASSERT_EQ(s.manager.Count(), 2U);
    EXPECT_EQ(s.manager.GetModel(0)->InstanceParams, "MNTYMX=\"\"");
    EXPECT_EQ(s.manager.GetModel(0)->Instances.size(), 2U);
    EXPECT_EQ(s.manager.GetModel(1)->InstanceParams, "MNTYMX=\"TP=0\"");
    // The generation pass registers the same line again and gets the same suffix.
    std::string again = "AU3 [a b] y NAND";
    // The line comes in without a suffix, as a fresh pass would produce it. Were AU3 numbered
    // anew, the call would read NAND$1 and a third record would appear.
    s.registrations.RegisterCodeModel(again, fast.get());
    EXPECT_EQ(again, "AU3 [a b] y NAND$0");
    EXPECT_EQ(s.manager.Count(), 2U);
}

// Builds the timing text of a gate from the parameters of its model. Only the prefix A makes a
// gate: with X the result is empty, while a gate with nothing but typical values still gets an
// empty MNTYMX assignment.
TEST(ModelRegistrations, DigitalParametersOfTheImplementation) {
    struct row {
        std::vector<sdk::TParameter> parameters;
        char const* expected;
    };
    // In the long row MIN becomes 0 and max becomes 2, with case and surrounding blanks ignored,
    // and typical leaves no entry. Numbers are normalised, so 2.2meg gives 2.2E6, and texts that
    // are not numbers, such as * and low, are dropped. WARN appears only when it is on.
    row const rows[] = {
        {{{"Spice Prefix", "A"}}, "MNTYMX=\"\""},
        {{{"Spice Prefix", "X"}, {"Propagation", "MIN"}}, ""},
        {{{"Spice Prefix", "A"},
          {"Propagation", "MIN"},
          {"Loading", "max"},
          {"Drive", "typical"},
          {"Current", " Max "},
          {"PWR value", "5"},
          {"GND value", "*"},
          {"VIL value", "0.8"},
          {"VIH value", "2.2meg"},
          {"VOL value", "low"},
          {"VOH value", ".5"},
          {"WARN", "on"}},
         "MNTYMX=\"TP=0 LD=2 I=2 PWR=5 VIL=0.8 VIH=2.2E6 VOH=0.5 WARN=1\""},
        {{{"Spice Prefix", "A"}, {"WARN", "off"}, {"Propagation", "*MIN"}}, "MNTYMX=\"\""},
    };
    for (auto const& r : rows) {
        fake_implementation implementation;
        implementation.parameters = r.parameters;
        EXPECT_EQ(TModelRegistrations::GetDigitalModelParams(&implementation), r.expected);
    }
    // A parameter of the part counts when the model has none of that name.
    auto part = std::make_shared<fake_part>();
    // The part carries both the timing and the prefix. The timing may come from the part, but the
    // prefix may not, so the first call gives an empty text.
    part->parameters = {{"Propagation", "MAX"}, {"Spice Prefix", "A"}};
    fake_implementation implementation;
    implementation.part = part;
    EXPECT_EQ(TModelRegistrations::GetDigitalModelParams(&implementation), "")
        << "the prefix must be the model's own";
    // With the prefix on the model itself, the part's MAX now counts and becomes TP=2.
    implementation.parameters = {{"Spice Prefix", "A"}};
    EXPECT_EQ(TModelRegistrations::GetDigitalModelParams(&implementation), "MNTYMX=\"TP=2\"");
}

// A call with parameters gets its own copy only if the definition declares VARS:. The parameters
// then move from the line into the record and the call takes the suffixed name; otherwise the line
// stays as it was.
TEST(ModelRegistrations, SubcircuitCallsTakeTheirParametersIntoACopyWhenTheDefinitionHasVars) {
    setup s;
    auto vsub = s.model("X1", "VSUB", "@DESIGNATOR %1 %2 @MODEL PARAMS: GAIN=@GAIN");
    auto opa = s.model("U2", "OPA", "@DESIGNATOR %1 %2 %3 @MODEL");
    std::string x1 = "X1 in out VSUB PARAMS: R=1k";
    std::string x2 = "XU2 a b c OPA PARAMS: R=1k";
    // The last argument holds the lines the template expanded to, which is where a definition
    // supplied by the template itself would be found.
    s.registrations.RegisterSubcircuitCall(x1, vsub.get(), {x1});
    s.registrations.RegisterSubcircuitCall(x2, opa.get(), {x2});
    EXPECT_EQ(x1, "X1 in out VSUB$0");
    EXPECT_EQ(x2, "XU2 a b c OPA PARAMS: R=1k") << "no VARS: in OPA's definition";
    ASSERT_EQ(s.manager.Count(), 2U);
    EXPECT_EQ(s.manager.GetModel(0)->InstanceParams, "R=1k");
    // The record's full name must equal the name now in the call, since the copied definition is
    // written under it.
    EXPECT_EQ(s.manager.GetModel(0)->CompleteModel(), "VSUB$0");
    EXPECT_EQ(s.manager.GetModel(1)->InstanceParams, "");
    // Subcircuits are asked for with the kind CKT, where device models use MDL.
    EXPECT_EQ(vsub->asked, (std::vector<std::string>{"0 VSUB CKT"}));
    // A template that defines the subcircuit itself registers nothing.
    auto own = s.model("X3", "LOCAL", "@DESIGNATOR a b LOCAL\\n.SUBCKT LOCAL a b\\n.ENDS");
    std::string x3 = "X3 a b LOCAL";
    // The definition is recognised although it is written in lower case and the model in upper
    // case. Registering it would copy a second definition beside the template's own.
    s.registrations.RegisterSubcircuitCall(x3, own.get(), {x3, ".subckt local a b", ".ENDS"});
    EXPECT_EQ(s.manager.Count(), 2U);
    // A library that can't be opened and an empty name both count as having no variables, so the
    // call keeps its parameters.
    EXPECT_FALSE(s.registrations.SubcircuitHasVars("VSUB", gl_library + ".missing"));
    EXPECT_FALSE(s.registrations.SubcircuitHasVars("", gl_library));
}

TEST(ModelRegistrations, SubcircuitVarsFromOneReadingAnswerAsReadingEachTime) {
    // The cache flag is static, so it is put back when the test ends, also after an exception, and
    // later tests run with the cache on.
    struct scoped_mode {
        ~scoped_mode() { TModelRegistrations::csLibraryCache = true; }
    } restore;
    setup s;
    // The names vary in case, prefix and kind of definition, because a cached index could differ
    // from a direct reading in just these points.
    for (char const* name : {"VSUB", "vsub", "OPA", "INNER", "SIMETRIX_VSUB", "NONE", "DN"}) {
        TModelRegistrations::csLibraryCache = false;
        bool const plain = s.registrations.SubcircuitHasVars(name, gl_library);
        TModelRegistrations::csLibraryCache = true;
        EXPECT_EQ(s.registrations.SubcircuitHasVars(name, gl_library), plain) << name;
    }
    // The loop shows only that the two modes agree, which they would also do if both were wrong.
    // These two lines pin the answers themselves.
    EXPECT_TRUE(s.registrations.SubcircuitHasVars("vsub", gl_library));
    EXPECT_FALSE(s.registrations.SubcircuitHasVars("INNER", gl_library)) << "nested";
}

TEST(ModelRegistrations, ModelFilesComeFromTheHostsLibraryManager) {
    auto library_manager = std::make_shared<fake_library_manager>();
    setup s(library_manager);
    std::string file;
    std::string found_in;

    // From the component's library.
    auto from_component = s.model("U1", "OPAMP", "@MODEL");
    // This sends the search to the library of the part's component first. That library supplies
    // the text for found_in, and the manager is asked separately for the model file in it.
    from_component->use_component_library = true;
    library_manager->model_file = "/libs/opamp.mdl";
    s.registrations.FindModelFile(from_component.get(), "CKT", file, found_in);
    EXPECT_EQ(file, "/libs/opamp.mdl");
    EXPECT_EQ(found_in, "/libs/parts.IntLib");
    // The component's library lacks the model file: the model's own data file.
    library_manager->model_file.clear();
    // The fake's prefix stands before the component library's path, which shows that found_in
    // already held that path when the model's own data file was asked.
    s.registrations.FindModelFile(from_component.get(), "CKT", file, found_in);
    EXPECT_EQ(file, gl_library);
    EXPECT_EQ(found_in, "own /libs/parts.IntLib");

    // By the model's location; SIMetrix_ models are looked up as "LB".
    auto by_location = s.model("U2", "SIMetrix_OPAMP", "@MODEL");
    // With a location set and the component library not requested, the manager is asked by that
    // location.
    by_location->datafiles = {"sim.lib"};
    s.registrations.FindModelFile(by_location.get(), "MDL", file, found_in);
    EXPECT_EQ(file, "/files/sim.lib");
    EXPECT_EQ(found_in, "found sim.lib");
    // Although the caller passed MDL, the name's prefix changed the kind to LB. The 2 is the
    // library kind reported by the part, and the 1 says that libraries may be searched.
    EXPECT_EQ(library_manager->asked.back(), "source 2 sim.lib SIMetrix_OPAMP LB 1");

    // Without the host's manager the model's data file is asked with the kind.
    setup plain;
    // The simplis_ prefix leads to LB as well, here in lower case and through the model's own
    // lookup.
    auto alone = plain.model("U3", "simplis_x", "@MODEL");
    plain.registrations.FindModelFile(alone.get(), "MDL", file, found_in);
    EXPECT_EQ(file, gl_library);
    EXPECT_EQ(alone->asked, (std::vector<std::string>{"0 simplis_x LB"}));
}

} // namespace
