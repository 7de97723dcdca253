// Wire ends joined to nearby pins: the indexed search against the plain walk over every wire,
// on a layout with ends on both sides of the 50 mil limit and at negative coordinates.
#include "lumenta/sch_builder.h"

#include "lumenta/host_client.h"

#include "fakes.h"

#include <host/headless/sch_server.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace sdk = host::sdk;
using sdk::TLocation;

// Builds a schematic as XML text, imports it into a headless document and checks which connecting
// wires JoinWiresToPins adds. The expected list comes from a simple search over the same document
// and has to be made before the join, because the join itself adds wires. The host client is set
// for the whole program, so the test installs its own first and clears it at the end.
class server_client : public lumenta_test::fake_client {};

TEST(JoinWiresToPins, each_pin_takes_the_first_wire_with_a_near_end) {
    auto client = std::make_shared<server_client>();
    auto server = std::make_shared<host::headless::sch_server>();
    client->modules["SCH"] = server;
    lumenta::SetHostClient(client);

    // Components of two pins on a 30-unit pitch (300 mil) and wires whose ends scatter
    // around them by -60 to +60 mil, in a fixed pseudo-random order.
    std::string xml = "<schematic><circuit>";
    unsigned seed = 12345;
    auto next = [&seed](int range) {
        // Unsigned arithmetic wraps by definition, so the overflow here is harmless. The upper
        // bits are used because the low bits of such a generator repeat after a short cycle.
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<unsigned>(range));
    };
    for (int i = 0; i < 40; ++i) {
        // Eight columns by five rows: part 0 lies at -100,-60 and part 39 at 110,60.
        int const x = 30 * (i % 8) - 100;
        int const y = 30 * (i / 8) - 60;
        xml += "<component type=\"R" + std::to_string(i) + "\" typeid=\"1\" position=\"" +
               std::to_string(x) + "," + std::to_string(y) +
               "\"><image><pin text=\"1\" position=\"0,0\" length=\"1\" dir=\"0\"/><pin "
               "text=\"2\" position=\"10,0\" length=\"1\" dir=\"2\"/><label text=\"R" +
               std::to_string(i) + "\"/></image></component>";
    }
    for (int w = 0; w < 300; ++w) {
        // next(13) - 6 runs from -6 to 6, so the first end falls up to six units from a part's
        // origin on each axis, on either side of the limit.
        int const x1 = 30 * next(8) - 100 + (next(13) - 6);
        int const y1 = 30 * next(5) - 60 + (next(13) - 6);
        int const x2 = x1 + next(40) - 20;
        int const y2 = y1 + next(40) - 20;
        // The y values are written negated, unlike the part positions above.
        xml += "<wire points=\"" + std::to_string(x1) + "," + std::to_string(-y1) + "," +
               std::to_string(x2) + "," + std::to_string(-y2) + "\"/>";
    }
    xml += "</circuit></schematic>";
    auto const design = lumenta::LoadSchematicText(xml, "join.xml");
    auto document = server->NewDocument("join.SchDoc");
    lumenta::ImportWires(*document, design);
    std::vector<std::string> plots;
    lumenta::ImportComponents(*document, design, {}, plots);

    // The plain walk, from the objects as they stand.
    std::vector<std::pair<TLocation, TLocation>> wire_ends;
    std::vector<TLocation> pins;
    // The joined wires go through this same conversion later, so both lists are rounded alike.
    auto mils = [](TLocation l) { return TLocation{l.X / 10000, l.Y / 10000}; };
    for (auto const& o : document->GetState_SchObjects()) {
        if (auto wire = std::dynamic_pointer_cast<sdk::ISch_Wire>(o)) {
            // Vertices count from 1, and each wire was written with exactly two.
            wire_ends.emplace_back(mils(wire->GetState_Vertex(1)), mils(wire->GetState_Vertex(2)));
        } else if (auto component = std::dynamic_pointer_cast<sdk::ISch_Component>(o)) {
            for (auto const& c : component->GetState_SchObjects()) {
                if (auto pin = std::dynamic_pointer_cast<sdk::ISch_Pin>(c)) {
                    pins.push_back(mils(pin->GetState_Location()));
                }
            }
        }
    }
    auto near = [](TLocation a, TLocation b) {
        // A square with strict bounds, not a circle: offsets of 49 and 49 are near, while 50 on
        // one axis is not.
        return std::abs(a.X - b.X) < 50 && std::abs(a.Y - b.Y) < 50;
    };
    std::vector<std::pair<TLocation, TLocation>> expected;
    // Each pin gets at most one join, from the earliest wire with a near end, whose first end is
    // tried before its second. One wire may serve several pins.
    for (TLocation const at : pins) {
        for (auto const& [v1, v2] : wire_ends) {
            if (near(v1, at)) {
                expected.emplace_back(v1, at);
                break;
            }
            if (near(v2, at)) {
                expected.emplace_back(v2, at);
                break;
            }
        }
    }
    // Forty parts with two pins each. The next two checks make sure that some pins are joined and
    // some are not, as two empty lists would also compare equal.
    ASSERT_EQ(pins.size(), 80u);
    ASSERT_GT(expected.size(), 10u);
    ASSERT_LT(expected.size(), pins.size());

    std::size_t const before = document->GetState_SchObjects().size();
    lumenta::JoinWiresToPins(*document);
    auto const after = document->GetState_SchObjects();
    std::vector<std::pair<TLocation, TLocation>> joined;
    // Objects past the old count are taken as the ones the join added.
    for (std::size_t i = before; i < after.size(); ++i) {
        auto wire = std::dynamic_pointer_cast<sdk::ISch_Wire>(after[i]);
        ASSERT_TRUE(wire);
        joined.emplace_back(mils(wire->GetState_Vertex(1)), mils(wire->GetState_Vertex(2)));
    }
    // Order matters too: joins must follow the order of the pins, and each must run from wire end
    // to pin.
    EXPECT_EQ(joined, expected);
    lumenta::SetHostClient(nullptr);
}

} // namespace
