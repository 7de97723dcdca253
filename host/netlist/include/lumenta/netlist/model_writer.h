// Copies the definition of every registered model and subcircuit from its library file into
// the circuit netlist, under "*Models and Subcircuits:", so the netlist is self-contained.
//
// Recipe: at the end of the generation pass make one writer on the run's model manager and line
// writer, and call WriteModels once. Each definition is renamed to its record's complete name
// (model name and suffix); a copied subcircuit is scanned for the subcircuits and models it uses
// without defining them, which are registered from the same file and copied in turn. While
// copying, "{MNTYMX}" takes the record's digital timing set, "{MODEL_PATH}" file references are
// resolved and piecewise-linear data files of sources are inlined. Each library file is read
// once per writer.
#pragma once

#include "lumenta/netlist/netlist_writer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumenta {

class TModelData;
class TModelLibraries;
class TModelManager;
class TNetlistLineWriter;

// The host's folders the model path placeholders resolve against.
struct TModelPaths {
    // The host's simulation model path preference; empty without one.
    std::string ModelPath;
    // The host's library folder, put in front of a model path without a drive or root.
    std::string LibraryFolder;
    // The plug-in's own library of simulation models.
    std::string PluginSimLibraryFolder;

    // The folders as the host and the plug-in's installation give them.
    [[nodiscard]] static TModelPaths FromHost();

    // The first "{MODEL_PATH}" (and the separator after it) replaced by the model path.
    [[nodiscard]] std::string ExpandModelPath(std::string const& AText) const;
    // Resolves a "{MODEL_PATH}" file reference in the line against the model path, then the
    // plug-in's library; false with the reason when neither has the file (the line then names
    // the first candidate).
    bool ResolveModelPathFile(std::string& ALine, std::string& AFailure) const;
    // The file references of a managed component's model point into the folder of its file.
    void ResolveManagedModelPath(std::string& ALine, std::string const& AModelFile) const;
    // A path without a drive and not starting at the root.
    [[nodiscard]] static bool IsRelativePath(std::string_view APath);
};

// The lines of a library file read one after the other.
class TLibraryFile {
public:
    virtual ~TLibraryFile() = default;
    // The next line without its line end; false at the end of the file.
    virtual bool Next(std::string& ALine) = 0;
};

class TModelWriter {
public:
    // APwlExpander inlines the data file of a piecewise-linear source line (none: such lines
    // are copied as they stand). AShowModelFoundLocation: tell where each model was found.
    // ALibraries: the run's libraries, shared with the registrations (none: the writer reads
    // them itself).
    TModelWriter(TModelManager& AManager, TNetlistLineWriter& AWriter, TModelPaths APaths,
                 std::function<void(std::string&)> APwlExpander, bool AShowModelFoundLocation,
                 TModelLibraries* ALibraries = nullptr);
    ~TModelWriter();
    TModelWriter(TModelWriter const&) = delete;
    TModelWriter& operator=(TModelWriter const&) = delete;

    // The whole block; nothing without registered models. Models registered while copying are
    // copied too. A model name that is not a plain name (letters, digits, "_", ".", "$", "-",
    // no "..") is refused with an error and not looked up.
    void WriteModels();

    // Copies one definition whose first line is AFirstLine; the file stands after it.
    void WriteModel(TModelData& AModel, TLibraryFile& AFile, std::string const& AFirstLine);

    // Joins ACurrent with its "+" continuation lines (";" comments cut off); blank and comment
    // lines between them are dropped, those after the statement collect in APending. On return
    // ACurrent is the next statement's first line, or none once the file has been read to its
    // end.
    static std::string ReadStatement(TLibraryFile& AFile, std::optional<std::string>& ACurrent,
                                     std::vector<std::string>& APending);
    // The statement with its second word replaced by the name.
    [[nodiscard]] static std::string ReplaceStatementName(std::string const& AStatement,
                                                          std::string const& AName);
    // The model a device line names (A: the last token, D and U the fourth, J and Z the fifth,
    // M and O the sixth); empty for other elements.
    [[nodiscard]] static std::string GetReferencedModelName(std::string const& ALine);

    // "{MNTYMX}" and "{MODEL_PATH}" expansion of one statement; an unresolved file reference
    // is reported on the model's first instance.
    void ExpandModelLine(TModelData const& AModel, std::string& AStatement,
                         std::string const& AInstanceParams);
    // Replaces "{MNTYMX}" by the value of the parameter text's MnTyMx assignment.
    static void ExpandMnTyMx(std::string& AStatement, std::string const& AParams);
    // Reads the next "key=value" of the text from APosition; false when none is left. A quoted
    // value is taken without its quotes; an unquoted number is written with an exponent.
    static bool ReadParameterAssignment(std::string const& AText, std::size_t& APosition,
                                        std::string& AKey, std::string& AValue);

    // Off: every model opens its library and scans it from the start, as the plain algorithm
    // does; the netlist is the same to the byte, only slower for many models.
    static inline bool csLibraryCache = true;

private:
    void WriteOneModel(TModelData& AModel);
    void CopySubcircuit(TModelData& AModel, TLibraryFile& AFile,
                        std::optional<std::string>& ACurrent, std::string const& AFirst,
                        std::vector<std::string> const& AFirstPending,
                        std::vector<std::string>& AOutput);
    void Report(et_netlist_message AClass, TModelData const& AModel, std::string const& AText);

    TModelManager& fManager;
    TNetlistLineWriter& fWriter;
    TModelPaths fPaths;
    std::function<void(std::string&)> fPwlExpander;
    bool fShowModelFoundLocation;
    std::unique_ptr<TModelLibraries> fOwnLibraries;
    TModelLibraries* fLibraries;
};

// Whether a model or subcircuit name may be used as it stands: letters, digits, "_", ".", "$"
// and "-" only, and no "..".
[[nodiscard]] bool IsPlainModelName(std::string_view AName);

} // namespace lumenta
