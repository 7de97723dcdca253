/*
 * Checks the helpers that turn drawing text and point arrays into host schematic objects, and
 * those that fetch entries from host libraries. The conversions and the list parsers need no host
 * client. The drawing tests call a Draw function with a fake owner component and then read back
 * what was recorded on the object added to it; the library tests give a fake client a table of
 * entries and count the loads. The host client, the keep-styles flag and the loaded libraries
 * outlive a single test, so the fixtures set them before a test and put them back after it.
 */
#include "lumenta/sim_util.h"

#include "fakes.h"
#include "lumenta/errors.h"
#include "lumenta/host_client.h"

#include <host/platform/decimal_separator.h>
#include <host/sdk/library_manager.h>
#include <host/sdk/viewer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

using namespace lumenta_test;
namespace SimUtil = lumenta::SimUtil;
using lumenta::TSvgPoint;
using lumenta::TSvgPointArray;
// The tests compare this mark with ==, which works because unused slots hold exactly this value
// and no result of arithmetic.
constexpr double E = SimUtil::csEmptyMark;

// Builds a full point array from a short list. The clearing comes first because the list has no
// stored length: the first slot with the empty mark ends it. The loop does not check the size, so
// pass no more than the array's 64 points.
TSvgPointArray points_of(std::vector<TSvgPoint> const& given) {
    TSvgPointArray p;
    SimUtil::ClearPoints(p);
    for (std::size_t i = 0; i < given.size(); ++i) {
        p[i] = given[i];
    }
    return p;
}

// Compares doubles exactly. That holds here because the expected values are whole numbers, halves
// or the empty mark, which a double stores without rounding.
void expect_point(TSvgPoint p, double x, double y) {
    EXPECT_EQ(p.X, x);
    EXPECT_EQ(p.Y, y);
}

TEST(SimUtil, Conversions) {
    // The text gives red, green, blue, while the host value keeps red in the lowest byte: #FF8000
    // has red FF, green 80 and blue 00, which makes 0x0080FF. A three-digit text is not widened:
    // #fff gives red ff, green 0f and blue 00, so 0x000FFF and not white.
    struct colour {
        char const* text;
        sdk::TColor expected;
        char const* why;
    } const colours[] = {
        {"", 0x123456, "empty gives the default"},
        {"NONE", SimUtil::csNoColor, "none in any case"},
        {"#00FF00", 0x0000FF00, "green stays in the middle"},
        {"#FF8000", 0x000080FF, "red and blue change places"},
        {"#GG0000", 0, "not hex: black"},
        {"#fff", 0xFFF, "a short text takes what its places hold"},
    };
    for (colour const& c : colours) {
        SCOPED_TRACE(c.why);
        // The default differs from all the other expected colours, so a row cannot pass by getting
        // it by mistake. Text that is not hex gives black, not the default.
        EXPECT_EQ(SimUtil::ColorFromSvg(c.text, 0x123456), c.expected);
    }
    // The rows sit at the edges of the bands: 2 and 3 are small, 5 is medium, 6 to 999 is large.
    // 0, 1, negative strokes and strokes from 1000 on fall back to the zero size.
    struct width {
        int stroke;
        sdk::TSize expected;
    } const widths[] = {
        {0, sdk::TSize::eZeroSize}, {1, sdk::TSize::eZeroSize},    {2, sdk::TSize::eSmall},
        {3, sdk::TSize::eSmall},    {5, sdk::TSize::eMedium},      {6, sdk::TSize::eLarge},
        {999, sdk::TSize::eLarge},  {1000, sdk::TSize::eZeroSize}, {-3, sdk::TSize::eZeroSize}};
    for (width const& w : widths) {
        SCOPED_TRACE(w.stroke);
        EXPECT_EQ(SimUtil::LineWidthFromStroke(w.stroke), w.expected);
    }
    // Case counts, since the lower-case letter is the relative form of a command. A letter without
    // a code, two letters together and an empty text give 0.
    EXPECT_EQ(SimUtil::PathCommandCode("M"), 1);
    EXPECT_EQ(SimUtil::PathCommandCode("a"), 16);
    EXPECT_EQ(SimUtil::PathCommandCode("s"), 14);
    EXPECT_EQ(SimUtil::PathCommandCode("Q"), 0);
    EXPECT_EQ(SimUtil::PathCommandCode("MM"), 0);
    EXPECT_EQ(SimUtil::PathCommandCode(""), 0);
    // One mil is 10000 host units. 1.23456789 mil is 12345.6789 units, so 12346 shows that the
    // result is rounded; cutting it off would give 12345.
    EXPECT_EQ(SimUtil::MilsToCoord(1.23456789), 12346);
    EXPECT_EQ(SimUtil::MilsToCoord(-50.0), -500000);
    // Out of the host's range (the empty mark of a path without a start point): saturated.
    EXPECT_EQ(SimUtil::MilsToCoord(SimUtil::csEmptyMark * 10), INT32_MIN);
    // Casting a double that does not fit into a 32-bit integer is undefined in C++, so the limits,
    // and 0 for NaN, have to be chosen before the cast.
    EXPECT_EQ(SimUtil::MilsToCoord(1e300), INT32_MAX);
    EXPECT_EQ(SimUtil::MilsToCoord(std::nan("")), 0);

    // Empty text counts as zero, while other text that is not a number throws.
    EXPECT_EQ(SimUtil::VariantToDouble(""), 0.0);
    EXPECT_EQ(SimUtil::VariantToDouble("1.5"), 1.5);
    EXPECT_THROW((void)SimUtil::VariantToDouble("abc"), lumenta::conversion_error);
    // The separator stays a comma until this object leaves scope at the end of the test. A check
    // that needs the point must therefore stand above this line.
    host::platform::scoped_decimal_separator comma(',');
    EXPECT_THROW((void)SimUtil::VariantToDouble("1.5"), lumenta::conversion_error);
    EXPECT_EQ(SimUtil::VariantToDouble("1,5"), 1.5);
}

// ParsePointList fills slots from the start index, taking numbers in turn as X and Y. A comma ends
// a number and a minus sign starts a new one, so 30-40 gives 30 and -40.
TEST(SimUtil, PointLists) {
    TSvgPointArray p = points_of({{7, 7}});
    SimUtil::ParsePointList(p, 1, "10,20,30-40");
    expect_point(p[0], 7, 7); // before the start index: untouched
    expect_point(p[1], 10, 20);
    expect_point(p[2], 30, -40);
    expect_point(p[3], E, E);

    SimUtil::ParsePointList(p, 1, "10, 20");
    expect_point(p[1], 10, 20);
    SimUtil::ParsePointList(p, 1, "1 2,3"); // blanks join digits
    expect_point(p[1], 12, 3);
    // A comma followed by a minus is one break, not two with an empty number between them. With
    // three numbers the last point gets an X but no Y.
    SimUtil::ParsePointList(p, 1, "1,-2,-3.5");
    expect_point(p[1], 1, -2);
    // Slot 2 held Y = -40 after the first parse, so the mark here shows that old values behind the
    // start index are wiped before new ones are stored.
    expect_point(p[2], -3.5, E);

    // The last point takes every number beyond the capacity, the last one winning.
    std::string many;
    // The text holds 140 numbers, 0 to 139. Slot i takes 2i and 2i + 1, so slot 62 gets 124 and
    // 125. Slot 63 gets X = 126, and its Y is overwritten by 127, 128 and so on up to 139.
    for (int i = 0; i < 70 * 2; ++i) {
        many += std::to_string(i) + ",";
    }
    // Drops the trailing comma so that the text ends in a number.
    many.pop_back();
    SimUtil::ParsePointList(p, 0, many);
    expect_point(p[62], 124, 125);
    expect_point(p[63], 126, 139);

    EXPECT_THROW(SimUtil::ParsePointList(p, 1, "1,x"), lumenta::conversion_error);
    // The array is rebuilt because the parse above threw partway through its list.
    p = points_of({{1, 1}, {2, 2}});
    SimUtil::ParsePointList(p, 64, "5,6"); // outside the array: nothing filled or overrun
    expect_point(p[1], 2, 2);

    // Here blanks do separate numbers, unlike in ParsePointList. The third number, the rotation,
    // fills a slot alone with Y = 0, so seven numbers take four slots: radii 25,25, rotation 0,
    // flags 1,0 and end point 50,-10.
    SimUtil::ParseArcPointList(p, 1, "25 25 0 1,0 50-10");
    expect_point(p[1], 25, 25);
    expect_point(p[2], 0, 0);
    expect_point(p[3], 1, 0);
    expect_point(p[4], 50, -10);
    // The same layout with a rotation of 30, which moves to X of the second slot with 0 beside it.
    // The doubled comma before 15 is skipped and does not count as an empty number.
    SimUtil::ParseArcPointList(p, 1, "5,5,30,0,1,-20,,15");
    expect_point(p[1], 5, 5);
    expect_point(p[2], 30, 0);
    expect_point(p[3], 0, 1);
    expect_point(p[4], -20, 15);

    // KeepLastPoint moves the last filled slot to slot 0 and marks the rest empty, so that the
    // next command can start from there. A list of one point stays as it is.
    p = points_of({{0, 0}, {1, 1}, {2, 2}});
    SimUtil::KeepLastPoint(p);
    expect_point(p[0], 2, 2);
    expect_point(p[1], E, E);
    expect_point(p[2], E, E);
    p = points_of({{3, 4}});
    SimUtil::KeepLastPoint(p);
    expect_point(p[0], 3, 4);
}

// Gives the Draw functions a client whose "SCH" module is the fake schematic server, and an owner
// that collects the added objects. One design unit is 10 mil or 100000 host units. The owner's X
// and Y differ, so a swapped axis shows up in the expected locations.
class SimUtilDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        client_ = std::make_shared<fake_client>();
        server_ = std::make_shared<fake_sch_server>();
        client_->modules["SCH"] = server_;
        lumenta::SetHostClient(client_);
        owner_.SetState_Location({1000000, 2000000});
        owner_.SetState_AreaColor(0x777777);
        // The flag is shared by all tests in the process, and some turn it on without turning it
        // off again.
        SimUtil::SetKeepHostStyles(false);
    }
    void TearDown() override {
        lumenta::SetHostClient(nullptr);
        SimUtil::SetKeepHostStyles(false);
    }
    // Uses EXPECT because ASSERT cannot leave a function that returns a value; at(0) then throws
    // on an empty list, which ends the test as failed. Read the record before clearing
    // owner_.added, and call this again for the next object.
    record const& only_added() {
        EXPECT_EQ(owner_.added.size(), 1u);
        return recorded(owner_.added.at(0));
    }

    std::shared_ptr<fake_client> client_;
    // Held by its fake type so that a test can make it refuse a kind of object through refused.
    std::shared_ptr<fake_sch_server> server_;
    fake_component owner_;
};

// A vertex is placed at owner.X + (x - origin.X) * 100000 and owner.Y - (y - origin.Y) * 100000,
// because Y grows downwards in the design and upwards in the host.
TEST_F(SimUtilDrawing, VertexObjectsTurnYOver) {
    TSvgPoint const origin{0, 0};
    SimUtil::DrawPolyline(owner_, points_of({{0, 5}, {3, 0}}), origin, 2, 0x0000FF);
    record const& r = only_added();
    EXPECT_EQ(r.kind, sdk::TObjectId::ePolyline);
    ASSERT_EQ(r.vertices.size(), 2u);
    // y = 5 design units is 50 mil below the owner.
    EXPECT_EQ(r.vertices[0], (sdk::TLocation{1000000, 2000000 - 500000}));
    EXPECT_EQ(r.vertices[1], (sdk::TLocation{1000000 + 300000, 2000000}));
    // The object's own location is its first vertex.
    EXPECT_EQ(r.location, r.vertices[0]);
    EXPECT_EQ(r.line_width, sdk::TSize::eSmall);
    EXPECT_EQ(r.color, 0x0000FF);
    EXPECT_EQ(r.owner_part, 1);

    owner_.added.clear();
    TSvgPointArray full;
    // Fills all 64 slots without ClearPoints, so the array holds no mark that could end the list.
    for (std::size_t i = 0; i < 64; ++i) {
        full[i] = {static_cast<double>(i), 0};
    }
    SimUtil::DrawPolyline(owner_, full, {1, 1}, 1, 0);
    record const& all = only_added();
    ASSERT_EQ(all.vertices.size(), 64u); // stops at the last index without an empty mark
    // X is (63 - 1) * 100000 = 6200000. Y is 0 - 1 = -1 unit, which becomes +100000 when turned
    // over.
    EXPECT_EQ(all.vertices[63], (sdk::TLocation{1000000 + 6200000, 2000000 + 100000}));
}

TEST_F(SimUtilDrawing, StylesFollowKeepHostStyles) {
    TSvgPointArray const box = points_of({{0, 0}, {10, 5}});
    // With the flag on, the rectangle and the Bezier leave their colours to the host, but the
    // stroke still sets the line width.
    SimUtil::SetKeepHostStyles(true);
    SimUtil::DrawRectangle(owner_, box, {0, 0}, 4, 0x11, 0x22);
    SimUtil::DrawBezier(owner_, box, {0, 0}, 4, 0x11);
    SimUtil::DrawPolygon(owner_, box, {0, 0}, 4, 0x11, 0x22);
    ASSERT_EQ(owner_.added.size(), 3u);
    record const& kept = recorded(owner_.added[0]);
    EXPECT_FALSE(kept.color || kept.area_color || kept.solid);
    EXPECT_EQ(kept.line_width, sdk::TSize::eMedium);
    // The second point is the opposite corner: 10 units right and 5 units down from the owner.
    EXPECT_EQ(kept.corner, (sdk::TLocation{1000000 + 1000000, 2000000 - 500000}));
    EXPECT_FALSE(recorded(owner_.added[1]).color);
    // The polygon's colours are always set.
    EXPECT_EQ(recorded(owner_.added[2]).area_color, 0x22);
    EXPECT_EQ(recorded(owner_.added[2]).transparent, true);

    owner_.added.clear();
    SimUtil::SetKeepHostStyles(false);
    SimUtil::DrawRoundRectangle(owner_, box, {0, 0}, 7, 0x11, 0x22, 2, 3);
    record const& round = only_added();
    EXPECT_EQ(round.solid, true);
    EXPECT_EQ(round.color, 0x11);
    EXPECT_EQ(round.area_color, 0x22);
    // The corner radii 2 and 3 are lengths, so they are scaled by 100000 but neither moved by the
    // owner nor turned over.
    EXPECT_EQ(round.corner_x, 200000);
    EXPECT_EQ(round.corner_y, 300000);
    EXPECT_EQ(round.line_width, sdk::TSize::eLarge);
}

TEST_F(SimUtilDrawing, EllipseCentreIsNotTurnedOver) {
    SimUtil::SetKeepHostStyles(true);
    // The sizes 4 and 10 are full widths and the point is a corner of the box. Halving them gives
    // radii of 2 and 5 units, and the centre lies that far from the corner.
    SimUtil::DrawEllipse(owner_, points_of({{0, 0}}), {0, 0}, 1, 0x11, 0x22, 4, 10);
    record const& r = only_added();
    // Centre (2, 5) design units: 50 mil above the owner.
    EXPECT_EQ(r.location, (sdk::TLocation{1000000 + 200000, 2000000 + 500000}));
    EXPECT_EQ(r.radius, 200000);
    EXPECT_EQ(r.secondary_radius, 500000);
    EXPECT_EQ(r.area_color, 0x777777); // the owner's fill when host styles are kept
    EXPECT_FALSE(r.solid);
}

TEST_F(SimUtilDrawing, ArcsBecomePlainArcsOfTheMeanRadius) {
    // Slot 1 holds the width and height, slot 3 the start angle and the sweep. The arc therefore
    // ends at 30 + 90 = 120 degrees, and its centre is half of each size away, at (5, 3) units,
    // with Y added as for the ellipse.
    TSvgPointArray p = points_of({{0, 0}, {10, 6}, {0, 0}, {30, 90}});
    SimUtil::DrawArc(owner_, p, {0, 0}, 2, 0x33);
    record const& r = only_added();
    EXPECT_EQ(r.kind, sdk::TObjectId::eArc);
    // Mean diameter (10 + 6) / 2 = 8 units: radius 4 units, 40 mil.
    EXPECT_EQ(r.radius, 400000);
    EXPECT_EQ(r.location, (sdk::TLocation{1000000 + 500000, 2000000 + 300000}));
    EXPECT_EQ(r.start_angle, 30.0);
    EXPECT_EQ(r.end_angle, 120.0);
    EXPECT_EQ(r.color, 0x33);
    EXPECT_EQ(r.line_width, sdk::TSize::eSmall);
    EXPECT_EQ(r.owner_part, 1);

    owner_.added.clear();
    // When the server refuses a plain arc, DrawArc asks for an elliptical one and gives it the
    // mean radius on both axes, so the shape stays the same.
    server_->refused[static_cast<int>(sdk::TObjectId::eArc)] = true;
    SimUtil::DrawArc(owner_, p, {0, 0}, 2, 0x33);
    record const& elliptical = only_added();
    EXPECT_EQ(elliptical.kind, sdk::TObjectId::eEllipticalArc);
    EXPECT_EQ(elliptical.secondary_radius, 400000);
}

// Takes away one more thing at each step: first the object, then the schematic module, then the
// client itself. Each call must return without adding anything to the owner.
TEST_F(SimUtilDrawing, NothingWithoutServerOrObject) {
    server_->refused[static_cast<int>(sdk::TObjectId::eRectangle)] = true;
    SimUtil::DrawRectangle(owner_, points_of({{0, 0}, {1, 1}}), {0, 0}, 1, 0, 0);
    client_->modules.clear();
    EXPECT_EQ(SimUtil::DrawPolyline(owner_, points_of({{0, 0}}), {0, 0}, 1, 0), nullptr);
    lumenta::SetHostClient(nullptr);
    SimUtil::DrawEllipse(owner_, points_of({{0, 0}}), {0, 0}, 1, 0, 0, 1, 1);
    EXPECT_TRUE(owner_.added.empty());
}

// The entries of the fake host libraries.
std::u16string glAskedChartFile;
// Stays null in these tests, so a lookup that reaches the viewer still returns null. The recorded
// file name is what tells that case from a missing library.
std::shared_ptr<sdk::IChartCollection> glCharts;
// Must be a plain function, because the library table stores bare addresses. It cannot capture
// anything and so works through the globals above.
void get_charts(char16_t const* name, std::shared_ptr<sdk::IChartCollection>* out) {
    glAskedChartFile = name;
    *out = glCharts;
}
class fake_library_manager : public sdk::IIntegratedLibraryManager {
public:
    // Ignores its arguments; the fixed path proves only that the call reached this object.
    std::string FindDatafileInStandardLibs(std::string_view, std::string_view) override {
        return "/lib/models.lib";
    }
};
void get_library_manager(std::shared_ptr<sdk::IIntegratedLibraryManager>* out) {
    *out = std::make_shared<fake_library_manager>();
}

// Loaded libraries are kept between calls, so they are released before each test to make the load
// counts start from nothing, and after it while the client is still set.
class SimUtilLibraries : public ::testing::Test {
protected:
    void SetUp() override {
        client_ = std::make_shared<fake_client>();
        lumenta::SetHostClient(client_);
        SimUtil::ReleaseLibraries();
    }
    void TearDown() override {
        SimUtil::ReleaseLibraries();
        lumenta::SetHostClient(nullptr);
    }
    std::shared_ptr<fake_client> client_;
};

TEST_F(SimUtilLibraries, ViewerLibraryIsLoadedOnce) {
    EXPECT_EQ(SimUtil::GetChartCollection(u"run.sdf"), nullptr); // no library
    // The outer key is the library's file name and the inner key the entry's name, both as the
    // code under test asks for them.
    client_->libraries["SimView.dll"]["SimViewAPI_GetChartCollectionByFilename"] =
        reinterpret_cast<void*>(&get_charts);
    // A failed load is tried again at the next need.
    EXPECT_EQ(SimUtil::GetChartCollection(u"/out/rc.sdf"), nullptr); // the viewer has none
    EXPECT_EQ(glAskedChartFile, u"/out/rc.sdf");
    (void)SimUtil::GetChartCollection(u"/out/rc.sdf");
    // The failed first attempt counts as one load and the second call as the other. The third call
    // finds the library already loaded.
    EXPECT_EQ(client_->library_loads["SimView.dll"], 2);
}

TEST_F(SimUtilLibraries, LibraryManagerNeedsItsEntry) {
    // The index operator alone creates the empty table, which is enough for the library to count
    // as present.
    client_->libraries["IntegratedLibrary.dll"]; // loads, but without the entry
    EXPECT_EQ(SimUtil::GetLibraryManager(), nullptr);
    // Drops the library loaded without its entry, so that the next call loads it anew and looks
    // the entry up again. That makes the two loads counted below.
    SimUtil::ReleaseLibraries();
    client_->libraries["IntegratedLibrary.dll"]["LibApi_GetLibraryManager"] =
        reinterpret_cast<void*>(&get_library_manager);
    auto manager = SimUtil::GetLibraryManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->FindDatafileInStandardLibs("D1N4148", "SIM"), "/lib/models.lib");
    (void)SimUtil::GetLibraryManager();
    EXPECT_EQ(client_->library_loads["IntegratedLibrary.dll"], 2);
}

TEST_F(SimUtilLibraries, ModelLocationKinds) {
    // The fake host's answer depends on the lower-case ending alone.
    client_->kind_of = [](std::string const& path) {
        return path.ends_with(".lib") ? std::string("Unknown document") : std::string("SIMMODEL");
    };
    // The results are 0 for no usable name, 1 for a name of unknown kind, 2 for a known kind and 3
    // for an absolute Windows path. Apart from those paths, the text is cut at its first slash
    // before the host is asked.
    struct row {
        char const* reference;
        int expected;
        char const* why;
    } const rows[] = {
        {"", 0, "empty"},
        {"/models/d.mdl", 0, "cut before the first slash: empty"},
        {"C:\\models\\d.mdl", 3, "a drive letter"},
        {"\\\\server\\models\\d.mdl", 3, "a network share"},
        {"parts.lib", 1, "the host does not know the kind (any case)"},
        {"d.mdl/extra", 2, "a known kind, cut at the slash"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(SimUtil::GetModelLocationKind(r.reference), r.expected);
    }
}

} // namespace
