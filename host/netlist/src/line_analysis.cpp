#include "lumenta/netlist/line_analysis.h"

#include "lumenta/netlist/component_queries.h"
#include "lumenta/netlist/library_lines.h"
#include "lumenta/netlist/model_registrations.h"
#include "lumenta/netlist/model_writer.h"
#include "lumenta/netlist/netlist_run.h"
#include "lumenta/netlist/netlist_settings.h"
#include "lumenta/netlist/xspice_util.h"

#include <host/sdk/design_model.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>

namespace lumenta {

namespace {

using XSpice_Util::EngToFloat;
using XSpice_Util::Trim;
using XSpice_Util::UpperCase;

bool is_token_delimiter(char c) {
    return c == '\t' || c == ' ' || c == '(' || c == ')' || c == ',' || c == '=';
}

// The text after the first occurrence of the keyword in the upper-cased text; the keyword is
// known to be there.
std::string after_keyword(std::string const& text, std::string const& upper_text,
                          std::string_view keyword) {
    return text.substr(upper_text.find(keyword) + keyword.size());
}

// The value of the n-th token (from 1) of the text; 0 when there are fewer.
double token_value(std::string text, int n) {
    std::string token;
    for (int i = 0; i < n; ++i) {
        token = ReadToken(text, true);
    }
    return EngToFloat(token);
}

bool has_folder(std::string const& name) {
    return name.find_first_of("/\\") != std::string::npos;
}

// The folder of a full path with its trailing separator; empty for a bare name.
std::string folder_of(std::string const& path) {
    std::size_t const last = path.find_last_of("/\\");
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

bool starts_with_r(std::string_view prefix) {
    return !prefix.empty() && (prefix.front() == 'R' || prefix.front() == 'r');
}

} // namespace

std::string ReadToken(std::string& AText, bool ASkipCommaAndEquals) {
    return XSpice_Util::ExtractWord(AText, ASkipCommaAndEquals);
}

std::string ReadLastToken(std::string& AText, bool ASkipCommaAndEquals) {
    std::size_t end = AText.size();
    while (end > 0 && is_token_delimiter(AText[end - 1])) {
        --end;
    }
    std::size_t start = end;
    while (start > 0 && !is_token_delimiter(AText[start - 1])) {
        --start;
    }
    std::string token = AText.substr(start, end - start);
    while (start > 0 &&
           (AText[start - 1] == '\t' || AText[start - 1] == ' ' ||
            (ASkipCommaAndEquals && (AText[start - 1] == ',' || AText[start - 1] == '=')))) {
        --start;
    }
    AText.erase(start);
    return token;
}

std::string ReadPwlData(std::istream& AFile) {
    std::string data;
    std::string line;
    while (std::getline(AFile, line)) {
        std::string text = Trim(line);
        if (!text.empty() && text.front() == '+') {
            text.erase(0, 1);
        }
        // A ";" starts a comment wherever it stands: kept in the data, it would hide the rest of
        // the source line from the simulator.
        std::size_t const comment = text.find(';');
        if (comment != std::string::npos) {
            text.erase(comment);
        }
        text = Trim(text);
        if (text.empty() || text.front() == '*') {
            continue;
        }
        data += ' ';
        data += text;
    }
    return Trim(data);
}

void TNetlistLineAnalysis::Report(et_netlist_message AClass,
                                  host::sdk::IComponentImplementation const* AImplementation,
                                  std::string const& AText) {
    std::shared_ptr<host::sdk::IPart> const part =
        AImplementation != nullptr ? AImplementation->DM_Part() : nullptr;
    fRun.AddNetlistMessage(AClass, part.get(), AText);
}

void TNetlistLineAnalysis::ProcessNetlistLines(
    TTemplateStrings& ALines, host::sdk::IComponentImplementation const* AImplementation) {
    for (std::size_t i = 0; i < ALines.size(); ++i) {
        std::string line = ALines[i];
        ProcessNetlistLine(line, AImplementation, ALines);
        if (line != ALines[i]) {
            ALines[i] = line;
        }
    }
}

void TNetlistLineAnalysis::ProcessNetlistLine(
    std::string& ALine, host::sdk::IComponentImplementation const* AImplementation,
    TTemplateStrings const& ALines) {
    if (ALine.empty()) {
        return;
    }
    char letter = ALine.front();
    if (letter >= 'a' && letter <= 'z') {
        letter = static_cast<char>(letter - 'a' + 'A');
    }
    bool const first_pass = fRun.ParseMode() == TParseMode::eInitialisationPass;
    TNetlistInfo& info = fRun.NetlistInfo();

    // Both passes: the line itself may change.
    if (letter == 'X') {
        fRegistrations.RegisterSubcircuitCall(ALine, AImplementation, ALines);
        return;
    }
    if (letter == 'A') {
        if (first_pass) {
            std::string rest = ALine;
            info.DesignatorParamList.Add(ReadToken(rest, true));
        }
        fRegistrations.RegisterCodeModel(ALine, AImplementation);
        return;
    }
    if (letter == 'I' || letter == 'V') {
        ExpandPwlFile(ALine, AImplementation);
    }
    if (!first_pass) {
        return;
    }

    struct element {
        char letter;
        std::initializer_list<char const*> currents;
        bool power;
        std::initializer_list<char const*> sweeps;
        bool model;
    };
    static element const cs_elements[] = {
        {'B', {}, false, {}, false},
        {'C', {"[i]"}, true, {"[capacitance]"}, true},
        {'D', {"[id]"}, true, {"[rs]"}, true},
        {'E', {}, true, {"[gain]"}, false},
        {'F', {}, true, {"[gain]"}, false},
        {'G', {}, true, {"[gain]"}, false},
        {'H', {}, true, {"[gain]"}, false},
        {'I', {}, true, {"[dc]"}, false},
        {'J', {"[ig]", "[id]", "[is]"}, true, {"[beta]"}, true},
        {'K', {}, false, {"[k]"}, false},
        {'L', {"[i]"}, true, {"[inductance]"}, true},
        {'M', {"[ig]", "[id]", "[is]"}, true, {"[kp]"}, true},
        {'O', {}, true, {}, true},
        {'Q', {"[ib]", "[ic]", "[ie]"}, true, {"[bf]"}, true},
        {'R', {"[i]"}, true, {"[resistance]"}, true},
        {'S', {}, true, {"[ron]", "[roff]"}, true},
        {'T', {}, true, {}, false},
        {'U', {}, true, {}, true},
        {'V', {}, true, {"[dc]"}, false},
        {'W', {}, true, {"[ron]", "[roff]"}, true},
        {'Z', {"[ig]", "[id]", "[is]"}, true, {"[beta]"}, true},
    };
    element const* e = nullptr;
    for (element const& candidate : cs_elements) {
        if (candidate.letter == letter) {
            e = &candidate;
        }
    }
    if (e == nullptr) {
        return; // N, P, Y, digits, comments and statements
    }
    std::string rest = ALine;
    std::string const name = ReadToken(rest, true);
    info.DesignatorParamList.Add(name);
    for (char const* suffix : e->currents) {
        info.CurrentNodeNameList.Add(name + suffix);
    }
    if (e->power) {
        info.PowerNodeNameList.Add(name + "[p]");
    }
    for (char const* suffix : e->sweeps) {
        info.ParamSweepVarList.Add(name + suffix);
    }
    if (e->model) {
        fRegistrations.RegisterDeviceModel(name, AImplementation);
    }
    if (letter == 'I' || letter == 'V') {
        if (letter == 'I') {
            info.SupplyNodeNameList.Add(name + "[v]");
        } else {
            info.ImpedanceNodeNameList.Add(name + "[z]");
            info.SupplyNodeNameList.Add(name + "#branch");
        }
        info.PartSourceList.Add(name);
        (void)ReadToken(rest, true);
        (void)ReadToken(rest, true);
        ScanSourceLine(rest);
    }
}

void TNetlistLineAnalysis::ScanSourceLine(std::string ARest) {
    std::string const upper = UpperCase(ARest);
    if (upper.find("AC") != std::string::npos) {
        std::string after = after_keyword(ARest, upper, "AC");
        std::string const magnitude = ReadToken(after, true);
        if (EngToFloat(magnitude) != 0 || (!magnitude.empty() && magnitude.front() == '{')) {
            ++fRun.NetlistInfo().AcSources;
        }
    }
    for (char const* keyword : {"PULSE", "SIN", "PWL", "SFFM", "EXP"}) {
        std::string_view const k = keyword;
        if (upper.find(k) == std::string::npos) {
            continue;
        }
        std::string after = after_keyword(ARest, upper, k);
        if (k == "PULSE") {
            double const period = token_value(after, 7);
            RegisterFrequency(period == 0 ? 0 : 1 / period);
        } else if (k == "SIN" || k == "SFFM") {
            RegisterFrequency(token_value(after, 3));
        } else if (k == "PWL") {
            std::size_t const open = after.find('(');
            std::size_t const close =
                open == std::string::npos ? std::string::npos : after.find(')', open + 1);
            std::string points =
                open == std::string::npos
                    ? std::string()
                    : after.substr(open + 1, close == std::string::npos ? std::string::npos
                                                                        : close - open - 1);
            (void)ReadLastToken(points, true);
            RegisterFrequency(EngToFloat(ReadLastToken(points, true)));
        } else {
            RegisterFrequency(token_value(after, 3) + token_value(after, 4));
        }
        return;
    }
}

void TNetlistLineAnalysis::RegisterFrequency(double x) {
    if (!(x > 0)) {
        return;
    }
    TNetlistInfo& info = fRun.NetlistInfo();
    if (info.MinFrequency < 0 || x < info.MinFrequency) {
        info.MinFrequency = x;
    }
    if (x > info.MaxFrequency) {
        info.MaxFrequency = x;
    }
}

void TNetlistLineAnalysis::ExpandPwlFile(
    std::string& ALine, host::sdk::IComponentImplementation const* AImplementation) {
    std::string const upper = UpperCase(ALine);
    std::size_t const pwl = upper.find("PWL(");
    if (pwl == std::string::npos) {
        return;
    }
    // The file is named inside the parentheses, so FILE= and the closing one are looked for
    // after them.
    std::size_t const file = upper.find("FILE=", pwl + 4);
    if (file == std::string::npos) {
        return;
    }
    std::string const head = ALine.substr(0, pwl + 4);
    std::size_t const name_start = file + 5;
    std::size_t const close = ALine.find(')', name_start);
    std::string name;
    std::string tail;
    if (close != std::string::npos) {
        name = Trim(std::string_view(ALine).substr(name_start, close - name_start));
        tail = ALine.substr(close);
    } else {
        Report(et_netlist_message::warning, AImplementation,
               "Closing brace missing after PWL filename: " + ALine);
        name = Trim(std::string_view(ALine).substr(name_start));
        tail = ")";
    }
    if (UpperCase(name).find("{MODEL_PATH}") != std::string::npos) {
        std::string failure;
        // A file that is not there is told below, with the name it resolved to.
        (void)fRun.ModelPaths().ResolveModelPathFile(name, failure);
    }
    if (!has_folder(name)) {
        name = folder_of(fRun.ProjectFullPath()) + name;
    }
    std::string data;
    std::ifstream in;
    std::error_code ec;
    if (std::filesystem::is_regular_file(name, ec)) {
        in.open(name, std::ios::binary);
    }
    if (in.is_open()) {
        data = ReadPwlData(in);
    } else {
        data = "FILE=" + name;
        Report(et_netlist_message::error, AImplementation,
               "could not locate PWL data file: " + name);
    }
    ALine = head + Trim(data) + tail;
}

bool IsPotentiometerImplementation(std::string_view ASpicePrefix, std::string_view ATemplate) {
    return starts_with_r(ASpicePrefix) &&
           ATemplate.find("@\"DESIGNATOR\"A") != std::string_view::npos &&
           ATemplate.find("\\n@\"DESIGNATOR\"B") != std::string_view::npos;
}

bool IsPotentiometerTemplate(std::string_view AOwnSpicePrefix, std::string_view ATemplate) {
    if (!starts_with_r(AOwnSpicePrefix)) {
        return false;
    }
    std::string const upper = UpperCase(ATemplate);
    std::string_view const a = "@\"DESIGNATOR\"A ";
    return upper.compare(0, a.size(), a) == 0 &&
           upper.find("\\N@\"DESIGNATOR\"B ", 1) != std::string::npos;
}

bool IsPotentiometerImplementation(host::sdk::IComponentImplementation const* AImplementation) {
    return AImplementation != nullptr &&
           IsPotentiometerImplementation(
               ImplementationParameter(AImplementation, "Spice Prefix"),
               XSpice_Util::ExpandDoubleBar(ImplementationParameter(AImplementation, "Netlist")));
}

bool IsPotentiometerTemplate(host::sdk::IComponentImplementation const* AImplementation,
                             std::string_view ATemplate) {
    return AImplementation != nullptr &&
           IsPotentiometerTemplate(XSpice_Util::GetSpicePrefix(AImplementation), ATemplate);
}

} // namespace lumenta
