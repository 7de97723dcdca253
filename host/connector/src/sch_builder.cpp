/*
 * Builds a host schematic document from a parsed design file. Wires, components, power objects,
 * net labels and texts are read through the TXML readers, converted to host units, filled in as
 * host objects and registered in the document. ImportComponents collects plot variables as it
 * goes, so it has to run before TransferSimulationSettings, which merges them with the design's
 * analysis parameters into one stored parameter string of the project. The steps that measure or
 * adjust the sheet, such as FitSheetToDrawing, PlaceTitleTexts and JoinWiresToPins, work on what
 * the document already holds, so the drawing has to be in place first.
 */
#include "lumenta/sch_builder.h"

#include "lumenta/errors.h"
#include "lumenta/main_voltaic.h"
#include "lumenta/misc_util.h"
#include "lumenta/symbol_paths.h"
#include "text_util.h"

#include <host/platform/ini_file.h>
#include <host/sdk/ui.h>
#include <host/sdk/workspace.h>
#include <lumenta/netlist/netlist_settings.h>
#include <lumenta/netlist/xspice_util.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lumenta {

namespace sdk = host::sdk;
using sdk::TLocation;
using sdk::TObjectCreationMode;
using sdk::TObjectId;

namespace {

// Together these two names say where the simulation settings live in a project: the output
// generator, and the one parameter of it that holds them all as a single string.
constexpr char const* csNetlistOutput = "LMSENetlist";
constexpr char const* csConfigurationParameter = "OutputConfigurationParameter1";
constexpr sdk::TColor csWireColor = 0xCC6600;

// Saturates instead of wrapping, so a sum that leaves the 32-bit range sticks to the edge of the
// coordinate space: 3000000000 becomes 2147483647. Callers do their arithmetic in 64 bits first
// and narrow here last.
std::int32_t clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Design units to host units.
std::int32_t coord(double design_units) {
    // One design unit is ten mils, so a design position of 12.5 becomes 125 mils before the
    // conversion to host units.
    return SimUtil::MilsToCoord(10.0 * design_units);
}

// The deltas are 64-bit, which widens each sum before clamp32 narrows it; adding in 32 bits could
// overflow near the edge of the sheet range.
TLocation offset(TLocation a, std::int64_t dx, std::int64_t dy) {
    return {clamp32(a.X + dx), clamp32(a.Y + dy)};
}

// Creates a host object and casts it to the wanted interface. The result is null when there is no
// schematic server, and also when the factory's object does not implement T, so callers test it
// before use.
template <class T>
std::shared_ptr<T> make(TObjectId kind,
                        TObjectCreationMode mode = TObjectCreationMode::eCreate_Default) {
    auto server = SimUtil::GetSchServer();
    if (!server) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<T>(server->SchObjectFactory(kind, mode));
}

// Looks the font up in the server and yields 0 when there is no server. Note the argument order:
// the server takes underline before italic and bold, and five neighbouring bools are easy to swap
// unnoticed.
int font_id(int size, int rotation, bool underline, bool italic, bool bold, bool strike_out,
            std::string_view name) {
    auto server = SimUtil::GetSchServer();
    return server ? server->GetFontID(size, rotation, underline, italic, bold, strike_out, name)
                  : 0;
}

// The first label of the first symbol, or none.
std::optional<TXMLTextType> first_label(TXMLComponentType const& component) {
    // Only symbol 0 and its label 0 are looked at; a label on a later symbol does not count. Both
    // counts are tested first because Items(0) needs an entry to return.
    auto const images = component.Images();
    if (images.Count() == 0) {
        return std::nullopt;
    }
    auto const labels = images.Items(0).Labels();
    if (labels.Count() == 0) {
        return std::nullopt;
    }
    return labels.Items(0);
}

// The Y value keeps its sign here, while GetPinLocation negates the Y of a pin relative to its
// component.
TLocation position(TXMLComponentType const& component) {
    return {coord(component.PositionX()), coord(component.PositionY())};
}

// Each shape of the kind with its typed reader.
template <class Reader, class Action>
void for_shapes(TXMLSymbolType const& symbol, et_shape_kind kind, Action action) {
    auto const shapes = symbol.Shapes();
    for (std::size_t i = 0; i < shapes.Count(); ++i) {
        TXMLSvgType const shape = shapes.Items(i);
        if (shape.Kind() != kind) {
            continue;
        }
        // The kind and the cast must both match. A shape whose typed reader is missing or of
        // another class is passed over silently, so the action gets a valid reference.
        if (auto const typed = std::dynamic_pointer_cast<Reader const>(shape.Typed())) {
            action(*typed);
        }
    }
}

// Every point array starts from ClearPoints, so the slots a shape does not fill hold the cleared
// value when the array reaches the SimUtil drawing calls.
TSvgPointArray cleared() {
    TSvgPointArray p;
    SimUtil::ClearPoints(p);
    return p;
}

sdk::TColor svg_color(std::string const& text) {
    return SimUtil::ColorFromSvg(text, 0);
}

// The points text of polylines and polygons; polygon_commas lets a second "," end a pair.
TSvgPointArray scan_points(std::string_view text, bool polygon_commas) {
    TSvgPointArray p = cleared();
    std::string t(text);
    // A closing blank is added so that the last number is ended by a separator like all the
    // others; without it the final Y of "1,2 3,4" would never be stored.
    if (t.empty() || t.back() != ' ') {
        t += ' ';
    }
    std::size_t index = 0;
    bool have_x = false;
    std::size_t from = 0;
    // Scanning stops when the fixed-size array is full, so points beyond its capacity are dropped
    // without an error.
    for (std::size_t k = 0; k < t.size() && index < p.size(); ++k) {
        char const c = t[k];
        if (c != ',' && c != ' ') {
            continue;
        }
        std::string_view const piece(t.data() + from, k - from);
        from = k + 1;
        if (c == ' ' && piece.empty() && !have_x) {
            continue; // several blanks separate like one
        }
        // A comma stores X and a blank stores Y and completes the point: "1,2 3,4" gives (1,2) and
        // (3,4). With polygon_commas a comma after a known X also completes the point, so
        // "1,2,3,4" gives the same two points. Without it, each further comma overwrites X, and
        // that text gives the single point (3,4).
        if (c == ',' && !(polygon_commas && have_x)) {
            p[index].X = SimUtil::VariantToDouble(piece);
            have_x = true;
            continue;
        }
        p[index].Y = SimUtil::VariantToDouble(piece);
        // A number that no comma preceded is taken as a Y alone, so "5 " becomes the point (0,5).
        if (!have_x) {
            p[index].X = 0;
        }
        have_x = false;
        ++index;
    }
    return p;
}

// Accepts blanks around the text and one leading sign, then digits only. It guards TextToInt in
// apply_options against text that is no number or does not fit.
bool is_integer_text(std::string_view text) {
    std::string const t = XSpice_Util::Trim(text);
    std::string_view v(t);
    if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
        v.remove_prefix(1);
    }
    if (v.empty() ||
        !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    std::int64_t value = 0;
    auto const r = std::from_chars(v.data(), v.data() + v.size(), value);
    // The sign is already gone, so the limit applies to the magnitude: "-2147483648" is refused
    // because 2147483648 is above the 32-bit maximum. Digits too long even for 64 bits are refused
    // through the error code.
    return r.ec == std::errc() && value <= std::numeric_limits<std::int32_t>::max();
}

// The match is exact and case-sensitive; names reach it already in upper case from
// TransferSimulationSettings.
bool is_allowed(std::string_view keyword, std::string const& name) {
    auto const names = MiscUtil::GetAllowedParameterNames(keyword);
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Each entry brings its own leading blank, so entries can be added in any number: A with value 1,
// then B without a value, extend the list by " A=1 B". An empty value leaves out the equals sign
// and makes the name a bare flag.
void append_parameter(std::string& list, std::string const& name, std::string const& value) {
    list += " " + name;
    if (!value.empty()) {
        list += "=" + value;
    }
}

// Any other text, including "1" or "YES", counts as off.
bool on_text(std::string const& value) {
    std::string const v = XSpice_Util::UpperCase(value);
    return v == "TRUE" || v == "ON";
}

// Maps one parameter of the .TRAN group to its field. The name must already be upper case, as the
// comparisons are exact. When a name occurs twice the later value wins, since each call overwrites
// the field.
void apply_transient(TTransientAnalysis& t, std::string const& n, std::string const& v) {
    using XSpice_Util::EngToFloat;
    using XSpice_Util::TextToInt;
    if (n == "TSTART") {
        t.StartTime = EngToFloat(v);
    } else if (n == "TSTOP") {
        t.StopTime = EngToFloat(v);
    } else if (n == "TSTEP") {
        t.StepTime = EngToFloat(v);
    } else if (n == "TMAX") {
        t.MaxStepTime = EngToFloat(v);
    } else if (n == "TRES") {
        t.Tres = EngToFloat(v);
    } else if (n == "MAXITERS") {
        t.MaxIters = TextToInt(v);
    } else if (n == "MAX_LIMITING_ITERS") {
        t.MaxLimitingIters = TextToInt(v);
    } else if (n == "LTERATIO") {
        t.LteRatio = TextToInt(v);
    } else if (n == "LTERELRATIO") {
        t.LteRelRatio = TextToInt(v);
    } else if (n == "IABSTOL") {
        t.Iabstol = EngToFloat(v);
    } else if (n == "VABSTOL") {
        t.Vabstol = EngToFloat(v);
    } else if (n == "RELTOL") {
        t.Reltol = EngToFloat(v);
    } else if (n == "KCLTOL") {
        t.Kcltol = EngToFloat(v);
    } else if (n == "GMIN") {
        t.Gmin = EngToFloat(v);
    } else if (n == "IC") {
        t.Ic = v;
    } else if (n == "CMIN") {
        t.Cmin = EngToFloat(v);
    } else if (n == "OPTSTEP") {
        t.OptStep = on_text(v);
    } else if (n == "UIC") {
        // UIC may be written as a bare flag, so a missing value means on, unlike OPTSTEP, where an
        // empty value means off.
        t.UseInitialConditions = v.empty() || on_text(v);
    } else if (is_allowed(".TRAN", n)) {
        append_parameter(t.additionalParams, n, v);
    }
}

void apply_options(TSpiceOptions& o, std::string const& n, std::string const& v) {
    // These names are passed on with their value text unchanged. A name that belongs neither here
    // nor to the branches below is kept only if .OPTIONS allows it.
    static char const* const direct[] = {
        "ROUND_ABSTOL",  "ROUND_RELTOL", "MAXMOS_DIM", "CHECK_DCMAX", "FILTER",
        "TRAN_LIMITING", "IABSTOL",      "VABSTOL",    "RELTOL",      "GMIN"};
    if (std::find(std::begin(direct), std::end(direct), n) != std::end(direct)) {
        o.SetOptionValueByName(n, v);
    } else if (n == "NUMCPUS" && is_integer_text(v)) {
        o.SetOptionValueByName(
            "NUMCPUS", std::to_string(MiscUtil::GetSimulatorCpuCount(XSpice_Util::TextToInt(v))));
    } else if (is_allowed(".OPTIONS", n)) {
        append_parameter(o.additionalOptions, n, v);
    }
}

void apply_ac(TXSpiceNetlistSettings& s, std::string const& n, std::string const& v) {
    // The whole settings object is passed rather than only the AC part, because the tolerances
    // found in an .AC group are stored in the shared SpiceOptions.
    TACAnalysis& ac = s.ACAnalysis;
    if (n == "START") {
        ac.StartFreq = XSpice_Util::EngToFloat(v);
    } else if (n == "STOP") {
        ac.StopFreq = XSpice_Util::EngToFloat(v);
    } else if (n == "NP") {
        ac.TestPoints = XSpice_Util::TextToInt(v);
    } else if (n == "SCALE") {
        std::string const scale = XSpice_Util::UpperCase(v);
        // An unknown scale leaves the sweep type as it was, which is the one read from the stored
        // settings.
        if (scale == "LIN") {
            ac.SweepType = TSweepType::eLinearSweep;
        } else if (scale == "OCT") {
            ac.SweepType = TSweepType::eOctaveSweep;
        } else if (scale == "DEC") {
            ac.SweepType = TSweepType::eDecadeSweep;
        }
    } else if (n == "IABSTOL" || n == "VABSTOL" || n == "RELTOL" || n == "GMIN") {
        s.SpiceOptions.SetOptionValueByName(n, v);
    } else if (is_allowed(".AC", n)) {
        append_parameter(ac.AdditionalParams, n, v);
    }
}

// The font of a legend: 10 points when none is given.
int legend_font(TXMLLegendType const& legend) {
    int const size = legend.FontSize() == 0 ? 10 : legend.FontSize();
    TFontStyle const style = legend.FontStyle();
    return font_id(size, RotationDegrees(legend.Orientation()), false, style.Italic, style.Bold,
                   false, legend.FontName());
}

std::shared_ptr<sdk::ISch_Label> make_legend(TXMLLegendType const& legend, TLocation at) {
    auto label = make<sdk::ISch_Label>(TObjectId::eLabel);
    if (!label) {
        return nullptr;
    }
    // Used for the legends of symbols and of pins alike. The caller works out the location, since
    // the two use different vertical offsets, and then adds the label to its component or pin.
    label->SetState_Orientation(legend.Orientation());
    label->SetState_Location(at);
    label->SetState_Color(svg_color(legend.ColorText()));
    label->SetState_Text(legend.TextValue());
    label->SetState_OwnerPartId(1);
    label->SetState_EnableDraw(true);
    label->SetState_FontId(legend_font(legend));
    return label;
}

// A schematic component; false when the server made none.
bool import_component(sdk::ISch_Document& document, TXMLComponentType const& element,
                      TCreateSimModel const& model_importer,
                      std::vector<std::string>& plot_variables) {
    // A null component is reported as false, which makes ImportComponents stop altogether.
    // Problems with a single component are thrown instead, and cost only that component.
    auto component = make<sdk::ISch_Component>(TObjectId::eSchComponent);
    if (!component) {
        return false;
    }
    std::string const type = element.Type();
    component->SetState_CommentText("");
    if (type.find("GND") != std::string::npos) {
        component->SetState_DesignatorHidden(true);
    }
    component->SetState_LibReference(type);
    component->SetState_LibraryPath("");
    // This must come before the drawing calls below: PlaceSymbolPins and DrawSymbolLegends read
    // the location back from the component and add it to their own offsets.
    component->SetState_Location(position(element));

    // The first parameter is the model text the importer reads.
    auto const parameters = element.Parameters();
    for (std::size_t i = 1; i < parameters.Count(); ++i) {
        TXMLParameterType const p = parameters.Items(i);
        // A parameter without a name is called "Parameter" plus its index, so index 3 gives
        // "Parameter3". For the text, a value attribute takes precedence over the element's
        // content.
        std::string const name = p.HasAttribute("name") ? p.Text("name") : "Parameter" + p.Idx();
        std::string const text = p.HasAttribute("value") ? p.Value() : p.Content();
        component->AddSchParameter(name, text);
    }

    auto const images = element.Images();
    // Only the first symbol is drawn, and without one there is nothing to place, so the import of
    // this component ends here.
    if (images.Count() == 0) {
        throw design_file_error("the component has no symbol");
    }
    TXMLSymbolType const symbol = images.Items(0);
    DrawSymbolEllipses(*component, symbol);
    DrawSymbolRectangles(*component, symbol);
    DrawSymbolArcs(*component, symbol);
    DrawSymbolLines(*component, symbol);
    DrawSymbolLegends(*component, symbol);
    DrawSymbolPolylines(*component, symbol);
    DrawSymbolPolygons(*component, symbol);
    DrawSymbolPaths(*component, symbol);
    PlaceSymbolPins(*component, symbol);
    // The first label is needed twice: as free text on the document, and further down as the
    // designator text. Hence a symbol without labels is refused before either use.
    auto const labels = symbol.Labels();
    if (labels.Count() == 0) {
        throw design_file_error("the component's symbol has no label");
    }
    PlaceSymbolLabel(document, labels.Items(0));

    // The importer is optional, and an empty callable is skipped. It runs when the shapes and pins
    // are already on the component, and may add to the plot variables.
    if (model_importer) {
        model_importer(*component, element, plot_variables);
    }
    component->SetState_DesignatorText(labels.Items(0).TextValue());
    // The shapes and pins were added from the design's own coordinates without any rotation of
    // their own; the component's orientation is set once they are all there.
    component->SetState_Orientation(element.Orientation());
    if (!SimUtil::KeepHostStyles()) {
        component->SetState_DesignatorColor(0x800000);
        component->SetState_CommentColor(0x800000);
    }
    // Has to follow both the line drawing and the pin placement, because it compares the two.
    RemovePinDuplicateLines(*component);
    component->SetState_DesignatorHidden(true);
    component->UpdatePrimitivesAccessibility();
    // Registration comes last, so a component whose import throws part way does not enter the
    // document half built.
    document.RegisterSchObjectInContainer(component);
    return true;
}

// The elements two levels below every "analysis" element, in document order.
std::vector<TXMLElement> analysis_grandchildren(TXMLSchematicType const& design) {
    // The name of the middle level does not matter: passing nullptr to Children selects children
    // of any name. ImportSheetParameters turns the collected elements into sheet parameters.
    std::vector<TXMLElement> items;
    for (auto* analysis : design.Children("analysis")) {
        TXMLElement const a(design.Document(), analysis);
        for (auto* child : a.Children(nullptr)) {
            TXMLElement const c(design.Document(), child);
            for (auto* grandchild : c.Children(nullptr)) {
                items.emplace_back(design.Document(), grandchild);
            }
        }
    }
    return items;
}

// Rounds towards negative infinity, where C++ division rounds towards zero. For -3 / 2 the
// quotient is -1 with a remainder and differing signs, so the result is -2. Positions left of or
// below the origin thus round the same way as the others. The divisor must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

} // namespace

TSvgPointArray PolylinePoints(std::string_view text) {
    // Commas only separate X from Y here, so the points themselves have to be separated by blanks.
    return scan_points(text, false);
}

TSvgPointArray PolygonPoints(std::string_view text) {
    return scan_points(text, true);
}

TTitleSizes TitleSizes(std::int64_t width) {
    // An empty or reversed extent has no usable width and gets size 0 for both texts.
    if (width < 1) {
        return {0, 0};
    }
    struct row {
        std::int64_t upto;
        int first, second;
    };
    static constexpr row rows[] = {{1000, 12, 16}, {2000, 14, 18}, {3000, 16, 20}, {4000, 20, 24},
                                   {5000, 24, 28}, {6000, 28, 36}, {7000, 36, 48}};
    // The limits are inclusive and ascending, and the first row that fits decides: 1000 gives 12
    // and 16, 1001 already gives 14 and 18. Above 7000 no row fits and the largest pair is used.
    // New rows must keep the order.
    for (auto const& r : rows) {
        if (width <= r.upto) {
            return {r.first, r.second};
        }
    }
    return {48, 72};
}

std::int64_t NeededSheetSize(std::int64_t extent) {
    // Adds a fixed margin of 5000000 and then a fifth, and rounds down to whole millions. For an
    // extent of 7300000 this is 12300000 * 1.2 = 14760000, so the result is 14000000.
    double const needed = std::floor((static_cast<double>(extent) + 5000000.0) * 1.2 / 1000000.0);
    return static_cast<std::int64_t>(needed) * 1000000;
}

std::string TitleElementText(TXMLElement const& element) {
    // The element's content wins; the value attribute is read only when the content is empty.
    std::string text = element.Content();
    return text.empty() ? element.Text("value") : text;
}

void ImportWires(sdk::ISch_Document& document, TXMLSchematicType const& design) {
    auto const circuits = design.Circuits();
    for (std::size_t c = 0; c < circuits.Count(); ++c) {
        auto const wires = circuits.Items(c).Wires();
        for (std::size_t w = 0; w < wires.Count(); ++w) {
            TXMLWireType const element = wires.Items(w);
            // A wire the server cannot create is skipped and the rest still import, whereas
            // ImportComponents gives up at its first missing component.
            auto wire =
                make<sdk::ISch_Wire>(TObjectId::eWire, TObjectCreationMode::eCreate_GlobalCopy);
            if (!wire) {
                continue;
            }
            wire->SetState_LineWidth(sdk::TSize::eSmall);
            if (!SimUtil::KeepHostStyles()) {
                wire->SetState_Color(csWireColor);
            }
            TLocation const from{coord(element.X1()), coord(element.Y1())};
            wire->SetState_Location(from);
            // Vertices count from 1, and each has to be inserted before it is set. Clearing first
            // makes sure the wire ends up with exactly these two.
            wire->ClearAllVertices();
            wire->InsertVertex(1);
            wire->SetState_Vertex(1, from);
            wire->InsertVertex(2);
            wire->SetState_Vertex(2, {coord(element.X2()), coord(element.Y2())});
            document.RegisterSchObjectInContainer(wire);
        }
    }
    document.GraphicallyInvalidate();
}

void ImportComponents(sdk::ISch_Document& document, TXMLSchematicType const& design,
                      TCreateSimModel const& model_importer,
                      std::vector<std::string>& plot_variables) {
    auto const circuits = design.Circuits();
    for (std::size_t c = 0; c < circuits.Count(); ++c) {
        auto const components = circuits.Items(c).Components();
        for (std::size_t k = 0; k < components.Count(); ++k) {
            TXMLComponentType const element = components.Items(k);
            // The try block sits inside the loop, so a faulty component is reported in a message
            // box and the import goes on with the next one.
            try {
                int const type_id = element.TypeId();
                // The type number picks the kind of object: 2 and 3 become power objects, 4 a net
                // label, and everything else a full component.
                if (type_id == 2 || type_id == 3) {
                    PlacePowerObject(document, element);
                } else if (type_id == 4) {
                    PlaceNetLabel(document, element, plot_variables);
                } else if (!import_component(document, element, model_importer, plot_variables)) {
                    // No component from the server means the remaining ones are not tried either.
                    // This leaves the function at once, so the redraw at the end is skipped too.
                    return;
                }
            } catch (std::exception const& e) {
                std::string const type = element.Type();
                (void)Main_Voltaic::ShowMessage(sdk::et_message_box::error,
                                                std::string("An error\r\n") + e.what() + "\r\n" +
                                                    "occured while importing" + "\r\n" + type +
                                                    " - " + type);
            }
        }
    }
    document.GraphicallyInvalidate();
}

void PlacePowerObject(sdk::ISch_Document& document, TXMLComponentType const& component) {
    auto power = make<sdk::ISch_PowerObject>(TObjectId::ePowerObject);
    if (!power) {
        return;
    }
    int const o = component.Orientation();
    // The type decides between the two forms, whatever its letter case. A ground gets the fixed
    // text "GND" with its name hidden; any other power object shows the text of its first label,
    // and is not placed at all if it has none.
    if (text_util::upper(component.Type()) != "GROUND") {
        auto const label = first_label(component);
        if (!label) {
            return;
        }
        power->SetState_Text(label->TextValue());
        power->SetState_ShowNetName(true);
        // Reverses the sense of rotation: 1 becomes 7 % 4 = 3, 3 becomes 5 % 4 = 1, while 0 and 2
        // stay. Subtracting from 8 rather than 4 keeps the operand of % non-negative for values up
        // to 8.
        power->SetState_Orientation((8 - o) % 4);
        power->SetState_Style(sdk::TPowerObjectStyle::ePowerBar);
    } else {
        power->SetState_Text("GND");
        power->SetState_ShowNetName(false);
        // The same reversal with a further quarter turn for the ground symbol: 0 becomes 3, 1
        // becomes 2, and 3 becomes 0.
        power->SetState_Orientation((7 - o) % 4);
        power->SetState_Style(sdk::TPowerObjectStyle::ePowerGndPower);
    }
    power->SetState_Location(position(component));
    if (!SimUtil::KeepHostStyles()) {
        power->SetState_Color(128);
    }
    document.RegisterSchObjectInContainer(power);
}

void PlaceNetLabel(sdk::ISch_Document& document, TXMLComponentType const& component,
                   std::vector<std::string>& plot_variables) {
    auto net_label = make<sdk::ISch_NetLabel>(TObjectId::eNetLabel);
    if (!net_label) {
        return;
    }
    auto const label = first_label(component);
    if (!label) {
        return;
    }
    std::string const text = label->TextValue();
    net_label->SetState_Text(text);
    net_label->SetState_Location(position(component));
    // The label's text is also recorded as a plot variable, which TransferSimulationSettings later
    // makes active. This happens only once a label is certain to be placed.
    plot_variables.push_back(text);
    document.RegisterSchObjectInContainer(net_label);
}

TLocation GetPinLocation(TLocation component, TXMLPinType const& pin) {
    // The design gives the position of one pin end relative to the component, with Y pointing the
    // other way, hence the negation. The host location is the opposite end, one pin length away in
    // the direction given by Dir. For direction 0 with x = 500 and a length of 200 it is x = 300.
    std::int64_t const x = std::int64_t{coord(pin.PositionX())} + component.X;
    std::int64_t const y = std::int64_t{coord(-static_cast<double>(pin.PositionY()))} + component.Y;
    std::int64_t const l = coord(pin.Length());
    switch (pin.Dir()) {
    case 0:
        return {clamp32(x - l), clamp32(y)};
    case 1:
        return {clamp32(x), clamp32(y + l)};
    case 2:
        return {clamp32(x + l), clamp32(y)};
    case 3:
        return {clamp32(x), clamp32(y - l)};
    default:
        // An unknown direction gives the sheet origin, not the component's location.
        return {0, 0};
    }
}

void PlaceSymbolPins(sdk::ISch_Component& component, TXMLSymbolType const& symbol) {
    auto const pins = symbol.Pins();
    for (std::size_t i = 0; i < pins.Count(); ++i) {
        TXMLPinType const element = pins.Items(i);
        auto pin = make<sdk::ISch_Pin>(TObjectId::ePin, TObjectCreationMode::eCreate_GlobalCopy);
        if (!pin) {
            continue;
        }
        // The design has one text per pin, which serves as both name and designator; the two show
        // flags decide separately which of them is visible.
        std::string const text = element.PinText();
        pin->SetState_Name(text);
        pin->SetState_ShowName(element.ShowName());
        pin->SetState_Designator(text);
        pin->SetState_ShowDesignator(element.ShowNumber());
        pin->SetState_PinLength(coord(element.Length()));
        pin->SetState_Location(GetPinLocation(component.GetState_Location(), element));
        pin->SetState_OwnerPartId(1);
        int const dir = element.Dir();
        // Directions 1 and 3 change places because the vertical axis is reversed. This agrees with
        // GetPinLocation: for direction 1 the location is at y + l and the orientation is 3, so
        // the pin runs back down to y. RemovePinDuplicateLines relies on this pairing.
        pin->SetState_Orientation(dir == 1 ? 3 : dir == 3 ? 1 : dir);
        PlacePinLegends(*pin, component.GetState_Location(), element);
        component.AddSchObject(pin);
    }
}

void PlacePinLegends(sdk::ISch_Pin& pin, TLocation component, TXMLPinType const& design_pin) {
    auto const legends = design_pin.Legends();
    for (std::size_t i = 0; i < legends.Count(); ++i) {
        TXMLLegendType const legend = legends.Items(i);
        // Pin legends sit 120 mils lower than their design position: a PositionY of 20 gives 200 -
        // 120 = 80 mils above the component's location. Legends of the symbol itself have no such
        // shift.
        TLocation const at = offset(component, coord(legend.PositionX()),
                                    SimUtil::MilsToCoord(10.0 * legend.PositionY() - 120.0));
        if (auto label = make_legend(legend, at)) {
            pin.AddSchObject(label);
        }
    }
}

void DrawSymbolLegends(sdk::ISch_Component& component, TXMLSymbolType const& symbol) {
    auto const legends = symbol.Legends();
    for (std::size_t i = 0; i < legends.Count(); ++i) {
        TXMLLegendType const legend = legends.Items(i);
        TLocation const at = offset(component.GetState_Location(), coord(legend.PositionX()),
                                    coord(legend.PositionY()));
        if (auto label = make_legend(legend, at)) {
            component.AddSchObject(label);
        }
    }
}

void PlaceSymbolLabel(sdk::ISch_Document& document, TXMLTextType const& label) {
    auto text = make<sdk::ISch_Label>(TObjectId::eLabel);
    if (!text) {
        return;
    }
    int const o = label.Orientation();
    // The label becomes free text on the document, not a part of the component, so its design
    // position is used without adding the component's location. It is lowered by 100 mils.
    text->SetState_Orientation(o);
    text->SetState_Location(
        {coord(label.PositionX()), SimUtil::MilsToCoord(10.0 * label.PositionY() - 100.0)});
    text->SetState_Color(svg_color(label.ColorText()));
    text->SetState_Text(label.TextValue());
    text->SetState_OwnerPartId(1);
    text->SetState_EnableDraw(true);
    text->SetState_FontId(font_id(10, RotationDegrees(o), false, false, false, false, ""));
    document.RegisterSchObjectInContainer(text);
}

void DrawSymbolLines(sdk::ISch_Component& component, TXMLSymbolType const& symbol) {
    // Draws a line as a polyline whose first two slots are filled. Pins drawn over such a line are
    // the reason for RemovePinDuplicateLines.
    for_shapes<TXMLLineType>(symbol, et_shape_kind::line, [&](TXMLLineType const& line) {
        TSvgPointArray p = cleared();
        p[0] = SimUtil::SetPoint(line.X1(), line.Y1());
        p[1] = SimUtil::SetPoint(line.X2(), line.Y2());
        (void)SimUtil::DrawPolyline(component, p, {0, 0}, line.StrokeWidth(),
                                    svg_color(line.ColorText()));
    });
}

void DrawSymbolRectangles(sdk::ISch_Component& component, TXMLSymbolType const& symbol) {
    for_shapes<TXMLRectType>(symbol, et_shape_kind::rectangle, [&](TXMLRectType const& rect) {
        TSvgPointArray p = cleared();
        p[0] = SimUtil::SetPoint(rect.X1(), rect.Y1());
        p[1] = SimUtil::SetPoint(rect.X2(), rect.Y2());
        sdk::TColor const color = svg_color(rect.ColorText());
        sdk::TColor const fill = svg_color(rect.Fill());
        // Both radii must be positive for rounded corners; if either is zero the plain rectangle
        // is drawn.
        if (rect.Rx() > 0 && rect.Ry() > 0) {
            SimUtil::DrawRoundRectangle(component, p, {0, 0}, rect.StrokeWidth(), color, fill,
                                        rect.Rx(), rect.Ry());
        } else {
            SimUtil::DrawRectangle(component, p, {0, 0}, rect.StrokeWidth(), color, fill);
        }
    });
}

void DrawSymbolEllipses(sdk::ISch_Component& component, TXMLSymbolType const& symbol) {
    for_shapes<TXMLEllipseType>(symbol, et_shape_kind::ellipse, [&](TXMLEllipseType const& e) {
        TSvgPointArray p = cleared();
        // Only the first point goes through SetPoint; X2 and Y2 are handed over as they are, as
        // the last two arguments.
        p[0] = SimUtil::SetPoint(e.X1(), e.Y1());
        SimUtil::DrawEllipse(component, p, {0, 0}, e.LineWidth(), svg_color(e.ColorText()),
                             svg_color(e.Fill()), e.X2(), e.Y2());
    });
}

void DrawSymbolArcs(sdk::ISch_Component& component, TXMLSymbolType const& symbol) {
    for_shapes<TXMLArcType>(symbol, et_shape_kind::arc, [&](TXMLArcType const& arc) {
        auto const v = arc.Values();
        TSvgPointArray p = cleared();
        p[0] = SimUtil::SetPoint(v[0], v[1]);
        p[1] = SimUtil::SetPoint(v[2], v[3]);
        p[3] = SimUtil::SetPoint(v[4], v[5]);
        SimUtil::DrawArc(component, p, {0, 0}, arc.Width(), svg_color(arc.ColorText()));
    });
}

void DrawSymbolPolylines(sdk::ISch_Component& component, TXMLSymbolType const& symbol) {
    for_shapes<TXMLPolylineType>(symbol, et_shape_kind::polyline, [&](TXMLPolylineType const& s) {
        (void)SimUtil::DrawPolyline(component, PolylinePoints(s.Points()), {0, 0}, s.StrokeWidth(),
                                    svg_color(s.ColorText()));
    });
}

void DrawSymbolPolygons(sdk::ISch_Component& component, TXMLSymbolType const& symbol) {
    for_shapes<TXMLPolygonType>(symbol, et_shape_kind::polygon, [&](TXMLPolygonType const& s) {
        // Polygon text goes through PolygonPoints because its coordinates may be separated by
        // commas throughout, which PolylinePoints would read as one point.
        SimUtil::DrawPolygon(component, PolygonPoints(s.Points()), {0, 0}, s.StrokeWidth(),
                             svg_color(s.ColorText()), svg_color(s.Fill()));
    });
}

void RemovePinDuplicateLines(sdk::ISch_Component& component) {
    auto const objects = component.GetState_SchObjects();
    for (auto const& object : objects) {
        auto const pin = std::dynamic_pointer_cast<sdk::ISch_Pin>(object);
        if (!pin) {
            continue;
        }
        // Finds the far end of the pin from its location, length and orientation. A pin at (0,0)
        // with length 300 and orientation 2 ends at (-300,0). For any other orientation value the
        // end stays equal to the location.
        TLocation const at = pin->GetState_Location();
        std::int64_t const l = pin->GetState_PinLength();
        TLocation end = at;
        switch (pin->GetState_Orientation()) {
        case 0:
            end = offset(at, l, 0);
            break;
        case 1:
            end = offset(at, 0, l);
            break;
        case 2:
            end = offset(at, -l, 0);
            break;
        case 3:
            end = offset(at, 0, -l);
            break;
        default:
            break;
        }
        for (auto const& other : component.GetState_SchObjects()) {
            auto const line = std::dynamic_pointer_cast<sdk::ISch_Polyline>(other);
            // Only polylines of exactly two vertices are candidates, so longer outlines that pass
            // along a pin are kept.
            if (!line || line->GetState_VerticesCount() != 2) {
                continue;
            }
            TLocation const a = line->GetState_Vertex(1);
            TLocation const b = line->GetState_Vertex(2);
            // The line may run either way, but both ends must match to the exact host unit; a line
            // that is longer, shorter or slightly shifted stays.
            if ((a == at && b == end) || (a == end && b == at)) {
                component.RemoveSchObject(other);
            }
        }
    }
}

void ImportSheetParameters(sdk::ISch_Document& document, TXMLSchematicType const& design) {
    auto const items = analysis_grandchildren(design);
    for (auto const& object : document.GetState_SchObjects()) {
        auto const parameter = std::dynamic_pointer_cast<sdk::ISch_Parameter>(object);
        if (!parameter) {
            continue;
        }
        // Existing parameters with a name about to be written are removed first, ignoring case, so
        // that a repeated import replaces them instead of piling up copies. Doing this after the
        // loop below would remove the new ones as well.
        bool const replaced = std::any_of(items.begin(), items.end(), [&](TXMLElement const& e) {
            return host::platform::equal_no_case(parameter->GetState_Name(),
                                                 "Parameter" + e.Text("idx"));
        });
        if (replaced) {
            document.RemoveSchObject(object);
        }
    }
    for (auto const& e : items) {
        auto parameter = make<sdk::ISch_Parameter>(TObjectId::eParameter);
        if (!parameter) {
            continue;
        }
        parameter->SetState_Name("Parameter" + e.Text("idx"));
        parameter->SetState_Text(e.Text("value"));
        document.RegisterSchObjectInContainer(parameter);
    }
}

void PlaceTitleTexts(sdk::ISch_Document& document, TXMLSchematicType const& design) {
    sdk::TCoordRect const r = document.GetState_BoundingRectangle();
    // Edges are rounded down to multiples of 10 design units. With Left = -1500000 and Right =
    // 2500000 this gives left = -20, right = 20 and width = 40. The rectangle is read once before
    // any text is placed, so the titles do not shift each other.
    std::int64_t const left = 10 * floor_div(r.Left, 1000000);
    std::int64_t const right = 10 * floor_div(r.Right, 1000000);
    std::int64_t const width = right - left;
    TTitleSizes const sizes = TitleSizes(width);
    auto const circuits = design.Circuits();
    for (std::size_t c = 0; c < circuits.Count(); ++c) {
        TXMLCircuitType const circuit = circuits.Items(c);
        for (auto* node : circuit.Children(nullptr)) {
            TXMLElement const e(design.Document(), node);
            std::string const text = TitleElementText(e);
            // Any child of a circuit may be met here, so the id selects the title elements, and
            // those without text are skipped.
            if (e.Text("id") != "T_123456" || text.empty()) {
                continue;
            }
            std::string const font =
                e.HasAttribute("fontname") ? e.Text("fontname") : "Times New Roman";
            bool const bold = e.HasAttribute("bold") && e.Boolean("bold");
            bool const italic = e.HasAttribute("italic") && e.Boolean("italic");
            bool const underline = e.HasAttribute("underline") && e.Boolean("underline");
            if (text.find("(Exported ") != std::string::npos) {
                // The centre is (2 * left + width) / 2, rounded down: for left = -20 and width =
                // 40 it is 0. This text takes the second, larger size of the pair, while the other
                // titles take the first and end at the right edge.
                PlaceTitleText(document, text, static_cast<int>(floor_div(2 * left + width, 2)), 40,
                               sdk::TTextJustification::eJustify_TopCenter, bold, italic, underline,
                               font, sizes.Second, 0, e.Text("color"));
            } else {
                PlaceTitleText(document, text + "-D" + "1.52", static_cast<int>(right), 40,
                               sdk::TTextJustification::eJustify_TopRight, bold, italic, underline,
                               font, sizes.First, 0, e.Text("color"));
            }
        }
    }
}

void PlaceTitleText(sdk::ISch_Document& document, std::string const& text, int X, int Y,
                    sdk::TTextJustification justification, bool bold, bool italic, bool,
                    std::string const& font_name, int size, int orientation,
                    std::string const& color) {
    auto label = make<sdk::ISch_Label>(TObjectId::eLabel);
    if (!label) {
        return;
    }
    label->SetState_Orientation(orientation);
    // X and Y are design units and go through coord, so a Y of 40 is 400 mils. The justification
    // says which point of the text lies there.
    label->SetState_Location({coord(X), coord(Y)});
    label->SetState_Color(svg_color(color));
    label->SetState_Justification(justification);
    label->SetState_Text(text);
    label->SetState_EnableDraw(true);
    label->SetState_FontId(
        font_id(size, RotationDegrees(orientation), false, italic, bold, false, font_name));
    document.RegisterSchObjectInContainer(label);
}

void PlaceLogo(sdk::ISch_Document& document) {
    auto image = make<sdk::ISch_Image>(TObjectId::eImage);
    if (!image) {
        return;
    }
    image->SetState_FileName(Main_Voltaic::GetLogoFileName());
    image->SetState_KeepAspect(true);
    // The left edge is rounded down to a step of 1000000 host units, and each step counts as 100
    // mils: an edge at -1500000 gives -2 and so -200 mils. The image's Y is the sheet's zero line.
    std::int64_t const left = floor_div(document.GetState_BoundingRectangle().Left, 1000000);
    image->SetState_Location({SimUtil::MilsToCoord(100.0 * static_cast<double>(left)), 0});
    document.RegisterSchObjectInContainer(image);
}

void FitSheetToDrawing(sdk::ISch_Document& document) {
    sdk::TCoordRect r = document.GetState_BoundingRectangle();
    // The differences are formed in 64 bits, since two 32-bit edges of opposite sign can lie
    // further apart than 32 bits can express.
    std::int64_t const need_x = NeededSheetSize(std::int64_t{r.Right} - r.Left);
    std::int64_t const need_y = NeededSheetSize(std::int64_t{r.Top} - r.Bottom);
    // Reads the sheet size afresh at each call. It is therefore meaningful only after
    // UpdateDocumentProperties has applied the style set before it.
    auto small = [&] {
        return document.GetState_SheetSizeX() < need_x || document.GetState_SheetSizeY() < need_y;
    };
    document.SetState_SheetStyle(sdk::TSheetStyle::eSheetA4);
    document.UpdateDocumentProperties();
    // Tries the numbered styles in ascending order and stops at the first that is large enough in
    // both directions. If none is, the last one tried stays as the base for the custom size below.
    for (int style = 1; style <= 9 && small(); ++style) {
        document.SetState_SheetStyle(static_cast<sdk::TSheetStyle>(style));
        document.UpdateDocumentProperties();
    }
    // Widens the sheet only, keeping the height read beforehand. The height check that follows
    // does the reverse and reads the width after the update, so a width set here is preserved when
    // both directions are too small.
    if (document.GetState_SheetSizeX() < need_x) {
        std::int32_t const height = document.GetState_SheetSizeY();
        document.SetState_UseCustomSheet(true);
        document.SetState_CustomX(clamp32(need_x));
        document.SetState_CustomY(height);
        document.UpdateDocumentProperties();
    }
    if (document.GetState_SheetSizeY() < need_y) {
        std::int32_t const width = document.GetState_SheetSizeX();
        document.SetState_UseCustomSheet(true);
        document.SetState_CustomX(width);
        document.SetState_CustomY(clamp32(need_y));
        document.UpdateDocumentProperties();
    }
    // The rectangle is read again and the drawing is moved by the distance between the two
    // centres. For a sheet 1000 wide and a drawing from 100 to 500, that is 500 - 300 = 200. The
    // sums are made in double, so they cannot overflow.
    r = document.GetState_BoundingRectangle();
    double const dx = document.GetState_SheetSizeX() / 2.0 - (double{1.0} * r.Left + r.Right) / 2.0;
    double const dy = document.GetState_SheetSizeY() / 2.0 - (double{1.0} * r.Bottom + r.Top) / 2.0;
    document.MoveByXY(clamp32(std::llround(dx)), clamp32(std::llround(dy)));
    document.GraphicallyInvalidate();
}

void AlignToGrid(sdk::ISch_Document& document) {
    // At 10000 host units to the mil, the factor used in JoinWiresToPins, this is a grid of 50
    // mils. It has to be set before the alignment, which works on the selection; that is why
    // everything is selected first and released afterwards.
    document.SetState_SnapGridSize(500000);
    document.GraphicallyInvalidate();
    document.SelectAll();
    document.AlignSelectionToGrid();
    document.DeselectAll();
}

bool FindNetlistOutputer(sdk::IProject const& project) {
    return project.DM_HasOutputGenerator(csNetlistOutput);
}

std::string GetOutputConfigurationParameter(sdk::IProject& project) {
    std::optional<std::string> value;
    // There is no early exit, so if the name occurs more than once the last entry wins.
    for (auto const& p : project.DM_OutputGeneratorParameters(csNetlistOutput)) {
        if (host::platform::equal_no_case(p.name, csConfigurationParameter)) {
            value = p.value;
        }
    }
    // Reading has a side effect: a missing parameter is created in the project, so it exists from
    // then on.
    if (!value) {
        (void)project.DM_SetOutputGeneratorParameter(csNetlistOutput, csConfigurationParameter, "");
        value = std::string();
    }
    return *value;
}

std::string TransferSimulationSettings(std::string_view stored, TXMLSchematicType const& design,
                                       std::vector<std::string> const& plot_variables) {
    TXSpiceNetlistSettings settings;
    // The stored settings come first and the design is laid over them, so whatever the design does
    // not mention keeps its stored value.
    settings.Import_FromParameters(stored);
    for (auto const& v : plot_variables) {
        (void)settings.ActivePlotVariables.Add(v);
    }
    // All four analyses are switched off, and only those the design has parameters for come back
    // on. Otherwise an analysis enabled by an earlier import would stay active. Nothing below
    // enables the operating point or the DC sweep again.
    settings.OpPoint.Enabled = false;
    settings.Transient.Enabled = false;
    settings.ACAnalysis.Enabled = false;
    settings.DCSweep.Enabled = false;
    auto const analyses = design.Analyses();
    for (std::size_t a = 0; a < analyses.Count(); ++a) {
        auto const simulations = analyses.Items(a).Simulations();
        for (std::size_t s = 0; s < simulations.Count(); ++s) {
            auto const parameters = simulations.Items(s).Parameters();
            for (std::size_t k = 0; k < parameters.Count(); ++k) {
                TXMLSimParameterType const p = parameters.Items(k);
                std::string const n = XSpice_Util::UpperCase(p.Name());
                std::string const v = p.Value();
                std::string const g = XSpice_Util::UpperCase(p.Group());
                // A single parameter in the group is enough to enable the transient analysis, even
                // one whose name apply_transient does not keep. The .AC group works the same way.
                if (g == ".TRAN") {
                    settings.Transient.Enabled = true;
                    apply_transient(settings.Transient, n, v);
                } else if (g == ".OPTIONS") {
                    apply_options(settings.SpiceOptions, n, v);
                } else if (g == "GENERAL") {
                    if (n == "SIMULATOR") {
                        settings.Simulator = v;
                    } else if (n == "SIMINCLUDELIBS") {
                        settings.SimIncludeLibs = v;
                    }
                } else if (g == ".AC") {
                    settings.ACAnalysis.Enabled = true;
                    apply_ac(settings, n, v);
                }
            }
        }
    }
    std::string text;
    settings.Export_ToParameters(text);
    return text;
}

void TransferSimulationSettings(sdk::IProject& project, TXMLSchematicType const& design,
                                std::vector<std::string> const& plot_variables) {
    // Without the generator there is no place to keep the settings, and the project is left
    // unchanged. With it, this reads the stored string, merges the design into it and writes the
    // result back.
    if (!FindNetlistOutputer(project)) {
        return;
    }
    std::string const stored = GetOutputConfigurationParameter(project);
    (void)project.DM_SetOutputGeneratorParameter(
        csNetlistOutput, csConfigurationParameter,
        TransferSimulationSettings(stored, design, plot_variables));
}

void JoinWiresToPins(sdk::ISch_Document& document) {
    // The design's wires: joining wires added here are not joined again.
    std::vector<std::shared_ptr<sdk::ISch_Wire>> wires;
    std::vector<std::shared_ptr<sdk::ISch_Component>> components;
    for (auto const& object : document.GetState_SchObjects()) {
        if (auto w = std::dynamic_pointer_cast<sdk::ISch_Wire>(object)) {
            wires.push_back(std::move(w));
        } else if (auto c = std::dynamic_pointer_cast<sdk::ISch_Component>(object)) {
            components.push_back(std::move(c));
        }
    }
    // Comparisons are done in whole mils, and the division drops any fraction: 1234567 host units
    // become 123.
    auto mils = [](TLocation l) { return TLocation{l.X / 10000, l.Y / 10000}; };
    auto near = [](TLocation a, TLocation b) {
        // Near means less than 50 mils on each axis separately: a difference of 49 counts, 50 does
        // not. This limit and the cell size in cell_of belong together; a larger limit would need
        // larger cells or a wider search.
        return std::llabs(std::int64_t{a.X} - b.X) < 50 && std::llabs(std::int64_t{a.Y} - b.Y) < 50;
    };
    // Each pin takes the first wire (in document order) with an end near it, its first vertex
    // before its second. The ends are indexed by 50 mil cells: a near end lies in the pin's cell
    // or one of the eight around it, so each pin looks at a few wires instead of all of them.
    struct ends {
        TLocation v1;
        TLocation v2;
    };
    std::vector<ends> at_mils;
    at_mils.reserve(wires.size());
    auto cell_of = [](TLocation p) {
        // Rounds down for negative values too, so that cells are 50 mils wide on both sides of
        // zero: -1 and -50 fall into cell -1, and -51 into cell -2.
        auto floor50 = [](std::int64_t v) { return v >= 0 ? v / 50 : -((-v + 49) / 50); };
        return std::pair<std::int64_t, std::int64_t>{floor50(p.X), floor50(p.Y)};
    };
    auto key = [](std::int64_t cx, std::int64_t cy) {
        // Packs both cell numbers into one key. Narrowing cy to 32 bits first matters: a negative
        // value extended to 64 bits would flip the upper half, which holds cx.
        return (static_cast<std::uint64_t>(cx) << 32) ^ static_cast<std::uint32_t>(cy);
    };
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells;
    for (std::size_t i = 0; i < wires.size(); ++i) {
        ends const e{mils(wires[i]->GetState_Vertex(1)), mils(wires[i]->GetState_Vertex(2))};
        at_mils.push_back(e);
        for (TLocation const v : {e.v1, e.v2}) {
            auto const [cx, cy] = cell_of(v);
            std::vector<std::size_t>& list = cells[key(cx, cy)];
            // Wires are entered in ascending order, so comparing with the last entry is enough to
            // list a wire once when both of its ends lie in the same cell.
            if (list.empty() || list.back() != i) {
                list.push_back(i);
            }
        }
    }
    for (auto const& component : components) {
        for (auto const& object : component->GetState_SchObjects()) {
            auto const pin = std::dynamic_pointer_cast<sdk::ISch_Pin>(object);
            if (!pin) {
                continue;
            }
            TLocation const at = mils(pin->GetState_Location());
            auto const [px, py] = cell_of(at);
            // The number of wires stands for "none found", as no valid index reaches it.
            std::size_t first = wires.size();
            for (std::int64_t dx = -1; dx <= 1; ++dx) {
                for (std::int64_t dy = -1; dy <= 1; ++dy) {
                    auto const it = cells.find(key(px + dx, py + dy));
                    if (it == cells.end()) {
                        continue;
                    }
                    for (std::size_t const i : it->second) {
                        // The nine cells are visited by position, not in wire order, so the lowest
                        // index is kept: if wire 7 is found first and wire 3 in a later cell, wire
                        // 3 wins.
                        if (i < first && (near(at_mils[i].v1, at) || near(at_mils[i].v2, at))) {
                            first = i;
                        }
                    }
                }
            }
            if (first < wires.size()) {
                ends const& e = at_mils[first];
                // When both ends of the wire are near the pin, the first vertex is used.
                AddJoiningWire(document, near(e.v1, at) ? e.v1 : e.v2, at);
            }
        }
    }
    document.GraphicallyInvalidate();
}

void AddJoiningWire(sdk::ISch_Document& document, TLocation from_mils, TLocation to_mils) {
    auto wire = make<sdk::ISch_Wire>(TObjectId::eWire, TObjectCreationMode::eCreate_GlobalCopy);
    if (!wire) {
        return;
    }
    auto host = [](TLocation l) {
        // Scales mils back to host units. What the division in JoinWiresToPins dropped is not
        // restored, so the joining wire runs between whole mil positions: 1234567 comes back as
        // 1230000.
        return TLocation{clamp32(std::int64_t{l.X} * 10000), clamp32(std::int64_t{l.Y} * 10000)};
    };
    wire->SetState_LineWidth(sdk::TSize::eSmall);
    // Same width and colour rule as in ImportWires, so joining wires look like those of the
    // design.
    if (!SimUtil::KeepHostStyles()) {
        wire->SetState_Color(csWireColor);
    }
    wire->ClearAllVertices();
    wire->SetState_Location(host(from_mils));
    wire->InsertVertex(1);
    wire->SetState_Vertex(1, host(from_mils));
    wire->InsertVertex(2);
    wire->SetState_Vertex(2, host(to_mils));
    document.RegisterSchObjectInContainer(wire);
}

} // namespace lumenta
