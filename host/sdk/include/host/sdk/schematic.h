// The schematic server and the graphical objects it creates inside schematic components.
// Coordinates are host units (1/10000 mil).
#pragma once

#include "host/sdk/interface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
    eEllipse = 15,
    ePolygon = 17,
    ePolyline = 18,
    eBezier = 21,
    eParameter = 27,
    eImplementation = 46,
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
};
class ISch_Polyline : public ISch_Polygon {};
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

class ISch_Component : public ISch_GraphicalObject {
public:
    // The designator's text as the host shows it.
    [[nodiscard]] virtual std::string GetState_DesignatorText() const { return {}; }
    // The library symbol the component was placed from.
    [[nodiscard]] virtual std::string GetState_LibReference() const { return {}; }
    virtual void SetState_LibReference(std::string_view /*reference*/) {}
    virtual void AddSchObject(std::shared_ptr<ISch_GraphicalObject> const& object) = 0;
};

class ISch_ServerInterface : public IInterface {
public:
    // A new object of the kind, or none when the server cannot make one.
    virtual std::shared_ptr<ISch_GraphicalObject> SchObjectFactory(TObjectId kind,
                                                                   TObjectCreationMode mode) = 0;
};

} // namespace host::sdk
