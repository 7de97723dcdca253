/*
 * Turns SVG path and shape data into schematic objects on a host component, and reaches the host
 * libraries that supply charts and library management. Text is first parsed into a fixed array of
 * 64 points, where an empty mark ends the used part; the drawing functions then scale those points
 * to host coordinates, offset them by the owner's location and add the new object to the owner.
 * Drawing gives up quietly when the host cannot supply an object, whereas malformed numbers raise
 * conversion_error. The library handles and the style switch are shared state, guarded by a mutex
 * and an atomic respectively.
 */
#include "lumenta/sim_util.h"

#include "lumenta/errors.h"
#include "lumenta/host_client.h"

#include <host/platform/decimal_separator.h>
#include <host/sdk/client.h>
#include <host/sdk/library_manager.h>
#include <host/sdk/server_module.h>
#include <host/sdk/viewer.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace lumenta::SimUtil {

namespace sdk = host::sdk;

namespace {

// While set, beziers, boxes, ellipses and arcs keep the colours the host gave the new object.
// DrawPolyline and DrawPolygon don't consult it and apply the caller's colours regardless.
std::atomic<bool> glKeepHostStyles{false};

// The host libraries: loaded at first need, kept while the plug-in is loaded.
struct library_state {
    // Guards the four pointers below. It is not recursive, so a function that takes it must not be
    // called with it held.
    std::mutex mutex;
    void* viewer = nullptr;
    sdk::TGetChartCollectionByFilename get_chart_collection = nullptr;
    void* library_api = nullptr;
    sdk::TGetLibraryManager get_library_manager = nullptr;
};

// A function-local static is built on first use, and the language makes that construction
// thread-safe.
library_state& libraries() {
    static library_state state;
    return state;
}

// Exact comparison is enough because the mark is assigned as is and never computed.
bool is_empty(double v) {
    return v == csEmptyMark;
}

double to_number(std::string const& piece) {
    auto const value = host::platform::text_to_double(piece);
    if (!value) {
        throw conversion_error(piece);
    }
    return *value;
}

// Fills X first, then Y, and moves i on only once both are set, so an odd count leaves the last Y
// empty. At index 63 i stays put, so surplus values overwrite that point's Y instead of running
// past the array.
void store(TSvgPointArray& points, int& i, double value) {
    TSvgPoint& p = points[static_cast<std::size_t>(i)];
    if (is_empty(p.X)) {
        p.X = value;
    } else {
        p.Y = value;
    }
    if (i < 63 && !is_empty(points[static_cast<std::size_t>(i)].Y)) {
        ++i;
    }
}

// A negative start clears the whole array; a start above 63 clears nothing.
void empty_from(TSvgPointArray& points, int start_index) {
    for (int i = std::max(start_index, 0); i < 64; ++i) {
        points[static_cast<std::size_t>(i)] = {csEmptyMark, csEmptyMark};
    }
}

// A coordinate moved by the owner's location, saturated like MilsToCoord.
std::int32_t moved(std::int32_t coord, std::int32_t by) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t{coord} + by, INT32_MIN, INT32_MAX));
}

// One SVG unit is 10 mils. SVG's Y grows downwards and the sheet's upwards, hence the swapped
// subtraction for Y. Point (5, 3) with origin (1, 1) gives 40 and -20 mils, that is 400000 and
// -200000 before the owner's location is added.
sdk::TLocation map_point(TSvgPoint p, TSvgPoint origin, sdk::TLocation owner) {
    return {moved(MilsToCoord((p.X - origin.X) * 10), owner.X),
            moved(MilsToCoord((origin.Y - p.Y) * 10), owner.Y)};
}

// Yields null when there is no client, no schematic server or no object of type T, so callers must
// test the result before use.
template <class T> std::shared_ptr<T> create(sdk::TObjectId kind) {
    auto server = GetSchServer();
    if (!server) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<T>(
        server->SchObjectFactory(kind, sdk::TObjectCreationMode::eCreate_Default));
}

// Host vertices count from 1 while the array counts from 0, so points[i] becomes vertex i + 1. The
// first point is used without a check and also serves as the location; the rest stop at the first
// empty X.
void add_vertices(sdk::ISch_Polygon& object, TSvgPointArray const& points, TSvgPoint origin,
                  sdk::TLocation owner) {
    object.SetState_Location(map_point(points[0], origin, owner));
    object.InsertVertex(1);
    object.SetState_Vertex(1, map_point(points[0], origin, owner));
    for (int i = 1; i < 64 && !is_empty(points[static_cast<std::size_t>(i)].X); ++i) {
        object.InsertVertex(i + 1);
        object.SetState_Vertex(i + 1,
                               map_point(points[static_cast<std::size_t>(i)], origin, owner));
    }
}

// The part id is set before the component receives the object, so callers should finish all other
// settings first.
void finish(sdk::ISch_Component& owner, std::shared_ptr<sdk::ISch_GraphicalObject> const& object) {
    object->SetState_OwnerPartId(1);
    owner.AddSchObject(object);
}

} // namespace

TSvgPoint SetPoint(double x, double y) {
    return {x, y};
}

void ClearPoints(TSvgPointArray& points) {
    empty_from(points, 0);
}

// The code is the letter's position plus one, so capitals (absolute commands) are odd and small
// letters (relative ones) even: M is 1, m is 2, a is 16. Zero means not a known single letter.
std::uint8_t PathCommandCode(std::string_view letter) {
    static constexpr std::string_view csLetters = "MmZzLlHhVvCcSsAa";
    if (letter.size() != 1) {
        return 0;
    }
    std::size_t const at = csLetters.find(letter[0]);
    return at == std::string_view::npos ? 0 : static_cast<std::uint8_t>(at + 1);
}

// Points before start_index are kept, so a list can be appended to earlier ones. For "10,-5,3" the
// text becomes "10-5,3," and yields (10, -5) and (3, empty). A bad number throws with the points
// read so far already stored.
void ParsePointList(TSvgPointArray& points, int start_index, std::string_view text) {
    empty_from(points, start_index);
    if (start_index < 0 || start_index > 63) {
        return;
    }
    std::string t(text);
    // The closing comma ends the last number, since a piece is only stored when a separator
    // follows it.
    t += ',';
    // A minus both separates and belongs to the next number. Dropping the comma before it avoids
    // an empty piece between the two.
    for (std::size_t at = t.find(",-"); at != std::string::npos; at = t.find(",-", at)) {
        t.erase(at, 1);
    }
    t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
    std::size_t from = 0;
    int i = start_index;
    // Starting at 1 keeps a leading minus from being taken as a separator. Empty text leaves just
    // the added comma, so the loop never runs.
    for (std::size_t pos = 1; pos < t.size(); ++pos) {
        if (t[pos] != ',' && t[pos] != '-') {
            continue;
        }
        std::string piece = t.substr(from, pos - from);
        piece.erase(std::remove(piece.begin(), piece.end(), ','), piece.end());
        store(points, i, to_number(piece));
        // The separator stays at the head of the next piece: a minus is needed as its sign, a
        // comma is erased above.
        from = pos;
    }
}

// Spaces separate numbers here as well, and the empty pieces that runs of separators produce are
// skipped.
void ParseArcPointList(TSvgPointArray& points, int start_index, std::string_view text) {
    empty_from(points, start_index);
    if (start_index < 0 || start_index > 63) {
        return;
    }
    std::string t(text);
    t += ',';
    std::size_t from = 0;
    int i = start_index;
    for (std::size_t pos = 1; pos < t.size(); ++pos) {
        if (t[pos] != ',' && t[pos] != '-' && t[pos] != ' ') {
            continue;
        }
        std::string piece = t.substr(from, pos - from);
        piece.erase(
            std::remove_if(piece.begin(), piece.end(), [](char c) { return c == ',' || c == ' '; }),
            piece.end());
        from = pos;
        if (!piece.empty()) {
            store(points, i, to_number(piece));
        }
    }
    // The rotation stands alone: the flags and the end point move one place on.
    auto flat = [&points](std::size_t k) -> double& {
        return k % 2 == 0 ? points[k / 2].X : points[k / 2].Y;
    };
    // Positions are fixed, counted as X and Y in turn from points[0], and fit a list stored from
    // index 1. "5,5,0,0,1,9,8" then ends as radii (5, 5), rotation (0, 0), flags (0, 1) and end
    // point (9, 8) in points 1 to 4. Going downwards copies each value before it is overwritten.
    for (std::size_t k = 9; k >= 6; --k) {
        flat(k) = flat(k - 1);
    }
    flat(5) = 0;
}

// Each used point is moved into slot 0 and its own slot emptied, so the last one survives there,
// ready for further points to be parsed behind it. A lone first point stays unchanged.
void KeepLastPoint(TSvgPointArray& points) {
    for (std::size_t i = 1; i < 64 && !is_empty(points[i].X); ++i) {
        points[0] = points[i];
        points[i] = {csEmptyMark, csEmptyMark};
    }
}

// Empty text counts as 0; other text that is not a number throws conversion_error.
double VariantToDouble(std::string_view value) {
    if (value.empty()) {
        return 0;
    }
    return to_number(std::string(value));
}

// "#FF8000" is reassembled as "000080FF", giving 0x0080FF. Empty text gives the fallback, "none"
// in any case gives csNoColor, and a character that is not a hex digit among those used gives 0.
sdk::TColor ColorFromSvg(std::string_view text, sdk::TColor fallback) {
    if (text.empty()) {
        return fallback;
    }
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "none") {
        return csNoColor;
    }
    // Characters 2 to 7 are red, green and blue; the host's order is blue, green, red.
    auto part = [text](std::size_t first) {
        // substr throws when the start lies past the end, so short text needs this test.
        return first < text.size() ? text.substr(first, 2) : std::string_view();
    };
    std::string const digits =
        "00" + std::string(part(5)) + std::string(part(3)) + std::string(part(1));
    std::uint32_t value = 0;
    for (char c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return 0;
        }
        value = value * 16 + static_cast<std::uint32_t>(
                                 std::isdigit(static_cast<unsigned char>(c))
                                     ? c - '0'
                                     : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    }
    return static_cast<sdk::TColor>(value);
}

// Widths of 1 or less and of 1000 or more fall through to eZeroSize.
sdk::TSize LineWidthFromStroke(int width) {
    if (width == 2 || width == 3) {
        return sdk::TSize::eSmall;
    }
    if (width == 4 || width == 5) {
        return sdk::TSize::eMedium;
    }
    if (width >= 6 && width <= 999) {
        return sdk::TSize::eLarge;
    }
    return sdk::TSize::eZeroSize;
}

std::int32_t MilsToCoord(double mils) {
    // nearbyint rounds in the default mode: to the nearest, halves to even. Points come from
    // outside files (and the empty mark itself is beyond the range): saturate, never overflow.
    double const coord = std::nearbyint(mils * 10000.0);
    // NaN must be caught first: clamp would let it through, and converting it to an integer is
    // undefined.
    if (std::isnan(coord)) {
        return 0;
    }
    return static_cast<std::int32_t>(std::clamp(coord, -2147483648.0, 2147483647.0));
}

void SetKeepHostStyles(bool keep) {
    glKeepHostStyles.store(keep);
}

bool KeepHostStyles() {
    return glKeepHostStyles.load();
}

std::shared_ptr<sdk::ISch_ServerInterface> GetSchServer() {
    auto client = GetHostClient();
    if (!client) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<sdk::ISch_ServerInterface>(
        client->GetServerModuleByName("SCH"));
}

// A failed load leaves the handle null, so the next call tries again. Once the library is loaded,
// the entry point is not looked up again until ReleaseLibraries has run.
void LoadViewerLibrary() {
    auto client = GetHostClient();
    library_state& state = libraries();
    std::lock_guard lock(state.mutex);
    if (state.viewer || !client) {
        return;
    }
    state.viewer = client->LoadHostLibrary("SimView.dll");
    if (state.viewer) {
        state.get_chart_collection = reinterpret_cast<sdk::TGetChartCollectionByFilename>(
            client->FindHostEntry(state.viewer, "SimViewAPI_GetChartCollectionByFilename"));
    }
}

std::shared_ptr<sdk::IChartCollection> GetChartCollection(std::u16string const& file_name) {
    LoadViewerLibrary();
    sdk::TGetChartCollectionByFilename entry = nullptr;
    {
        // The pointer is copied under the lock and called after it is released, so the host call
        // doesn't hold the mutex. A missing entry point results in a null collection.
        std::lock_guard lock(libraries().mutex);
        entry = libraries().get_chart_collection;
    }
    std::shared_ptr<sdk::IChartCollection> charts;
    if (entry) {
        entry(file_name.c_str(), &charts);
    }
    return charts;
}

// Loads on each call; the test for an existing handle is in GetLibraryManager.
void LoadLibraryApi() {
    auto client = GetHostClient();
    library_state& state = libraries();
    std::lock_guard lock(state.mutex);
    if (!client) {
        return;
    }
    state.library_api = client->LoadHostLibrary("IntegratedLibrary.dll");
    if (state.library_api) {
        state.get_library_manager = reinterpret_cast<sdk::TGetLibraryManager>(
            client->FindHostEntry(state.library_api, "LibApi_GetLibraryManager"));
    }
}

std::shared_ptr<sdk::IIntegratedLibraryManager> GetLibraryManager() {
    bool loaded = false;
    {
        // The lock must end with this block, because LoadLibraryApi takes the same mutex.
        std::lock_guard lock(libraries().mutex);
        loaded = libraries().library_api != nullptr;
    }
    if (!loaded) {
        LoadLibraryApi();
    }
    sdk::TGetLibraryManager entry = nullptr;
    {
        std::lock_guard lock(libraries().mutex);
        entry = libraries().get_library_manager;
    }
    std::shared_ptr<sdk::IIntegratedLibraryManager> manager;
    if (entry) {
        entry(&manager);
    }
    return manager;
}

// Only forgets the handles and entry points, without asking the host to unload anything. The next
// request loads them anew.
void ReleaseLibraries() {
    library_state& state = libraries();
    std::lock_guard lock(state.mutex);
    state.viewer = nullptr;
    state.get_chart_collection = nullptr;
    state.library_api = nullptr;
    state.get_library_manager = nullptr;
}

// Returns 0 for an empty reference, 3 for a drive or network share path, 1 when the host reports
// an unknown document kind, and 2 otherwise, including when there is no client. Only the part
// before the first slash counts: "C:/x" is cut to "C:" and still gives 3.
int GetModelLocationKind(std::string_view reference) {
    reference = reference.substr(0, reference.find('/'));
    if (reference.empty()) {
        return 0;
    }
    bool const drive_letter = reference.size() >= 2 && reference[1] == ':' &&
                              std::isalpha(static_cast<unsigned char>(reference[0]));
    bool const share = reference.size() >= 2 && reference[0] == '\\' && reference[1] == '\\';
    if (drive_letter || share) {
        return 3;
    }
    auto client = GetHostClient();
    std::string kind = client ? client->GetDocumentKindFromDocumentPath(reference) : "";
    std::transform(kind.begin(), kind.end(), kind.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // rfind with position 0 tests for a prefix only.
    return kind.rfind("UNKNOWN", 0) == 0 ? 1 : 2;
}

void DrawBezier(sdk::ISch_Component& owner, TSvgPointArray points, TSvgPoint origin,
                int stroke_width, sdk::TColor color) {
    auto object = create<sdk::ISch_Bezier>(sdk::TObjectId::eBezier);
    if (!object) {
        return;
    }
    object->SetState_LineWidth(LineWidthFromStroke(stroke_width));
    if (!KeepHostStyles()) {
        object->SetState_Color(color);
    }
    add_vertices(*object, points, origin, owner.GetState_Location());
    finish(owner, object);
}

// The returned polyline already belongs to the component; null means nothing was drawn.
std::shared_ptr<sdk::ISch_Polyline> DrawPolyline(sdk::ISch_Component& owner, TSvgPointArray points,
                                                 TSvgPoint origin, int stroke_width,
                                                 sdk::TColor color) {
    auto object = create<sdk::ISch_Polyline>(sdk::TObjectId::ePolyline);
    if (!object) {
        return nullptr;
    }
    object->SetState_LineWidth(LineWidthFromStroke(stroke_width));
    object->SetState_Color(color);
    add_vertices(*object, points, origin, owner.GetState_Location());
    finish(owner, object);
    return object;
}

void DrawPolygon(sdk::ISch_Component& owner, TSvgPointArray points, TSvgPoint origin,
                 int stroke_width, sdk::TColor color, sdk::TColor fill) {
    auto object = create<sdk::ISch_Polygon>(sdk::TObjectId::ePolygon);
    if (!object) {
        return;
    }
    object->SetState_LineWidth(LineWidthFromStroke(stroke_width));
    object->SetState_Transparent(true);
    object->SetState_Color(color);
    object->SetState_AreaColor(fill);
    add_vertices(*object, points, origin, owner.GetState_Location());
    finish(owner, object);
}

namespace {

// points[0] and points[1] are opposite corners. The object is not added to the owner here, so that
// callers can still set more, such as corner radii, before finish.
template <class T>
void draw_box(sdk::ISch_Component& owner, T& object, TSvgPointArray const& points, TSvgPoint origin,
              int stroke_width, sdk::TColor color, sdk::TColor fill) {
    object.SetState_LineWidth(LineWidthFromStroke(stroke_width));
    if (!KeepHostStyles()) {
        object.SetState_IsSolid(true);
        object.SetState_Color(color);
        object.SetState_AreaColor(fill);
    }
    sdk::TLocation const at = owner.GetState_Location();
    object.SetState_Location(map_point(points[0], origin, at));
    object.SetState_Corner(map_point(points[1], origin, at));
}

} // namespace

void DrawRectangle(sdk::ISch_Component& owner, TSvgPointArray points, TSvgPoint origin,
                   int stroke_width, sdk::TColor color, sdk::TColor fill) {
    auto object = create<sdk::ISch_Rectangle>(sdk::TObjectId::eRectangle);
    if (!object) {
        return;
    }
    draw_box(owner, *object, points, origin, stroke_width, color, fill);
    finish(owner, object);
}

void DrawRoundRectangle(sdk::ISch_Component& owner, TSvgPointArray points, TSvgPoint origin,
                        int stroke_width, sdk::TColor color, sdk::TColor fill, int radius_x,
                        int radius_y) {
    auto object = create<sdk::ISch_RoundRectangle>(sdk::TObjectId::eRoundRectangle);
    if (!object) {
        return;
    }
    draw_box(owner, *object, points, origin, stroke_width, color, fill);
    object->SetState_CornerXRadius(MilsToCoord(10.0 * radius_x));
    object->SetState_CornerYRadius(MilsToCoord(10.0 * radius_y));
    finish(owner, object);
}

// points[0] and (x2, y2) are opposite corners of the bounding box, in either order. The origin is
// added and Y keeps its direction here, unlike in map_point.
void DrawEllipse(sdk::ISch_Component& owner, TSvgPointArray points, TSvgPoint origin,
                 int stroke_width, sdk::TColor color, sdk::TColor fill, int x2, int y2) {
    auto object = create<sdk::ISch_Ellipse>(sdk::TObjectId::eEllipse);
    if (!object) {
        return;
    }
    object->SetState_LineWidth(LineWidthFromStroke(stroke_width));
    // With host styles kept, the ellipse is filled in the component's own area colour; otherwise
    // the caller's fill replaces it below.
    object->SetState_AreaColor(owner.GetState_AreaColor());
    if (!KeepHostStyles()) {
        object->SetState_IsSolid(true);
        object->SetState_Color(color);
        object->SetState_AreaColor(fill);
    }
    double const x1 = points[0].X;
    double const y1 = points[0].Y;
    double const rx = std::abs(x1 - x2) / 2;
    double const ry = std::abs(y1 - y2) / 2;
    // The smaller edge plus the radius is the middle: edges 2 and 10 give radius 4 and centre 6,
    // before the origin.
    double const cx = std::min<double>(x1, x2) + rx + origin.X;
    double const cy = std::min<double>(y1, y2) + ry + origin.Y;
    sdk::TLocation const at = owner.GetState_Location();
    object->SetState_Location(
        {moved(MilsToCoord(10 * cx), at.X), moved(MilsToCoord(10 * cy), at.Y)});
    object->SetState_Radius(MilsToCoord(10 * rx));
    object->SetState_SecondaryRadius(MilsToCoord(10 * ry));
    finish(owner, object);
}

// The elliptical arc carries the computed values and is added itself only if a plain arc can't be
// created; otherwise its values are copied and it is dropped.
void DrawArc(sdk::ISch_Component& owner, TSvgPointArray points, TSvgPoint origin, int stroke_width,
             sdk::TColor color) {
    auto arc = create<sdk::ISch_EllipticalArc>(sdk::TObjectId::eEllipticalArc);
    if (!arc) {
        return;
    }
    arc->SetState_LineWidth(LineWidthFromStroke(stroke_width));
    if (!KeepHostStyles()) {
        arc->SetState_Color(color);
    }
    double const x1 = points[0].X;
    double const y1 = points[0].Y;
    double const x2 = points[1].X;
    double const y2 = points[1].Y;
    double const rx = std::abs(x2 - x1) / 2;
    double const ry = std::abs(y2 - y1) / 2;
    // The mean of the box's width and height serves as the diameter, so both radii are equal. A
    // box of 8 by 4 gives 60 mils, hence a radius of 30 mils.
    std::int32_t const diameter = MilsToCoord(10 * (std::abs(x1 - x2) + std::abs(y1 - y2)) / 2);
    arc->SetState_Radius(diameter / 2);
    arc->SetState_SecondaryRadius(diameter / 2);
    // Each rounded to a whole design unit before scaling.
    double const cx = 10 * std::nearbyint(origin.X + rx + std::min(x1, x2));
    double const cy = 10 * std::nearbyint(std::min(y1, y2) + ry + origin.Y);
    sdk::TLocation const at = owner.GetState_Location();
    arc->SetState_Location({moved(MilsToCoord(cx), at.X), moved(MilsToCoord(cy), at.Y)});
    arc->SetState_StartAngle(points[3].X);
    // points[3] holds the start angle in X and the sweep in Y, so the end is their sum.
    arc->SetState_EndAngle(points[3].X + points[3].Y);
    // Set here because the fallback below adds the arc without going through finish.
    arc->SetState_OwnerPartId(1);

    auto plain = create<sdk::ISch_Arc>(sdk::TObjectId::eArc);
    if (!plain) {
        owner.AddSchObject(arc);
        return;
    }
    plain->SetState_Location(arc->GetState_Location());
    plain->SetState_Radius(arc->GetState_Radius());
    plain->SetState_StartAngle(arc->GetState_StartAngle());
    plain->SetState_EndAngle(arc->GetState_EndAngle());
    // Reading the colour back from the first arc also carries over the host's default when styles
    // are kept.
    plain->SetState_Color(arc->GetState_Color());
    plain->SetState_LineWidth(arc->GetState_LineWidth());
    finish(owner, plain);
}

} // namespace lumenta::SimUtil
