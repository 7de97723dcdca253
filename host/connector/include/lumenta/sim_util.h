// Drawing helpers of the design import (point arrays from path number lists, the seven
// primitives that add graphical objects to a schematic component, colour and stroke
// conversions) and the loaders of the host's viewer and integrated-library libraries.
//
// Points are in design units (10 mil); the host's unit is 1/10000 mil. A vertex object maps a
// point (x, y) to (MilsToCoord((x - origin.X) * 10) + owner.X, MilsToCoord((origin.Y - y) * 10)
// + owner.Y): y grows downwards in the design file.
#pragma once

#include <host/sdk/schematic.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace host::sdk {
class IChartCollection;
class IIntegratedLibraryManager;
} // namespace host::sdk

namespace lumenta {

struct TSvgPoint {
    double X = 0;
    double Y = 0;
};

// 64 points; index 0 is the current point of a path, a command's points start at index 1. A
// point whose X holds csEmptyMark ends the list.
using TSvgPointArray = std::array<TSvgPoint, 64>;

namespace SimUtil {

inline constexpr double csEmptyMark = -100000.0;
inline constexpr host::sdk::TColor csNoColor = 0x1FFFFFFF;

[[nodiscard]] TSvgPoint SetPoint(double x, double y);
void ClearPoints(TSvgPointArray& points);
// "M" 1, "m" 2, "Z" 3, "z" 4, "L" 5, "l" 6, "H" 7, "h" 8, "V" 9, "v" 10, "C" 11, "c" 12,
// "S" 13, "s" 14, "A" 15, "a" 16; any other text 0.
[[nodiscard]] std::uint8_t PathCommandCode(std::string_view letter);
// Fills X, Y, X, Y, ... from start_index with the numbers of the text (separated by "," or
// a "-" that starts the next number; blanks are removed, so they join digits). Points from
// start_index on are emptied first; numbers beyond the last point overwrite it. A start
// index outside 0 to 63 fills nothing. Raises conversion_error for a piece that is not a
// number.
void ParsePointList(TSvgPointArray& points, int start_index, std::string_view text);
// The seven numbers of an arc command (rx ry rotation large-arc sweep x y, separated by
// ",", "-" or blanks) from start_index 1: P1 = (rx, ry), P2 = (rotation, 0),
// P3 = (large-arc, sweep), P4 = (x, y).
void ParseArcPointList(TSvgPointArray& points, int start_index, std::string_view text);
// Moves the last filled point to index 0 and empties the others.
void KeepLastPoint(TSvgPointArray& points);

// The text as a number in the process's number format; an empty text is 0. Raises
// conversion_error otherwise.
[[nodiscard]] double VariantToDouble(std::string_view value);
// "#RRGGBB" to the host's 0x00BBGGRR; empty gives the default, "none" (any case) no colour,
// a text whose digits are not hex black.
[[nodiscard]] host::sdk::TColor ColorFromSvg(std::string_view text, host::sdk::TColor fallback);
[[nodiscard]] host::sdk::TSize LineWidthFromStroke(int width);
// Mils to host units: x 10000, rounded to the nearest, halves to even.
[[nodiscard]] std::int32_t MilsToCoord(double mils);

// When true, the primitives leave the styled colours and solid flags at the host's defaults.
void SetKeepHostStyles(bool keep);
[[nodiscard]] bool KeepHostStyles();

// The host's schematic server ("SCH"), or none.
[[nodiscard]] std::shared_ptr<host::sdk::ISch_ServerInterface> GetSchServer();
// Loads the viewer library once and looks up its entry.
void LoadViewerLibrary();
// The viewer's charts of the waveform document, or none without the library or its entry.
[[nodiscard]] std::shared_ptr<host::sdk::IChartCollection>
GetChartCollection(std::u16string const& file_name);
void LoadLibraryApi();
[[nodiscard]] std::shared_ptr<host::sdk::IIntegratedLibraryManager> GetLibraryManager();
// Forgets the loaded libraries and their entries (module unload: the handles belong to the
// host that is going away).
void ReleaseLibraries();
// 0 for an empty reference (before its first "/"), 3 with a drive ("C:" or "\\server"),
// else 1 when the host's document kind of it starts with "UNKNOWN", else 2.
[[nodiscard]] int GetModelLocationKind(std::string_view reference);

// The primitives: each adds one object to the owner (owner part 1), or does nothing when
// there is no schematic server or it makes no object. Colours are host colours.
void DrawBezier(host::sdk::ISch_Component& owner, TSvgPointArray points, TSvgPoint origin,
                int stroke_width, host::sdk::TColor color);
std::shared_ptr<host::sdk::ISch_Polyline> DrawPolyline(host::sdk::ISch_Component& owner,
                                                       TSvgPointArray points, TSvgPoint origin,
                                                       int stroke_width, host::sdk::TColor color);
void DrawPolygon(host::sdk::ISch_Component& owner, TSvgPointArray points, TSvgPoint origin,
                 int stroke_width, host::sdk::TColor color, host::sdk::TColor fill);
// Points 0 and 1 are opposite corners.
void DrawRectangle(host::sdk::ISch_Component& owner, TSvgPointArray points, TSvgPoint origin,
                   int stroke_width, host::sdk::TColor color, host::sdk::TColor fill);
void DrawRoundRectangle(host::sdk::ISch_Component& owner, TSvgPointArray points, TSvgPoint origin,
                        int stroke_width, host::sdk::TColor color, host::sdk::TColor fill,
                        int radius_x, int radius_y);
// Point 0 and (x2, y2) are opposite corners of the bounding box; the centre's y is not
// turned over, unlike the vertex objects.
void DrawEllipse(host::sdk::ISch_Component& owner, TSvgPointArray points, TSvgPoint origin,
                 int stroke_width, host::sdk::TColor color, host::sdk::TColor fill, int x2, int y2);
// Points 0 and 1 span the arc's box, point 3 holds the start and sweep angles in degrees; a
// circular arc of the mean radius.
void DrawArc(host::sdk::ISch_Component& owner, TSvgPointArray points, TSvgPoint origin,
             int stroke_width, host::sdk::TColor color);

} // namespace SimUtil
} // namespace lumenta
