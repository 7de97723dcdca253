// The saved schematic: what a document saves is read back into an equal document, and a file
// that is no such schematic is refused with its line and fault.
#include "sch_design_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace {

using namespace sch_design_test;
using host::headless::sch_file_error;
using host::headless::sch_font_table;

// The design model as text: each component with its parameters, pins on their nets and
// models, then each net with its items.
std::string model_text(sch_design const& d) {
    // Two models count as equal when these texts are equal, so the order of components, pins,
    // models and nets matters as much as their contents. Indentation shows the owner: two blanks
    // for what belongs to a component, four for what belongs to a model.
    std::string out;
    for (auto const& c : d.DM_Components()) {
        out += "component " + c->DM_PhysicalDesignator() + "\n";
        for (auto const& p : c->DM_Parameters()) {
            out += "  parameter " + p.name + "=" + p.value + "\n";
        }
        // Pins and models hang on the parts, not on the component itself, so each part has to be
        // visited to reach them all.
        for (auto const& part : c->DM_SubParts()) {
            for (auto const& pin : part->DM_Pins()) {
                out += "  pin " + pin->DM_PinNumber() + " " + pin->DM_NetName() + "\n";
            }
            for (auto const& m : part->DM_Implementations()) {
                // The port map is written as the text the model gives, and the current model gets
                // a mark at the end: "model SIM V (1:1),(2:2) current".
                out += "  model " + m->DM_ModelType() + " " + m->DM_ModelName() + " " +
                       m->DM_PortMap() + (m->DM_IsCurrent() ? " current" : "") + "\n";
                // Linked files count from 1, so the loop runs up to and including the count.
                for (int i = 1; i <= m->DM_DatafileCount(); ++i) {
                    out += "    file " + m->DM_DatafileLocation(i) + "\n";
                }
                for (auto const& p : m->DM_Parameters()) {
                    out += "    parameter " + p.name + "=" + p.value + "\n";
                }
            }
        }
    }
    // Labels and power objects enter as counts, which is enough to notice one that got lost: a
    // ground net without labels and with two symbols starts "net GND power labels 0 powers 2", and
    // its pins follow.
    for (auto const& n : d.nets()) {
        out += "net " + n->DM_NetName() + (n->DM_IsPower() ? " power" : "") + " labels " +
               std::to_string(n->DM_NetLabels().size()) + " powers " +
               std::to_string(n->DM_PowerObjects().size());
        for (auto const& p : n->DM_Pins()) {
            out += " " + p->DM_PhysicalPartDesignator() + "-" + p->DM_PinNumber();
        }
        out += "\n";
    }
    return out;
}

// Extends the drawing fixture with a typed factory call and a filler that puts every kind of
// record under test into one document. Both take their objects from the client's server, the same
// one that makes the document.
class SchFile : public drawing_test {
protected:
    // The cast gives null when kind and T do not agree, and the expectation records it.
    template <class T> std::shared_ptr<T> make(sdk::TObjectId kind) {
        auto o = std::dynamic_pointer_cast<T>(
            client_->server->SchObjectFactory(kind, sdk::TObjectCreationMode::eCreate_Default));
        EXPECT_TRUE(o);
        return o;
    }
    // One of each record with every field away from its default, nested as a drawing nests.
    void fill_every_kind(sch_document& d) {
        auto& server = *client_->server;
        // The quotes inside the name check that font names are escaped like other texts. The two
        // fonts differ in every property, so a swapped flag or identifier shows up.
        int const courier = server.GetFontID(10, 90, true, false, true, false, "Courier \"New\"");
        int const times = server.GetFontID(12, 0, false, true, false, true, "Times");
        d.SetState_SheetStyle(sdk::TSheetStyle::eSheetC);
        d.SetState_UseCustomSheet(true);
        // The odd size and the negative one are there to show that the file keeps the numbers as
        // they are, with no rounding to whole mils and no clamping.
        d.SetState_CustomX(123456);
        d.SetState_CustomY(-7);
        d.SetState_SnapGridSize(250000);
        // The four kinds made of vertices share the ISch_Polygon interface, so one filler does for
        // them all.
        auto fill_vertices = [](sdk::ISch_Polygon& p) {
            p.SetState_LineWidth(sdk::TSize::eMedium);
            p.SetState_IsSolid(true);
            p.SetState_Transparent(true);
            p.SetState_Color(-5);
            p.SetState_AreaColor(0x1FFFFFFF);
            p.SetState_OwnerPartId(3);
            for (int i = 1; i <= 3; ++i) {
                // Inserting comes first, since a vertex must exist before it can be set. The
                // factors give each vertex two numbers of its own: (10001,-2147483),
                // (20002,-4294966), (30003,-6442449).
                p.InsertVertex(i);
                p.SetState_Vertex(i, {i * 10001, -i * 2147483});
            }
        };
        for (auto kind : {sdk::TObjectId::eWire, sdk::TObjectId::ePolyline,
                          sdk::TObjectId::ePolygon, sdk::TObjectId::eBezier}) {
            auto p = make<sdk::ISch_Polygon>(kind);
            fill_vertices(*p);
            d.RegisterSchObjectInContainer(p);
        }
        auto rectangle = make<sdk::ISch_Rectangle>(sdk::TObjectId::eRectangle);
        rectangle->SetState_Location({-1, 2});
        // The two ends of the 32-bit range. The lower one is written as a subtraction because
        // 2147483648 does not fit an int literal.
        rectangle->SetState_Corner({2147483647, -2147483647 - 1});
        rectangle->SetState_IsSolid(true);
        rectangle->SetState_LineWidth(sdk::TSize::eLarge);
        d.RegisterSchObjectInContainer(rectangle);
        auto round = make<sdk::ISch_RoundRectangle>(sdk::TObjectId::eRoundRectangle);
        // Four different numbers in a row, so that a corner read into a radius, or the X radius
        // into the Y radius, cannot pass unnoticed.
        round->SetState_Corner({5, 6});
        round->SetState_CornerXRadius(7);
        round->SetState_CornerYRadius(8);
        d.RegisterSchObjectInContainer(round);
        auto ellipse = make<sdk::ISch_Ellipse>(sdk::TObjectId::eEllipse);
        ellipse->SetState_Radius(9);
        ellipse->SetState_SecondaryRadius(10);
        ellipse->SetState_IsSolid(true);
        d.RegisterSchObjectInContainer(ellipse);
        auto arc = make<sdk::ISch_Arc>(sdk::TObjectId::eArc);
        arc->SetState_Radius(11);
        arc->SetState_StartAngle(0.1);
        // Neither 0.1 nor one third is exact in binary, so these angles come back equal only if
        // enough digits are written; a double may need 17.
        arc->SetState_EndAngle(1.0 / 3.0);
        d.RegisterSchObjectInContainer(arc);
        auto elliptical = make<sdk::ISch_EllipticalArc>(sdk::TObjectId::eEllipticalArc);
        elliptical->SetState_Radius(12);
        elliptical->SetState_SecondaryRadius(13);
        // A fixed number of decimals would turn this into zero; it needs an exponent to survive.
        elliptical->SetState_StartAngle(-1e-300);
        // The closest double below 360, so a writer that rounds would give a full 360.
        elliptical->SetState_EndAngle(359.99999999999994);
        d.RegisterSchObjectInContainer(elliptical);
        auto label = make<sdk::ISch_Label>(sdk::TObjectId::eLabel);
        // A tab, quotes, a backslash and a letter outside ASCII: the first three need escapes in
        // the file, and the letter must pass through unchanged.
        label->SetState_Text("tab\there \"quoted\" \\ and é");
        label->SetState_Orientation(3);
        label->SetState_FontId(times);
        label->SetState_Justification(sdk::TTextJustification::eJustify_TopRight);
        label->SetState_EnableDraw(true);
        d.RegisterSchObjectInContainer(label);
        auto net_label = make<sdk::ISch_NetLabel>(sdk::TObjectId::eNetLabel);
        net_label->SetState_Text("OUT");
        // Lies on the outer end of pin 2 made below: location 20000 plus length 10000 along +X is
        // 30000. The net OUT exists because of this match.
        net_label->SetState_Location({30000, 0});
        net_label->SetState_FontId(courier);
        d.RegisterSchObjectInContainer(net_label);
        auto power = make<sdk::ISch_PowerObject>(sdk::TObjectId::ePowerObject);
        power->SetState_Text("GND");
        // Likewise the outer end of pin 1, which points along -X: -20000 less 10000. Moving a pin
        // or changing its length means moving these two as well.
        power->SetState_Location({-30000, 0});
        power->SetState_Style(sdk::TPowerObjectStyle::ePowerGndEarth);
        power->SetState_ShowNetName(true);
        power->SetState_FontId(99); // a number that names no font
        d.RegisterSchObjectInContainer(power);
        auto image = make<sdk::ISch_Image>(sdk::TObjectId::eImage);
        image->SetState_FileName("logo.png");
        image->SetState_KeepAspect(true);
        d.RegisterSchObjectInContainer(image);

        auto component = make<sdk::ISch_Component>(sdk::TObjectId::eSchComponent);
        component->SetState_DesignatorText("R1");
        component->SetState_DesignatorHidden(true);
        component->SetState_DesignatorColor(1);
        // An empty text must come back as empty, not be skipped so that the next field slides into
        // its place; the parameter with an empty name and value below checks the same.
        component->SetState_CommentText("");
        component->SetState_CommentColor(2);
        component->SetState_LibReference("RES");
        component->SetState_LibraryPath("lib/a b.SchLib");
        component->SetState_Orientation(2);
        component->AddSchParameter("Value", "1k");
        component->AddSchParameter("", "");
        for (int n = 1; n <= 2; ++n) {
            auto pin = make<sdk::ISch_Pin>(sdk::TObjectId::ePin);
            pin->SetState_Designator(std::to_string(n));
            pin->SetState_Name(n == 1 ? "A" : "B");
            pin->SetState_ShowName(true);
            // Pin 1 shows its name but not its designator, so flags read back in the wrong order
            // change the dump.
            pin->SetState_ShowDesignator(n == 2);
            pin->SetState_PinLength(10000);
            pin->SetState_Orientation(n == 1 ? 2 : 0);
            pin->SetState_Location({n == 1 ? -20000 : 20000, 0});
            auto legend = make<sdk::ISch_Label>(sdk::TObjectId::eLabel);
            legend->SetState_Text("legend " + std::to_string(n));
            // A label inside a pin inside a component: three levels, so the reader must hand each
            // record to the right owner and close each level in turn.
            pin->AddSchObject(legend);
            component->AddSchObject(pin);
        }
        auto model = make<sdk::ISch_Implementation>(sdk::TObjectId::eImplementation);
        model->SetState_ModelName("OPA");
        model->SetState_Description("an amplifier");
        model->SetState_ModelType("SIM");
        model->SetState_MapAsString("(1:IN),(2:OUT)");
        // Two linked files with different names, paths and kinds, so both the count and the order
        // of the three texts are covered.
        model->AddDataFileLink("OPA", "OPA.ckt", "ckt");
        model->AddDataFileLink("STAGE", "stage.mdl", "mdl");
        model->SetState_IsCurrent(true);
        auto kind = make<sdk::ISch_Parameter>(sdk::TObjectId::eParameter);
        kind->SetState_Name("Kind");
        kind->SetState_Text("General");
        kind->SetState_ReadOnlyState(sdk::TParameter_ReadOnlyState::eReadOnly_NameAndValue);
        kind->SetState_ParamType(sdk::TParameterType::eParameterType_Float);
        // The parameter belongs to the model, not to the component, unlike those added with
        // AddSchParameter above.
        model->AddSchObject(kind);
        component->AddSchObject(model);
        d.RegisterSchObjectInContainer(component);
        // Comes last because the view is taken from the bounds of what is registered at that
        // moment.
        d.ZoomToDocument();
    }
};

// Would catch: a field or record kind the file loses or reads into another field, texts whose
// quotes, blanks or control characters do not come back, angles that lose digits, font
// identifiers that drift, nested objects lost or moved to another owner.
TEST_F(SchFile, EveryKindOfRecordReadsBackToTheSameDocument) {
    doc = client_->server->NewDocument((dir / "all.SchDoc").string());
    fill_every_kind(*doc);
    std::string const saved = doc->saved_text();
    // Searching backwards from position 0 checks the beginning of the text alone: the sheet line
    // holds the style as a number, the custom flag and the two sizes, and the view line starts
    // with 1 once a view is set.
    EXPECT_EQ(
        saved.rfind("schematic-document 1\nsheet 7 1 123456 -7\nsnap-grid 250000\nview 1 ", 0), 0u)
        << saved;

    // Into a server of its own: the same fonts get the same identifiers.
    auto const fonts = std::make_shared<sch_font_table>();
    // The table starts empty, so the identifiers shown in the dump can match those of the first
    // document only if the file carries the fonts as well as their numbers.
    auto const back = sch_document::from_saved_text(saved, "all.SchDoc", doc->FileName(), fonts);
    // Equal saved text is the main check; the dump and the object count look at the document by
    // other ways, which would show a fault that reading and writing share.
    EXPECT_EQ(back->saved_text(), saved);
    EXPECT_EQ(back->dump(), doc->dump());
    EXPECT_EQ(back->GetState_SchObjects().size(), doc->GetState_SchObjects().size());

    // Into a table that already holds other fonts: the texts follow their fonts.
    auto const busy = std::make_shared<sch_font_table>();
    (void)busy->id({8, 0, false, false, false, false, "Other"});
    // Another font has taken the first place, and asking for Times beforehand yields the
    // identifier the label must point to after reading.
    int const times = busy->id({12, 0, false, true, false, true, "Times"});
    auto const moved = sch_document::from_saved_text(saved, "all.SchDoc", doc->FileName(), busy);
    std::string const dump = moved->dump();
    EXPECT_NE(dump.find("label \"tab\\x09here \\\"quoted\\\" \\\\ and é\" at (0,0) orientation=3 "
                        "font=" +
                        std::to_string(times)),
              std::string::npos)
        << dump;
    // With no font behind it the number has nothing to be translated to, so it is kept as it
    // stands.
    EXPECT_NE(dump.find("font=99 "), std::string::npos) << "a number naming no font stays";
    // OUT stands before GND although GND holds the lower pin number, so the order of the nets does
    // not follow the pins.
    EXPECT_NE(dump.find("\nnet \"OUT\" R1-2\nnet \"GND\" R1-1\n"), std::string::npos) << dump;
}

// Would catch: a model, its port map, linked file or parameters lost on the way through the
// file, pins that land on other nets, a saved file the server cannot find by its path again.
TEST_F(SchFile, ADrawnDesignReadsBackToTheSameDesignModel) {
    // Drawing gives the design model to compare with, while the document it was drawn in is saved
    // under the name the next lines read.
    auto const drawn = draw(csRcDesign);
    ASSERT_TRUE(doc->DoFileSave("BINARY"));
    std::string const saved = read_file(dir / "rc.SchDoc");
    EXPECT_EQ(saved, doc->saved_text());

    // A second server shares nothing with the one that drew the design, so all it knows of the
    // document must come from the file.
    sch_server server;
    auto const loaded = server.LoadDocument((dir / "rc.SchDoc").string());
    // Loading makes the document the current one and enters it under its path, as the next lines
    // check.
    EXPECT_EQ(server.current(), loaded);
    EXPECT_EQ(server.FindDocument((dir / "rc.SchDoc").string()), loaded);
    EXPECT_EQ(loaded->FileName(), (dir / "rc.SchDoc").lexically_normal().string());
    std::string const model = model_text(*drawn);
    // Makes sure that the model text really holds a simulation model with its port map; otherwise
    // two texts that both lack it would pass as equal.
    EXPECT_NE(model.find("  model SIM V (1:1),(2:2) current\n"), std::string::npos) << model;
    EXPECT_EQ(model_text(sch_design(*loaded)), model);
    EXPECT_EQ(loaded->dump(), doc->dump());
    // Goes through the file once more: a field that changes a little on each pass would show here.
    ASSERT_TRUE(loaded->DoFileSave("BINARY"));
    EXPECT_EQ(read_file(dir / "rc.SchDoc"), saved) << "save, load, save gives the same bytes";

    EXPECT_THROW((void)server.LoadDocument((dir / "missing.SchDoc").string()), sch_file_error);
    // The missing file must be refused before the server gives up its current document.
    EXPECT_EQ(server.current(), loaded) << "a failed load leaves the server as it was";
}

// Would catch: a malformed file that crashes, loads half a document without a word, or names
// no line; counts that allocate what the line does not hold; unbounded nesting.
TEST_F(SchFile, MalformedFilesAreRefusedWithTheirLineAndFault) {
    std::string const head = "schematic-document 1\nsheet 0 0 0 0\nsnap-grid 100000\n"
                             "view 0 0 0 0 0\n";
    std::string const pin = "pin 0 0 0 0 0 \"A\" \"1\" 0 0 0 0\n";
    std::string deep = head;
    // Each pin opens a level inside the one before and none is closed, so 40 of them pass the
    // limit of 32. The reader has to stop at the limit, before it comes to the missing ends.
    for (int i = 0; i < 40; ++i) {
        deep += pin;
    }
    // A text and a part of the message it must produce. In the rows about counts the number
    // promises more than the line holds: a wire with count 2 needs four coordinates but has two,
    // and 999999999 must be refused before any room is made for it.
    struct row {
        std::string text;
        char const* says;
    } const rows[] = {
        {"", "x.SchDoc is no schematic saved by this host"},
        {"schematic \"rc.SchDoc\"\nsheet A4 11500x7600\n", "is no schematic saved by this host"},
        {"schematic-document 1\n", "x.SchDoc:1: \"sheet\" expected"},
        {"schematic-document 1\nsheet 10 0 0 0\n", "x.SchDoc:2: bad number \"10\" in field 1"},
        {"schematic-document 1\nsheet 0 0 0\n", "x.SchDoc:2: missing field 4 of \"sheet\""},
        {"schematic-document 1\nsheet 0 0 0 0 9\n", "x.SchDoc:2: unexpected field \"9\""},
        {"schematic-document 1\nsheet 0 0 0 0\nsnap-grid 0\n", "x.SchDoc:3: bad number \"0\""},
        {head, "x.SchDoc:4: no \"end\" of the document"},
        {head + "circle 0 0 0 0 0\nend\n", "x.SchDoc:5: unknown record \"circle\""},
        {head + "wire 0 0 0 0 0 1 0 0 2 1 1\nend\n", "x.SchDoc:5: the count 2 is more than"},
        {head + "wire 0 0 0 0 0 1 0 0 999999999 1 1\nend\n", "the count 999999999 is more than"},
        {head + "wire 0 0 0 0 0 4 0 0 0\nend\n", "x.SchDoc:5: bad number \"4\""},
        {head + "wire 0 0 2147483648 0 0 1 0 0 0\nend\n", "bad number \"2147483648\""},
        {head + "arc 0 0 0 0 0 0 5 3 0.5 x\nend\n", "a circular arc has no secondary radius"},
        {head + "arc 0 0 0 0 0 0 5 0 0.5 x\nend\n", "bad number \"x\""},
        {head + "label 0 0 0 0 0 \"A 0 0 0 0\nend\n", "x.SchDoc:5: unterminated quoted text"},
        {head + "label 0 0 0 0 0 \"A\\q\" 0 0 0 0\nend\n", "bad escape"},
        {head + "label 0 0 0 0 0 \"A\"0 0 0 0\nend\n", "a blank expected after a quoted text"},
        {head + "label 0 0 0 0 0 A 0 0 0 0\nend\n", "a quoted text expected in field 6"},
        {head + "\"label\" 0 0 0 0 0\nend\n", "a line begins with a quoted text"},
        {head + pin + "end\n", "x.SchDoc:6: no \"end\" of the document"},
        {head + pin, "x.SchDoc:5: no \"end\" for the pin of line 5"},
        {head + "end\nwire 0 0 0 0 0 1 0 0 0\n", "x.SchDoc:6: text after the end of the document"},
        {head + "component 0 0 0 0 0 \"R1\" 0 0 \"\" 0 \"\" \"\" 0 2 \"a\" \"b\"\nend\nend\n",
         "the count 2 is more than the line holds"},
        {deep, "records nested deeper than 32"},
    };
    for (row const& r : rows) {
        // Shows the first 120 characters of the failing row; the text of nested pins would
        // otherwise fill the log.
        SCOPED_TRACE(r.text.substr(0, 120));
        try {
            (void)sch_document::from_saved_text(r.text, "x.SchDoc", "x.SchDoc", nullptr);
            // Reached when the reader throws nothing, which means that it took a malformed file
            // for a good one.
            ADD_FAILURE() << "accepted";
        } catch (sch_file_error const& e) {
            // Looks for a part of the message, so the wording around it may change while the line
            // number and the fault must stay.
            EXPECT_NE(std::string(e.what()).find(r.says), std::string::npos) << e.what();
        }
    }
    // A line end of CR LF, blank lines and blanks between the fields are read as the writer's.
    std::string crlf = head + "\r\n  wire  0 0 0 0 0 1 0 0 1 5 5\r\n\nend\r\n";
    // Gives the first header line a CR LF end too, so the line that identifies the format is read
    // with a foreign line end as well.
    crlf.replace(crlf.find('\n'), 1, "\r\n");
    auto const ok = sch_document::from_saved_text(crlf, "x.SchDoc", "x.SchDoc", nullptr);
    // One wire with a single vertex at (5,5); the blank lines around it must not count as records.
    EXPECT_EQ(ok->GetState_SchObjects().size(), 1u);
    EXPECT_EQ(ok->saved_text().find('\r'), std::string::npos) << "saved again with LF";
}

} // namespace
