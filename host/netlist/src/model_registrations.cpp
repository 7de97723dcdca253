/*
 * Registers the models that devices, code models and subcircuit calls need with the model manager
 * while netlist lines are produced. Each Register method works out the model's file through
 * FindModelFile, hands the name, file and any parameters to AddModelInstance, and, for code models
 * and subcircuit calls, changes the caller's line to refer to the suffixed model it got back.
 * Parameters come from GetDigitalModelParams for code models and from the line itself for
 * subcircuits whose definition declares VARS:.
 */
#include "lumenta/netlist/model_registrations.h"

#include "lumenta/netlist/component_queries.h"
#include "lumenta/netlist/library_lines.h"
#include "lumenta/netlist/model_libraries.h"
#include "lumenta/netlist/model_manager.h"
#include "lumenta/netlist/model_params.h"
#include "lumenta/netlist/netlist_writer.h"

#include <host/sdk/design_model.h>
#include <host/sdk/library_manager.h>
#include <host/sdk/part_properties.h>
#include <lumenta/errors.h>
#include <lumenta/sim_util.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <utility>

namespace lumenta {

namespace {

std::string upper(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return result;
}

// Control characters count as blanks too. The cast keeps bytes above 127 from being negative and
// so passing the test.
bool is_space(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && is_space(s.back())) {
        s.remove_suffix(1);
    }
    return std::string(s);
}

std::string last_word(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && is_space(text[end - 1])) {
        --end;
    }
    std::size_t start = end;
    while (start > 0 && !is_space(text[start - 1])) {
        --start;
    }
    return std::string(text.substr(start, end - start));
}

// The error_code overload reports failures as false, so an unreachable path does not throw.
bool file_exists(std::string const& path) {
    if (path.empty()) {
        return false;
    }
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Takes the line by value, so the caller's line stays whole whatever ExtractWord does to its
// argument.
std::string first_token(std::string text) {
    return XSpice_Util::ExtractWord(text, false);
}

// Whether the implementation's template copies a model: only then is one registered.
bool template_uses_model(host::sdk::IComponentImplementation const* implementation) {
    std::string const text =
        upper(XSpice_Util::ExpandDoubleBar(ImplementationParameter(implementation, "Netlist")));
    return text.find("@MODEL") != std::string::npos || text.find("&MODEL") != std::string::npos;
}

constexpr std::string_view cs_params_keyword = "PARAMS:";

} // namespace

// A parameter on the implementation wins over one of the same name on its part, even when its
// value is empty. A missing parameter and an empty one look the same to the caller.
std::string ImplementationParameter(host::sdk::IComponentImplementation const* AImplementation,
                                    std::string_view AName) {
    if (AImplementation == nullptr) {
        return {};
    }
    if (auto own = XSpice_Util::FindParameter(AImplementation, AName)) {
        return own->value;
    }
    auto const part = AImplementation->DM_Part();
    if (auto inherited = XSpice_Util::FindParameter(part.get(), AName)) {
        return inherited->value;
    }
    return {};
}

TModelRegistrations::TModelRegistrations(
    TModelManager& AManager, TNetlistLineWriter& AWriter, TModelLibraries& ALibraries,
    std::shared_ptr<host::sdk::IIntegratedLibraryManager> ALibraryManager)
    : fManager(AManager), fWriter(AWriter), fLibraries(ALibraries),
      fLibraryManager(std::move(ALibraryManager)) {}

void TModelRegistrations::RegisterDeviceModel(
    std::string const& AName, host::sdk::IComponentImplementation const* AImplementation) {
    if (AImplementation == nullptr || !template_uses_model(AImplementation)) {
        return;
    }
    std::string const model = AImplementation->DM_ModelName();
    std::string file;
    std::string found_in;
    FindModelFile(AImplementation, "MDL", file, found_in);
    auto const part = AImplementation->DM_Part();
    // Without a name AddModelInstance would return null and the device would be skipped silently,
    // so the problem is reported against the part here.
    if (model.empty()) {
        fWriter.AddNetlistMessage(et_netlist_message::error, part.get(),
                                  "Model name not specified in SIM implementation");
        return;
    }
    (void)fManager.AddModelInstance(AName, model, file, found_in, {}, part);
}

void TModelRegistrations::RegisterCodeModel(
    std::string& ALine, host::sdk::IComponentImplementation const* AImplementation) {
    if (AImplementation == nullptr || !template_uses_model(AImplementation)) {
        return;
    }
    std::string file;
    std::string found_in;
    FindModelFile(AImplementation, "MDL", file, found_in);
    // The designator is the first word of the finished line. Parameters are empty unless the
    // prefix is A, and a set with nothing in it gets no suffix either, so in both cases the line
    // normally stays as it was.
    TModelData const* model = fManager.AddModelInstance(
        first_token(ALine), AImplementation->DM_ModelName(), file, found_in,
        GetDigitalModelParams(AImplementation), AImplementation->DM_Part());
    if (model != nullptr && !model->ModelSuffix.empty()) {
        // Joined without a blank, so the suffix extends whatever word ends the line; the model
        // name has to come last.
        ALine += model->ModelSuffix;
    }
}

// Traced with X1 1 2 AMP PARAMS: G=2 and an AMP definition that declares VARS: the called name is
// AMP, the parameters become G=2, the line is cut to X1 1 2 AMP, and a suffix of $4 makes it X1 1
// 2 AMP$4. When the definition has no VARS: the parameters stay on the line and the record can be
// shared between calls.
void TModelRegistrations::RegisterSubcircuitCall(
    std::string& ALine, host::sdk::IComponentImplementation const* AImplementation,
    TTemplateStrings const& ALines) {
    if (AImplementation == nullptr) {
        return;
    }
    // Raising case keeps the length, so the position found in the raised copy is valid in the
    // original line too.
    std::size_t const params_at = upper(ALine).find(cs_params_keyword);
    std::string const called =
        last_word(params_at == std::string::npos ? ALine : ALine.substr(0, params_at));
    if (XSpice_Util::FindModelDefinitionIndex(ALines, called) >= 0) {
        return; // the template defines it itself
    }
    std::string const model = AImplementation->DM_ModelName();
    std::string file;
    std::string found_in;
    FindModelFile(AImplementation, "CKT", file, found_in);
    std::string const designator = first_token(ALine);
    bool const has_vars = SubcircuitHasVars(model, file);
    std::string params;
    if (params_at != std::string::npos && has_vars) {
        params = trim(std::string_view(ALine).substr(params_at + cs_params_keyword.size()));
        // Trimming matters here: a blank left before the keyword would separate the model name
        // from the suffix added below. The parameters have to be copied out before this cut.
        ALine = trim(std::string_view(ALine).substr(0, params_at));
    }
    TModelData const* registered = fManager.AddModelInstance(designator, model, file, found_in,
                                                             params, AImplementation->DM_Part());
    if (registered != nullptr && has_vars) {
        ALine += registered->ModelSuffix;
    }
}

// Tells whether the definition line of the model contains VARS:, in any case. An empty name, a
// missing file or an absent definition gives false, while a file that exists but cannot be opened
// raises io_error.
bool TModelRegistrations::SubcircuitHasVars(std::string const& AName, std::string const& AFile) {
    if (AName.empty() || !file_exists(AFile)) {
        return false;
    }
    // The cached library is read and indexed once per filename; the other path reads the file
    // again on every call and searches its lines directly.
    if (csLibraryCache) {
        TModelLibrary const& library = fLibraries.Get(AFile);
        std::size_t const at = library.FindDefinition(AName);
        return at != std::string::npos &&
               upper(library.Lines[at]).find("VARS:") != std::string::npos;
    }
    std::ifstream file(AFile, std::ios::binary);
    if (!file) {
        throw io_error("cannot open the model library " + AFile);
    }
    std::vector<std::string> lines;
    XSpice_Util::ReadTextFileLines(file, lines);
    int const at = XSpice_Util::FindModelDefinitionIndex(lines, AName);
    return at >= 0 && upper(lines[static_cast<std::size_t>(at)]).find("VARS:") != std::string::npos;
}

// Fills AFile with the path of the model's file and AFoundIn with where it was found. Both are
// cleared first, so nothing from an earlier call is left when there is no implementation. AKind is
// a copy, which lets the prefix rule replace it without touching the caller.
void TModelRegistrations::FindModelFile(host::sdk::IComponentImplementation const* AImplementation,
                                        std::string AKind, std::string& AFile,
                                        std::string& AFoundIn) {
    AFile.clear();
    AFoundIn.clear();
    if (AImplementation == nullptr) {
        return;
    }
    std::string const model = AImplementation->DM_ModelName();
    std::string const model_upper = upper(model);
    // A search from position 0 that must match at 0 is a prefix test; a name that merely contains
    // the word keeps the kind it came with.
    if (model_upper.rfind("SIMETRIX_", 0) == 0 || model_upper.rfind("SIMPLIS_", 0) == 0) {
        AKind = "LB";
    }
    // The library manager may be null; the implementation then resolves its own data file.
    if (!fLibraryManager) {
        AFile = AImplementation->DM_DatafileFullPath(0, model, AKind, AFoundIn);
        return;
    }
    if (AImplementation->DM_UseComponentLibrary()) {
        // A part without these properties still goes through the look-up, with kind 0 and empty
        // identifiers.
        auto const properties =
            std::dynamic_pointer_cast<host::sdk::IPartProperties>(AImplementation->DM_Part());
        int const kind = properties ? properties->DM_LibIdentifierKind() : 0;
        std::string const library = properties ? properties->DM_LibraryIdentifier() : "";
        std::string const item = properties ? properties->DM_DesignItemID() : "";
        AFoundIn = fLibraryManager->FindComponentLibraryPath(kind, library, item);
        AFile = fLibraryManager->FindModelLibraryPath(kind, library, item, model,
                                                      AImplementation->DM_ModelType());
        // The component library may not yield a model file, in which case the implementation's own
        // data file is used.
        if (AFile.empty()) {
            AFile = AImplementation->DM_DatafileFullPath(0, model, AKind, AFoundIn);
        }
        return;
    }
    // The first location is read after checking the count, so an implementation without data files
    // is looked up with an empty location.
    std::string const location =
        AImplementation->DM_DatafileCount() > 0 ? AImplementation->DM_DatafileLocation(0) : "";
    int kind = SimUtil::GetModelLocationKind(location);
    if (kind == 1) {
        kind = 2;
    }
    AFoundIn =
        fLibraryManager->FindDatafileEntitySourceDatafilePath(kind, location, model, AKind, true);
    AFile = fLibraryManager->FindDatafileEntityDatafilePath(kind, location, model, AKind, true);
}

// Builds the timing and level settings of a digital part as one quoted string. With Propagation
// set to Max and VIL value to 800m the result is MNTYMX="TP=2 VIL=800E-3". The order of the table
// fixes the order of the settings.
std::string TModelRegistrations::GetDigitalModelParams(
    host::sdk::IComponentImplementation const* AImplementation) {
    // The prefix is read from the implementation without falling back to the part, and must be
    // exactly an upper-case A.
    auto const prefix = XSpice_Util::FindParameter(AImplementation, "Spice Prefix");
    if (!prefix || prefix->value != "A") {
        return {};
    }
    enum class value_kind { timing, number, on_switch };
    struct item {
        char const* parameter;
        char const* key;
        value_kind kind;
    };
    static constexpr item cs_items[] = {
        {"Propagation", "TP=", value_kind::timing}, {"Loading", "LD=", value_kind::timing},
        {"Drive", "DRV=", value_kind::timing},      {"Current", "I=", value_kind::timing},
        {"PWR value", "PWR=", value_kind::number},  {"GND value", "GND=", value_kind::number},
        {"VIL value", "VIL=", value_kind::number},  {"VIH value", "VIH=", value_kind::number},
        {"VOL value", "VOL=", value_kind::number},  {"VOH value", "VOH=", value_kind::number},
        {"WARN", "WARN=", value_kind::on_switch},
    };
    std::string joined;
    for (item const& i : cs_items) {
        std::string const value = ImplementationParameter(AImplementation, i.parameter);
        std::string const checked = upper(trim(value));
        // An empty value or one starting with an asterisk counts as not set.
        if (checked.empty() || checked.front() == '*') {
            continue;
        }
        switch (i.kind) {
        case value_kind::timing:
            // The start of the word decides, so Minimum works like MIN. Any other word, such as a
            // typical setting, adds nothing.
            if (checked.rfind("MIN", 0) == 0) {
                joined += std::string(i.key) + "0 ";
            } else if (checked.rfind("MAX", 0) == 0) {
                joined += std::string(i.key) + "2 ";
            }
            break;
        case value_kind::number:
            // Text that is not a number is left out without a message.
            if (auto const number = NormaliseEngNumber(value)) {
                joined += std::string(i.key) + *number + " ";
            }
            break;
        case value_kind::on_switch:
            if (checked.rfind("ON", 0) == 0) {
                joined += std::string(i.key) + "1 ";
            }
            break;
        }
    }
    // Trimming removes the blank after the last setting. With no settings the result is MNTYMX="",
    // which must stay equal to the constant AddModelInstance compares with; otherwise such parts
    // would each get a numbered record.
    return "MNTYMX=\"" + trim(joined) + "\"";
}

} // namespace lumenta
