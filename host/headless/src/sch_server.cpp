/*
 * Creates schematic records and documents in memory and numbers the fonts they use. The server
 * owns one font table and hands it to each document it makes, so a font id means the same font in
 * all of them. Records come from a switch on the object kind, and a parallel switch gives each
 * kind's name as text. New documents are appended to a list that path lookup reads from the newest
 * end and the count of failed saves reads in full.
 */
#include "host/headless/sch_server.h"

#include "sch_objects.h"

#include <filesystem>

namespace host::headless {

namespace sdk = host::sdk;
using namespace detail;

// Ids are positions plus one: the first font gets 1, the second 2, and asking for an equal font
// again returns its first id. Ids stay valid only while entries are neither removed nor reordered.
int sch_font_table::id(sch_font const& font) {
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
        if (fonts_[i] == font) {
            return static_cast<int>(i + 1);
        }
    }
    fonts_.push_back(font);
    return static_cast<int>(fonts_.size());
}

sch_font const* sch_font_table::find(int id) const {
    // Id 0 and negative ids must be rejected before the cast, which would turn a negative number
    // into a huge index. With two fonts, 1 and 2 pass and 3 gives null.
    if (id < 1 || static_cast<std::size_t>(id) > fonts_.size()) {
        return nullptr;
    }
    // The pointer refers to the table's own entry, so the caller must not delete it.
    return &fonts_[static_cast<std::size_t>(id - 1)];
}

sch_server::sch_server() : fonts_(std::make_shared<sch_font_table>()) {}

namespace detail {

// The kind picks the class and is also passed to its constructor, since sch_vertices and others
// serve several kinds. An unlisted kind gives null, so callers must check.
std::shared_ptr<sdk::ISch_GraphicalObject> make_record(sdk::TObjectId kind) {
    using sdk::TObjectId;
    switch (kind) {
    case TObjectId::eWire:
        return std::make_shared<sch_vertices<sdk::ISch_Wire>>(kind);
    case TObjectId::ePolyline:
        return std::make_shared<sch_vertices<sdk::ISch_Polyline>>(kind);
    case TObjectId::ePolygon:
        return std::make_shared<sch_vertices<sdk::ISch_Polygon>>(kind);
    case TObjectId::eBezier:
        return std::make_shared<sch_vertices<sdk::ISch_Bezier>>(kind);
    case TObjectId::eRectangle:
        return std::make_shared<sch_rectangle<sdk::ISch_Rectangle>>(kind);
    case TObjectId::eRoundRectangle:
        return std::make_shared<sch_round_rectangle>(kind);
    case TObjectId::eEllipse:
        return std::make_shared<sch_ellipse>(kind);
    case TObjectId::eArc:
        return std::make_shared<sch_arc<sdk::ISch_Arc>>(kind);
    case TObjectId::eEllipticalArc:
        return std::make_shared<sch_elliptical_arc>(kind);
    case TObjectId::eLabel:
        return std::make_shared<sch_label>(kind);
    case TObjectId::eNetLabel:
        return std::make_shared<sch_net_label>(kind);
    case TObjectId::ePowerObject:
        return std::make_shared<sch_power_object>(kind);
    case TObjectId::eParameter:
        return std::make_shared<sch_parameter>(kind);
    case TObjectId::eImplementation:
        return std::make_shared<sch_implementation>(kind);
    case TObjectId::eImage:
        return std::make_shared<sch_image>(kind);
    case TObjectId::ePin:
        return std::make_shared<sch_pin>(kind);
    case TObjectId::eSchComponent:
        return std::make_shared<sch_component>(kind);
    default:
        return nullptr;
    }
}

// Covers the same kinds as make_record; a kind added to one switch needs adding to the other. The
// names are string literals, so the pointers stay valid, and an unlisted kind gives null.
char const* saved_kind(sdk::TObjectId kind) {
    using sdk::TObjectId;
    switch (kind) {
    case TObjectId::eWire:
        return "wire";
    case TObjectId::ePolyline:
        return "polyline";
    case TObjectId::ePolygon:
        return "polygon";
    case TObjectId::eBezier:
        return "bezier";
    case TObjectId::eRectangle:
        return "rectangle";
    case TObjectId::eRoundRectangle:
        return "round-rectangle";
    case TObjectId::eEllipse:
        return "ellipse";
    case TObjectId::eArc:
        return "arc";
    case TObjectId::eEllipticalArc:
        return "elliptical-arc";
    case TObjectId::eLabel:
        return "label";
    case TObjectId::eNetLabel:
        return "net-label";
    case TObjectId::ePowerObject:
        return "power";
    case TObjectId::eParameter:
        return "parameter";
    case TObjectId::eImplementation:
        return "implementation";
    case TObjectId::eImage:
        return "image";
    case TObjectId::ePin:
        return "pin";
    case TObjectId::eSchComponent:
        return "component";
    default:
        return nullptr;
    }
}

} // namespace detail

// The creation mode is ignored.
std::shared_ptr<sdk::ISch_GraphicalObject> sch_server::SchObjectFactory(sdk::TObjectId kind,
                                                                        sdk::TObjectCreationMode) {
    return make_record(kind);
}

int sch_server::GetFontID(int size, int rotation, bool underline, bool italic, bool bold,
                          bool strike_out, std::string_view font_name) {
    return fonts_->id(
        {size, rotation, underline, italic, bold, strike_out, std::string(font_name)});
}

std::shared_ptr<sdk::IServerDocument> sch_server::CreateDocument(std::string_view kind,
                                                                 std::string_view path) {
    // The length test comes first so that the indexing stays in range. Setting bit 0x20 lowers an
    // ASCII capital ('S' 0x53 becomes 's' 0x73), so "SCH" and "Sch" match too.
    if (kind.size() != 3 || (kind[0] | 0x20) != 's' || (kind[1] | 0x20) != 'c' ||
        (kind[2] | 0x20) != 'h') {
        return nullptr;
    }
    return NewDocument(std::string(path));
}

std::shared_ptr<sch_document> sch_server::NewDocument(std::string const& file_name) {
    // The new document becomes the current one even if its path is already in the list; the
    // earlier entry is kept.
    current_ = std::make_shared<sch_document>(file_name, fonts_);
    documents_.push_back(current_);
    return current_;
}

int sch_server::failed_saves() const {
    int failed = 0;
    for (auto const& d : documents_) {
        // Earlier documents of the same file count too, although FindDocument no longer reaches
        // them.
        failed += d->failed_saves();
    }
    return failed;
}

std::shared_ptr<sch_document> sch_server::FindDocument(std::string_view path) const {
    // The latest of that file (relative names against the working folder): a document made again
    // for a file replaces the earlier one.
    for (auto it = documents_.rbegin(); it != documents_.rend(); ++it) {
        // The comparison is purely on path text: "a/../x" equals "x", but symbolic links are not
        // resolved and the file need not exist.
        if (std::filesystem::absolute((*it)->FileName()).lexically_normal() ==
            std::filesystem::absolute(path).lexically_normal()) {
            return *it;
        }
    }
    return nullptr;
}

} // namespace host::headless
