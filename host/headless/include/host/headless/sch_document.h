// The headless host's schematic: an in-memory document of object records (wires, components
// with their pins and drawing, power objects, net labels, parameters, texts, images) with the
// sheet, the snap grid, selection, alignment and zoom as plain operations, the nets that
// connected objects form, and a text dump of all of it that is the same for the same document.
//
// Recipe: the server (sch_server.h) makes objects; register them on a document; compile() gives
// the nets; dump() the text. Coordinates are host units (1/10000 mil); the dump writes mils.
#pragma once

#include <host/sdk/schematic.h>
#include <host/sdk/workspace.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace host::headless {

class sch_font_table;

// A net of the compiled document: its name and its members, each "<designator>-<pin>" of a
// component pin, in document order.
struct sch_net {
    std::string name;
    std::vector<std::string> members;
    bool operator==(sch_net const&) const = default;
};

// A compiled net with the objects on it: each component pin with its component, the net labels
// and the power objects, all in document order.
struct sch_net_objects {
    std::string name;
    std::vector<std::string> members;
    std::vector<
        std::pair<std::shared_ptr<host::sdk::ISch_Component>, std::shared_ptr<host::sdk::ISch_Pin>>>
        pins;
    std::vector<std::shared_ptr<host::sdk::ISch_NetLabel>> net_labels;
    std::vector<std::shared_ptr<host::sdk::ISch_PowerObject>> power_objects;
};

// A saved schematic that cannot be read: "<file>:<line>: <what is wrong>".
class sch_file_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Saved, the document's file holds its saved text (saved_text), which a server reads back
// (sch_server::LoadDocument) into an equal document.
class sch_document : public host::sdk::ISch_Document, public host::sdk::IServerDocument {
public:
    // The fonts are the server's, shared by its documents; none gives a table of its own.
    explicit sch_document(std::string file_name = {},
                          std::shared_ptr<sch_font_table> fonts = nullptr);
    ~sch_document() override;
    sch_document(sch_document const&) = delete;
    sch_document& operator=(sch_document const&) = delete;

    [[nodiscard]] std::string FileName() const override { return file_name_; }
    [[nodiscard]] std::string Kind() const override { return "SCH"; }
    [[nodiscard]] bool Modified() const override { return false; }
    void SetFileName(std::string_view path) override { file_name_ = path; }
    // Writes the saved text to a temporary file beside the document's and moves it over that;
    // false when it cannot (the file is then unchanged).
    bool DoFileSave(std::string_view kind) override;
    // Saves that returned false.
    [[nodiscard]] int failed_saves() const { return failed_saves_; }

    // Objects not made by this host's server are refused (they could not be dumped).
    void RegisterSchObjectInContainer(
        std::shared_ptr<host::sdk::ISch_GraphicalObject> const& object) override;
    void RemoveSchObject(std::shared_ptr<host::sdk::ISch_GraphicalObject> const& object) override;
    [[nodiscard]] std::vector<std::shared_ptr<host::sdk::ISch_GraphicalObject>>
    GetState_SchObjects() const override;
    [[nodiscard]] host::sdk::TCoordRect GetState_BoundingRectangle() const override;
    void MoveByXY(std::int32_t dx, std::int32_t dy) override;
    void GraphicallyInvalidate() override { ++redraws_; }

    [[nodiscard]] host::sdk::TSheetStyle GetState_SheetStyle() const override { return style_; }
    void SetState_SheetStyle(host::sdk::TSheetStyle style) override { style_ = style; }
    void SetState_UseCustomSheet(bool custom) override { custom_ = custom; }
    void SetState_CustomX(std::int32_t width) override { custom_x_ = width; }
    void SetState_CustomY(std::int32_t height) override { custom_y_ = height; }
    [[nodiscard]] std::int32_t GetState_SheetSizeX() const override;
    [[nodiscard]] std::int32_t GetState_SheetSizeY() const override;

    [[nodiscard]] std::int32_t GetState_SnapGridSize() const override { return snap_; }
    // A size below 1 is refused (the grid stays).
    void SetState_SnapGridSize(std::int32_t size) override;
    void SelectAll() override;
    void DeselectAll() override;
    // Selects the objects that lie wholly inside the rectangle (and keeps the others' state).
    void SelectInside(host::sdk::TCoordRect const& area);
    [[nodiscard]] std::size_t SelectedCount() const;
    // Wires and lines snap every vertex; other objects snap their location and take their
    // own objects (a component's pins and drawing) along.
    void AlignSelectionToGrid() override;
    void ZoomToDocument() override;

    // Nets from wire vertices, pin ends, net labels and power objects that coincide, and from
    // net labels and power objects of one text. Named by the first net label, else the first
    // power object, else "Net<designator>_<pin>" of the first pin; nets without a pin, label
    // or power object are left out.
    [[nodiscard]] std::vector<sch_net> compile() const;
    // The same nets with the objects on them.
    [[nodiscard]] std::vector<sch_net_objects> compile_objects() const;
    // Every object in order of registering with its own objects indented below it, the sheet,
    // the fonts used, then the nets; lines end with "\n".
    [[nodiscard]] std::string dump() const;

    [[nodiscard]] int redraws() const { return redraws_; }

    // Everything the document holds but its file name, selection and redraw count: the sheet,
    // grid and view, the whole font table of its server, and every object with all its fields
    // and own objects. The same document gives the same text.
    [[nodiscard]] std::string saved_text() const;
    // A document of the file name over the fonts, filled from a saved text; the saved fonts are
    // taken into the table (an existing font keeps its identifier, and the texts follow it).
    // Throws sch_file_error naming the source and line for a text that is not a saved schematic,
    // an unknown record, a missing or bad field, a missing "end" or deep nesting.
    [[nodiscard]] static std::shared_ptr<sch_document>
    from_saved_text(std::string_view text, std::string const& source, std::string file_name,
                    std::shared_ptr<sch_font_table> fonts);

private:
    int failed_saves_ = 0;
    std::string file_name_;
    std::shared_ptr<sch_font_table> fonts_;
    std::vector<std::shared_ptr<host::sdk::ISch_GraphicalObject>> objects_;
    // The registered objects, for the check that an object is registered once.
    std::unordered_set<host::sdk::ISch_GraphicalObject const*> registered_;
    host::sdk::TSheetStyle style_ = host::sdk::TSheetStyle::eSheetA4;
    bool custom_ = false;
    std::int32_t custom_x_ = 0;
    std::int32_t custom_y_ = 0;
    std::int32_t snap_ = 100000; // 10 mil
    bool zoomed_ = false;
    host::sdk::TCoordRect view_{};
    int redraws_ = 0;
};

// Host units as mils in the dump: "1070", "-500", "0.5".
[[nodiscard]] std::string sch_mils(std::int64_t coord);

} // namespace host::headless
