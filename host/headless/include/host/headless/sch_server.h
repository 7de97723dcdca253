// The headless host's schematic server ("SCH"): makes the object records of sch_document.h,
// keeps the fonts its documents use and the document the user works on.
#pragma once

#include "host/headless/sch_document.h"

#include <host/sdk/schematic.h>
#include <host/sdk/server_module.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host::headless {

struct sch_font {
    int size = 0;
    int rotation = 0; // degrees
    bool underline = false;
    bool italic = false;
    bool bold = false;
    bool strike_out = false;
    std::string name;
    bool operator==(sch_font const&) const = default;
};

// Fonts by identifier, from 1 in order of first request.
class sch_font_table {
public:
    [[nodiscard]] int id(sch_font const& font);
    // The font of the identifier, or none.
    [[nodiscard]] sch_font const* find(int id) const;
    // Every font, the one of identifier 1 first.
    [[nodiscard]] std::vector<sch_font> const& fonts() const { return fonts_; }

private:
    std::vector<sch_font> fonts_;
};

class sch_server : public host::sdk::IServerModule, public host::sdk::ISch_ServerInterface {
public:
    sch_server();

    [[nodiscard]] std::string ModuleName() const override { return "SCH"; }
    [[nodiscard]] std::shared_ptr<host::sdk::IInterface> QueryInterface(std::string_view) override {
        return nullptr;
    }
    [[nodiscard]] bool SupportsService(std::string_view) const override { return false; }
    [[nodiscard]] std::shared_ptr<host::sdk::ICommandLauncher> CommandLauncher() override {
        return nullptr;
    }

    // Every kind of sch_document.h; none for other kinds.
    std::shared_ptr<host::sdk::ISch_GraphicalObject>
    SchObjectFactory(host::sdk::TObjectId kind, host::sdk::TObjectCreationMode mode) override;
    int GetFontID(int size, int rotation, bool underline, bool italic, bool bold, bool strike_out,
                  std::string_view font_name) override;
    [[nodiscard]] std::shared_ptr<host::sdk::ISch_Document> GetCurrentSchDocument() override {
        return current_;
    }

    // A new document of the kind "SCH" (any case) for the file, which becomes the current one;
    // none for another kind.
    std::shared_ptr<host::sdk::IServerDocument> CreateDocument(std::string_view kind,
                                                               std::string_view path) override;
    // A new document with the server's fonts; it becomes the current one.
    std::shared_ptr<sch_document> NewDocument(std::string const& file_name);
    [[nodiscard]] std::shared_ptr<sch_document> const& current() const { return current_; }
    // The document saved in the file (the saved text of sch_document), which becomes the
    // current one, named by the file's absolute path. Throws sch_file_error for a file that
    // cannot be read or holds no saved schematic; the server is then unchanged but for fonts.
    std::shared_ptr<sch_document> LoadDocument(std::string const& path);
    // The document of that file made by this server, or none.
    [[nodiscard]] std::shared_ptr<sch_document> FindDocument(std::string_view path) const;
    // Failed saves of the documents this server made.
    [[nodiscard]] int failed_saves() const;

private:
    std::shared_ptr<sch_font_table> fonts_;
    std::shared_ptr<sch_document> current_;
    std::vector<std::shared_ptr<sch_document>> documents_;
};

} // namespace host::headless
