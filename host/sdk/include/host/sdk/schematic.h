// The schematic server and the graphical objects it creates inside schematic components.
// Coordinates are host units (1/10000 mil).
#pragma once

#include "host/sdk/interface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host::sdk {

struct TLocation {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    bool operator==(TLocation const&) const = default;
};

// 0x00BBGGRR; 0x1FFFFFFF is no colour.
using TColor = std::int32_t;

enum class TSize { eZeroSize, eSmall, eMedium, eLarge };

enum class TObjectId : int {
    eRectangle = 4,
    eArc = 8,
    eEllipticalArc = 9,
    eRoundRectangle = 10,
    eImage = 11,
    eEllipse = 15,
    ePolygon = 17,
    ePolyline = 18,
    eWire = 19,
    eBezier = 21,
    eLabel = 22,
    eNetLabel = 24,
    eSchComponent = 26,
    eParameter = 27,
    ePin = 37,
    ePowerObject = 39,
    eImplementation = 46,
};

// The drawing's extent: Left <= Right, Bottom <= Top.
struct TCoordRect {
    std::int32_t Left = 0;
    std::int32_t Bottom = 0;
    std::int32_t Right = 0;
    std::int32_t Top = 0;
    bool operator==(TCoordRect const&) const = default;
};

enum class TPowerObjectStyle {
    eCircle,
    eArrow,
    ePowerBar,
    eWave,
    ePowerGndPower,
    ePowerGndSignal,
    ePowerGndEarth,
};

enum class TTextJustification {
    eJustify_BottomLeft,
    eJustify_BottomCenter,
    eJustify_BottomRight,
    eJustify_CenterLeft,
    eJustify_Center,
    eJustify_CenterRight,
    eJustify_TopLeft,
    eJustify_TopCenter,
    eJustify_TopRight,
};

enum class TSheetStyle {
    eSheetA4,
    eSheetA3,
    eSheetA2,
    eSheetA1,
    eSheetA0,
    eSheetA,
    eSheetB,
    eSheetC,
    eSheetD,
    eSheetE,
};

enum class TObjectCreationMode { eCreate_Default, eCreate_GlobalCopy };

class ISch_GraphicalObject : public IInterface {
public:
    [[nodiscard]] virtual TObjectId ObjectId() const = 0;
    [[nodiscard]] virtual TLocation GetState_Location() const = 0;
    virtual void SetState_Location(TLocation location) = 0;
    [[nodiscard]] virtual TColor GetState_Color() const = 0;
    virtual void SetState_Color(TColor color) = 0;
    [[nodiscard]] virtual TColor GetState_AreaColor() const = 0;
    virtual void SetState_AreaColor(TColor color) = 0;
    virtual void SetState_OwnerPartId(int part) = 0;
};

// Objects drawn with a line: every primitive.
class ISch_Lined : public ISch_GraphicalObject {
public:
    [[nodiscard]] virtual TSize GetState_LineWidth() const = 0;
    virtual void SetState_LineWidth(TSize width) = 0;
};

// Polylines, polygons and Bézier curves: vertices numbered from 1.
class ISch_Polygon : public ISch_Lined {
public:
    virtual void InsertVertex(int index) = 0;
    virtual void SetState_Vertex(int index, TLocation location) = 0;
    [[nodiscard]] virtual int GetState_VerticesCount() const = 0;
    virtual void SetState_IsSolid(bool solid) = 0;
    virtual void SetState_Transparent(bool transparent) = 0;
    // The vertex at the index (from 1); the origin outside 1 to the count.
    [[nodiscard]] virtual TLocation GetState_Vertex(int /*index*/) const { return {}; }
    virtual void ClearAllVertices() {}
};
class ISch_Polyline : public ISch_Polygon {};
class ISch_Wire : public ISch_Polygon {};
class ISch_Bezier : public ISch_Polygon {};

class ISch_Rectangle : public ISch_Lined {
public:
    virtual void SetState_Corner(TLocation corner) = 0;
    virtual void SetState_IsSolid(bool solid) = 0;
};
class ISch_RoundRectangle : public ISch_Rectangle {
public:
    virtual void SetState_CornerXRadius(std::int32_t radius) = 0;
    virtual void SetState_CornerYRadius(std::int32_t radius) = 0;
};

class ISch_Ellipse : public ISch_Lined {
public:
    virtual void SetState_Radius(std::int32_t radius) = 0;
    virtual void SetState_SecondaryRadius(std::int32_t radius) = 0;
    virtual void SetState_IsSolid(bool solid) = 0;
};

class ISch_Arc : public ISch_Lined {
public:
    [[nodiscard]] virtual std::int32_t GetState_Radius() const = 0;
    virtual void SetState_Radius(std::int32_t radius) = 0;
    [[nodiscard]] virtual double GetState_StartAngle() const = 0;
    virtual void SetState_StartAngle(double degrees) = 0;
    [[nodiscard]] virtual double GetState_EndAngle() const = 0;
    virtual void SetState_EndAngle(double degrees) = 0;
};
class ISch_EllipticalArc : public ISch_Arc {
public:
    virtual void SetState_SecondaryRadius(std::int32_t radius) = 0;
};

// A named text of a component or implementation.
enum class TParameter_ReadOnlyState {
    eReadOnly_None,
    eReadOnly_Name,
    eReadOnly_Value,
    eReadOnly_NameAndValue
};
enum class TParameterType {
    eParameterType_String,
    eParameterType_Boolean,
    eParameterType_Integer,
    eParameterType_Float
};

class ISch_Parameter : public ISch_GraphicalObject {
public:
    [[nodiscard]] virtual std::string GetState_Name() const = 0;
    virtual void SetState_Name(std::string_view name) = 0;
    [[nodiscard]] virtual std::string GetState_Text() const = 0;
    virtual void SetState_Text(std::string_view text) = 0;
    virtual void SetState_ReadOnlyState(TParameter_ReadOnlyState state) = 0;
    virtual void SetState_ParamType(TParameterType type) = 0;
};

// A model of a component ("SIM" for simulation): its name, pin map, the model file it links
// and its parameters (added as ISch_Parameter objects).
class ISch_Implementation : public ISch_GraphicalObject {
public:
    virtual void SetState_ModelName(std::string_view name) = 0;
    virtual void SetState_Description(std::string_view description) = 0;
    virtual void SetState_ModelType(std::string_view type) = 0;
    // The pin map text, "(IN:1),(OUT:2)".
    virtual void SetState_MapAsString(std::string_view map) = 0;
    // A linked model file: the entity it defines, its file name and its kind ("ckt", "mdl").
    virtual void AddDataFileLink(std::string_view entity_name, std::string_view location,
                                 std::string_view file_kind) = 0;
    virtual void SetState_IsCurrent(bool current) = 0;
    virtual void AddSchObject(std::shared_ptr<ISch_GraphicalObject> const& object) = 0;
};

// Texts on the sheet: labels, and the net labels and power objects built on them.
// Orientation is the number of quarter turns (0 to 3).
class ISch_Label : public ISch_GraphicalObject {
public:
    [[nodiscard]] virtual std::string GetState_Text() const = 0;
    virtual void SetState_Text(std::string_view text) = 0;
    [[nodiscard]] virtual int GetState_Orientation() const = 0;
    virtual void SetState_Orientation(int orientation) = 0;
    virtual void SetState_FontId(int /*font*/) {}
    virtual void SetState_Justification(TTextJustification /*justification*/) {}
    virtual void SetState_EnableDraw(bool /*enabled*/) {}
};
class ISch_NetLabel : public ISch_Label {};
class ISch_PowerObject : public ISch_Label {
public:
    virtual void SetState_ShowNetName(bool /*show*/) {}
    virtual void SetState_Style(TPowerObjectStyle /*style*/) {}
};

class ISch_Image : public ISch_GraphicalObject {
public:
    virtual void SetState_FileName(std::string_view /*file*/) {}
    virtual void SetState_KeepAspect(bool /*keep*/) {}
};

// A pin's location is the end at the component's body; its other end, the length away in the
// direction of the orientation, is where wires connect.
class ISch_Pin : public ISch_GraphicalObject {
public:
    [[nodiscard]] virtual std::string GetState_Name() const = 0;
    virtual void SetState_Name(std::string_view name) = 0;
    virtual void SetState_ShowName(bool /*show*/) {}
    [[nodiscard]] virtual std::string GetState_Designator() const = 0;
    virtual void SetState_Designator(std::string_view designator) = 0;
    virtual void SetState_ShowDesignator(bool /*show*/) {}
    [[nodiscard]] virtual std::int32_t GetState_PinLength() const = 0;
    virtual void SetState_PinLength(std::int32_t length) = 0;
    [[nodiscard]] virtual int GetState_Orientation() const = 0;
    virtual void SetState_Orientation(int orientation) = 0;
    // The pin's own texts (legends).
    virtual void AddSchObject(std::shared_ptr<ISch_GraphicalObject> const& /*object*/) {}
};

class ISch_Component : public ISch_GraphicalObject {
public:
    // The designator's text as the host shows it.
    [[nodiscard]] virtual std::string GetState_DesignatorText() const { return {}; }
    // The library symbol the component was placed from.
    [[nodiscard]] virtual std::string GetState_LibReference() const { return {}; }
    virtual void SetState_LibReference(std::string_view /*reference*/) {}
    virtual void AddSchObject(std::shared_ptr<ISch_GraphicalObject> const& object) = 0;
    virtual void SetState_DesignatorText(std::string_view /*text*/) {}
    virtual void SetState_DesignatorHidden(bool /*hidden*/) {}
    virtual void SetState_DesignatorColor(TColor /*color*/) {}
    virtual void SetState_CommentText(std::string_view /*text*/) {}
    virtual void SetState_CommentColor(TColor /*color*/) {}
    virtual void SetState_LibraryPath(std::string_view /*path*/) {}
    [[nodiscard]] virtual int GetState_Orientation() const { return 0; }
    virtual void SetState_Orientation(int /*orientation*/) {}
    // A parameter of the component with its name and text.
    virtual void AddSchParameter(std::string_view /*name*/, std::string_view /*text*/) {}
    // The objects added to the component, in order of adding.
    [[nodiscard]] virtual std::vector<std::shared_ptr<ISch_GraphicalObject>>
    GetState_SchObjects() const {
        return {};
    }
    virtual void RemoveSchObject(std::shared_ptr<ISch_GraphicalObject> const& /*object*/) {}
    virtual void UpdatePrimitivesAccessibility() {}
};

// A schematic document: the sheet and the objects registered on it. The host's processes
// that select, align and zoom are plain operations here.
class ISch_Document : public IInterface {
public:
    virtual void RegisterSchObjectInContainer(std::shared_ptr<ISch_GraphicalObject> const& o) = 0;
    virtual void RemoveSchObject(std::shared_ptr<ISch_GraphicalObject> const& object) = 0;
    // The objects registered on the sheet, in order of registering.
    [[nodiscard]] virtual std::vector<std::shared_ptr<ISch_GraphicalObject>>
    GetState_SchObjects() const = 0;
    // The extent of every object; all zero for an empty sheet.
    [[nodiscard]] virtual TCoordRect GetState_BoundingRectangle() const = 0;
    virtual void MoveByXY(std::int32_t dx, std::int32_t dy) = 0;
    virtual void GraphicallyInvalidate() {}

    [[nodiscard]] virtual TSheetStyle GetState_SheetStyle() const = 0;
    virtual void SetState_SheetStyle(TSheetStyle style) = 0;
    virtual void SetState_UseCustomSheet(bool custom) = 0;
    virtual void SetState_CustomX(std::int32_t width) = 0;
    virtual void SetState_CustomY(std::int32_t height) = 0;
    // The sheet's size by its style, or the custom size when that is on.
    [[nodiscard]] virtual std::int32_t GetState_SheetSizeX() const = 0;
    [[nodiscard]] virtual std::int32_t GetState_SheetSizeY() const = 0;
    virtual void UpdateDocumentProperties() {}

    [[nodiscard]] virtual std::int32_t GetState_SnapGridSize() const = 0;
    virtual void SetState_SnapGridSize(std::int32_t size) = 0;
    virtual void SelectAll() = 0;
    virtual void DeselectAll() = 0;
    // Moves every selected object onto the snap grid.
    virtual void AlignSelectionToGrid() = 0;
    // Shows the whole drawing.
    virtual void ZoomToDocument() = 0;
};

class ISch_ServerInterface : public IInterface {
public:
    // A new object of the kind, or none when the server cannot make one.
    virtual std::shared_ptr<ISch_GraphicalObject> SchObjectFactory(TObjectId kind,
                                                                   TObjectCreationMode mode) = 0;
    // The font of the properties (rotation in degrees), made on first request.
    virtual int GetFontID(int /*size*/, int /*rotation*/, bool /*underline*/, bool /*italic*/,
                          bool /*bold*/, bool /*strike_out*/, std::string_view /*font_name*/) {
        return 0;
    }
    // The schematic document the user works on, or none.
    [[nodiscard]] virtual std::shared_ptr<ISch_Document> GetCurrentSchDocument() { return nullptr; }
};

} // namespace host::sdk
