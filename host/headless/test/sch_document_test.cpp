/*
 * Tests the headless schematic document and the server that makes it. Objects come from the
 * server's factory, get their fields, and take part in the document once they are registered in
 * it. The tests then ask the document for its nets, bounds, selection, sheet size or text dump and
 * compare these with values worked out by hand. The fixture's helpers hide the factory, set-up and
 * register sequence, and GoogleTest builds the fixture anew for each test, so no test sees
 * another's objects. The last test does without the fixture and follows one document from creation
 * by the server to a file on disk.
 */
#include "host/headless/sch_document.h"

#include "host/headless/sch_server.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

namespace sdk = host::sdk;
using host::headless::sch_document;
using host::headless::sch_mils;
using host::headless::sch_net;
using host::headless::sch_server;

// Coordinates are whole numbers of 1/10000 mil. A 32-bit coordinate therefore reaches about 214748
// mil, and products such as 60600 * mil = 606000000 still fit.
constexpr std::int32_t mil = 10000;

class SchDocument : public ::testing::Test {
protected:
    // The kind picks the object and T the interface it is used through, so the two must agree: the
    // cast gives null for an object that does not implement T, and the expectation records that as
    // a failure.
    template <class T> std::shared_ptr<T> make(sdk::TObjectId kind) {
        auto o = std::dynamic_pointer_cast<T>(
            server_.SchObjectFactory(kind, sdk::TObjectCreationMode::eCreate_Default));
        EXPECT_TRUE(o);
        return o;
    }
    // Vertices count from 1, and each must be inserted before it is set, because setting a vertex
    // that does not exist is ignored.
    std::shared_ptr<sdk::ISch_Wire> wire(sdk::TLocation a, sdk::TLocation b) {
        auto w = make<sdk::ISch_Wire>(sdk::TObjectId::eWire);
        w->SetState_Location(a);
        w->InsertVertex(1);
        w->SetState_Vertex(1, a);
        w->InsertVertex(2);
        w->SetState_Vertex(2, b);
        doc_->RegisterSchObjectInContainer(w);
        return w;
    }
    // A component with pins of length 0 (so each pin connects where it stands).
    std::shared_ptr<sdk::ISch_Component> component(std::string const& designator,
                                                   std::vector<sdk::TLocation> const& pins) {
        auto c = make<sdk::ISch_Component>(sdk::TObjectId::eSchComponent);
        c->SetState_DesignatorText(designator);
        int n = 1;
        // Pins are numbered from 1 in the order of the list, which is where names such as R1-2 in
        // the expected nets come from.
        for (auto p : pins) {
            auto pin = make<sdk::ISch_Pin>(sdk::TObjectId::ePin);
            pin->SetState_Designator(std::to_string(n++));
            pin->SetState_Location(p);
            c->AddSchObject(pin);
        }
        doc_->RegisterSchObjectInContainer(c);
        return c;
    }
    // Serves labels, net labels and power objects alike; T needs SetState_Text and
    // SetState_Location, and kind must name the same type as T.
    template <class T>
    std::shared_ptr<T> text(sdk::TObjectId kind, std::string const& t, sdk::TLocation at) {
        auto o = make<T>(kind);
        o->SetState_Text(t);
        o->SetState_Location(at);
        doc_->RegisterSchObjectInContainer(o);
        return o;
    }

    // Must stay declared before doc_, whose initializer calls it: members are initialized in the
    // order of their declaration.
    sch_server server_;
    std::shared_ptr<sch_document> doc_ = server_.NewDocument("rc.SchDoc");
};

// With 10000 units to the mil a text has at most four decimals, and trailing zeros are dropped:
// 5000 gives 0.5. The case -1 shows that the sign survives when the whole part is zero.
TEST_F(SchDocument, MilsTexts) {
    EXPECT_EQ(sch_mils(0), "0");
    EXPECT_EQ(sch_mils(10700000), "1070");
    EXPECT_EQ(sch_mils(-5000000), "-500");
    EXPECT_EQ(sch_mils(5000), "0.5");
    EXPECT_EQ(sch_mils(-1), "-0.0001");
}

TEST_F(SchDocument, CompileJoinsCoincidentVerticesPinEndsLabelsAndPower) {
    // R1 from (0,0) to (1000,0); a wire from its pin 2 to C1's pin 1 at (2000,0); C1's pin 2
    // at (2000,-1000) meets the ground symbol; R1's pin 1 has the net label IN; a second IN
    // label elsewhere carries V1's pin.
    component("R1", {{0, 0}, {1000 * mil, 0}});
    component("C1", {{2000 * mil, 0}, {2000 * mil, -1000 * mil}});
    component("V1", {{-3000 * mil, 0}, {-3000 * mil, -1000 * mil}});
    wire({1000 * mil, 0}, {2000 * mil, 0});
    text<sdk::ISch_PowerObject>(sdk::TObjectId::ePowerObject, "GND", {2000 * mil, -1000 * mil});
    text<sdk::ISch_PowerObject>(sdk::TObjectId::ePowerObject, "GND", {-3000 * mil, -1000 * mil});
    text<sdk::ISch_NetLabel>(sdk::TObjectId::eNetLabel, "IN", {0, 0});
    text<sdk::ISch_NetLabel>(sdk::TObjectId::eNetLabel, "IN", {-3000 * mil, 0});
    // A wire that ends next to a pin, not on it, joins nothing.
    wire({1000 * mil + 1, 500 * mil}, {1000 * mil + 1, 0});

    auto const nets = doc_->compile();
    // Exactly three: the wire that misses pin 2 of R1 by one unit, 0.0001 mil, neither joins that
    // pin's net nor adds a net of its own.
    ASSERT_EQ(nets.size(), 3U);
    // No wire links these two pins; the equal label texts at (0,0) and (-3000,0) make them one
    // net.
    EXPECT_EQ(nets[0], (sch_net{"IN", {"R1-1", "V1-1"}}));
    // No label or power object touches this net, so its name is made from one of its pins, R1-2.
    EXPECT_EQ(nets[1], (sch_net{"NetR1_2", {"R1-2", "C1-1"}}));
    // The two ground symbols join by their equal text, as the net labels do.
    EXPECT_EQ(nets[2], (sch_net{"GND", {"C1-2", "V1-2"}}));
}

// All four pins keep their location at the origin, so pins that connected there would fall into
// one net instead of four. Orientation 0 to 3 points the pin along +X, +Y, -X and -Y.
TEST_F(SchDocument, PinConnectsAtItsEndAwayFromTheLocation) {
    auto c = make<sdk::ISch_Component>(sdk::TObjectId::eSchComponent);
    c->SetState_DesignatorText("R1");
    for (int orientation = 0; orientation < 4; ++orientation) {
        auto pin = make<sdk::ISch_Pin>(sdk::TObjectId::ePin);
        // The designator repeats the orientation, so R1-2 in the result is the pin that points
        // along -X.
        pin->SetState_Designator(std::to_string(orientation));
        pin->SetState_PinLength(30 * mil);
        pin->SetState_Orientation(orientation);
        c->AddSchObject(pin);
    }
    doc_->RegisterSchObjectInContainer(c);
    // Ends at (30,0), (0,30), (-30,0), (0,-30): one label on each.
    for (auto at : {sdk::TLocation{30 * mil, 0}, sdk::TLocation{0, 30 * mil},
                    sdk::TLocation{-30 * mil, 0}, sdk::TLocation{0, -30 * mil}}) {
        // The label text spells out its own position, so the name of a net tells at which pin end
        // it was found: the label at (-30,0) reads -30_0.
        text<sdk::ISch_NetLabel>(sdk::TObjectId::eNetLabel, sch_mils(at.X) + "_" + sch_mils(at.Y),
                                 at);
    }
    auto const nets = doc_->compile();
    ASSERT_EQ(nets.size(), 4U);
    EXPECT_EQ(nets[0], (sch_net{"30_0", {"R1-0"}}));
    EXPECT_EQ(nets[1], (sch_net{"0_30", {"R1-1"}}));
    EXPECT_EQ(nets[2], (sch_net{"-30_0", {"R1-2"}}));
    EXPECT_EQ(nets[3], (sch_net{"0_-30", {"R1-3"}}));
}

// One chain of steps in which each expectation builds on the positions left by the steps before
// it; a step put in between changes the numbers that follow.
TEST_F(SchDocument, BoundsMoveSnapSelectAndZoom) {
    // An empty document gives the zero rectangle.
    EXPECT_EQ(doc_->GetState_BoundingRectangle(), (sdk::TCoordRect{0, 0, 0, 0}));
    auto w = wire({-100 * mil, 20 * mil}, {300 * mil, -40 * mil});
    auto c = component("U1", {{120 * mil, 75 * mil}});
    // Setting the component's location leaves its pin at (120,75). The top edge of 75 below comes
    // from that pin; the other three edges come from the wire.
    c->SetState_Location({100 * mil, 70 * mil});
    EXPECT_EQ(doc_->GetState_BoundingRectangle(),
              (sdk::TCoordRect{-100 * mil, -40 * mil, 300 * mil, 75 * mil}));

    // The move reaches the vertices and the nested pin: (300,-40) becomes (310,-50) and (120,75)
    // becomes (130,65).
    doc_->MoveByXY(10 * mil, -10 * mil);
    EXPECT_EQ(w->GetState_Vertex(2), (sdk::TLocation{310 * mil, -50 * mil}));
    auto const pin = std::dynamic_pointer_cast<sdk::ISch_Pin>(c->GetState_SchObjects().at(0));
    EXPECT_EQ(pin->GetState_Location(), (sdk::TLocation{130 * mil, 65 * mil}));

    // Only the component is inside; aligned to 50 mil, its pin keeps its offset.
    doc_->SelectInside({0, 0, 200 * mil, 100 * mil});
    // The wire now runs from (-90,10) to (310,-50), with both ends outside the rectangle, so it is
    // not selected although its bounds overlap it.
    EXPECT_EQ(doc_->SelectedCount(), 1U);
    doc_->SetState_SnapGridSize(50 * mil);
    // The component goes from (110,60) to the grid point (100,50), and its pin takes the same
    // shift of (-10,-10), from (130,65) to (120,55). Rounded by itself the pin would have landed
    // on the grid and lost its offset.
    doc_->AlignSelectionToGrid();
    EXPECT_EQ(c->GetState_Location(), (sdk::TLocation{100 * mil, 50 * mil}));
    EXPECT_EQ(pin->GetState_Location(), (sdk::TLocation{120 * mil, 55 * mil}));
    // The wire was not selected, so it stays off the grid.
    EXPECT_EQ(w->GetState_Vertex(1), (sdk::TLocation{-90 * mil, 10 * mil}));

    doc_->SelectAll();
    doc_->AlignSelectionToGrid();
    doc_->DeselectAll();
    EXPECT_EQ(doc_->SelectedCount(), 0U);
    EXPECT_EQ(w->GetState_Vertex(1), (sdk::TLocation{-100 * mil, 0}));
    // Each vertex is rounded on its own. Had the whole wire taken the first vertex's shift of
    // (-10,-10), this one would have ended at (300,-60).
    EXPECT_EQ(w->GetState_Vertex(2), (sdk::TLocation{300 * mil, -50 * mil}));
    doc_->SetState_SnapGridSize(0); // refused
    // A size of zero has no grid points to align to, so the former size stays in force.
    EXPECT_EQ(doc_->GetState_SnapGridSize(), 50 * mil);

    doc_->ZoomToDocument();
    // The view equals the bounds, written in mils: the wire gives -100, -50 and 300, the pin gives
    // the top of 55.
    EXPECT_NE(doc_->dump().find("view (-100,-50)-(300,55)\n"), std::string::npos);
}

// A new document starts with the A4 size. The custom size replaces that of the style while the
// flag is on, and the dump then writes custom in place of the style's name.
TEST_F(SchDocument, SheetSizesByStyleAndCustom) {
    EXPECT_EQ(doc_->GetState_SheetSizeX(), 11500 * mil);
    EXPECT_EQ(doc_->GetState_SheetSizeY(), 7600 * mil);
    doc_->SetState_SheetStyle(sdk::TSheetStyle::eSheetE);
    EXPECT_EQ(doc_->GetState_SheetSizeX(), 42000 * mil);
    doc_->SetState_UseCustomSheet(true);
    doc_->SetState_CustomX(60600 * mil);
    doc_->SetState_CustomY(32000 * mil);
    EXPECT_EQ(doc_->GetState_SheetSizeX(), 60600 * mil);
    EXPECT_NE(doc_->dump().find("sheet custom 60600x32000\n"), std::string::npos);
}

TEST_F(SchDocument, VerticesOutOfRangeAndForeignObjectsAreIgnored) {
    auto w = make<sdk::ISch_Wire>(sdk::TObjectId::eWire);
    // With no vertices yet, 1 is the one place where an insertion is accepted; the calls with 3
    // and 0 change nothing, and reading a missing vertex gives a default location.
    w->SetState_Vertex(1, {1, 1}); // no vertex yet
    w->InsertVertex(3);            // past the end
    w->InsertVertex(0);
    EXPECT_EQ(w->GetState_VerticesCount(), 0);
    EXPECT_EQ(w->GetState_Vertex(1), (sdk::TLocation{}));
    w->InsertVertex(1);
    EXPECT_EQ(w->GetState_VerticesCount(), 1);

    // Implements the interface without coming from the server's factory. It reports the kind of a
    // label, so a check of the kind alone would let it into the document.
    struct foreign : sdk::ISch_GraphicalObject {
        sdk::TObjectId ObjectId() const override { return sdk::TObjectId::eLabel; }
        sdk::TLocation GetState_Location() const override { return {}; }
        void SetState_Location(sdk::TLocation) override {}
        sdk::TColor GetState_Color() const override { return 0; }
        void SetState_Color(sdk::TColor) override {}
        sdk::TColor GetState_AreaColor() const override { return 0; }
        void SetState_AreaColor(sdk::TColor) override {}
        void SetState_OwnerPartId(int) override {}
    };
    doc_->RegisterSchObjectInContainer(std::make_shared<foreign>());
    doc_->RegisterSchObjectInContainer(nullptr);
    doc_->RegisterSchObjectInContainer(w);
    doc_->RegisterSchObjectInContainer(w); // once only
    // Of the four registrations one counts: the foreign object, the null pointer and the second
    // registration of the wire are all ignored.
    EXPECT_EQ(doc_->GetState_SchObjects().size(), 1U);
    doc_->RemoveSchObject(w);
    EXPECT_TRUE(doc_->GetState_SchObjects().empty());
}

TEST_F(SchDocument, DumpWritesObjectsFontsAndNetsWithQuotedTexts) {
    auto label = text<sdk::ISch_Label>(sdk::TObjectId::eLabel, "a \"b\"\r\n", {5000, -10 * mil});
    // The first font asked of a fresh server gets identifier 1, which the label and the font line
    // of the dump both show below.
    label->SetState_FontId(server_.GetFontID(10, 90, false, true, false, false, "Arial"));
    component("R1", {{0, 0}});
    text<sdk::ISch_PowerObject>(sdk::TObjectId::ePowerObject, "VCC", {0, 0});
    std::string const d = doc_->dump();
    // Searching backwards from position 0 can match at the very start alone, so this checks how
    // the dump begins.
    EXPECT_EQ(d.rfind("schematic \"rc.SchDoc\"\nsheet A4 11500x7600\nsnap-grid 10\n", 0), 0U);
    // Quotes get a backslash and control characters a hexadecimal escape, which keeps a text with
    // line ends on one line of the dump.
    EXPECT_NE(d.find("label \"a \\\"b\\\"\\x0D\\x0A\" at (0.5,-10) orientation=0 font=1"),
              std::string::npos);
    EXPECT_NE(d.find("\n  pin \"1\" name=\"\" at (0,0) end (0,0)"), std::string::npos);
    EXPECT_NE(d.find("\nfont 1 size=10 rotation=90 bold=no italic=yes underline=no "
                     "strike-out=no name=\"Arial\"\n"),
              std::string::npos);
    // The expected net line is 15 characters long with its line end, so the nets must close the
    // dump.
    EXPECT_EQ(d.substr(d.size() - 15), "net \"VCC\" R1-1\n");
}

} // namespace

namespace {

// The kind is matched without regard to case: sch is accepted and reported back as SCH, while a
// kind the server does not make gives null.
TEST(SchServer, MakesSchematicDocumentsThatSaveTheirText) {
    sch_server server;
    EXPECT_FALSE(server.CreateDocument("PCB", "x.PcbDoc"));
    // The process number keeps test runs going on at the same time from writing to one file.
    auto const path = std::filesystem::temp_directory_path() /
                      ("sch_server_" + std::to_string(::getpid()) + ".SchDoc");
    auto document = server.CreateDocument("sch", path.string());
    ASSERT_TRUE(document);
    auto const schematic = std::dynamic_pointer_cast<sdk::ISch_Document>(document);
    ASSERT_TRUE(schematic);
    EXPECT_EQ(server.GetCurrentSchDocument(), schematic);
    EXPECT_EQ(document->Kind(), "SCH");
    ASSERT_TRUE(document->DoFileSave("BINARY"));
    // Binary mode keeps line ends from being translated, so the comparison is byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::string const saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, server.current()->saved_text());
    std::filesystem::remove(path);
    // The folder in the new name does not exist, so the file cannot be opened and the save must
    // report false.
    document->SetFileName((path / "missing" / "x.SchDoc").string());
    EXPECT_FALSE(document->DoFileSave("BINARY"));
}

} // namespace
