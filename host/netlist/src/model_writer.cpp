/*
 * Copies the definitions of the models a netlist uses out of their library files and writes them
 * under their complete names. WriteModels walks the model manager's list; WriteOneModel finds the
 * definition in the model's file, and WriteModel either rewrites a single statement or lets
 * CopySubcircuit copy a body up to its matching .ENDS. CopySubcircuit registers what the body uses
 * with the same manager, so the walk reaches those models too. ReadStatement feeds both with whole
 * statements and keeps one line of look-ahead between calls. TModelPaths turns the {MODEL_PATH}
 * references in these statements into file paths.
 */
#include "lumenta/netlist/model_writer.h"

#include "lumenta/netlist/library_lines.h"
#include "lumenta/netlist/model_libraries.h"
#include "lumenta/netlist/model_manager.h"
#include "lumenta/netlist/netlist_writer.h"
#include "lumenta/netlist/sorted_names.h"
#include "lumenta/netlist/xspice_util.h"

#include <host/sdk/client.h>
#include <host/sdk/server_module.h>
#include <lumenta/errors.h>
#include <lumenta/host_client.h>
#include <lumenta/lmse_interfaces.h>
#include <lumenta/main_voltaic.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

namespace lumenta {

namespace {

// Both placeholders are in upper case because they are searched for in upper-cased copies of the
// text.
constexpr std::string_view cs_model_path = "{MODEL_PATH}";
constexpr std::string_view cs_mntymx = "{MNTYMX}";

// Works byte by byte and keeps the length, so an offset found in the result fits the source text
// too. Callers rely on this when they search upper(text) and then edit text.
std::string upper(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        // toupper is undefined for negative values other than EOF, and a plain char can be
        // negative for bytes above 127, hence the inner cast.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return result;
}

bool same_no_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && upper(a) == upper(b);
}

// The text alone is upper-cased, so head must be passed in upper case.
bool starts_no_case(std::string_view text, std::string_view head) {
    return text.size() >= head.size() && upper(text.substr(0, head.size())) == head;
}

// Blanks and control characters, as the host's trimming takes them.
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

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// An empty folder stays empty, so a relative path joined to it stays relative instead of starting
// at the root.
std::string with_separator(std::string const& folder) {
    if (folder.empty() || is_separator(folder.back())) {
        return folder;
    }
    return folder + "/";
}

// The separator itself is left out: "a/b.lib" gives "a", and a bare "b.lib" gives an empty string.
std::string folder_of(std::string const& path) {
    std::size_t const at = path.find_last_of("/\\");
    return at == std::string::npos ? std::string() : path.substr(0, at);
}

std::string file_name_of(std::string const& path) {
    std::size_t const at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

bool file_exists(std::string const& path) {
    if (path.empty()) {
        return false;
    }
    // With an error code the check does not throw for a path that cannot be examined; such a path
    // counts as missing, as does a folder.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool is_token_delimiter(char c) {
    return c == '\t' || c == ' ' || c == '(' || c == ')' || c == ',' || c == '=';
}

// The last token of the text, the delimiters of ExtractWord.
std::string last_token(std::string_view text) {
    // Trailing delimiters are skipped first, so "X1 a b (SUB)" gives "SUB". Text without a token
    // gives an empty string.
    std::size_t end = text.size();
    while (end > 0 && is_token_delimiter(text[end - 1])) {
        --end;
    }
    std::size_t start = end;
    while (start > 0 && !is_token_delimiter(text[start - 1])) {
        --start;
    }
    return std::string(text.substr(start, end - start));
}

// The last word, words separated by blanks and control characters.
std::string last_word(std::string_view text) {
    // Parentheses, commas and equal signs belong to the word here, unlike in last_token: for "X1 1
    // 2 AMP,B" this gives "AMP,B", where last_token gives "B".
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

// Counts from 1. The text is taken by value because ExtractWord uses it up word by word; if it
// runs out before the nth word, the result is empty.
std::string nth_token(std::string text, int n) {
    std::string token;
    for (int i = 0; i < n; ++i) {
        if (text.empty()) {
            return {};
        }
        token = XSpice_Util::ExtractWord(text, true);
    }
    return token;
}

// Removes the first "{MODEL_PATH}" in any case and a separator right after it; false when the
// text has none. at is where it stood.
bool remove_model_path(std::string& text, std::size_t& at) {
    at = upper(text).find(cs_model_path);
    if (at == std::string::npos) {
        return false;
    }
    text.erase(at, cs_model_path.size());
    // The separator goes as well, so a caller can put in a folder that ends in one without
    // doubling it.
    if (at < text.size() && is_separator(text[at])) {
        text.erase(at, 1);
    }
    return true;
}

// Lines of a library already read, from a line on.
class cached_file : public TLibraryFile {
public:
    // Keeps a reference to the lines, so the library must outlive this object. from may equal the
    // number of lines, as for a definition on the last line; Next then returns false at once.
    cached_file(std::vector<std::string> const& lines, std::size_t from)
        : lines_(lines), next_(from) {}
    bool Next(std::string& ALine) override {
        if (next_ >= lines_.size()) {
            return false;
        }
        ALine = lines_[next_++];
        return true;
    }

private:
    std::vector<std::string> const& lines_;
    std::size_t next_;
};

// A library read from its file, line by line.
class stream_file : public TLibraryFile {
public:
    explicit stream_file(std::istream& file) : file_(file) {}
    bool Next(std::string& ALine) override {
        // getline fails at the end of the file and on a read error alike, and bad() tells the two
        // apart. An error taken for the end would cut a copied definition short without notice.
        if (!std::getline(file_, ALine)) {
            if (file_.bad()) {
                throw io_error("a model library could not be read");
            }
            return false;
        }
        // open_library opens in binary mode, so the CR of a CR LF line is still there.
        if (!ALine.empty() && ALine.back() == '\r') {
            ALine.pop_back();
        }
        return true;
    }

private:
    std::istream& file_;
};

std::ifstream open_library(std::string const& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw io_error("cannot open the model library " + path);
    }
    return file;
}

} // namespace

// Accepts names such as "BC847.1" or "2N2222-A" and refuses ".", "a..b" and the empty name. The
// character test also keeps out blanks, quotes and slashes, which would split the name in a
// statement or turn it into a path.
bool IsPlainModelName(std::string_view AName) {
    if (AName.empty() || AName.find("..") != std::string_view::npos ||
        AName.find_first_not_of('.') == std::string_view::npos) {
        return false;
    }
    for (char const c : AName) {
        bool const plain = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' ||
                           c == '.' || c == '$' || c == '-';
        if (!plain) {
            return false;
        }
    }
    return true;
}

// A path stays empty when its source is missing: no preferences, no host client or no plugin
// folder. Code that joins these folders must cope with that, which with_separator does.
TModelPaths TModelPaths::FromHost() {
    TModelPaths paths;
    if (auto preferences = LmseInterfaces::GetSimSupportPreferences()) {
        paths.ModelPath = preferences->GetModelPath();
    }
    if (auto client = GetHostClient()) {
        paths.LibraryFolder = client->SpecialFolder_AltiumLibrary();
    }
    std::string const plugin = Main_Voltaic::FindPluginFolder();
    if (!plugin.empty()) {
        paths.PluginSimLibraryFolder = with_separator(plugin) + "Library/Sim";
    }
    return paths;
}

// Without a cache from the caller the writer makes its own, and fLibraries points to it; otherwise
// fLibraries points to the caller's, which must outlive the writer. The initialiser of fLibraries
// reads fOwnLibraries, so the class has to declare fOwnLibraries first.
TModelWriter::TModelWriter(TModelManager& AManager, TNetlistLineWriter& AWriter, TModelPaths APaths,
                           std::function<void(std::string&)> APwlExpander,
                           bool AShowModelFoundLocation, TModelLibraries* ALibraries)
    : fManager(AManager), fWriter(AWriter), fPaths(std::move(APaths)),
      fPwlExpander(std::move(APwlExpander)), fShowModelFoundLocation(AShowModelFoundLocation),
      fOwnLibraries(ALibraries == nullptr ? std::make_unique<TModelLibraries>() : nullptr),
      fLibraries(ALibraries == nullptr ? fOwnLibraries.get() : ALibraries) {}

TModelWriter::~TModelWriter() = default;

// The message is tied to the first part that uses the model, so a model shared by several parts is
// reported once and not for each of them.
void TModelWriter::Report(et_netlist_message AClass, TModelData const& AModel,
                          std::string const& AText) {
    fWriter.AddNetlistMessage(AClass, AModel.GetFirstInstancePart(), AText);
}

void TModelWriter::WriteModels() {
    // Without models the heading is left out as well.
    if (fManager.Count() == 0) {
        return;
    }
    fWriter.WriteWrapped("*Models and Subcircuits:", "+ ");
    // Copying a subcircuit registers what it uses, so the count grows while the loop runs.
    for (std::size_t i = 0; i < fManager.Count(); ++i) {
        WriteOneModel(*fManager.GetModel(static_cast<std::ptrdiff_t>(i)));
    }
}

// A model that fails one of the checks is reported and left out, and the loop in WriteModels goes
// on with the next. Exceptions from opening or reading the file are not caught here and end the
// whole run.
void TModelWriter::WriteOneModel(TModelData& AModel) {
    if (fShowModelFoundLocation && !AModel.FoundIn.empty()) {
        Report(et_netlist_message::hint, AModel, "Model found in: " + AModel.FoundIn);
    }
    if (!IsPlainModelName(AModel.ModelName)) {
        // The manager may have no instance for the model, so the designator in the message can be
        // empty.
        TInstanceData const* first = AModel.GetFirstInstance();
        Report(et_netlist_message::error, AModel,
               "Model name " + AModel.ModelName + " of " +
                   (first != nullptr ? first->Designator : std::string()) +
                   " refused: a model name may hold only letters, digits and _ . $ -");
        return;
    }
    if (!file_exists(AModel.Filename)) {
        Report(et_netlist_message::error, AModel, "Could not find SIM model: " + AModel.ModelName);
        return;
    }
    auto write_found = [&](std::string line, TLibraryFile& file) {
        if (!AModel.ModelSuffix.empty()) {
            std::size_t const at = upper(line).find(upper(AModel.ModelName));
            if (at != std::string::npos) {
                line.insert(at + AModel.ModelName.size(), AModel.ModelSuffix);
            }
        }
        WriteModel(AModel, file, line);
    };
    auto not_found = [&] {
        Report(et_netlist_message::hint, AModel,
               "Model " + AModel.ModelName + " not found in file: " + AModel.FoundIn);
    };
    // Both branches give WriteModel the same things: the definition line and a reader that
    // continues behind it. With the cache the reader starts at first + 1 of the stored lines;
    // without it, the stream goes on from where FindModelDefinitionLine left it.
    if (csLibraryCache) {
        TModelLibrary const& library = fLibraries->Get(AModel.Filename);
        std::size_t const first = library.FindDefinition(AModel.ModelName);
        if (first == std::string::npos) {
            not_found();
            return;
        }
        cached_file file(library.Lines, first + 1);
        write_found(library.Lines[first], file);
        return;
    }
    std::ifstream stream = open_library(AModel.Filename);
    std::string const line = XSpice_Util::FindModelDefinitionLine(stream, AModel.ModelName);
    // An empty line is how the search tells that the file does not define the model.
    if (line.empty()) {
        not_found();
        return;
    }
    stream_file file(stream);
    write_found(line, file);
}

// The first line seeds ReadStatement, which adds the continuation lines and leaves the next
// statement in current. The blank and comment lines in pending are kept for a subcircuit, whose
// body they belong to; after a single model statement they are dropped.
void TModelWriter::WriteModel(TModelData& AModel, TLibraryFile& AFile,
                              std::string const& AFirstLine) {
    std::optional<std::string> current = AFirstLine;
    std::vector<std::string> pending;
    std::string statement = ReadStatement(AFile, current, pending);
    std::vector<std::string> output;
    if (upper(statement).find(".SUBCKT") != std::string::npos) {
        CopySubcircuit(AModel, AFile, current, statement, pending, output);
    } else {
        ExpandModelLine(AModel, statement, AModel.InstanceParams);
        output.push_back(ReplaceStatementName(statement, AModel.CompleteModel()));
    }
    // Lines are gathered first and written here, so an exception while the library is being read
    // leaves no half definition in the netlist.
    for (std::string const& line : output) {
        fWriter.WriteWrapped(line, "+ ");
    }
    fWriter.WriteEmptyLine();
}

// Copies the body statement by statement and notes those that use other definitions. Whether a
// name is local is known only at the end, since a .MODEL may stand below the device that uses it,
// so the notes are worked off after the loop. Names the body does not define are registered with
// the manager, and WriteModels comes to them later.
void TModelWriter::CopySubcircuit(TModelData& AModel, TLibraryFile& AFile,
                                  std::optional<std::string>& ACurrent, std::string const& AFirst,
                                  std::vector<std::string> const& AFirstPending,
                                  std::vector<std::string>& AOutput) {
    std::string const complete = AModel.CompleteModel();
    AOutput.push_back(ReplaceStatementName(AFirst, complete));
    AOutput.insert(AOutput.end(), AFirstPending.begin(), AFirstPending.end());
    std::vector<std::string> calls;
    std::vector<std::string> devices;
    std::vector<std::string> transistors;
    TSortedNames defined_subcircuits;
    TSortedNames defined_models;
    std::vector<std::string> pending;
    // Starts at 1 because the header was read by the caller. A nested .SUBCKT raises it to 2, and
    // its .ENDS takes it back to 1 and is copied as it stands. The .ENDS that brings it to 0 ends
    // the copy and gets the complete name.
    int depth = 1;
    // The last line of the file is a statement too, so a definition closed on the file's last
    // line is renamed and scanned like any other.
    while (depth > 0 && ACurrent) {
        pending.clear();
        std::string statement = ReadStatement(AFile, ACurrent, pending);
        // Expanding comes before sorting, so the names collected below are taken from the expanded
        // text.
        ExpandModelLine(AModel, statement, AModel.InstanceParams);
        // An empty statement is handled like a comment, which also keeps front() off an empty
        // string.
        char const first = statement.empty() ? '*' : statement.front();
        if (first == 'X' || first == 'x') {
            std::string params;
            bool has_params = false;
            // The parameters have to come off first, because the subcircuit name is the last word
            // only without them. "X1 1 2 AMP PARAMS: G=10" is split into "X1 1 2 AMP" and "G=10".
            // Joined again below, the keyword is PARAMS: even where the library had VARS:.
            for (std::string_view const keyword : {"PARAMS:", "VARS:"}) {
                std::size_t const at = upper(statement).find(keyword);
                if (at != std::string::npos) {
                    params = trim(std::string_view(statement).substr(at + keyword.size()));
                    statement = trim(std::string_view(statement).substr(0, at));
                    has_params = true;
                }
            }
            // A body that calls its own name is reported and the call is not registered, but the
            // statement itself is still copied.
            if (same_no_case(last_word(statement), AModel.ModelName)) {
                fWriter.AddNetlistMessage(et_netlist_message::error, nullptr,
                                          "Recursive definition of " + AModel.ModelName + " in " +
                                              AModel.Filename);
            } else {
                calls.push_back(statement);
            }
            if (has_params) {
                statement += " PARAMS: " + params;
            }
        } else if (first == '.') {
            if (starts_no_case(statement, ".ENDS")) {
                --depth;
                if (depth == 0) {
                    statement = ".ENDS " + complete;
                }
            } else if (starts_no_case(statement, ".SUBCKT")) {
                // Names defined inside the body are collected so that uses of them are not looked
                // for in the library file afterwards.
                ++depth;
                (void)defined_subcircuits.Add(nth_token(statement, 2));
            } else if (starts_no_case(statement, ".MODEL")) {
                (void)defined_models.Add(nth_token(statement, 2));
            }
        } else if (first == 'I' || first == 'V' || first == 'i' || first == 'v') {
            // The expander is optional; without one, source statements go on as they are.
            if (fPwlExpander) {
                fPwlExpander(statement);
            }
        } else if (first != '*' && !GetReferencedModelName(statement).empty()) {
            // GetReferencedModelName gives nothing for Q, so transistors reach the next branch;
            // the place of their model name cannot be told from the letter alone.
            devices.push_back(statement);
        } else if (first == 'Q' || first == 'q') {
            transistors.push_back(statement);
        }
        AOutput.push_back(statement);
        // Blank and comment lines behind the closing .ENDS are outside the subcircuit and are
        // dropped.
        if (depth >= 1) {
            AOutput.insert(AOutput.end(), pending.begin(), pending.end());
        }
    }
    for (std::string const& call : calls) {
        // The loop above stored the call without its parameters, so the last token is the
        // subcircuit's name. The model's own file is passed on as the place where the called
        // subcircuit is to be found.
        std::string const name = last_token(call);
        if (!defined_subcircuits.Contains(name)) {
            (void)fManager.AddModelInstance(nth_token(call, 1), name, AModel.Filename,
                                            AModel.Filename, {}, nullptr);
        }
    }
    for (std::string const& device : devices) {
        std::string const name = GetReferencedModelName(device);
        if (!defined_models.Contains(name)) {
            (void)fManager.AddModelInstance(nth_token(device, 1), name, AModel.Filename,
                                            AModel.Filename, {}, nullptr);
        }
    }
    // A transistor's model is its fifth token, or its sixth after a substrate node: the first
    // of them that this copy or its file defines is the model, and one the file defines
    // outside any subcircuit is copied like the other models the copy uses.
    for (std::string const& transistor : transistors) {
        // "Q1 c b e QN" gives QN at n = 5. "Q1 c b e 0 QN" tries 0 first, finds no definition of
        // it and takes QN at n = 6. If neither token is defined, nothing is registered and no
        // message is given.
        for (int n = 5; n <= 6; ++n) {
            std::string const name = nth_token(transistor, n);
            if (name.empty() || defined_models.Contains(name)) {
                break;
            }
            if (fLibraries->Get(AModel.Filename).FindDefinition(name) != std::string::npos) {
                (void)fManager.AddModelInstance(nth_token(transistor, 1), name, AModel.Filename,
                                                AModel.Filename, {}, nullptr);
                // Stopping here keeps a sixth token that is not a model, such as an area factor,
                // from being looked up.
                break;
            }
        }
    }
}

// Starts with the line in ACurrent and reads until a line shows that the statement is complete;
// that line goes back into ACurrent for the next call. ".MODEL D1 D(", "+ IS=1e-9)", ".ENDS" gives
// ".MODEL D1 D( IS=1e-9)" and leaves ".ENDS". At the end of the file ACurrent stays empty, which
// ends the loop in CopySubcircuit, and the last statement is still returned.
std::string TModelWriter::ReadStatement(TLibraryFile& AFile, std::optional<std::string>& ACurrent,
                                        std::vector<std::string>& APending) {
    std::string statement = ACurrent ? trim(*ACurrent) : std::string();
    ACurrent.reset();
    std::string line;
    while (AFile.Next(line)) {
        line = trim(line);
        // The next line ends a comment whatever it holds. A blank one becomes an empty statement,
        // which CopySubcircuit has to expect.
        if (!statement.empty() && statement.front() == '*') {
            ACurrent = std::move(line); // a comment is a statement of its own
            return statement;
        }
        // These lines may stand between a statement and its + lines, so they are held back until
        // it is clear what follows.
        if (line.empty() || line.front() == '*') {
            APending.push_back(line);
            continue;
        }
        if (line.front() == '+') {
            line.front() = ' ';
            // Comments come off both sides before joining; one left at the end of the statement
            // would swallow the continuation.
            XSpice_Util::StripComment(statement);
            XSpice_Util::StripComment(line);
            statement += ' ';
            statement += trim(line);
            // A continuation followed, so the held lines stood inside the statement. They are
            // dropped, as they would otherwise come out behind it.
            APending.clear();
            continue;
        }
        ACurrent = std::move(line);
        return statement;
    }
    return statement;
}

// Exchanges the second word and keeps the rest with its spacing: ".MODEL DX D(IS=1n)" with the
// name "DX_1" gives ".MODEL DX_1 D(IS=1n)". A statement of one word gets the name appended.
std::string TModelWriter::ReplaceStatementName(std::string const& AStatement,
                                               std::string const& AName) {
    std::size_t start = 0;
    while (start < AStatement.size() && !is_space(AStatement[start])) {
        ++start;
    }
    if (start == AStatement.size()) {
        return AStatement + " " + AName;
    }
    while (start < AStatement.size() && is_space(AStatement[start])) {
        ++start;
    }
    std::size_t end = start;
    while (end < AStatement.size() && !is_space(AStatement[end])) {
        ++end;
    }
    return AStatement.substr(0, start) + AName + AStatement.substr(end);
}

// The device letter decides which word names the model, counting the device itself as word 1. A
// diode "D1 a k DX" has it at 4, and a MOSFET "M1 d g s b MX" at 6, behind its four nodes. An
// empty result means that the letter is not handled here; CopySubcircuit deals with X and Q on its
// own.
std::string TModelWriter::GetReferencedModelName(std::string const& ALine) {
    if (ALine.empty()) {
        return {};
    }
    switch (std::toupper(static_cast<unsigned char>(ALine.front()))) {
    case 'A':
        return last_token(ALine);
    case 'D':
    case 'U':
        return nth_token(ALine, 4);
    case 'J':
    case 'Z':
        return nth_token(ALine, 5);
    case 'M':
    case 'O':
        return nth_token(ALine, 6);
    default:
        return {};
    }
}

// A model with all three GUIDs set takes its files from beside the model file first, and a file
// that cannot be found goes unreported. For other models the configured folders are searched, and
// a missing file becomes an error message.
void TModelWriter::ExpandModelLine(TModelData const& AModel, std::string& AStatement,
                                   std::string const& AInstanceParams) {
    if (AStatement.empty() || AStatement.front() == '*') {
        return;
    }
    if (!AInstanceParams.empty()) {
        ExpandMnTyMx(AStatement, AInstanceParams);
    }
    if (!AModel.VaultGUID.empty() && !AModel.ItemGUID.empty() && !AModel.RevisionGUID.empty()) {
        fPaths.ResolveManagedModelPath(AStatement, AModel.Filename);
        return;
    }
    std::string failure;
    if (!fPaths.ResolveModelPathFile(AStatement, failure)) {
        Report(et_netlist_message::error, AModel, failure);
    }
}

// The placeholder is taken out even if no value turns up, so it does not reach the netlist. The
// first non-empty MnTyMx assignment wins: "X={MNTYMX}" with "MnTyMx=TYP" becomes "X=TYP".
void TModelWriter::ExpandMnTyMx(std::string& AStatement, std::string const& AParams) {
    std::size_t const at = upper(AStatement).find(cs_mntymx);
    if (at == std::string::npos) {
        return;
    }
    AStatement.erase(at, cs_mntymx.size());
    std::size_t position = 0;
    std::string key;
    std::string value;
    while (ReadParameterAssignment(AParams, position, key, value)) {
        if (same_no_case(key, "MnTyMx") && !value.empty()) {
            AStatement.insert(at, value);
            return;
        }
    }
}

// Reads one assignment from APosition on and moves APosition behind it, so repeated calls walk
// through the list until no "=" is left. Blanks inside a key drop out: "Temp Co = 5" gives the key
// "TempCo" and the value "5.00000000000E+00".
bool TModelWriter::ReadParameterAssignment(std::string const& AText, std::size_t& APosition,
                                           std::string& AKey, std::string& AValue) {
    auto skip_blanks = [&] {
        while (APosition < AText.size() && (AText[APosition] == ' ' || AText[APosition] == '\t')) {
            ++APosition;
        }
    };
    auto is_digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    auto is_letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    AKey.clear();
    AValue.clear();
    // The key: every token up to the "=" (identifiers, digit runs and single characters).
    for (;;) {
        skip_blanks();
        if (APosition >= AText.size()) {
            return false;
        }
        char const c = AText[APosition];
        if (c == '=') {
            ++APosition;
            break;
        }
        std::size_t const start = APosition++;
        if (is_letter(c)) {
            while (APosition < AText.size() &&
                   (is_letter(AText[APosition]) || is_digit(AText[APosition]))) {
                ++APosition;
            }
        } else if (is_digit(c)) {
            while (APosition < AText.size() && is_digit(AText[APosition])) {
                ++APosition;
            }
        }
        AKey += AText.substr(start, APosition - start);
    }
    skip_blanks();
    // An "=" with nothing behind it still counts as an assignment, with an empty value, so callers
    // have to test the value.
    if (APosition >= AText.size()) {
        return true;
    }
    if (AText[APosition] == '"') {
        // A quoted value is kept as text and not converted, even if it looks like a number.
        // Without a closing quote it runs to the end of the text.
        std::size_t const close = AText.find('"', APosition + 1);
        std::size_t const end = close == std::string::npos ? AText.size() : close;
        AValue = AText.substr(APosition + 1, end - APosition - 1);
        APosition = close == std::string::npos ? AText.size() : close + 1;
        return true;
    }
    std::size_t end = AText.find_first_of(" \t", APosition);
    if (end == std::string::npos) {
        end = AText.size();
    }
    AValue = AText.substr(APosition, end - APosition);
    APosition = end;
    // Values such as "5", "-3" and ".5" count as numbers and are rewritten; "TYP" and a lone "-"
    // stay as they are.
    bool const number =
        is_digit(AValue.front()) ||
        (AValue.size() > 1 && (AValue[0] == '-' || AValue[0] == '.') && is_digit(AValue[1]));
    if (number) {
        // The longest finite result has 19 characters, so the buffer has room to spare. snprintf
        // takes its decimal separator from the C locale, so the locale has to use a point here.
        char text[40];
        std::snprintf(text, sizeof text, "%.11E", XSpice_Util::EngToFloat(AValue));
        AValue = text;
    }
    return true;
}

// With "models" as ModelPath, "{MODEL_PATH}\a.txt" gives "models/a.txt". Text without the
// placeholder comes back unchanged.
std::string TModelPaths::ExpandModelPath(std::string const& AText) const {
    std::string text = AText;
    std::size_t at = 0;
    if (remove_model_path(text, at)) {
        text.insert(at, with_separator(ModelPath));
    }
    return text;
}

// A colon in the path, as in "C:\lib", or a leading separator makes it absolute. An empty path
// counts as relative, so with no ModelPath set ResolveModelPathFile looks in the library folder
// itself.
bool TModelPaths::IsRelativePath(std::string_view APath) {
    return APath.find(':') == std::string_view::npos &&
           (APath.empty() || !is_separator(APath.front()));
}

// Looks for the referenced file under ModelPath and then in the plugin's library. A line without
// the placeholder is a success. On failure the line still gets the first candidate, so the netlist
// and the message name the same file.
bool TModelPaths::ResolveModelPathFile(std::string& ALine, std::string& AFailure) const {
    std::size_t const at = upper(ALine).find(cs_model_path);
    if (at == std::string::npos) {
        return true;
    }
    // The reference is the quoted text around the placeholder; an unquoted one ends at blanks.
    std::size_t const open = at == 0 ? std::string::npos : ALine.rfind('"', at - 1);
    std::size_t start = 0;
    if (open != std::string::npos) {
        start = open + 1;
    } else {
        // At 0, at - 1 would wrap round to the largest size and the search would begin at the end
        // of the line.
        std::size_t const blank = at == 0 ? std::string::npos : ALine.find_last_of(" \t", at - 1);
        start = blank == std::string::npos ? 0 : blank + 1;
    }
    // The quotes lie outside the replaced range and stay. With "/lib" as library folder and
    // "models" as ModelPath, FILE="{MODEL_PATH}a.txt" X=1 becomes FILE="/lib/models/a.txt" X=1.
    std::size_t end = ALine.find('"', at + cs_model_path.size());
    if (end == std::string::npos && open == std::string::npos) {
        end = ALine.find_first_of(" \t", at + cs_model_path.size());
    }
    if (end == std::string::npos) {
        end = ALine.size();
    }
    std::string path = ALine.substr(start, end - start);
    std::size_t removed_at = 0;
    (void)remove_model_path(path, removed_at);
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    std::string base = ModelPath;
    if (IsRelativePath(base)) {
        base = with_separator(LibraryFolder) + base;
    }
    std::string const first = with_separator(base) + path;
    std::string const second = with_separator(PluginSimLibraryFolder) + path;
    bool const found_first = file_exists(first);
    // A file under ModelPath wins over one with the same name in the plugin's library, which is
    // not even looked at then.
    bool const found_second = !found_first && file_exists(second);
    ALine.replace(start, end - start, found_second ? second : first);
    if (!found_first && !found_second) {
        AFailure = "could not locate referenced file: " + first;
        return false;
    }
    return true;
}

// Handles two cases. In a .MODEL statement with XSIMCODE or XSOURCE and a FILE=, the whole quoted
// path is chosen anew; elsewhere the placeholder and the folders behind it give way to the model
// file's folder. Neither case reports a missing file.
void TModelPaths::ResolveManagedModelPath(std::string& ALine, std::string const& AModelFile) const {
    std::string const u = upper(ALine);
    std::string const model_folder = with_separator(folder_of(AModelFile));
    if (starts_no_case(ALine, ".MODEL") &&
        (u.find("XSIMCODE") != std::string::npos || u.find("XSOURCE") != std::string::npos) &&
        u.find("FILE=") != std::string::npos) {
        // The 5 is the length of "FILE=". The offset was found in the upper-cased copy and fits
        // ALine because both have the same length.
        std::size_t const after = u.find("FILE=") + 5;
        std::size_t const open = ALine.find('"', after);
        std::size_t const close =
            open == std::string::npos ? std::string::npos : ALine.find('"', open + 1);
        if (close == std::string::npos) {
            return;
        }
        std::string path = ALine.substr(open + 1, close - open - 1);
        for (char& c : path) {
            if (c == '\\') {
                c = '/';
            }
        }
        std::string stripped = path;
        std::size_t removed_at = 0;
        bool const had_placeholder = remove_model_path(stripped, removed_at);
        // The order is: the file's bare name beside the model file, then the library folder if the
        // path had the placeholder, then the path as written. If none of them exists, the first
        // candidate stays.
        std::string chosen = model_folder + file_name_of(stripped);
        if (!file_exists(chosen)) {
            std::string const in_library = with_separator(LibraryFolder) + ExpandModelPath(path);
            if (had_placeholder && file_exists(in_library)) {
                chosen = in_library;
            } else if (file_exists(path)) {
                chosen = path;
            }
        }
        ALine = ALine.substr(0, after) + "\"" + chosen + "\"" + ALine.substr(close + 1);
        return;
    }
    std::size_t const at = upper(ALine).find(cs_model_path);
    if (at == std::string::npos) {
        return;
    }
    std::string rest = ALine.substr(at + cs_model_path.size());
    // Folders of the reference go: the file is taken from the model file's own folder.
    for (;;) {
        std::size_t const separator = rest.find_first_of("/\\");
        std::size_t const quote = rest.find('"');
        // A separator behind the quote no longer belongs to the reference. From sub/a.txt" B="x/y"
        // the loop removes "sub/" and leaves "x/y" alone.
        if (separator == std::string::npos || (quote != std::string::npos && quote < separator)) {
            break;
        }
        rest.erase(0, separator + 1);
    }
    ALine = ALine.substr(0, at) + model_folder + rest;
}

} // namespace lumenta
