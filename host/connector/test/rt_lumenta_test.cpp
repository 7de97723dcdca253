/*
 * Checks how schematic XML becomes typed values, from single conversion functions up to a whole
 * design. A document is loaded with LoadSchematic or LoadSchematicText and then walked through
 * lists with Count and Items down to components, wires, symbols and analyses. Two ways of treating
 * bad text exist side by side: coordinate fields fall back to some number, while Integer and
 * Orientation throw conversion_error at the call. A document that cannot be read throws
 * design_file_error while loading, before there is anything to walk.
 */
#include "lumenta/rt_lumenta.h"

#include "lumenta/errors.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace lumenta;

// The macro must expand to a string literal naming the folder that holds design_small.xml.
std::string const csData = LUMENTA_TEST_DATA;

// Needs at least one circuit with one component, as Items throws for an index outside the list.
TXMLComponentType first_component(TXMLSchematicType const& s) {
    return s.Circuits().Items(0).Components().Items(0);
}

TEST(RtLumenta, CoordinateFields) {
    // Each text gives a number and none throws, unlike Integer further down, which refuses "abc".
    // A number that is not whole takes a second route that looks for leading digits without regard
    // to the sign, so "-12.5" becomes 12 and not -12.
    struct field_case {
        char const* text;
        int expected;
        char const* why;
    } const cases[] = {
        {"120", 120, "decimal"},
        {"  -40", -40, "blanks and a sign"},
        {"+7", 7, "plus sign"},
        {"$1F", 31, "dollar hex"},
        {"0x10", 16, "0x hex"},
        {"-$10", -16, "signed hex"},
        {"abc", 0, "no leading digit"},
        {"", 0, "empty"},
        {"12abc", 12, "leading digits"},
        {"-12.5", 12, "not whole: leading digits without the sign"},
        {"99999999999", 2147483647, "too large: saturated"},
        {"-", 0, "a sign alone"},
        {"0x", 0, "a hex prefix alone"},
    };
    for (field_case const& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(CoordinateField(c.text), c.expected);
    }
    // Multiples of 90 become quarter turns modulo four: 450 / 90 is 5, and 5 modulo 4 is 1.
    // Negative angles are not wrapped round, so -90 gives 0 and not 3, and an angle between
    // quarter turns gives 0 as well.
    struct rotation_case {
        int degrees;
        int code;
    } const rotations[] = {{0, 0},   {90, 1},  {180, 2}, {270, 3},
                           {450, 1}, {-90, 0}, {45, 0},  {-270, 0}};
    for (rotation_case const& r : rotations) {
        SCOPED_TRACE(r.degrees);
        EXPECT_EQ(RotationCode(r.degrees), r.code);
    }
    EXPECT_EQ(RotationDegrees(1), 90);
    EXPECT_EQ(RotationDegrees(3), 270);
    // The way back covers the codes 0 to 3; a code beyond them falls back to 0 degrees.
    EXPECT_EQ(RotationDegrees(7), 0);
}

TEST(RtLumenta, ComponentsWiresAndParameters) {
    TXMLSchematicType const s = LoadSchematic(csData + "/design_small.xml");
    ASSERT_EQ(s.Circuits().Count(), 1U);
    TXMLCircuitType const circuit = s.Circuits().Items(0);
    ASSERT_EQ(circuit.Components().Count(), 2U);
    TXMLComponentType const r = circuit.Components().Items(0);
    EXPECT_EQ(r.Type(), "R");
    EXPECT_EQ(r.ComponentKind(), "R");
    EXPECT_EQ(r.TypeId(), 1);
    EXPECT_EQ(r.NodeMatch(), 2);
    EXPECT_EQ(r.PositionX(), 120);
    EXPECT_EQ(r.PositionY(), -40); // negated
    EXPECT_EQ(r.Orientation(), 1); // 450 degrees
    EXPECT_TRUE(r.Mirrored());
    EXPECT_TRUE(r.Enabled());
    EXPECT_EQ(r.Display(), "R1");
    ASSERT_EQ(r.Parameters().Count(), 2U);
    EXPECT_EQ(r.Parameters().Items(0).Idx(), "1");
    EXPECT_EQ(r.Parameters().Items(0).Value(), "1k");
    // With two parameters, 2 is the first index past the end, so this pins the exact limit of the
    // range check.
    EXPECT_THROW((void)r.Parameters().Items(2), std::out_of_range);

    // A position that is no number reads by its leading digits; a bad rotation is a
    // conversion error raised to the caller, not a crash.
    TXMLComponentType const c = circuit.Components().Items(1);
    EXPECT_EQ(c.PositionX(), 0);
    EXPECT_EQ(c.PositionY(), -1);
    EXPECT_EQ(c.TypeId(), 0); // missing
    EXPECT_FALSE(c.Mirrored());
    EXPECT_FALSE(c.Enabled());
    // The design was loaded and its other fields were read without trouble; the bad rotation shows
    // only when this accessor is called.
    EXPECT_THROW((void)c.Orientation(), conversion_error);
    // A missing list counts as empty, so callers can loop over it without asking first.
    EXPECT_EQ(c.Images().Count(), 0U);

    ASSERT_EQ(circuit.Wires().Count(), 1U);
    TXMLWireType const w = circuit.Wires().Items(0);
    EXPECT_EQ(w.Label(), "OUT");
    EXPECT_EQ(w.X1(), 0);
    // Wire ends have their Y negated in the same way as component positions. Both must use one
    // direction, or wires would no longer meet their pins.
    EXPECT_EQ(w.Y1(), -10);
    EXPECT_EQ(w.X2(), 50);
    EXPECT_EQ(w.Y2(), -10);

    ASSERT_EQ(s.Analyses().Count(), 1U);
    // Parameters are reached through analysis and simulation, and they carry a group besides name
    // and value.
    auto const sims = s.Analyses().Items(0).Simulations();
    ASSERT_EQ(sims.Count(), 1U);
    auto const p = sims.Items(0).Parameters().Items(0);
    EXPECT_EQ(p.Name(), "TRAN_StopTime");
    EXPECT_EQ(p.Value(), "1m");
    EXPECT_EQ(p.Group(), "tran");
}

TEST(RtLumenta, SymbolPinsAndShapes) {
    TXMLSchematicType const s = LoadSchematic(csData + "/design_small.xml");
    TXMLSymbolType const image = first_component(s).Images().Items(0);
    EXPECT_EQ(image.Name(), "resistor");

    TXMLPinType const pin = image.Pins().Items(0);
    EXPECT_EQ(pin.PinText(), "AB"); // the line break is removed, nothing put in its place
    EXPECT_EQ(pin.PositionX(), 10);
    EXPECT_EQ(pin.PositionY(), 5); // as written
    // Pins follow the same rule as RotationCode, where a negative angle falls back to 0.
    EXPECT_EQ(pin.Dir(), 0);       // -90 degrees
    EXPECT_EQ(pin.Color(), 255);
    EXPECT_EQ(pin.Length(), 3);
    EXPECT_TRUE(pin.ShowNumber());
    EXPECT_FALSE(pin.ShowName());
    TXMLLegendType const pin_legend = pin.Legends().Items(0);
    EXPECT_EQ(pin_legend.PositionX(), 1);
    EXPECT_EQ(pin_legend.PositionY(), -3); // after the last ","

    auto const shapes = image.Shapes();
    ASSERT_EQ(shapes.Count(), 5U);
    // Typed returns a pointer to the common base. The cast gives null for any other shape, so the
    // assertion has to come before the first use.
    auto const line = std::dynamic_pointer_cast<TXMLLineType const>(shapes.Items(0).Typed());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->X1(), 0);
    EXPECT_EQ(line->Y1(), 10); // as written, unlike a wire
    EXPECT_EQ(line->X2(), 50);
    EXPECT_EQ(line->Y2(), 10);
    EXPECT_EQ(line->StrokeWidth(), 2);
    EXPECT_EQ(line->Fill(), "none");

    TXMLSvgType const rect_shape = shapes.Items(1);
    EXPECT_EQ(rect_shape.Kind(), et_shape_kind::rectangle); // any case
    EXPECT_EQ(rect_shape.Typed(), rect_shape.Typed());      // made once, kept
    auto const rect = std::dynamic_pointer_cast<TXMLRectType const>(rect_shape.Typed());
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->X2(), 7);
    EXPECT_EQ(rect->Y2(), 30); // the last field, not the fourth
    EXPECT_EQ(rect->Rx(), 2);
    EXPECT_EQ(rect->Ry(), 3);
    EXPECT_EQ(rect->StrokeWidth(), 4);
    EXPECT_EQ(rect->Fill(), "#FF0000");

    EXPECT_EQ(shapes.Items(2).Kind(), et_shape_kind::none);
    // A shape of unknown kind still takes its place in the list, which keeps the later indices 3
    // and 4 valid, but it has no typed object. Code that loops over shapes must test the pointer.
    EXPECT_FALSE(shapes.Items(2).Typed()); // passed over

    auto const arc = std::dynamic_pointer_cast<TXMLArcType const>(shapes.Items(3).Typed());
    ASSERT_TRUE(arc);
    EXPECT_EQ(arc->Values(), (std::array<int, 6>{1, 2, 3, 4, 5, 7}));
    EXPECT_EQ(arc->Width(), 3);
    EXPECT_EQ(arc->ColorText(), "#00FF00");

    auto const legend_shape =
        std::dynamic_pointer_cast<TXMLTextType const>(shapes.Items(4).Typed());
    ASSERT_TRUE(legend_shape);
    EXPECT_EQ(legend_shape->TextValue(), "R?");
    EXPECT_EQ(legend_shape->PositionY(), -6);
    ASSERT_TRUE(legend_shape->Tspan());
    EXPECT_EQ(legend_shape->Tspan()->Value(), "R1"); // the first span, line end removed
    EXPECT_EQ(legend_shape->Tspan()->X(), 1);
    EXPECT_EQ(legend_shape->Tspan()->Fill(), "none");

    TXMLTextType const label = image.Labels().Items(0);
    EXPECT_EQ(label.Orientation(), 2);
    EXPECT_EQ(label.PositionX(), 3);
    EXPECT_EQ(label.PositionY(), 4);
    // A text without a span gives null here, unlike the legend above, so Tspan must be tested
    // before use.
    EXPECT_FALSE(label.Tspan());

    auto const legends = image.Legends();
    ASSERT_EQ(legends.Count(), 2U);
    EXPECT_EQ(legends.Items(0).FontStyle(), (TFontStyle{true, false}));
    EXPECT_EQ(legends.Items(0).PositionY(), -7);
    EXPECT_EQ(legends.Items(1).FontStyle(), TFontStyle{});

    TXMLHotZoneType const zone = image.HotZones().Items(0);
    EXPECT_EQ(zone.Y1(), 2);
    EXPECT_EQ(zone.Y2(), 4);
}

TEST(RtLumenta, AttributeConversions) {
    // The attributes are pasted into a root element, so each row is a complete document. The pair
    // 2.5 and 3.5 shows the rounding: halves go to the even neighbour, giving 2 and 4, where
    // rounding up would give 3 and 4. Missing and empty attributes both read as 0 and false.
    struct conversion_case {
        char const* attributes;
        int integer;
        bool boolean;
        char const* why;
    } const cases[] = {
        {R"(v="12" b="1")", 12, true, "plain"},
        {R"(v=" 2.5" b="Y")", 2, true, "decimal rounded, halves to even"},
        {R"(v="3.5" b="y")", 4, false, "lower-case y is false"},
        {R"(v="" b="0")", 0, false, "empty"},
        {R"(b="N")", 0, false, "missing"},
        {R"(v="$ff" b="true")", 255, false, "hex; only 1 and Y are true"},
    };
    for (conversion_case const& c : cases) {
        SCOPED_TRACE(c.why);
        auto const s = LoadSchematicText(std::string("<schematic ") + c.attributes + "/>", "x");
        EXPECT_EQ(s.Integer("v"), c.integer);
        EXPECT_EQ(s.Boolean("b"), c.boolean);
    }
    auto const s = LoadSchematicText(R"(<schematic v="1e99" w="abc" f="0"/>)", "x");
    // Too large for an integer and not a number at all are both refused, instead of being
    // saturated or read as 0 as in a coordinate field.
    EXPECT_THROW((void)s.Integer("v"), conversion_error);
    EXPECT_THROW((void)s.Integer("w"), conversion_error);
    // A width of 0 is replaced by 2.
    EXPECT_EQ(s.StrokeWidth("f"), 2);
    EXPECT_EQ(s.Field("missing", 0), 0);
    EXPECT_EQ(s.PairFirst("missing"), 0);
}

TEST(RtLumenta, UnreadableFiles) {
    // The expected text may stand anywhere in the message. The name passed as second argument
    // appears in it, so a user can tell which design failed although the text came from memory.
    struct bad_case {
        char const* text;
        char const* expected;
    } const cases[] = {
        {"", "x.xml:"},
        {"<schematic>", "x.xml:1:"},
        {"<project/>", "the root element is not <schematic>"},
    };
    for (bad_case const& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            (void)LoadSchematicText(c.text, "x.xml");
            // Reached only when loading returned normally. An exception of another type is not
            // caught here and fails the test as well.
            ADD_FAILURE() << "read";
        } catch (design_file_error const& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
    // A file that does not exist raises the same type as a damaged one, so callers need a single
    // handler.
    EXPECT_THROW((void)LoadSchematic(csData + "/no_such_design.xml"), design_file_error);
    // An attribute naming an external entity is refused, never fetched.
    EXPECT_THROW((void)LoadSchematicText(R"(<!DOCTYPE schematic [<!ENTITY e SYSTEM )"
                                         R"("file:///etc/passwd">]><schematic a="&e;"/>)",
                                         "x.xml"),
                 design_file_error);
}

} // namespace
