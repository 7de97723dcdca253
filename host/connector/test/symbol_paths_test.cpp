/*
 * Runs path texts through the whole route from XML to host objects: draw wraps them in a small
 * schematic, loads it, lets DrawSymbolPaths add objects to a fake component and turns their
 * vertices back into design units. text_of then writes the objects as one line, so that a table of
 * cases can compare kinds, points and order at once. Errors are checked through the message boxes
 * that the fake client collects.
 */
#include "lumenta/symbol_paths.h"

#include "fake_host.h"
#include "lumenta/host_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace lumenta_test;
using lumenta::TSvgPoint;

struct drawn {
    sdk::TObjectId kind;
    std::vector<TSvgPoint> points; // design units, from the host's vertices
};

// Supplies the designator that the error box has to name.
class named_component : public fake_component {
public:
    std::string GetState_DesignatorText() const override { return "U7"; }
};

class SymbolPaths : public ::testing::Test {
protected:
    void SetUp() override {
        client_ = std::make_shared<fake_host_client>();
        client_->modules["SCH"] = std::make_shared<fake_sch_server>();
        lumenta::SetHostClient(client_);
    }
    void TearDown() override { lumenta::SetHostClient(nullptr); }

    // Interprets the paths as the shapes of one symbol; the owner sits at (0, 0).
    std::vector<drawn> draw(std::vector<std::string> const& paths,
                            std::string const& other_shapes = "") {
        // The path text goes into the attribute unescaped, so a case must not hold a quote, an
        // ampersand or an angle bracket.
        std::string xml = "<schematic><circuit><component><image>" + other_shapes;
        for (std::string const& d : paths) {
            xml += "<shape type=\"path\" d=\"" + d + "\"/>";
        }
        xml += "</image></component></circuit></schematic>";
        auto const design = lumenta::LoadSchematicText(xml, "paths.xml");
        // Clears before drawing and not after, so a test can still look at the raw records of its
        // last draw.
        owner_.added.clear();
        lumenta::DrawSymbolPaths(
            owner_, design.Circuits().Items(0).Components().Items(0).Images().Items(0));
        std::vector<drawn> result;
        for (auto const& o : owner_.added) {
            record const& r = recorded(o);
            drawn d{r.kind, {}};
            for (sdk::TLocation v : r.vertices) {
                // Undoes the placement for an owner at (0, 0): divides by 100000 units and turns Y
                // back over.
                d.points.push_back({v.X / 100000.0, -v.Y / 100000.0});
            }
            result.push_back(d);
        }
        return result;
    }

    std::shared_ptr<fake_host_client> client_;
    named_component owner_;
};

// The casts drop fractions, so the cases keep to whole coordinates. An object without vertices
// gives just its kind and a colon.
std::string text_of(std::vector<drawn> const& objects) {
    std::string s;
    for (drawn const& d : objects) {
        s += std::to_string(static_cast<int>(d.kind)) + ":";
        for (TSvgPoint p : d.points) {
            s += " " + std::to_string(static_cast<int>(p.X)) + "," +
                 std::to_string(static_cast<int>(p.Y));
        }
        s += ";";
    }
    return s;
}

// An absolute or relative command starts at the last point of the one before it. In the s after c
// case that point is 3,3: the first control point is the old 2,2, and 4,4 and 5,5 are added to 3,3
// to give 7,7 and 8,8. Four points whose last equals the first become a polygon.
TEST_F(SymbolPaths, Commands) {
    // Kinds: 17 polygon, 18 polyline, 21 Bezier.
    struct path_case {
        char const* d;
        char const* expected;
        char const* why;
    } const cases[] = {
        {"M0,0L10,0,10,10,0,0", "17: 0,0 10,0 10,10 0,0;", "a closed triangle is a polygon"},
        {"M0,0L10,0,10,10,0,10", "18: 0,0 10,0 10,10 0,10;", "open: a polyline"},
        {"M5,5l10,0,0,10", "18: 5,5 15,5 5,15;", "relative to the current point"},
        {"M0,0H10V10", "18: 0,0 10,0;18: 10,0 10,10;", "one object per command"},
        {"M0,0h5v5", "18: 0,0 5,0;18: 5,0 5,5;", "relative lines"},
        {"M0,0C1,1,2,2,3,3", "21: 0,0 1,1 2,2 3,3;", "a Bezier"},
        {"M0,0c1,1,2,2,3,3s4,4,5,5", "21: 0,0 1,1 2,2 3,3;21: 3,3 2,2 7,7 8,8;",
         "s after c takes that curve's second control point"},
        {"M0,0C1,1,2,2,3,3s4,4,5,5", "21: 0,0 1,1 2,2 3,3;21: 3,3 3,3 7,7 8,8;",
         "s after C takes the current point"},
        {"M0,0A0,5,0,0,1,10,10", "18: 0,0 10,10;", "an arc of radius 0 is a line"},
        {"M1,1a5,0,0,0,1,10,10L0,0", "18: 1,1 11,11;18: 11,11 0,0;",
         "relative arc end; the end becomes the current point"},
        {"M0,0Z", "", "nothing drawn"},
        {"", "", "an empty path"},
        {"M0,0m10,10L5,5", "18: 0,0 5,5;", "m is ignored"},
        {"M0,0S1,1,2,2z", "", "S and z are ignored"},
        {"M0,0L5,5", "18: 0,0 5,5;", "ending in a number"},
        {"M0,0L10 2,5", "18: 0,0 102,5;", "blanks join digits"},
    };
    for (path_case const& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(text_of(draw({c.d})), c.expected) << c.d;
    }
    // The boxes pile up over all the cases, so one check here covers the whole table.
    EXPECT_TRUE(client_->boxes->shown.empty());

    // Without a start point a line starts at the empty mark, far outside the host's range:
    // the coordinate saturates instead of overflowing.
    ASSERT_EQ(draw({"L3,4"}).size(), 1U);
    EXPECT_EQ(recorded(owner_.added[0]).vertices[0].X, INT32_MIN);

    // With radii other than 0 the same command gives a real arc. Its kind is checked alone, as the
    // arc has a centre and angles to describe it.
    auto const arc = draw({"M0,0A5,5,0,90,180,10,10"});
    ASSERT_EQ(arc.size(), 1U);
    EXPECT_EQ(arc[0].kind, sdk::TObjectId::eArc);
}

TEST_F(SymbolPaths, PointsCarryOverAndOtherShapesAreSkipped) {
    // The second path has no M and starts at 1,1, where the first one ended. The line shape would
    // have shown up as a polyline to 9,9.
    EXPECT_EQ(text_of(draw({"M1,1", "L2,2"}, R"(<shape type="line" points="0,0,9,9"/>)")),
              "18: 1,1 2,2;");
}

TEST_F(SymbolPaths, AnErrorNamesTheDesignatorAndTheNextPathGoesOn) {
    // L1,1 is drawn before x fails to parse, so the current point is 1,1 when the error ends the
    // first path. The second path begins there.
    auto const objects = draw({"M0,0L1,1Lx,2", "L3,3"});
    // The first path keeps what it drew; the next one starts where the error left the points.
    EXPECT_EQ(text_of(objects), "18: 0,0 1,1;18: 1,1 3,3;");
    ASSERT_EQ(client_->boxes->shown.size(), 1U);
    std::string const& box = client_->boxes->shown[0].second;
    EXPECT_EQ(box.rfind("An error\r\n", 0), 0U);
    EXPECT_NE(box.find("'x' is not a valid number"), std::string::npos);
    EXPECT_NE(box.find("\r\noccured while creating symbols for the component \r\nU7"),
              std::string::npos)
        << box;
}

// The test for a closed triangle compares slot 3 with slot 0: an empty slot 3 or a different point
// means open.
TEST(SymbolPathHelpers, ClosedTriangle) {
    lumenta::TSvgPointArray p;
    lumenta::SimUtil::ClearPoints(p);
    p[0] = {0, 0};
    p[1] = {1, 0};
    p[2] = {1, 1};
    EXPECT_FALSE(lumenta::IsClosedTriangle(p));
    p[3] = {0, 0};
    EXPECT_TRUE(lumenta::IsClosedTriangle(p));
    p[3] = {0, 1};
    EXPECT_FALSE(lumenta::IsClosedTriangle(p));
    // Not cleared first, so the mark found in its slot 63 shows that CopyPoints copies the unused
    // slots too.
    lumenta::TSvgPointArray copy;
    lumenta::CopyPoints(p, copy);
    EXPECT_EQ(copy[3].Y, 1);
    EXPECT_EQ(copy[63].X, lumenta::SimUtil::csEmptyMark);
}

} // namespace
