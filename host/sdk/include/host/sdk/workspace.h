// Workspace, projects and documents, and the messages panel.
#pragma once

#include "host/sdk/design_model.h"
#include "host/sdk/interface.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host::sdk {

class IServerModule;

class IServerDocument : public IInterface {
public:
    [[nodiscard]] virtual std::string FileName() const = 0;
    [[nodiscard]] virtual std::string Kind() const = 0;
    [[nodiscard]] virtual bool Modified() const = 0;
    // Saves the document as the kind, or reloads it from its file; false on failure.
    virtual bool DoFileSave(std::string_view /*kind*/) { return false; }
    virtual bool DoFileLoad() { return false; }
    // Saves as the kind through a temporary file, so a failed save keeps the old file.
    virtual bool DoSafeFileSave(std::string_view kind) { return DoFileSave(kind); }
    // Names the file the next save writes.
    virtual void SetFileName(std::string_view /*path*/) {}
};

// A document as one editor shows it.
class IServerDocumentView : public IInterface {
public:
    [[nodiscard]] virtual std::shared_ptr<IServerDocument> OwnerDocument() const = 0;
    // The editor module that shows the document ("EditSim", "TextEdit", "SCH"); none without.
    [[nodiscard]] virtual std::shared_ptr<IServerModule> EditorModule() const = 0;
};

class IProject : public IInterface {
public:
    [[nodiscard]] virtual std::string DM_ProjectFullPath() const = 0;
    [[nodiscard]] virtual std::string DM_GetOutputPath() const = 0;
    [[nodiscard]] virtual std::vector<std::string> DM_LogicalDocumentPaths() const = 0;
    virtual void DM_AddGeneratedDocument(std::string_view path) = 0;
    // Whether the project has an output generator of that name (any case).
    [[nodiscard]] virtual bool DM_HasOutputGenerator(std::string_view /*output_name*/) const {
        return false;
    }
    // Sets the value of a parameter of the named output generator, adding the parameter when
    // the generator has none of that name (any case); false without such a generator.
    virtual bool DM_SetOutputGeneratorParameter(std::string_view /*output_name*/,
                                                std::string_view /*name*/,
                                                std::string_view /*value*/) {
        return false;
    }
    // The project's parameters, and those of its output generator of that name.
    [[nodiscard]] virtual std::vector<TParameter> DM_Parameters() const { return {}; }
    [[nodiscard]] virtual std::vector<TParameter>
    DM_OutputGeneratorParameters(std::string_view /*output_name*/) const {
        return {};
    }
    // The project file's name without its folder.
    [[nodiscard]] virtual std::string DM_ProjectFileName() const { return {}; }
    virtual void DM_AddSourceDocument(std::string_view /*path*/) {}
    // Derives the design model (components, nets) from the project's documents.
    virtual void DM_Compile() {}
    virtual void DM_AddParameter(std::string_view /*name*/, std::string_view /*value*/) {}
    // The compiled project's documents: the source files, and the sheets the compiler derived
    // from them (one per instance of a sheet used several times).
    [[nodiscard]] virtual std::vector<std::shared_ptr<IDocument>> DM_PhysicalDocuments() const {
        return {};
    }
    [[nodiscard]] virtual std::vector<std::shared_ptr<IDocument>> DM_LogicalDocuments() const {
        return {};
    }
    // The document whose components and nets are those of the whole compiled design; none for
    // a project of loose documents.
    [[nodiscard]] virtual std::shared_ptr<IDocument> DM_DesignLevelDocument() const {
        return nullptr;
    }
};

// One line of the messages panel.
struct TMessageRecord {
    std::string message_class; // "[Error]", "[Warning]", "[Hint]", "[Info]", "[Syntax Error]"
    std::string text;
    std::string source;   // "LMSE"
    std::string document; // the document field, may be empty
    std::string callback; // a host process run when the line is chosen, may be empty
    std::string callback_parameters;
    int image_index = 0;
};

class IDXPMessagesManager : public IInterface {
public:
    virtual void AddMessage(TMessageRecord const& message) = 0;
    virtual void ClearMessages() = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
};

class IWorkspace : public IInterface {
public:
    [[nodiscard]] virtual std::shared_ptr<IProject> DM_FocusedProject() = 0;
    [[nodiscard]] virtual std::shared_ptr<IDXPMessagesManager> DM_MessagesManager() = 0;
    // The open document of that path, or none.
    [[nodiscard]] virtual std::shared_ptr<IServerDocument>
    GetDocumentByPath(std::string_view path) = 0;
    // Opens (or finds) the document of the path as the kind; none when it cannot.
    virtual std::shared_ptr<IServerDocument> OpenDocument(std::string_view kind,
                                                          std::string_view path) = 0;
    virtual bool ShowDocument(std::shared_ptr<IServerDocument> const& document) = 0;
    virtual void CloseDocument(std::shared_ptr<IServerDocument> const& document) = 0;
    // The open projects, in the workspace's order.
    [[nodiscard]] virtual std::vector<std::shared_ptr<IProject>> DM_Projects() { return {}; }
    virtual void DM_ShowMessageView() {}
    // The document the user works on, or none.
    [[nodiscard]] virtual std::shared_ptr<IServerDocument> DM_FocusedDocument() { return nullptr; }
    // A new, unsaved document of the kind ("PCBPROJECT"); with reuse an open document of that
    // name may be given instead. None when the host cannot make one.
    virtual std::shared_ptr<IServerDocument> OpenNewDocument(std::string_view /*kind*/,
                                                             std::string_view /*name*/,
                                                             std::string_view /*new_name*/,
                                                             bool /*reuse*/) {
        return nullptr;
    }
    // The open project of that project file, or none.
    [[nodiscard]] virtual std::shared_ptr<IProject>
    DM_GetProjectFromPath(std::string_view /*path*/) {
        return nullptr;
    }
};

} // namespace host::sdk
