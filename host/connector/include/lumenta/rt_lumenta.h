// The typed reading layer over a Lumenta design file (XML, root "schematic"): one reader per
// element kind with an accessor per attribute, computed from the document on each call, and a
// list reader per repeated child. The layer only reads.
//
// Conversions: texts lose every CR and LF; integers missing (or empty) are 0 and a text that is
// no number raises conversion_error; Booleans are true only for "1" and "Y"; rotations are
// codes 0 to 3 (90, 180, 270 degrees); an empty fill is "none"; a stroke width 0 is 2.
// Coordinates in "position" and point lists never raise: a field that is not a whole integer
// gives the value of its leading digits without the sign, or 0 without any. Y values of
// component, label and wire positions are negated (the file's y grows downwards).
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

namespace lumenta {

// Codes of a rotation attribute.
[[nodiscard]] int RotationCode(int degrees);
[[nodiscard]] int RotationDegrees(int code);
// One field of a coordinate pair or point list (the rule above).
[[nodiscard]] int CoordinateField(std::string_view text);

// The parsed document, shared by every reader taken from it.
using TXMLDocumentHandle = std::shared_ptr<_xmlDoc>;

// An element of the document: the attribute conversions every reader uses.
class TXMLElement {
public:
    TXMLElement() = default;
    TXMLElement(TXMLDocumentHandle doc, _xmlNode* node) : doc_(std::move(doc)), node_(node) {}

    [[nodiscard]] bool HasAttribute(char const* name) const;
    [[nodiscard]] std::string Text(char const* name) const;
    [[nodiscard]] int Integer(char const* name) const;
    [[nodiscard]] bool Boolean(char const* name) const;
    [[nodiscard]] int Rotation(char const* name) const;
    [[nodiscard]] std::string Fill(char const* name) const;
    [[nodiscard]] int StrokeWidth(char const* name) const;
    // The comma-separated fields of the attribute, each read as a coordinate field.
    [[nodiscard]] std::vector<int> Fields(char const* name) const;
    // Field k (1-based) of the list, 0 when absent; k = 0 is the last field.
    [[nodiscard]] int Field(char const* name, std::size_t k) const;
    // Before the first "," and after it (or after the last ",").
    [[nodiscard]] int PairFirst(char const* name) const;
    [[nodiscard]] int PairSecond(char const* name, bool after_last = false) const;
    // The element's text content, CR and LF removed.
    [[nodiscard]] std::string Content() const;
    // The element's name, and the attribute and content texts as written (line ends kept).
    [[nodiscard]] std::string Name() const;
    [[nodiscard]] std::string RawText(char const* name) const;
    [[nodiscard]] std::string RawContent() const;

    // The child elements of that name; every child element for none.
    [[nodiscard]] std::vector<_xmlNode*> Children(char const* name) const;
    [[nodiscard]] _xmlNode* Node() const { return node_; }
    [[nodiscard]] TXMLDocumentHandle const& Document() const { return doc_; }

private:
    TXMLDocumentHandle doc_;
    _xmlNode* node_ = nullptr;
};

// The child elements of one name, in document order.
template <class Item> class TXMLList {
public:
    TXMLList() = default;
    TXMLList(TXMLElement const& parent, char const* name)
        : doc_(parent.Document()), nodes_(parent.Children(name)) {}
    [[nodiscard]] std::size_t Count() const { return nodes_.size(); }
    // Raises std::out_of_range past the end.
    [[nodiscard]] Item Items(std::size_t index) const { return Item(doc_, nodes_.at(index)); }

private:
    TXMLDocumentHandle doc_;
    std::vector<_xmlNode*> nodes_;
};

enum class et_shape_kind {
    none,
    line,
    rectangle,
    ellipse,
    circle,
    arc,
    path,
    polygon,
    polyline,
    legend,
};

// The base of the drawing readers ("shape", "pin", "label", "legend", "hotzone").
class TXMLSvgType : public TXMLElement {
public:
    using TXMLElement::TXMLElement;
    virtual ~TXMLSvgType() = default;
    TXMLSvgType(TXMLSvgType const&) = default;
    TXMLSvgType& operator=(TXMLSvgType const&) = default;

    [[nodiscard]] std::string Type() const { return Text("type"); }
    [[nodiscard]] int Width() const { return Integer("width"); }
    [[nodiscard]] int Height() const { return Integer("height"); }
    [[nodiscard]] int Color() const { return Integer("color"); }

    // The kind named by "type" (any case); none for any other text.
    [[nodiscard]] et_shape_kind Kind() const;
    // The typed reader of the kind, made on first request and kept; none for kind none. The
    // caller tests which reader it got (dynamic_cast).
    [[nodiscard]] std::shared_ptr<TXMLSvgType const> Typed() const;

private:
    mutable std::shared_ptr<TXMLSvgType const> typed_;
};
using TXMLSvgTypeList = TXMLList<TXMLSvgType>;

// The two corners of "points" (fields 1, 2, 3 and the last), as written.
class TXMLTwoPointShape : public TXMLSvgType {
public:
    using TXMLSvgType::TXMLSvgType;
    [[nodiscard]] int X1() const { return Field("points", 1); }
    [[nodiscard]] int Y1() const { return Field("points", 2); }
    [[nodiscard]] int X2() const { return Field("points", 3); }
    [[nodiscard]] int Y2() const { return Field("points", 0); }
    [[nodiscard]] std::string Fill() const { return TXMLElement::Fill("fill"); }
    [[nodiscard]] std::string ColorText() const { return Text("color"); }
};

class TXMLLineType : public TXMLTwoPointShape {
public:
    using TXMLTwoPointShape::TXMLTwoPointShape;
    [[nodiscard]] int StrokeWidth() const { return TXMLElement::StrokeWidth("stroke-width"); }
};

class TXMLRectType : public TXMLTwoPointShape {
public:
    using TXMLTwoPointShape::TXMLTwoPointShape;
    [[nodiscard]] int StrokeWidth() const { return TXMLElement::StrokeWidth("stroke-width"); }
    [[nodiscard]] int Rx() const { return Integer("rx"); }
    [[nodiscard]] int Ry() const { return Integer("ry"); }
};

class TXMLEllipseType : public TXMLTwoPointShape {
public:
    using TXMLTwoPointShape::TXMLTwoPointShape;
    // This kind calls its line width "width".
    [[nodiscard]] int LineWidth() const { return TXMLElement::StrokeWidth("width"); }
};

class TXMLCircleType : public TXMLSvgType {
public:
    using TXMLSvgType::TXMLSvgType;
    [[nodiscard]] int Cx() const { return Integer("cx"); }
    [[nodiscard]] int Cy() const { return Integer("cy"); }
    [[nodiscard]] int R() const { return Integer("r"); }
    [[nodiscard]] std::string Fill() const { return TXMLElement::Fill("fill"); }
    [[nodiscard]] std::string ColorText() const { return Text("color"); }
    [[nodiscard]] int StrokeWidth() const { return TXMLElement::StrokeWidth("stroke-width"); }
};

class TXMLArcType : public TXMLSvgType {
public:
    using TXMLSvgType::TXMLSvgType;
    // Fields 1 to 5 and the last of "points".
    [[nodiscard]] std::array<int, 6> Values() const;
    [[nodiscard]] std::string ColorText() const { return Text("color"); }
};

class TXMLPathType : public TXMLSvgType {
public:
    using TXMLSvgType::TXMLSvgType;
    [[nodiscard]] std::string D() const { return Text("d"); }
    [[nodiscard]] std::string StrokeLinecap() const { return Text("stroke-linecap"); }
    [[nodiscard]] std::string StrokeLinejoin() const { return Text("stroke-linejoin"); }
    [[nodiscard]] std::string Fill() const { return TXMLElement::Fill("fill"); }
    [[nodiscard]] std::string ColorText() const { return Text("color"); }
    [[nodiscard]] int StrokeWidth() const { return TXMLElement::StrokeWidth("stroke-width"); }
};

// Polylines and polygons keep their point list as written.
class TXMLPointsShape : public TXMLSvgType {
public:
    using TXMLSvgType::TXMLSvgType;
    [[nodiscard]] std::string Points() const { return Text("points"); }
    [[nodiscard]] std::string Fill() const { return TXMLElement::Fill("fill"); }
    [[nodiscard]] std::string ColorText() const { return Text("color"); }
    [[nodiscard]] int StrokeWidth() const { return TXMLElement::StrokeWidth("stroke-width"); }
};
class TXMLPolygonType : public TXMLPointsShape {
public:
    using TXMLPointsShape::TXMLPointsShape;
};
class TXMLPolylineType : public TXMLPointsShape {
public:
    using TXMLPointsShape::TXMLPointsShape;
};

class TXMLTspanType : public TXMLElement {
public:
    using TXMLElement::TXMLElement;
    [[nodiscard]] std::string Value() const { return Content(); }
    [[nodiscard]] int X() const { return Integer("x"); }
    [[nodiscard]] int Y() const { return Integer("y"); }
    [[nodiscard]] int YOffset() const { return Integer("y_offset"); }
    [[nodiscard]] int FontSize() const { return Integer("font-size"); }
    [[nodiscard]] std::string FontFamily() const { return Text("font-family"); }
    [[nodiscard]] std::string FontWeight() const { return Text("font-weight"); }
    [[nodiscard]] std::string FontStyle() const { return Text("font-style"); }
    [[nodiscard]] std::string TextAnchor() const { return Text("text-anchor"); }
    [[nodiscard]] std::string Fill() const { return TXMLElement::Fill("fill"); }
};

// A "label" of a symbol, and a shape of kind "legend".
class TXMLTextType : public TXMLSvgType {
public:
    using TXMLSvgType::TXMLSvgType;
    [[nodiscard]] std::string TextValue() const { return Text("text"); }
    [[nodiscard]] std::string Transform() const { return Text("transform"); }
    [[nodiscard]] std::string ColorText() const { return Text("color"); }
    [[nodiscard]] int Orientation() const { return Rotation("orientation"); }
    [[nodiscard]] int PositionX() const { return PairFirst("position"); }
    [[nodiscard]] int PositionY() const { return -PairSecond("position"); }
    // The first "tspan" child.
    [[nodiscard]] std::optional<TXMLTspanType> Tspan() const;
};
using TXMLTextTypeList = TXMLList<TXMLTextType>;

struct TFontStyle {
    bool Bold = false;
    bool Italic = false;
    bool operator==(TFontStyle const&) const = default;
};

// A "legend" of a symbol or a pin.
class TXMLLegendType : public TXMLSvgType {
public:
    using TXMLSvgType::TXMLSvgType;
    [[nodiscard]] std::string TextValue() const { return Text("text"); }
    [[nodiscard]] std::string ColorText() const { return Text("color"); }
    [[nodiscard]] std::string FontName() const { return Text("fontname"); }
    [[nodiscard]] int FontSize() const { return Integer("fontsize"); }
    [[nodiscard]] int BoldValue() const { return Integer("bold"); }
    [[nodiscard]] int ItalicValue() const { return Integer("italic"); }
    [[nodiscard]] TFontStyle FontStyle() const { return {BoldValue() == 1, ItalicValue() == 1}; }
    [[nodiscard]] int Orientation() const { return Rotation("orientation"); }
    [[nodiscard]] int PositionX() const { return PairFirst("position"); }
    [[nodiscard]] int PositionY() const { return -PairSecond("position", true); }
};
using TXMLLegendTypeList = TXMLList<TXMLLegendType>;

class TXMLHotZoneType : public TXMLSvgType {
public:
    using TXMLSvgType::TXMLSvgType;
    [[nodiscard]] int X1() const { return Field("points", 1); }
    [[nodiscard]] int Y1() const { return Field("points", 2); }
    [[nodiscard]] int X2() const { return Field("points", 3); }
    [[nodiscard]] int Y2() const { return Field("points", 0); }
};
using TXMLHotZoneTypeList = TXMLList<TXMLHotZoneType>;

class TXMLPinType : public TXMLSvgType {
public:
    using TXMLSvgType::TXMLSvgType;
    [[nodiscard]] std::string Number() const { return Text("number"); }
    [[nodiscard]] std::string PinText() const { return Text("text"); }
    [[nodiscard]] int PositionX() const { return PairFirst("position"); }
    [[nodiscard]] int PositionY() const { return PairSecond("position"); }
    [[nodiscard]] int Dir() const { return Rotation("dir"); }
    [[nodiscard]] int Length() const { return Integer("length"); }
    [[nodiscard]] bool ShowNumber() const { return Boolean("show-number"); }
    [[nodiscard]] bool ShowName() const { return Boolean("show-name"); }
    [[nodiscard]] TXMLLegendTypeList Legends() const { return {*this, "legend"}; }
};
using TXMLPinTypeList = TXMLList<TXMLPinType>;

// A component's symbol ("image").
class TXMLSymbolType : public TXMLElement {
public:
    using TXMLElement::TXMLElement;
    [[nodiscard]] std::string Name() const { return Text("name"); }
    [[nodiscard]] TXMLPinTypeList Pins() const { return {*this, "pin"}; }
    [[nodiscard]] TXMLSvgTypeList Shapes() const { return {*this, "shape"}; }
    [[nodiscard]] TXMLTextTypeList Labels() const { return {*this, "label"}; }
    [[nodiscard]] TXMLLegendTypeList Legends() const { return {*this, "legend"}; }
    [[nodiscard]] TXMLHotZoneTypeList HotZones() const { return {*this, "hotzone"}; }
};
using TXMLSymbolTypeList = TXMLList<TXMLSymbolType>;

class TXMLParameterType : public TXMLElement {
public:
    using TXMLElement::TXMLElement;
    [[nodiscard]] std::string Idx() const { return Text("idx"); }
    [[nodiscard]] std::string Value() const { return Text("value"); }
};
using TXMLParameterTypeList = TXMLList<TXMLParameterType>;

class TXMLComponentType : public TXMLElement {
public:
    using TXMLElement::TXMLElement;
    [[nodiscard]] std::string Type() const { return Text("type"); }
    [[nodiscard]] std::string ComponentKind() const { return Text("type"); }
    [[nodiscard]] int TypeId() const { return Integer("typeid"); }
    [[nodiscard]] int MacroType() const { return Integer("macrotype"); }
    [[nodiscard]] int NodeMatch() const { return Integer("nodematch"); }
    [[nodiscard]] int PositionX() const { return PairFirst("position"); }
    [[nodiscard]] int PositionY() const { return -PairSecond("position"); }
    [[nodiscard]] int Orientation() const { return Rotation("orientation"); }
    [[nodiscard]] bool Mirrored() const { return Boolean("mirrored"); }
    [[nodiscard]] std::string Display() const { return Text("display"); }
    [[nodiscard]] bool Enabled() const { return Boolean("Enabled"); }
    [[nodiscard]] TXMLSymbolTypeList Images() const { return {*this, "image"}; }
    [[nodiscard]] TXMLParameterTypeList Parameters() const { return {*this, "parameter"}; }
};
using TXMLComponentTypeList = TXMLList<TXMLComponentType>;

class TXMLWireType : public TXMLElement {
public:
    using TXMLElement::TXMLElement;
    [[nodiscard]] std::string Label() const { return Text("label"); }
    [[nodiscard]] int X1() const { return Field("points", 1); }
    [[nodiscard]] int Y1() const { return -Field("points", 2); }
    [[nodiscard]] int X2() const { return Field("points", 3); }
    [[nodiscard]] int Y2() const { return -Field("points", 0); }
};
using TXMLWireTypeList = TXMLList<TXMLWireType>;

class TXMLCircuitType : public TXMLElement {
public:
    using TXMLElement::TXMLElement;
    [[nodiscard]] TXMLComponentTypeList Components() const { return {*this, "component"}; }
    [[nodiscard]] TXMLWireTypeList Wires() const { return {*this, "wire"}; }
};
using TXMLCircuitTypeList = TXMLList<TXMLCircuitType>;

class TXMLSimParameterType : public TXMLElement {
public:
    using TXMLElement::TXMLElement;
    [[nodiscard]] std::string Name() const { return Text("name"); }
    [[nodiscard]] std::string Value() const { return Text("value"); }
    [[nodiscard]] std::string Group() const { return Text("group"); }
};
using TXMLSimParameterTypeList = TXMLList<TXMLSimParameterType>;

// An "altium_simulation" of an analysis.
class TXMLTransientType : public TXMLElement {
public:
    using TXMLElement::TXMLElement;
    [[nodiscard]] TXMLSimParameterTypeList Parameters() const { return {*this, "parameter"}; }
};
using TXMLTransientTypeList = TXMLList<TXMLTransientType>;

class TXMLAnalysisType : public TXMLElement {
public:
    using TXMLElement::TXMLElement;
    [[nodiscard]] TXMLTransientTypeList Simulations() const { return {*this, "altium_simulation"}; }
};
using TXMLAnalysisTypeList = TXMLList<TXMLAnalysisType>;

class TXMLSchematicType : public TXMLElement {
public:
    using TXMLElement::TXMLElement;
    [[nodiscard]] TXMLCircuitTypeList Circuits() const { return {*this, "circuit"}; }
    [[nodiscard]] TXMLAnalysisTypeList Analyses() const { return {*this, "analysis"}; }
};

// The schematic reader of a design file; raises design_file_error when the file cannot be read,
// is not well-formed XML or its root is not "schematic".
[[nodiscard]] TXMLSchematicType LoadSchematic(std::string const& file_name);
// The same over a text in memory; the name is used in messages.
[[nodiscard]] TXMLSchematicType LoadSchematicText(std::string_view text, std::string const& name);
// The root element of any well-formed file, read as above; raises design_file_error.
[[nodiscard]] TXMLElement LoadXmlRoot(std::string const& file_name);
// The schematic reader of a loaded root; raises design_file_error when it is not "schematic".
[[nodiscard]] TXMLSchematicType AsSchematic(TXMLElement const& root, std::string const& name);

} // namespace lumenta
