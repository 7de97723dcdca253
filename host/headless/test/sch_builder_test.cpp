/*
 * These tests load small XML designs, import them onto a sheet held by an in-process schematic
 * server, and check the sheet mostly by searching its text dump. The fixture registers the host
 * client before each test, and its build helper imports wires and then components. The later steps
 * (titles, logo, sheet fit, grid, pin joining) act on that finished sheet, so tests call them
 * after build. Simulation settings take another path: they go into a fake project that keeps its
 * parameters in memory, and are parsed back from the stored text.
 */
#include "lumenta/sch_builder.h"

#include "host/headless/sch_server.h"
#include "sch_design_fixture.h"

#include <host/sdk/client.h>
#include <host/sdk/ui.h>
#include <host/sdk/workspace.h>
#include <lumenta/errors.h>
#include <lumenta/host_client.h>
#include <lumenta/misc_util.h>
#include <lumenta/netlist/netlist_settings.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace sdk = host::sdk;
using host::headless::sch_document;
using host::headless::sch_server;
// The host as the builder sees it: the schematic server and the message boxes.
using sch_design_test::client;

// Sheet coordinates count 10000 to the mil, while the dump prints plain mils. The type is 32 bits
// wide, so products overflow above about 214000 mil; the widest sheet here, 60600 mil, gives
// 606000000 and fits.
constexpr std::int32_t mil = 10000;

// Stands in for the host's project when simulation settings are transferred. It keeps one
// parameter list in memory, which a test fills beforehand and reads afterwards.
class project : public sdk::IProject {
public:
    std::string DM_ProjectFullPath() const override { return "/p/x.PrjPcb"; }
    std::string DM_GetOutputPath() const override { return "/p/out"; }
    std::vector<std::string> DM_LogicalDocumentPaths() const override { return {}; }
    void DM_AddGeneratedDocument(std::string_view) override {}
    // Both conditions must hold, so clearing has_output makes the project look as if it had no
    // netlist output at all.
    bool DM_HasOutputGenerator(std::string_view name) const override {
        return has_output && name == "LMSENetlist";
    }
    // Returns a copy, so the caller can change the stored list only through the setter below. The
    // generator's name is ignored.
    std::vector<sdk::TParameter> DM_OutputGeneratorParameters(std::string_view) const override {
        return parameters;
    }
    bool DM_SetOutputGeneratorParameter(std::string_view, std::string_view name,
                                        std::string_view value) override {
        // Counted before the search, so a call that replaces a value and one that adds a parameter
        // both show up.
        ++sets;
        for (auto& p : parameters) {
            // Names are compared exactly, case included. The first match is overwritten in place,
            // which keeps the list's length; without a match the parameter is appended below.
            if (p.name == name) {
                p.value = value;
                return true;
            }
        }
        parameters.push_back({std::string(name), std::string(value)});
        return true;
    }
    bool has_output = true;
    std::vector<sdk::TParameter> parameters;
    // Tells "nothing was written" apart from "the same value was written again", which the list
    // alone can't show.
    int sets = 0;
};

// A resistor symbol: pins at -10,0 ("dir" 180 degrees) and 10,0 ("dir" 0), each 3 long, a
// body line and a line lying on pin 2.
std::string resistor(std::string const& designator) {
    // The designator is pasted into the XML unescaped, so it must hold no quotes or markup
    // characters.
    return "<image><pin text=\"1\" position=\"-10,0\" length=\"3\" dir=\"180\"/>"
           "<pin text=\"2\" position=\"10,0\" length=\"3\" dir=\"0\"/>"
           "<shape type=\"line\" points=\"7,0,10,0\"/><shape type=\"line\" points=\"-7,0,7,0\"/>"
           "<label text=\"" +
           designator + "\" position=\"0,-5\"/></image>";
}
// Carries the designator R1, which expected texts such as "NetR1_2" depend on. A design with two
// resistors needs a second symbol with its own designator, as the divider test does with R2.
std::string const csResistor = resistor("R1");

// The test framework makes a new fixture for each test, so the client, its shown messages and the
// plot variables don't carry over from one test to the next.
class SchBuilder : public ::testing::Test {
protected:
    // The client is registered globally, so it has to be in place before any import runs. TearDown
    // takes it out again so that the next test doesn't start with this one's client.
    void SetUp() override { lumenta::SetHostClient(client_); }
    void TearDown() override { lumenta::SetHostClient(nullptr); }

    // The design of one circuit holding the XML.
    static lumenta::TXMLSchematicType design(std::string const& circuit,
                                             std::string const& rest = "") {
        // The first text lands inside the circuit element and the second beside it, under the
        // schematic root. Analysis settings therefore go in the second argument.
        return lumenta::LoadSchematicText(
            "<schematic><circuit>" + circuit + "</circuit>" + rest + "</schematic>", "d.xml");
    }
    // Each of the two imports redraws the sheet once, which the first test counts. Called again
    // within a test, it makes a new document but doesn't clear plot_variables_.
    std::shared_ptr<sch_document> build(lumenta::TXMLSchematicType const& d) {
        auto doc = client_->server->NewDocument("x.SchDoc");
        lumenta::ImportWires(*doc, d);
        lumenta::ImportComponents(*doc, d, {}, plot_variables_);
        return doc;
    }
    // A plain substring search. Callers start the text with a line break to pin it to the start of
    // a dump line, and add two spaces for something that belongs to a component. The end is open:
    // a text that stops mid-line matches whatever follows.
    static bool has(std::string const& dump, std::string const& line) {
        return dump.find(line) != std::string::npos;
    }
    // Counts the dump lines that start with the given head, provided the head begins with a line
    // break. The search resumes one character after each hit, so an empty head would match at
    // every position.
    static std::size_t count(std::string const& dump, std::string const& head) {
        std::size_t n = 0;
        for (std::size_t at = dump.find(head); at != std::string::npos;
             at = dump.find(head, at + 1)) {
            ++n;
        }
        return n;
    }

    std::shared_ptr<client> client_ = std::make_shared<client>();
    // Filled by ImportComponents with the names taken from net labels.
    std::vector<std::string> plot_variables_;
};

// One design unit is 10 mil and Y changes sign, so 0,10 becomes (0,-100) and 100,0 becomes
// (1000,0).
TEST_F(SchBuilder, WiresInMilsWithTheDesignsYAxisTurned) {
    auto doc = build(design("<wire points=\"0,0,100,0\"/><wire points=\"0,10,0,20\"/>"));
    std::string const d = doc->dump();
    EXPECT_TRUE(has(d, "\nwire (0,0) (1000,0) width=small")) << d;
    EXPECT_TRUE(has(d, "\nwire (0,-100) (0,-200) width=small")) << d;
    EXPECT_EQ(doc->redraws(), 2); // after the wires and after the components
}

TEST_F(SchBuilder, ComponentPinsLabelAndDrawing) {
    auto doc = build(design("<component type=\"R\" typeid=\"1\" position=\"100,50\">" + csResistor +
                            "<parameter idx=\"0\" value=\"model\"/>"
                            "<parameter idx=\"1\" value=\"1k\"/>"
                            "<parameter name=\"Tol\">5%</parameter></component>"));
    std::string const d = doc->dump();
    // The designator R1 comes from the symbol's label, not from an attribute of the component.
    // Position 100,50 becomes (1000,-500).
    EXPECT_TRUE(has(d, "\ncomponent \"R\" designator=\"R1\" hidden at (1000,-500) orientation=0"))
        << d;
    // Pin 2 at 10,0 with length 3 and "dir" 0: its far end is the design position.
    EXPECT_TRUE(has(d, "\n  pin \"2\" name=\"2\" at (1070,-500) end (1100,-500) length=30 "
                       "orientation=0"))
        << d;
    // Pin 1 mirrors pin 2: its end is at 1000 - 100 = 900 and its location 30 mil further in, at
    // 930. Orientation counts quarter turns, so 180 degrees is 2.
    EXPECT_TRUE(has(d, "\n  pin \"1\" name=\"1\" at (930,-500) end (900,-500) length=30 "
                       "orientation=2"))
        << d;
    // The first parameter is the model's; the others become component parameters.
    EXPECT_TRUE(has(d, "\n  parameter \"Parameter1\" \"1k\"\n  parameter \"Tol\" \"5%\"\n")) << d;
    EXPECT_FALSE(has(d, "\"model\""));
    // The line on pin 2 (1070 to 1100) is removed; the body line stays.
    EXPECT_EQ(count(d, "\n  polyline "), 1U) << d;
    // The body line runs from -7 to 7 units, so it spans 930 to 1070 and meets both pin locations
    // without lying on either pin.
    EXPECT_TRUE(has(d, "\n  polyline (930,-500) (1070,-500) ")) << d;
    // The symbol's label on the sheet: 5 units up, less 100 mil.
    EXPECT_TRUE(has(d, "\nlabel \"R1\" at (0,-50) orientation=0 font=1")) << d;
}

TEST_F(SchBuilder, PowerObjectsAndNetLabels) {
    auto doc =
        build(design("<component type=\"GROUND\" typeid=\"2\" position=\"0,0\" orientation=\"90\"/>"
                     "<component type=\"VCC\" typeid=\"3\" position=\"10,0\" orientation=\"90\">"
                     "<image><label text=\"+5V\"/></image></component>"
                     "<component type=\"VDD\" typeid=\"3\" position=\"20,0\"/>"
                     "<component type=\"NL\" typeid=\"4\" position=\"30,0\">"
                     "<image><label text=\"OUT\"/></image></component>"));
    std::string const d = doc->dump();
    // The ground component has no label and still gets the fixed net name GND, which is kept
    // hidden on the sheet.
    EXPECT_TRUE(has(d, "\npower \"GND\" at (0,0) orientation=2 ")) << d;
    EXPECT_TRUE(has(d, "style=power-ground show-net-name=no\n")) << d;
    // The label supplies the net name in place of the type VCC. The same 90 degrees that gives a
    // ground orientation 2 gives a supply orientation 3, so the two kinds turn differently.
    EXPECT_TRUE(has(d, "\npower \"+5V\" at (100,0) orientation=3 ")) << d;
    EXPECT_TRUE(has(d, "style=bar show-net-name=yes\n")) << d;
    EXPECT_EQ(count(d, "\npower "), 2U); // VDD has no label
    EXPECT_TRUE(has(d, "\nnet-label \"OUT\" at (300,0)")) << d;
    // Only the net label's text is collected for plotting; the GND and +5V names stay out.
    EXPECT_EQ(plot_variables_, std::vector<std::string>{"OUT"});
}

// Of three components, the first has a type id that isn't a number and the second an empty image.
// Each failure must raise its own message, in document order, without stopping the third.
TEST_F(SchBuilder, FailedComponentIsReportedAndTheNextGoesOn) {
    auto doc = build(design("<component type=\"Q\" typeid=\"x1\"/>"
                            "<component type=\"R\" typeid=\"1\"><image/></component>"
                            "<component type=\"C\" typeid=\"1\">" +
                            csResistor + "</component>"));
    auto const& shown = client_->message_boxes->shown;
    // Stops the test on a wrong count, because the lines below index both messages.
    ASSERT_EQ(shown.size(), 2U);
    // Searching backwards from position 0 can only match at the start, so this checks a prefix.
    EXPECT_EQ(shown[0].rfind("An error\r\n", 0), 0U);
    EXPECT_NE(shown[0].find("\r\noccured while importing\r\nQ - Q"), std::string::npos);
    EXPECT_NE(shown[1].find("\r\noccured while importing\r\nR - R"), std::string::npos);
    std::string const d = doc->dump();
    // A component that failed must leave nothing behind on the sheet, so only C is there.
    EXPECT_EQ(count(d, "\ncomponent "), 1U);
    EXPECT_TRUE(has(d, "\ncomponent \"C\"")) << d;
}

TEST_F(SchBuilder, SymbolShapesThroughThePrimitives) {
    auto doc =
        build(design("<component type=\"U\" typeid=\"1\"><image>"
                     "<shape type=\"polyline\" points=\"0,0 10,0 10,10\"/>"
                     "<shape type=\"polygon\" points=\"0,0,10,0,10,10\" fill=\"#FF0000\"/>"
                     "<shape type=\"rectangle\" points=\"0,0,5,5\" rx=\"1\" ry=\"1\"/>"
                     "<shape type=\"ellipse\" points=\"0,0,4,2\"/>"
                     "<shape type=\"path\" d=\"M0,0L10,0\"/><shape type=\"circle\" cx=\"1\"/>"
                     "<legend text=\"U?\" position=\"1,2\" fontsize=\"0\"/>"
                     "<label text=\"U1\"/></image></component>"));
    std::string const d = doc->dump();
    EXPECT_TRUE(has(d, "\n  polyline (0,0) (100,0) (100,-100) ")) << d;
    EXPECT_TRUE(has(d, "\n  polygon (0,0) (100,0) (100,-100) ")) << d;
    // The fill #FF0000 is red, and the sheet's colours keep red in the lowest byte, hence
    // $000000FF.
    EXPECT_TRUE(has(d, "area=$000000FF")) << d;
    EXPECT_TRUE(has(d, "\n  round-rectangle (0,0) (50,-50) ")) << d;
    EXPECT_TRUE(has(d, "\n  ellipse (20,10) radii=20,10 ")) << d;
    // The width directly after the second point keeps this from matching the three-point polyline,
    // which starts with the same two points.
    EXPECT_TRUE(has(d, "\n  polyline (0,0) (100,0) width=small")) << d; // the path
    EXPECT_TRUE(has(d, "\n  label \"U?\" at (10,-20) ")) << d;
    // The legend's size 0 is 10: the label's font.
    EXPECT_TRUE(has(d, "\n  label \"U?\" at (10,-20) orientation=0 font=1 ")) << d;
    // The legend and the label share one font entry. A legend that really used size 0 would have
    // added a second one.
    EXPECT_FALSE(has(d, "\nfont 2 "));
}

TEST_F(SchBuilder, PolylineAndPolygonPointTexts) {
    auto const a = lumenta::PolylinePoints("0,0 10,0  10,10");
    auto const b = lumenta::PolygonPoints("0,0,10,0,10,10");
    auto const c = lumenta::PolygonPoints("0,0 10,0 10,10");
    // All three spellings must give the same points: a doubled space between pairs is skipped, and
    // polygons take commas or spaces between pairs.
    for (auto const* p : {&a, &b, &c}) {
        EXPECT_EQ((*p)[2].X, 10);
        EXPECT_EQ((*p)[2].Y, 10);
        EXPECT_EQ((*p)[1].X, 10);
        EXPECT_EQ((*p)[1].Y, 0);
        // The list ends with a marker point after the last real one, here at index 3, so readers
        // must stop at csEmptyMark and not treat it as a coordinate.
        EXPECT_EQ((*p)[3].X, lumenta::SimUtil::csEmptyMark);
    }
    // A coordinate that isn't a number throws instead of being read as zero.
    EXPECT_THROW((void)lumenta::PolylinePoints("1,x"), lumenta::conversion_error);
}

TEST_F(SchBuilder, SheetParametersReplaceThoseOfTheSameName) {
    auto const d = design("", "<analysis><altium_simulation><parameter idx=\"1\" value=\"a\"/>"
                              "<parameter idx=\"2\" value=\"b\"/></altium_simulation></analysis>");
    auto doc = client_->server->NewDocument("x.SchDoc");
    auto old = std::dynamic_pointer_cast<sdk::ISch_Parameter>(client_->server->SchObjectFactory(
        sdk::TObjectId::eParameter, sdk::TObjectCreationMode::eCreate_Default));
    // Written in capitals while the import creates "Parameter1", so the old one goes only if names
    // are matched without regard to case.
    old->SetState_Name("PARAMETER1");
    old->SetState_Text("old");
    doc->RegisterSchObjectInContainer(old);
    // The design's parameters have no names, only idx values 1 and 2, from which the names
    // Parameter1 and Parameter2 are made.
    lumenta::ImportSheetParameters(*doc, d);
    std::string const dump = doc->dump();
    EXPECT_FALSE(has(dump, "\"old\""));
    EXPECT_TRUE(has(dump, "\nparameter \"Parameter1\" \"a\"")) << dump;
    EXPECT_TRUE(has(dump, "\nparameter \"Parameter2\" \"b\"")) << dump;
}

TEST_F(SchBuilder, TitleSizesAndSheetNeeds) {
    struct row {
        std::int64_t width;
        int first, second;
    };
    // Widths are in design units. The pair 1000 and 1001 shows that the limit belongs to the
    // smaller step: 1000 still gives 12 and 16, and 1001 moves on to 14 and 18. Zero width gives
    // zero sizes.
    for (auto const& r : {row{2500, 16, 20}, row{1000, 12, 16}, row{1001, 14, 18}, row{0, 0, 0},
                          row{7001, 48, 72}}) {
        auto const s = lumenta::TitleSizes(r.width);
        EXPECT_EQ(s.First, r.first) << r.width;
        EXPECT_EQ(s.Second, r.second) << r.width;
    }
    // The expected needs in these tests follow 1.2 times the drawing plus 600 mil: 9000 x 1.2 +
    // 600 = 11400. The LL suffix does the product in 64 bits.
    EXPECT_EQ(lumenta::NeededSheetSize(9000LL * mil), 11400LL * mil);
}

TEST_F(SchBuilder, SheetFitsAndCentresTheDrawing) {
    // 9000 mil wide: the sheet needs 11400 mil, so A4 (11500 x 7600) serves.
    auto doc = build(design("<wire points=\"0,0,900,0\"/>"));
    lumenta::FitSheetToDrawing(*doc);
    EXPECT_EQ(doc->GetState_SheetStyle(), sdk::TSheetStyle::eSheetA4);
    // The drawing itself is moved to the middle of the A4 sheet: (11500 - 9000) / 2 = 1250 on the
    // left, ending at 10250, and half of 7600 is 3800. The wire is flat, so top and bottom are
    // equal.
    EXPECT_EQ(doc->GetState_BoundingRectangle(),
              (sdk::TCoordRect{1250 * mil, 3800 * mil, 10250 * mil, 3800 * mil}));

    // 12000 mil wide and 9000 high needs 15000 x 11400: A3 is too low, A2 is the first.
    doc = build(design("<wire points=\"0,0,1200,900\"/>"));
    lumenta::FitSheetToDrawing(*doc);
    EXPECT_EQ(doc->GetState_SheetStyle(), sdk::TSheetStyle::eSheetA2);

    // 50000 mil wide is wider than any style: a custom sheet of the needed width.
    doc = build(design("<wire points=\"0,0,5000,0\"/>"));
    lumenta::FitSheetToDrawing(*doc);
    // 50000 x 1.2 + 600 = 60600. The height below isn't derived in this way, as this drawing has
    // no height and the sheet is still 32000 mil high.
    EXPECT_EQ(doc->GetState_SheetSizeX(), 60600 * mil);
    EXPECT_EQ(doc->GetState_SheetSizeY(), 32000 * mil);
}

TEST_F(SchBuilder, TitleTextsLogoAndGrid) {
    auto doc =
        build(design("<wire points=\"0,0,250,0\"/>"
                     "<text id=\"T_123456\">Lumenta (Exported 2026)</text>"
                     "<text id=\"T_123456\" value=\"Export Tool Version E1.30-X1.55\" bold=\"1\"/>"
                     "<text id=\"other\">not a title</text>"));
    // The titles come from the design passed here, while the wire already on the sheet supplies
    // the width that sets their sizes and positions.
    lumenta::PlaceTitleTexts(*doc, design("<text id=\"T_123456\">Lumenta (Exported 2026)</text>"
                                          "<text id=\"T_123456\" value=\"V\" bold=\"1\"/>"));
    lumenta::PlaceLogo(*doc);
    std::string const d = doc->dump();
    // 2500 mil wide: sizes 12 and 16 (250 design units).
    EXPECT_TRUE(has(d, "\nlabel \"Lumenta (Exported 2026)\" at (1250,400) orientation=0 font=1 "
                       "justify=7"))
        << d;
    // The first title is anchored at the middle of the 2500 mil drawing (1250) and this one at its
    // right edge, both 400 mil above the wire. This one also gets a suffix appended to its text.
    EXPECT_TRUE(has(d, "\nlabel \"V-D1.52\" at (2500,400) orientation=0 font=2 justify=8")) << d;
    EXPECT_TRUE(has(d, "\nfont 1 size=16 rotation=0 bold=no italic=no underline=no "
                       "strike-out=no name=\"Times New Roman\"\n"))
        << d;
    // Font numbers follow order of use, not size: the first title takes font 1 with the larger
    // size 16, and the bold second title takes font 2 with size 12.
    EXPECT_TRUE(has(d, "\nfont 2 size=12 rotation=0 bold=yes")) << d;
    EXPECT_TRUE(has(d, "\nimage \"/plugins/Lumenta_logo.bmp\" at (0,0) keep-aspect=yes")) << d;

    lumenta::AlignToGrid(*doc);
    EXPECT_EQ(doc->GetState_SnapGridSize(), 50 * mil);
    // Aligning must not leave objects selected on the sheet.
    EXPECT_EQ(doc->SelectedCount(), 0U);
}

TEST_F(SchBuilder, WireEndsJoinPinsCloserThan50Mil) {
    // Pin 2's location is (1070, -500) mil. Wire ends 40 mil left of it, 50 mil right of pin
    // 1's location (930) and exactly on neither.
    auto doc = build(design("<component type=\"R\" typeid=\"1\" position=\"100,50\">" + csResistor +
                            "</component><wire points=\"103,50,103,90\"/>"
                            "<wire points=\"98,50,98,90\"/>"));
    // The first wire is 40 mil from pin 2's location and gets a joining wire, though it is 70 mil
    // from the pin's far end at 1100. The second is exactly 50 mil from pin 1's location, which is
    // already too far. Two wires plus one joint make three.
    lumenta::JoinWiresToPins(*doc);
    std::string d = doc->dump();
    EXPECT_EQ(count(d, "\nwire "), 3U) << d;
    EXPECT_TRUE(has(d, "\nwire (1030,-500) (1070,-500) ")) << d;

    // The first wire in document order wins, by its first end near the pin, else its second:
    // here the first wire's second end (1110, -530) beats the later wire's end on the pin.
    doc = build(design("<component type=\"R\" typeid=\"1\" position=\"100,50\">" + csResistor +
                       "</component><wire points=\"200,200,111,53\"/>"
                       "<wire points=\"107,50,107,90\"/>"));
    lumenta::JoinWiresToPins(*doc);
    d = doc->dump();
    // The end (1110,-530) is 40 mil away across and 30 mil down, a straight-line distance of
    // exactly 50. It still joins, so the limit applies to each axis separately and not to the
    // straight line.
    EXPECT_TRUE(has(d, "\nwire (1110,-530) (1070,-500) ")) << d;
    // A pin gets one joining wire even when two wires end near it.
    EXPECT_EQ(count(d, "\nwire "), 3U) << d;

    // A wire end exactly on the pin also gets its (zero-length) wire.
    doc = build(design("<component type=\"R\" typeid=\"1\" position=\"100,50\">" + csResistor +
                       "</component><wire points=\"107,50,107,90\"/>"));
    lumenta::JoinWiresToPins(*doc);
    EXPECT_TRUE(has(doc->dump(), "\nwire (1070,-500) (1070,-500) "));
}

TEST_F(SchBuilder, CompiledNetsOfAnImportedDivider) {
    // The parts touch without any joining step: R1's pins end at -100 and 100 mil, R2's at 300 and
    // 500. The wire bridges 100 to 300, the ground sits at 500 and the net label at -100.
    auto doc = build(
        design("<component type=\"R\" typeid=\"1\" position=\"0,0\">" + csResistor +
               "</component>"
               "<component type=\"R\" typeid=\"1\" position=\"40,0\">" +
               resistor("R2") +
               "</component>"
               "<wire points=\"10,0,30,0\"/>"
               "<component type=\"GROUND\" typeid=\"2\" position=\"50,0\"/>"
               "<component type=\"NL\" typeid=\"4\" position=\"-10,0\"><image><label text=\"IN\"/>"
               "</image></component>"));
    std::string const d = doc->dump();
    // A net with no label or power object is named after its first pin, here R1 pin 2. The three
    // lines are matched as one text, so their order counts too.
    EXPECT_TRUE(has(d, "\nnet \"NetR1_2\" R1-2 R2-1\nnet \"IN\" R1-1\nnet \"GND\" R2-2\n")) << d;
}

TEST_F(SchBuilder, DumpIsTheSameOnTwoRuns) {
    std::string const xml = "<component type=\"R\" typeid=\"1\" position=\"100,50\">" + csResistor +
                            "</component><wire points=\"103,50,103,90\"/>"
                            "<component type=\"GROUND\" typeid=\"2\" position=\"103,90\"/>"
                            "<text id=\"T_123456\">Lumenta (Exported 2026)</text>";
    std::string dumps[2];
    for (auto& out : dumps) {
        // A fresh server for each run keeps documents from the first run out of the second. It
        // must be replaced before build, which takes its document from the client's current
        // server.
        client_->server = std::make_shared<sch_server>();
        auto const d = design(xml);
        auto doc = build(d);
        lumenta::ImportSheetParameters(*doc, d);
        lumenta::PlaceTitleTexts(*doc, d);
        lumenta::PlaceLogo(*doc);
        lumenta::FitSheetToDrawing(*doc);
        lumenta::AlignToGrid(*doc);
        // Joining comes last and so works on the positions left by the sheet fit and the grid
        // step.
        lumenta::JoinWiresToPins(*doc);
        out = doc->dump();
    }
    EXPECT_EQ(dumps[0], dumps[1]);
    // Guards against two dumps that are equal only because both are nearly empty.
    EXPECT_GT(dumps[0].size(), 500U);
}

TEST_F(SchBuilder, SimulationSettingsTransfer) {
    std::string const sims = "<analysis><altium_simulation>"
                             "<parameter name=\"tstop\" value=\"1m\" group=\".tran\"/>"
                             "<parameter name=\"uic\" value=\"\" group=\".tran\"/>"
                             "<parameter name=\"NUMCPUS\" value=\"4\" group=\".options\"/>"
                             "<parameter name=\"simulator\" value=\"voltaic\" group=\"general\"/>"
                             "<parameter name=\"np\" value=\"11\" group=\".ac\"/>"
                             "<parameter name=\"scale\" value=\"oct\" group=\".ac\"/>"
                             "<parameter name=\"TSTOP\" value=\"9\" group=\"other\"/>"
                             "</altium_simulation></analysis>";
    auto const d = design("", sims);
    project p;
    // The stored text starts with the operating point switched on. The design asks for other
    // analyses only, so the transfer must switch it off.
    p.parameters = {{"OutputConfigurationParameter1", "Record=XSpiceNetlistView|OP_Enabled=True"}};
    lumenta::TransferSimulationSettings(p, d, {"OUT", "V1#branch"});
    // The existing parameter is overwritten rather than joined by a second one.
    ASSERT_EQ(p.parameters.size(), 1U);

    lumenta::TXSpiceNetlistSettings s;
    // Parsing the text back into settings checks the values without depending on the order in
    // which they were written.
    s.Import_FromParameters(p.parameters[0].value);
    EXPECT_TRUE(s.Transient.Enabled);
    EXPECT_FALSE(s.OpPoint.Enabled);
    // "1m" is read with its unit prefix as 0.001. The later TSTOP of 9 belongs to the group
    // "other" and must not replace it.
    EXPECT_DOUBLE_EQ(s.Transient.StopTime, 1e-3);
    EXPECT_TRUE(s.Transient.UseInitialConditions);
    // The processor count may depend on the machine, so the expected value is computed with the
    // same function instead of being written as 4.
    EXPECT_EQ(s.SpiceOptions.FindOption("NUMCPUS")->Value,
              std::to_string(lumenta::MiscUtil::GetSimulatorCpuCount(4)));
    EXPECT_EQ(s.Simulator, "voltaic");
    EXPECT_TRUE(s.ACAnalysis.Enabled);
    EXPECT_EQ(s.ACAnalysis.TestPoints, 11);
    EXPECT_EQ(s.ACAnalysis.SweepType, lumenta::TSweepType::eOctaveSweep);
    // The names passed as the last argument, not anything in the design, become the active plot
    // variables.
    EXPECT_TRUE(s.ActivePlotVariables.Contains("OUT"));
    EXPECT_TRUE(s.ActivePlotVariables.Contains("V1#branch"));

    // "no" switches the initial conditions off.
    lumenta::TXSpiceNetlistSettings off;
    // This overload works on text alone: it takes the stored settings and returns the new ones,
    // with no project involved. Name and group are in capitals here and must still be recognised.
    off.Import_FromParameters(lumenta::TransferSimulationSettings(
        "",
        design("", "<analysis><altium_simulation><parameter name=\"UIC\" value=\"no\" "
                   "group=\".TRAN\"/></altium_simulation></analysis>"),
        {}));
    // Any setting of the transient group, even one that switches something off, enables that
    // analysis.
    EXPECT_TRUE(off.Transient.Enabled);
    EXPECT_FALSE(off.Transient.UseInitialConditions);

    // Without the netlist output nothing is written; without the parameter it is added.
    project none;
    none.has_output = false;
    lumenta::TransferSimulationSettings(none, d, {});
    // Checks the number of calls, so even writing an unchanged value would fail.
    EXPECT_EQ(none.sets, 0);
    project fresh;
    lumenta::TransferSimulationSettings(fresh, d, {});
    ASSERT_EQ(fresh.parameters.size(), 1U);
    // With no stored parameter to build on, the transfer has to produce the record header itself.
    EXPECT_EQ(fresh.parameters[0].value.rfind("Record=XSpiceNetlistView|", 0), 0U);
}

} // namespace
