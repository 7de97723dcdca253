/*
 * Turns a component of an imported schematic into a simulation model implementation attached to
 * the host's schematic component. CreateSimModel first lets FillModelDetail choose the model from
 * the component's type id or the first letter of its type, then hands the result to
 * CreateImplementation, which writes the model file if there is one and builds the host objects.
 * FModelDesc carries text between these steps: it selects the voltage source variant and is also
 * the content of the model file, so each component must be filled and created before the next one
 * starts. Names that become part of a path go through IsPlainFileName first.
 */
#include "lumenta/sch_sim_import.h"

#include "lumenta/errors.h"
#include "lumenta/main_voltaic.h"
#include "lumenta/misc_util.h"
#include "lumenta/sim_util.h"
#include "text_util.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace lumenta {

namespace {

namespace sdk = host::sdk;
using text_util::trim;
using text_util::upper;

// The templates go unchanged into the Netlist parameter; nothing in this code replaces their
// placeholders.
constexpr std::string_view csPlainTemplate = "@DESIGNATOR %1 %2 @VALUE";
constexpr std::string_view csInductorTemplate =
    "@DESIGNATOR %1 %2 @VALUE ?\"INITIAL CURRENT\"|IC=@\"INITIAL CURRENT\"|";
// Adjacent literals are joined without a separator, and some breaks fall inside a quoted name.
// "INITIAL " followed by "VALUE" gives INITIAL VALUE, so the space before a closing quote must
// stay when the text is wrapped differently.
constexpr std::string_view csPulseTemplate =
    "@DESIGNATOR %1 %2 ?\"DC MAGNITUDE\"|DC @\"DC MAGNITUDE\"| PULSE(?\"INITIAL "
    "VALUE\"/&\"INITIAL VALUE\"//0/ ?\"PULSED VALUE\"/&\"PULSED VALUE\"//5/ ?\"TIME "
    "DELAY\"/&\"TIME DELAY\"//0/ ?\"RISE TIME\"/&\"RISE TIME\"//4U/ ?\"FALL TIME\"/&\"FALL "
    "TIME\"//1U/ ?\"PULSE WIDTH\"/&\"PULSE WIDTH\"//0/ ?PERIOD/&PERIOD//5U/ &PHASE) #\"AC "
    "MAGNITUDE\"|AC @\"AC MAGNITUDE\"| @\"AC PHASE\"";
constexpr std::string_view csSineTemplate =
    "@DESIGNATOR %1 %2 ?\"DC MAGNITUDE\"|DC @\"DC MAGNITUDE\"| SIN(?OFFSET/&OFFSET//0/ "
    "?AMPLITUDE/&AMPLITUDE//1/ ?FREQUENCY/&FREQUENCY//1K/ ?DELAY/&DELAY//0/ ?\"DAMPING "
    "FACTOR\"/&\"DAMPING FACTOR\"//0/ &PHASE) #\"AC MAGNITUDE\"|AC @\"AC MAGNITUDE\"| @\"AC "
    "PHASE\"";

// Kind, SubKind, Spice Prefix and Netlist, at their fixed indexes.
void set_parameters(TModelDetail& d, std::string_view kind, std::string_view sub_kind,
                    std::string_view prefix, std::string_view netlist) {
    // Assigning the whole list keeps the four indexes fixed even if the detail already held
    // parameters.
    d.ModelParameters = {{"Kind", std::string(kind)},
                         {"SubKind", std::string(sub_kind)},
                         {"Spice Prefix", std::string(prefix)},
                         {"Netlist", std::string(netlist)}};
}

// An empty image list gives nullopt, so callers never ask for item 0 of an empty list.
std::optional<TXMLSymbolType> first_symbol(TXMLComponentType const& web) {
    TXMLSymbolTypeList const images = web.Images();
    if (images.Count() == 0) {
        return std::nullopt;
    }
    return images.Items(0);
}

// "(IN:1),(OUT:2)" from the pins of the first symbol, in document order.
std::string port_map(TXMLComponentType const& web) {
    // The number is the pin's position in the list plus one, not anything read from the pin. Three
    // pins A, B and C give "(A:1),(B:2),(C:3)". Without a symbol or without pins the map stays
    // empty.
    std::string map;
    if (auto const symbol = first_symbol(web)) {
        TXMLPinTypeList const pins = symbol->Pins();
        for (std::size_t i = 0; i < pins.Count(); ++i) {
            if (!map.empty()) {
                map += ',';
            }
            map += "(" + pins.Items(i).PinText() + ":" + std::to_string(i + 1) + ")";
        }
    }
    return map;
}

// Only reports. The caller has to return false itself so that no implementation is created for the
// component.
void refuse_name(std::string const& name, std::string const& component) {
    Main_Voltaic::ShowMessage(sdk::et_message_box::error,
                              "The model file name '" + name + "' of the component '" + component +
                                  "' is not a plain file name (letters, digits and _ . $ -); "
                                  "its model is not created");
}

// A model file's text as a list of lines with the line break "\n" saves it: each line ends
// with "\n", an empty list writes nothing.
std::string saved_text(std::string const& lines) {
    return lines.empty() ? std::string() : lines + "\n";
}

} // namespace

// An accepted name can be appended to a folder and stays in that folder: it has no slash, is not
// "." and contains no "..". The last rule also refuses a name such as "a..b". The character ranges
// are spelled out, so the result does not depend on the locale, and bytes outside ASCII are
// refused.
bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos) {
        return false;
    }
    for (char const c : name) {
        bool const plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '$' || c == '-';
        if (!plain) {
            return false;
        }
    }
    return true;
}

// The search runs on an upper-case copy but the name is cut from the original text, so it keeps
// its case; this needs upper to leave every character at its index. For ".subckt OPAMP 1 2 3" the
// match is at 0, the scan starts at 7, skips the blank to 8 and stops at 13, giving "OPAMP". A
// line that ends right after the keyword gives an empty name, which IsPlainFileName then refuses.
std::string SubcircuitNameFromText(std::string_view text) {
    std::size_t const at = upper(text).find(".SUBCKT");
    if (at == std::string::npos) {
        return {};
    }
    std::size_t i = at + 7;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '\r' &&
           text[j] != '\n') {
        ++j;
    }
    return std::string(text.substr(i, j - i));
}

// The text goes to a temporary file beside the target, which is then moved over it. A failed write
// therefore leaves an existing target as it was, and the temporary file is removed on each error
// path. Being in the same folder also keeps the move within one directory.
void WriteFileReplacing(std::string const& path, std::string_view text) {
    std::string temporary = path + ".XXXXXX";
    int const fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        throw io_error("cannot create a temporary file for '" + path +
                       "': " + std::strerror(errno));
    }
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t const n = ::write(fd, text.data() + done, text.size() - done);
        // A signal may interrupt the call before anything is written; that is no failure, so the
        // same bytes are tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // errno is kept first because close and unlink may overwrite it before the message is
            // built.
            int const error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            throw io_error("cannot write '" + path + "': " + std::strerror(error));
        }
        // write may accept fewer bytes than asked for, so the loop goes on from the first byte not
        // yet written.
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only on close, so its result decides whether the
    // file may replace the target.
    if (::close(fd) != 0) {
        int const error = errno;
        ::unlink(temporary.c_str());
        throw io_error("cannot write '" + path + "': " + std::strerror(error));
    }
    // mkstemp makes the file private; a model or macro file is an ordinary project file.
    mode_t const mask = ::umask(0);
    ::umask(mask);
    (void)::chmod(temporary.c_str(), 0666 & ~mask);
    try {
        (void)MiscUtil::MoveFileReplacing(temporary, path);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

// Keeps the schematic's folder with exactly one slash at its end, so a file name can simply be
// appended: "/work/amp.sch" gives "/work/". A bare file name has no parent folder and leaves the
// path empty, which makes the model files relative to the current directory.
TSchSimImporter::TSchSimImporter(std::string const& ASchFileName) {
    std::string folder = std::filesystem::path(ASchFileName).parent_path().string();
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    FModelFilePath = folder;
}

void TSchSimImporter::CreateSimModel(sdk::ISch_Component& SchComponent,
                                     TXMLComponentType const& WebComp,
                                     std::string& /*ComponentValueParam*/,
                                     std::vector<std::string>& ActivePlotVars) {
    TModelDetail detail;
    if (!FillModelDetail(SchComponent, WebComp, detail, ActivePlotVars)) {
        return;
    }
    CreateImplementation(SchComponent, detail);
}

// Chooses in a fixed order: subcircuit text, then the two source type ids, then the first letter
// of the type. Returns false only when a name that would become a file name is refused. FModelDesc
// and Detail are reset first, so nothing from the previous component is carried over.
bool TSchSimImporter::FillModelDetail(sdk::ISch_Component const& SchComponent,
                                      TXMLComponentType const& WebComp, TModelDetail& Detail,
                                      std::vector<std::string>& ActivePlotVars) {
    FModelDesc.clear();
    std::string const type = WebComp.Type();
    Detail = TModelDetail{};
    Detail.ModelName = SchComponent.GetState_LibReference();
    Detail.ModelDescription = std::string(csModelDescription);
    Detail.ModelType = "SIM";
    Detail.FileExtension = "mdl";

    int const type_id = WebComp.TypeId();
    // Returns from this block only if the first parameter contains a .SUBCKT text. Otherwise the
    // component goes on to the choice by letter below.
    if (type_id == 57 && WebComp.MacroType() == 2) {
        TXMLParameterTypeList const parameters = WebComp.Parameters();
        if (parameters.Count() > 0) {
            TXMLParameterType const first = parameters.Items(0);
            std::string const text =
                first.HasAttribute("value") ? first.RawText("value") : first.RawContent();
            if (upper(text).find(".SUBCKT") != std::string::npos) {
                FModelDesc = trim(text);
                std::string const name = SubcircuitNameFromText(FModelDesc);
                if (!IsPlainFileName(name)) {
                    refuse_name(name, type);
                    return false;
                }
                Detail.ModelName = name;
                Detail.SimPortMap = port_map(WebComp);
                std::string netlist = "@DESIGNATOR";
                if (auto const symbol = first_symbol(WebComp)) {
                    std::size_t const pins = symbol->Pins().Count();
                    // Builds one placeholder for each pin of the same symbol that port_map
                    // numbers, so %1 belongs to the pin mapped to 1. Three pins give "@DESIGNATOR
                    // %1 %2 %3 @MODEL".
                    for (std::size_t i = 1; i <= pins; ++i) {
                        netlist += " %" + std::to_string(i);
                    }
                }
                netlist += " @MODEL";
                set_parameters(Detail, "General", "Generic Editor", "X", netlist);
                Detail.FileExtension = "ckt";
                Detail.FileLocation = FModelFilePath + name + ".ckt";
                return true;
            }
        }
    }
    if (type_id == 34) {
        // Must be set before the call, since FillVoltageSource picks the variant from this text.
        // FileLocation stays empty here, so the word is not written to a file.
        FModelDesc = "DC";
        FillVoltageSource(WebComp, Detail, ActivePlotVars);
        return true;
    }
    if (type_id == 16) {
        FModelDesc = "SINUSOIDAL";
        FillVoltageSource(WebComp, Detail, ActivePlotVars);
        return true;
    }
    // An empty type becomes a null character and ends in the default case instead of indexing an
    // empty string.
    char const first = type.empty() ? '\0' : upper(type.substr(0, 1))[0];
    switch (first) {
    case 'C':
        set_parameters(Detail, "General", "Capacitor", "C", csPlainTemplate);
        break;
    case 'D':
        set_parameters(Detail, "General", "Diode", "D", csPlainTemplate);
        break;
    case 'I':
        set_parameters(Detail, "Current Source", "DC Source", "I", csPlainTemplate);
        break;
    case 'L':
        set_parameters(Detail, "General", "Inductor", "L", csInductorTemplate);
        break;
    case 'P':
        set_parameters(Detail, "General", "Potentiometer", "R", csPlainTemplate);
        break;
    case 'R':
        set_parameters(Detail, "General", "Resistor", "R", csPlainTemplate);
        break;
    case 'T':
    case 'U': {
        std::string const reference = SchComponent.GetState_LibReference();
        // The library reference becomes part of the path below, so it has to pass the same test as
        // a subcircuit name.
        if (!IsPlainFileName(reference)) {
            refuse_name(reference, type);
            return false;
        }
        set_parameters(Detail, "General", "Spice Subcircuit", "X",
                       "@DESIGNATOR %1 %2 %3 %4 %5 @MODEL");
        Detail.FileLocation = FModelFilePath + reference + ".Ckt";
        Detail.FileExtension = "ckt";
        break;
    }
    case 'V':
        FillVoltageSource(WebComp, Detail, ActivePlotVars);
        break;
    // An unknown letter is not an error: the component still gets an implementation, but without
    // parameters or port map.
    default:
        break;
    }
    return true;
}

// Needs Detail.ModelName and FModelDesc to be set already. It adds the source's branch current to
// the plot variables, with a V in front unless the name has one: "BAT" gives "VBAT#branch", "vin"
// gives "vin#branch".
void TSchSimImporter::FillVoltageSource(TXMLComponentType const& WebComp, TModelDetail& Detail,
                                        std::vector<std::string>& ActivePlotVars) const {
    std::string plot = Detail.ModelName + "#branch";
    if (plot.front() != 'V' && plot.front() != 'v') {
        plot.insert(plot.begin(), 'V');
    }
    ActivePlotVars.push_back(plot);
    Detail.SimPortMap = port_map(WebComp);
    // Only the first line decides, and PULSE is tested before DC, so a line naming both becomes a
    // pulse source. Empty text matches none of the words and ends as Voltage-Controlled.
    std::string const stimulus = upper(FModelDesc.substr(0, FModelDesc.find('\n')));
    if (stimulus.find("PULSE") != std::string::npos) {
        set_parameters(Detail, "Voltage Source", "Pulse", "V", csPulseTemplate);
    } else if (stimulus.find("DC") != std::string::npos) {
        set_parameters(Detail, "Voltage Source", "DC Source", "V", csPlainTemplate);
    } else if (stimulus.find("SINUSOIDAL") != std::string::npos) {
        set_parameters(Detail, "Voltage Source", "Sinusoidal", "V", csSineTemplate);
    } else {
        set_parameters(Detail, "Voltage Source", "Voltage-Controlled", "V", csPlainTemplate);
    }
}

// The implementation is added to the component as the last step. If writing the model file throws,
// the component is left without a half-built implementation.
void TSchSimImporter::CreateImplementation(sdk::ISch_Component& SchComponent,
                                           TModelDetail const& Detail) {
    auto server = SimUtil::GetSchServer();
    if (!server) {
        return;
    }
    auto implementation =
        std::dynamic_pointer_cast<sdk::ISch_Implementation>(server->SchObjectFactory(
            sdk::TObjectId::eImplementation, sdk::TObjectCreationMode::eCreate_Default));
    if (!implementation) {
        return;
    }
    implementation->SetState_ModelName(Detail.ModelName);
    implementation->SetState_Description(Detail.ModelDescription.empty() ? csModelDescription
                                                                         : Detail.ModelDescription);
    implementation->SetState_ModelType(Detail.ModelType);
    implementation->SetState_MapAsString(Detail.SimPortMap);
    if (!Detail.FileLocation.empty()) {
        WriteFileReplacing(Detail.FileLocation, saved_text(FModelDesc));
        // Recorded after the write, so the list names only files that were really written.
        FModelFileList.push_back(Detail.FileLocation);
        implementation->AddDataFileLink(
            Detail.ModelName, std::filesystem::path(Detail.FileLocation).filename().string(),
            Detail.FileExtension);
    }
    implementation->SetState_IsCurrent(true);
    for (TModelParameter const& p : Detail.ModelParameters) {
        auto parameter = std::dynamic_pointer_cast<sdk::ISch_Parameter>(server->SchObjectFactory(
            sdk::TObjectId::eParameter, sdk::TObjectCreationMode::eCreate_Default));
        // A parameter the factory does not deliver is left out; the others are still added.
        if (!parameter) {
            continue;
        }
        parameter->SetState_Name(p.Name);
        parameter->SetState_Text(p.Text);
        parameter->SetState_ReadOnlyState(p.ReadOnlyState);
        parameter->SetState_ParamType(p.ParamType);
        implementation->AddSchObject(parameter);
    }
    SchComponent.AddSchObject(implementation);
}

} // namespace lumenta
