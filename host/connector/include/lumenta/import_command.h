// The design-import command of the plug-in ("ImportLumentaXML", "ImportLumentaXML_URL"): it
// finds and checks the design file and hands it to the design importer, which the plug-in
// installs when it is loaded (the importer draws with the schematic builder and fills the
// netlist output's settings, both above this library).
#pragma once

#include <string>
#include <string_view>

namespace lumenta {

inline constexpr std::string_view csBadFileNameMessage =
    "Invalid parameter value of LMSE, the filename should be *.LMQ or *_AD14_SIM.XML";

// "FileName=<path>" (the key in any case) names the file, else the user picks it. A wrong
// extension or a missing file is told in an error box; an import that fails is told in an
// error box with its reason.
void ImportCommand(std::string_view parameters);

} // namespace lumenta
