// The import of a design exported by the online tool Lumenta (a ".LMQ" or "_AD14_SIM.XML"
// file) into a new host project beside it:
//   1. ImportDesign loads the file (the command, import_command.h, checked its name); a file
//      whose root is not "schematic" is opened as a text document instead;
//   2. an export tool older than E1.30-X1.55 asks whether to go on (CheckExportToolVersion);
//   3. the project "<name>.PrjPcb" and the schematic "<name>.SchDoc" are created and saved;
//   4. the schematic builder (sch_builder.h) draws the design into the server's current
//      schematic, the components with their simulation models (TSchSimImporter); the
//      schematic and the model files become the project's sources, the project is compiled
//      and marked as an imported design (AddImportedDocuments);
//   5. the design's simulation set-up goes into the netlist output, the design's macros are
//      written into the project folder (WriteMacroFiles), the project is saved, wire ends are
//      joined to nearby pins and the schematic is saved.
// File names taken from the design (macro files, model files) must be plain names; others
// are refused with a message box naming them and the import goes on with the next.
#pragma once

#include "lumenta/rt_lumenta.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host::sdk {
class IProject;
}

namespace lumenta {

// Imports the design file; the plug-in installs it as the design importer
// (Main_Voltaic::SetDesignImporter). Raises import_error when a macro has no content (the project
// is then filled and compiled but not saved) and design_file_error for a file that is not XML.
void ImportDesign(std::string const& FileName, bool Reserved, bool KeepHostStyles);
// The flag last given to ImportDesign; read by nothing but kept for the callers.
[[nodiscard]] bool ImportReservedFlag();

// The two version texts of the design's export-tool line ("Export Tool Version ...
// E<first>-X<second>" in a circuit's "text" element of id "T_123456"; the last one counts);
// "1.0" and "1.0" without one.
[[nodiscard]] std::pair<std::string, std::string>
ExportToolVersions(TXMLSchematicType const& Design);
// True for E1.30-X1.55 and for versions at least as new; else the user is asked and Yes
// passes.
[[nodiscard]] bool CheckExportToolVersion(TXMLSchematicType const& Design);

// The schematic and the model files become sources of the project (in that order), the
// project is compiled and gets "isLumentaExportedDesign" = "YES".
void AddImportedDocuments(host::sdk::IProject& Project, std::string const& SchematicPath,
                          std::vector<std::string> const& ModelFiles);

// Writes each "macro" of the design's "encrypt_macros" with a "filename" into the project
// folder as one line and adds it as a generated document. Raises import_error "Could not read
// macro for '<path>'" for a macro without character data (the macros before it are written).
void WriteMacroFiles(host::sdk::IProject& Project, TXMLSchematicType const& Design);

} // namespace lumenta
