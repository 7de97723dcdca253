// The connector's design file reader: the input is a design file. Every accessor of every
// element is read; a file is either read or refused with a design_file_error, and an attribute
// that should be a number and is none raises a conversion_error, never anything else.
#include <lumenta/design_import.h>
#include <lumenta/errors.h>
#include <lumenta/rt_lumenta.h>
#include <lumenta/sch_sim_import.h>

#include <cstdint>
#include <string>

namespace {

using namespace lumenta;

// Gives every value read a use. The total is never examined, and since it is unsigned, negative
// values and large sums simply wrap.
std::size_t sink = 0;

// A component that only carries its library reference, for the model rules.
class bare_component : public host::sdk::ISch_Component {
public:
    host::sdk::TObjectId ObjectId() const override { return {}; }
    host::sdk::TLocation GetState_Location() const override { return {}; }
    void SetState_Location(host::sdk::TLocation) override {}
    host::sdk::TColor GetState_Color() const override { return 0; }
    void SetState_Color(host::sdk::TColor) override {}
    host::sdk::TColor GetState_AreaColor() const override { return 0; }
    void SetState_AreaColor(host::sdk::TColor) override {}
    void SetState_OwnerPartId(int) override {}
    // The one getter with a value to give; the others return defaults, and the setters discard
    // what they get.
    std::string GetState_LibReference() const override { return reference; }
    void AddSchObject(std::shared_ptr<host::sdk::ISch_GraphicalObject> const&) override {}
    std::string reference;
};

// Each accessor under its own guard, so that one bad attribute does not hide the others.
template <class F> void read(F const& f) {
    // The guard covers one lambda: when an accessor in a sum throws, the whole sum is lost and
    // sink stays unchanged, because the addition comes after f returns. Accessors that must not
    // hide each other therefore need separate calls. Only conversion_error is swallowed; any other
    // exception goes on to the caller.
    try {
        sink += static_cast<std::size_t>(f());
    } catch (conversion_error const&) {
    }
}

// Reads what all shapes share, then asks Typed for the specific element and picks its accessors by
// dynamic_cast. A null result or a type not listed matches no branch, so nothing more is read.
void read_shape(TXMLSvgType const& shape) {
    // The leading 0LL makes every addition in the sum a long long one, so int values taken from a
    // file, such as 2147483647 and 1, cannot overflow. The other sums start the same way.
    read([&] { return 0LL + shape.Width() + shape.Height() + shape.Color(); });
    // Held until the end of the function, since the pointers in the branches below point into this
    // object.
    auto const typed = shape.Typed();
    if (auto const* line = dynamic_cast<TXMLLineType const*>(typed.get())) {
        read([&] {
            return 0LL + line->X1() + line->Y1() + line->X2() + line->Y2() + line->StrokeWidth();
        });
        // Texts are added outside the guard: they involve no number, so a conversion_error from
        // one of them is not swallowed here.
        sink += line->Fill().size() + line->ColorText().size();
    } else if (auto const* rect = dynamic_cast<TXMLRectType const*>(typed.get())) {
        read([&] {
            return 0LL + rect->X2() + rect->Y2() + rect->Rx() + rect->Ry() + rect->StrokeWidth();
        });
    } else if (auto const* ellipse = dynamic_cast<TXMLEllipseType const*>(typed.get())) {
        read([&] { return 0LL + ellipse->X1() + ellipse->LineWidth(); });
    } else if (auto const* circle = dynamic_cast<TXMLCircleType const*>(typed.get())) {
        read([&] {
            return 0LL + circle->Cx() + circle->Cy() + circle->R() + circle->StrokeWidth();
        });
    } else if (auto const* arc = dynamic_cast<TXMLArcType const*>(typed.get())) {
        // Index 5 needs Values to hold at least six entries, whatever the attribute contains.
        read([&] { return 0LL + arc->Values()[5] + arc->Width(); });
    } else if (auto const* path = dynamic_cast<TXMLPathType const*>(typed.get())) {
        sink += path->D().size() + path->StrokeLinecap().size();
        read([&] { return 0LL + path->StrokeWidth(); });
    } else if (auto const* points = dynamic_cast<TXMLPointsShape const*>(typed.get())) {
        sink += points->Points().size();
        read([&] { return 0LL + points->StrokeWidth(); });
    } else if (auto const* text = dynamic_cast<TXMLTextType const*>(typed.get())) {
        read([&] { return 0LL + text->Orientation() + text->PositionX() + text->PositionY(); });
        // A text may have no span, so the result is tested before use.
        if (auto const span = text->Tspan()) {
            sink += span->Value().size();
            read([&] { return 0LL + span->X() + span->Y() + span->YOffset() + span->FontSize(); });
        }
    }
}

void read_legends(TXMLLegendTypeList const& legends) {
    for (std::size_t i = 0; i < legends.Count(); ++i) {
        TXMLLegendType const legend = legends.Items(i);
        sink += legend.TextValue().size() + legend.FontName().size();
        read([&] { return 0LL + legend.FontSize() + legend.Orientation() + legend.PositionY(); });
        // A call of its own, so that a bad font size or position above does not keep the style
        // from being read.
        read([&] { return legend.FontStyle().Bold ? 1 : 0; });
    }
}

// Walks one image from top to bottom: pins with their legends, shapes, labels, the legends of the
// image itself and the hot zones. Empty lists just skip their loop.
void read_symbol(TXMLSymbolType const& image) {
    sink += image.Name().size();
    auto const pins = image.Pins();
    for (std::size_t i = 0; i < pins.Count(); ++i) {
        TXMLPinType const pin = pins.Items(i);
        sink += pin.Number().size() + pin.PinText().size();
        read([&] { return 0LL + pin.PositionX() + pin.PositionY() + pin.Dir() + pin.Length(); });
        read([&] { return pin.ShowName() ? 1 : 0; });
        read_legends(pin.Legends());
    }
    auto const shapes = image.Shapes();
    for (std::size_t i = 0; i < shapes.Count(); ++i) {
        read_shape(shapes.Items(i));
    }
    auto const labels = image.Labels();
    for (std::size_t i = 0; i < labels.Count(); ++i) {
        // A label is read twice, first as a general shape through Typed and then directly as a
        // text element, so both ways to the same attributes are run.
        read_shape(labels.Items(i));
        TXMLTextType const label = labels.Items(i);
        read([&] { return 0LL + label.Orientation() + label.PositionY(); });
    }
    read_legends(image.Legends());
    auto const zones = image.HotZones();
    for (std::size_t i = 0; i < zones.Count(); ++i) {
        TXMLHotZoneType const zone = zones.Items(i);
        read([&] { return 0LL + zone.X1() + zone.Y2(); });
    }
}

} // namespace

// Loads the text from memory and walks the result: circuits with their components and wires first,
// then the analyses. The try block surrounds the walk as well as the load, so a design_file_error
// raised late also counts as a refusal and skips the rest of the file.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    // The size is passed along, so zero bytes in the input stay part of the text.
    std::string const text(reinterpret_cast<char const*>(data), size);
    try {
        TXMLSchematicType const s = LoadSchematicText(text, "/fuzz/design.xml");
        auto const versions = ExportToolVersions(s);
        sink += versions.first.size() + versions.second.size();
        // One importer serves all components of the file, so whatever it keeps from one is there
        // when the next is handled.
        TSchSimImporter importer("/fuzz/design.SchDoc");
        auto const circuits = s.Circuits();
        for (std::size_t c = 0; c < circuits.Count(); ++c) {
            TXMLCircuitType const circuit = circuits.Items(c);
            auto const components = circuit.Components();
            for (std::size_t i = 0; i < components.Count(); ++i) {
                TXMLComponentType const component = components.Items(i);
                sink += component.Type().size() + component.Display().size();
                // Type numbers, position and orientation are read in separate calls, so a bad
                // value in one group leaves the others covered.
                read([&] {
                    return 0LL + component.TypeId() + component.MacroType() + component.NodeMatch();
                });
                read([&] { return 0LL + component.PositionX() + component.PositionY(); });
                read(
                    [&] { return 0LL + component.Orientation() + (component.Mirrored() ? 1 : 0); });
                auto const images = component.Images();
                for (std::size_t k = 0; k < images.Count(); ++k) {
                    read_symbol(images.Items(k));
                }
                auto const parameters = component.Parameters();
                for (std::size_t k = 0; k < parameters.Count(); ++k) {
                    sink += parameters.Items(k).Idx().size() + parameters.Items(k).Value().size();
                }
                // The model rules read the type, the ids, the first parameter's text and the
                // pins; no host is there, so nothing is attached or written.
                read([&] {
                    // Component, detail and plot list are new for each call, so results cannot run
                    // over from one component to the next.
                    bare_component bare;
                    // Must be set before the call below, because the library reference is the only
                    // real data this object offers.
                    bare.reference = component.Type();
                    TModelDetail detail;
                    std::vector<std::string> plots;
                    // Both results are accepted, as a component may have no model. A
                    // conversion_error from inside ends only this lambda, and the loop goes on
                    // with the next component.
                    bool const made = importer.FillModelDetail(bare, component, detail, plots);
                    return 0LL + (made ? 1 : 0) +
                           static_cast<long long>(detail.SimPortMap.size() +
                                                  detail.ModelParameters.size());
                });
            }
            auto const wires = circuit.Wires();
            for (std::size_t i = 0; i < wires.Count(); ++i) {
                TXMLWireType const wire = wires.Items(i);
                read([&] { return 0LL + wire.X1() + wire.Y1() + wire.X2() + wire.Y2(); });
            }
        }
        // Analyses hang on the schematic and not on a circuit, hence a walk of their own.
        // Parameter names and values are read as plain text, so no guard is needed.
        auto const analyses = s.Analyses();
        for (std::size_t a = 0; a < analyses.Count(); ++a) {
            auto const sims = analyses.Items(a).Simulations();
            for (std::size_t i = 0; i < sims.Count(); ++i) {
                auto const parameters = sims.Items(i).Parameters();
                for (std::size_t k = 0; k < parameters.Count(); ++k) {
                    sink += parameters.Items(k).Name().size() + parameters.Items(k).Value().size();
                }
            }
        }
    } catch (design_file_error const&) {
    }
    // A refused file returns 0 as well, which lets the fuzzer keep it in the corpus if it reached
    // new code.
    return 0;
}
