// The schematic builder of the design import: draws a Lumenta design (rt_lumenta.h) into the
// host's schematic document with the host's schematic server, and carries the design's
// simulation set-up into the project's netlist output.
//
// Recipe, in this order, on the document the importer created:
//   ImportWires; ImportComponents (with the importer's model step and the plot-variable list);
//   ImportSheetParameters; PlaceTitleTexts; PlaceLogo; FitSheetToDrawing; AlignToGrid;
//   then, with the project, TransferSimulationSettings; after the project is saved,
//   JoinWiresToPins.
//
// Units: the design's positions are design units (10 mil); host coordinates are 1/10000 mil.
// The design's y axis points down: component, wire, label and legend positions come from the
// reader with y negated, pin positions are negated here, symbol shapes by the primitives.
// Every step does nothing when the host has no schematic server.
#pragma once

#include "lumenta/rt_lumenta.h"
#include "lumenta/sim_util.h"

#include <host/sdk/schematic.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace host::sdk {
class IProject;
}

namespace lumenta {

// The importer's model step for one component (its CreateSimModel), which may add plot
// variables; called after the component's symbol is drawn.
using TCreateSimModel = std::function<void(host::sdk::ISch_Component&, TXMLComponentType const&,
                                           std::vector<std::string>&)>;

// One wire per wire element of every circuit; the document is redrawn at the end.
void ImportWires(host::sdk::ISch_Document& document, TXMLSchematicType const& design);
// The components of every circuit: "typeid" 2 and 3 are power objects, 4 net labels (their
// text joins the plot variables), anything else a schematic component with its parameters,
// symbol drawing, pins, label and model. A component that fails is reported in a message box
// and not registered; the next goes on. The step ends at once when the server makes no
// component. An empty model step skips the models.
void ImportComponents(host::sdk::ISch_Document& document, TXMLSchematicType const& design,
                      TCreateSimModel const& model_importer,
                      std::vector<std::string>& plot_variables);
// The "idx" and "value" of every element two levels below an "analysis" element become the
// sheet parameters "Parameter<idx>", replacing sheet parameters of those names (any case).
void ImportSheetParameters(host::sdk::ISch_Document& document, TXMLSchematicType const& design);
// The export tool's texts (circuit children of "id" T_123456) below the drawing, sized by its
// width.
void PlaceTitleTexts(host::sdk::ISch_Document& document, TXMLSchematicType const& design);
void PlaceLogo(host::sdk::ISch_Document& document);
// The first sheet style large enough for the drawing plus 500 mil and 20 per cent, else a
// custom sheet; the drawing is then centred on the sheet.
void FitSheetToDrawing(host::sdk::ISch_Document& document);
// A 50 mil snap grid, and every object moved onto it.
void AlignToGrid(host::sdk::ISch_Document& document);
// Reads the stored settings of the project's output "LMSENetlist", adds the plot variables,
// switches the operating point, transient, AC and DC sweep analyses off and applies the
// design's "altium_simulation" parameters, then stores the settings back. Nothing without
// that output.
void TransferSimulationSettings(host::sdk::IProject& project, TXMLSchematicType const& design,
                                std::vector<std::string> const& plot_variables);
// The same on a stored settings text: the text to store.
[[nodiscard]] std::string
TransferSimulationSettings(std::string_view stored, TXMLSchematicType const& design,
                           std::vector<std::string> const& plot_variables);
// A short wire from every pin to the first wire end (in document order) that lies less than
// 50 mil from it in x and in y.
void JoinWiresToPins(host::sdk::ISch_Document& document);

// Sub-steps.
void PlacePowerObject(host::sdk::ISch_Document& document, TXMLComponentType const& component);
void PlaceNetLabel(host::sdk::ISch_Document& document, TXMLComponentType const& component,
                   std::vector<std::string>& plot_variables);
void PlaceSymbolPins(host::sdk::ISch_Component& component, TXMLSymbolType const& symbol);
// The pin's location for its design position, length and direction ("dir" 0 to 3) on a
// component at the location; (0, 0) for another direction.
[[nodiscard]] host::sdk::TLocation GetPinLocation(host::sdk::TLocation component,
                                                  TXMLPinType const& pin);
void PlacePinLegends(host::sdk::ISch_Pin& pin, host::sdk::TLocation component,
                     TXMLPinType const& design_pin);
void DrawSymbolLegends(host::sdk::ISch_Component& component, TXMLSymbolType const& symbol);
void PlaceSymbolLabel(host::sdk::ISch_Document& document, TXMLTextType const& label);
void DrawSymbolLines(host::sdk::ISch_Component& component, TXMLSymbolType const& symbol);
void DrawSymbolRectangles(host::sdk::ISch_Component& component, TXMLSymbolType const& symbol);
void DrawSymbolEllipses(host::sdk::ISch_Component& component, TXMLSymbolType const& symbol);
void DrawSymbolArcs(host::sdk::ISch_Component& component, TXMLSymbolType const& symbol);
void DrawSymbolPolylines(host::sdk::ISch_Component& component, TXMLSymbolType const& symbol);
void DrawSymbolPolygons(host::sdk::ISch_Component& component, TXMLSymbolType const& symbol);
// Removes the two-vertex polylines of the component that lie exactly on one of its pins.
void RemovePinDuplicateLines(host::sdk::ISch_Component& component);
// A sheet text at (X, Y) design units; the underline flag is not applied.
void PlaceTitleText(host::sdk::ISch_Document& document, std::string const& text, int X, int Y,
                    host::sdk::TTextJustification justification, bool bold, bool italic,
                    bool underline, std::string const& font_name, int size, int orientation,
                    std::string const& color);
// A wire between two points in mils.
void AddJoiningWire(host::sdk::ISch_Document& document, host::sdk::TLocation from_mils,
                    host::sdk::TLocation to_mils);
[[nodiscard]] bool FindNetlistOutputer(host::sdk::IProject const& project);
// The value of the output's last "OutputConfigurationParameter1" (any case); the parameter
// is added with an empty value when there is none.
[[nodiscard]] std::string GetOutputConfigurationParameter(host::sdk::IProject& project);

// The points of a polyline's "points" text ("x,y x,y ...") or a polygon's (commas may also
// separate the pairs), in design units; the rest empty. Raises conversion_error.
[[nodiscard]] TSvgPointArray PolylinePoints(std::string_view text);
[[nodiscard]] TSvgPointArray PolygonPoints(std::string_view text);
// The two title font sizes for a drawing W design units wide.
struct TTitleSizes {
    int First = 0;
    int Second = 0;
};
[[nodiscard]] TTitleSizes TitleSizes(std::int64_t width);
// The sheet the drawing needs (host units): its extent plus 500 mil, plus 20 per cent,
// rounded down to 100 mil.
[[nodiscard]] std::int64_t NeededSheetSize(std::int64_t extent);
// The text of a title element: its content, else its "value" attribute.
[[nodiscard]] std::string TitleElementText(TXMLElement const& element);

} // namespace lumenta
