/*
 * Turns a netlist template into lines of netlist text in two steps: Parse cuts the template into
 * tokens, and Evaluate has them append to a shared list of lines whose last entry is still open.
 * Conditionals and bracket groups hold sub-parsers, which gives a tree linked upward through
 * fOwner. Tokens ask their parser for net names and parameter values; a derived parser supplies
 * those lookups and creates the token and sub-parser objects. The constructor does not parse, so
 * Parse must run before Evaluate. Messages sent through ReportError and ReportWarning appear only
 * in the initialisation pass.
 */
#include "lumenta/netlist/netlist_template.h"

#include <lumenta/netlist/host_boxes.h>
#include <lumenta/netlist/xspice_util.h>

#include <cctype>
#include <utility>

namespace lumenta {

namespace {

// These characters end a run of plain text in NextToken, and each has its own case in the switch
// there. One added here without such a case would reach the default branch, which returns null and
// so ends the parse.
bool is_special(char c) {
    switch (c) {
    case '#':
    case '%':
    case '&':
    case '?':
    case '@':
    case '[':
    case '\\':
    case '~':
        return true;
    default:
        return false;
    }
}

// A part is closed by the same character that opened it, so a nested conditional has to use a
// different separator from the one around it, as in "?A/x ?B,y,/".
bool is_separator(char c) {
    return c == ',' || c == '.' || c == '/' || c == ';' || c == '|';
}

// Control characters count as blank too. The cast keeps bytes above 127 from turning negative
// where char is signed, which would make them look blank.
bool is_blank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

bool equals_no_case(std::string_view a, std::string_view b) {
    return CompareNoCase(a, b) == 0;
}

void trim_right(std::string& s) {
    while (!s.empty() && is_blank(s.back())) {
        s.pop_back();
    }
}

bool is_blank_text(std::string const& s) {
    for (char c : s) {
        if (!is_blank(c)) {
            return false;
        }
    }
    return true;
}

// A pin reference may end in one of these letters, in either case, to state the kind of
// connection. NodeText maps them to analog, digital input, digital output and the
// eNode_DigDavConnected kind.
bool is_connection_letter(char c) {
    switch (std::toupper(static_cast<unsigned char>(c))) {
    case 'A':
    case 'I':
    case 'O':
    case 'V':
        return true;
    default:
        return false;
    }
}

// Appends the lines of a part: the first continues the current line, the others follow it.
void append_lines(TTemplateStrings& to, TTemplateStrings const& from) {
    // With "a" in the target and the lines "b" and "c" in the part, the result is "ab" and "c".
    // The target must already hold a line unless the part is empty, because back() needs an
    // element; Evaluate sees to that on entry.
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (i == 0) {
            to.back() += from[0];
        } else {
            to.push_back(from[i]);
        }
    }
}

} // namespace

// ---- token ----

TAbstractNetlistTemplateToken::TAbstractNetlistTemplateToken(TAbstractNetlistTemplateParser* AOwner)
    : fOwner(AOwner) {}

TAbstractNetlistTemplateToken::~TAbstractNetlistTemplateToken() = default;

// A given list replaces the parser's own lookup entirely: a name missing from the list is not
// looked up again through GetParameterValue.
std::string TAbstractNetlistTemplateToken::ParameterValue(std::string const& name,
                                                          TParameterDataList const* list) const {
    if (list != nullptr) {
        return fOwner->GetParameterValueFromList(name, *list);
    }
    return fOwner->GetParameterValue(name);
}

// Resolves a pin id to the text written for its net. An id that finds no net yields an empty
// string, with an error in the initialisation pass.
std::string TAbstractNetlistTemplateToken::NodeText(std::string const& pin_id,
                                                    TParameterDataList const* list) const {
    bool const reporting = fOwner->ParseMode() == TParseMode::eInitialisationPass;
    std::string node = fOwner->GetNodeName(pin_id, list);
    char letter = ' ';
    // The whole id is tried first, so a pin really named "3I" wins over pin "3" with suffix "I".
    // The letter is kept only when the shortened id was needed. The size test stops a one-letter
    // id such as "A" from being cut down to nothing.
    if (node.empty() && pin_id.size() > 1 && is_connection_letter(pin_id.back())) {
        node = fOwner->GetNodeName(pin_id.substr(0, pin_id.size() - 1), list);
        letter = pin_id.back();
    }
    if (node.empty()) {
        fOwner->ReportError("Could not map Pin (" + pin_id + ")", 0);
        return {};
    }
    // The check only warns and the name is still used as it is. Leaving the loop at the first odd
    // character gives one warning per call instead of one per character.
    if (reporting && fOwner->CheckNetNamesValid()) {
        for (char c : node) {
            if (!TAbstractNetlistTemplateParser::IsNameCharacter(c)) {
                fOwner->ReportWarning(
                    "Net name (" + node + ") contains non-alphanumeric characters.", 0);
                break;
            }
        }
    }
    TNodeConnection connection = TNodeConnection::eNode_AnalogConnected;
    // A suffix letter takes precedence over the bracket group the pin stands in. Without one, the
    // blank placeholder falls to the default branch, where the parser's token mode decides.
    switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'A':
        connection = TNodeConnection::eNode_AnalogConnected;
        break;
    case 'I':
        connection = TNodeConnection::eNode_DigInConnected;
        break;
    case 'O':
        connection = TNodeConnection::eNode_DigOutConnected;
        break;
    case 'V':
        connection = TNodeConnection::eNode_DigDavConnected;
        break;
    default:
        switch (fOwner->TokenMode()) {
        case TTokenMode::eDigitalInput:
            connection = TNodeConnection::eNode_DigInConnected;
            break;
        case TTokenMode::eDigitalOutput:
            connection = TNodeConnection::eNode_DigOutConnected;
            break;
        case TTokenMode::eNormal:
            connection = TNodeConnection::eNode_AnalogConnected;
            break;
        }
    }
    // The callback has the last word on the text, for example to put another node name in place of
    // a digital one. With no callback set, the plain net name is written.
    if (fOwner->NodeFunction()) {
        return fOwner->NodeFunction()(node, connection);
    }
    return node;
}

// Expands pin references inside a parameter value, since the value was not part of the template
// when it was parsed. It makes one pass and does not scan its own output, so "a%%b %1" becomes
// "a%b " followed by the net of pin 1.
std::string TAbstractNetlistTemplateToken::SubstitutePinReferences(std::string const& value,
                                                                   TParameterDataList const* list,
                                                                   bool& held_percent) const {
    held_percent = false;
    std::string out;
    std::size_t i = 0;
    while (i < value.size()) {
        char const c = value[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        held_percent = true;
        if (i + 1 < value.size() && value[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        std::size_t j = i + 1;
        // The id runs as far as name characters go. A percent sign followed by something else
        // gives an empty id, which still goes through NodeText and so can be reported there.
        while (j < value.size() && TAbstractNetlistTemplateParser::IsNameCharacter(value[j])) {
            ++j;
        }
        out += NodeText(value.substr(i + 1, j - i - 1), list);
        i = j;
    }
    return out;
}

// Appends this token's text to the last line of AStrings. A line is added first if there is none,
// so that the back() calls below have an element to work on.
void TAbstractNetlistTemplateToken::Evaluate(TTemplateStrings& AStrings,
                                             TParameterDataList const* AParameterList) {
    if (AStrings.empty()) {
        AStrings.emplace_back();
    }
    using k = TNetlistTokenKind;
    switch (Kind) {
    case k::eString:
        AStrings.back() += Value_String;
        return;
    case k::eNewLine:
        AStrings.emplace_back();
        return;
    case k::ePinReference: {
        std::string const text = NodeText(Value_String, AParameterList);
        AStrings.back() += text;
        return;
    }
    case k::eParameterValue_ErrorIfUndefined:
    case k::eParameterValue_NoErrorIfUndefined: {
        bool held_percent = false;
        std::string const value = SubstitutePinReferences(
            ParameterValue(Value_String, AParameterList), AParameterList, held_percent);
        if (!value.empty()) {
            // Values are written as they are given: no change to a number is needed by the
            // dialects the netlist is read with.
            AStrings.back() += value;
            return;
        }
        // An empty value also removes the blanks before it, so "R1 1 0 @X" ends as "R1 1 0" when X
        // has no value. Only the current line is trimmed.
        trim_right(AStrings.back());
        // This is the one difference between the two forms: "@" reports an undefined parameter and
        // "&" stays silent.
        if (Kind == k::eParameterValue_ErrorIfUndefined) {
            fOwner->ReportError("Parameter Undefined (" + Value_String + ")", 0);
        }
        return;
    }
    case k::eConditional_IfThen:
    case k::eConditional_IfThenElse:
    case k::eConditional_IfNotThen:
    case k::eConditional_IfNotThenElse: {
        bool held_percent = false;
        // A parameter counts as set only if its expanded value has text, so one that exists but is
        // empty is treated like one that is missing.
        bool const set = !SubstitutePinReferences(ParameterValue(Value_String, AParameterList),
                                                  AParameterList, held_percent)
                              .empty();
        bool const negated =
            Kind == k::eConditional_IfNotThen || Kind == k::eConditional_IfNotThenElse;
        // For "?" a set parameter gives true != false and picks the first case; for "~" it gives
        // true != true and picks the second. The second case is null when the template has no else
        // part, and then nothing is written.
        TAbstractNetlistTemplateParser* chosen =
            set != negated ? Value_Case1.get() : Value_Case2.get();
        if (chosen != nullptr) {
            chosen->Evaluate(AStrings, AParameterList);
        }
        return;
    }
    case k::eConditional_IfThenElseIgnoreAll:
    case k::eConditional_IfTextFollowing: {
        if (Kind == k::eConditional_IfThenElseIgnoreAll) {
            bool held_percent = false;
            if (SubstitutePinReferences(ParameterValue(Value_String, AParameterList),
                                        AParameterList, held_percent)
                    .empty()) {
                // Value_Case2 holds the remainder of the template at this level, so returning here
                // drops the part and everything after it.
                return;
            }
        }
        // Both parts are built in lists of their own, because whether the first may be written
        // depends on what the second turns out to hold.
        TTemplateStrings part;
        TTemplateStrings rest;
        if (Value_Case1) {
            Value_Case1->Evaluate(part, AParameterList);
        }
        if (Value_Case2) {
            Value_Case2->Evaluate(rest, AParameterList);
        }
        // Only the first line of the remainder is judged. A remainder that starts with a line
        // break therefore counts as having no text, even if later lines hold some, and is dropped
        // together with the part before it.
        if (Kind == k::eConditional_IfTextFollowing && (rest.empty() || is_blank_text(rest[0]))) {
            return;
        }
        append_lines(AStrings, part);
        append_lines(AStrings, rest);
        return;
    }
    case k::eDigitalInputPinArray:
    case k::eDigitalOutputPinArray:
        // The brackets are written even when the group has no contents, giving "[]".
        AStrings.back() += '[';
        if (Value_Case1) {
            Value_Case1->Evaluate(AStrings, AParameterList);
        }
        AStrings.back() += ']';
        return;
    }
}

// ---- parser ----

TAbstractNetlistTemplateParser::TAbstractNetlistTemplateParser(std::string ANetlistTemplateString,
                                                               TTemplateStrings* AErrorStrings,
                                                               TTemplateStrings* AWarningStrings,
                                                               TNodeFunction ANodeFunction,
                                                               TParseMode AParseMode)
    : fTemplate(std::move(ANetlistTemplateString)), fErrorStrings(AErrorStrings),
      fWarningStrings(AWarningStrings), fNodeProc(std::move(ANodeFunction)),
      fParseMode(AParseMode) {}

TAbstractNetlistTemplateParser::~TAbstractNetlistTemplateParser() = default;

// The parser keeps ownership of the token returned. An index out of range gives null instead of
// failing.
TAbstractNetlistTemplateToken* TAbstractNetlistTemplateParser::Items(int index) const {
    if (index < 0 || index >= Count()) {
        return nullptr;
    }
    return tokens_[static_cast<std::size_t>(index)].get();
}

// The plain ASCII ranges keep the answer independent of the locale. The same rule decides where
// unquoted names and pin ids end and which net names draw a warning.
bool TAbstractNetlistTemplateParser::IsNameCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Delivers the message in any parse mode, unlike ReportError. Without a list from the caller it
// opens a message box.
void TAbstractNetlistTemplateParser::HandleError(std::string_view AMessage, int /*AnIndex*/) {
    if (fErrorStrings != nullptr) {
        fErrorStrings->emplace_back(AMessage);
    } else {
        ShowErrorBox(AMessage);
    }
}

void TAbstractNetlistTemplateParser::HandleWarning(std::string_view AMessage, int /*AnIndex*/) {
    if (fWarningStrings != nullptr) {
        fWarningStrings->emplace_back(AMessage);
    } else {
        ShowWarningBox(AMessage);
    }
}

void TAbstractNetlistTemplateParser::ReportError(std::string_view AMessage, int AnIndex) {
    if (fParseMode == TParseMode::eInitialisationPass) {
        HandleError(AMessage, AnIndex);
    }
}

void TAbstractNetlistTemplateParser::ReportWarning(std::string_view AMessage, int AnIndex) {
    if (fParseMode == TParseMode::eInitialisationPass) {
        HandleWarning(AMessage, AnIndex);
    }
}

// Marks this parser and its owners up to the outermost one, so a model named deep inside a
// conditional is known at the top. Sub-parsers below or beside this one are not touched.
void TAbstractNetlistTemplateParser::SetModelRequired(bool AValue) {
    // Iterative, so a deep tree costs no stack.
    for (TAbstractNetlistTemplateParser* p = this; p != nullptr; p = p->fOwner) {
        p->fModelRequired = AValue;
    }
}

std::string
TAbstractNetlistTemplateParser::GetParameterValueFromList(std::string const& name,
                                                          TParameterDataList const& list) {
    // The flag is raised before the lookup, so asking for MODEL is enough even when the list has
    // no such entry.
    if (equals_no_case(name, "MODEL")) {
        SetModelRequired(true);
    }
    TParameterData const* entry = list.GetByName(name);
    if (entry == nullptr) {
        return {};
    }
    std::string value = entry->Value;
    if (equals_no_case(name, "Designator")) {
        std::string const prefix = list.GetUsingName("Spice Prefix");
        if (prefix.empty()) {
            // Only the first characters are compared, ignoring case. With prefix "R", "U1" becomes
            // "RU1" while "r5" stays as it is. An empty designator gets no prefix, and a missing
            // prefix leaves the value unchanged.
            ReportError("No Spice Prefix specified", 0);
        } else if (!value.empty() && std::toupper(static_cast<unsigned char>(prefix[0])) !=
                                         std::toupper(static_cast<unsigned char>(value[0]))) {
            value = prefix + value;
        }
    }
    return value;
}

// Counts the owners above this parser: 0 for the outermost one, 1 for a part directly inside it.
int TAbstractNetlistTemplateParser::Depth() const {
    int depth = 0;
    for (TAbstractNetlistTemplateParser const* p = fOwner; p != nullptr; p = p->fOwner) {
        ++depth;
    }
    return depth;
}

std::unique_ptr<TAbstractNetlistTemplateParser>
TAbstractNetlistTemplateParser::MakeSubParser(std::string const& text) {
    std::unique_ptr<TAbstractNetlistTemplateParser> sub = CreateSubParser(text);
    // The owner must be set before Parse, which measures depth through this link. Otherwise each
    // sub-parser would see itself as outermost and the nesting limit would not apply.
    sub->fOwner = this;
    sub->Parse();
    return sub;
}

// Reads a name at the current position, either in double quotes, where it may contain blanks and
// other signs, or as a run of name characters. An empty result means no usable name was found; the
// caller decides whether that is an error.
std::string TAbstractNetlistTemplateParser::ReadName() {
    std::size_t const n = fTemplate.size();
    if (pos_ < n && fTemplate[pos_] == '"') {
        std::size_t const close = fTemplate.find('"', pos_ + 1);
        if (close == std::string::npos) {
            ReportError("Expected closing delimiter", static_cast<int>(pos_ + 1));
            // Moving to the end keeps the text after the unclosed quote from being read as
            // template code.
            pos_ = n;
            return {};
        }
        std::string name = fTemplate.substr(pos_ + 1, close - pos_ - 1);
        pos_ = name.empty() ? pos_ + 1 : close + 1;
        return name;
    }
    std::size_t const start = pos_;
    while (pos_ < n && IsNameCharacter(fTemplate[pos_])) {
        ++pos_;
    }
    return fTemplate.substr(start, pos_ - start);
}

// Reads the text between a separator and its next occurrence, and moves past both. On failure the
// position stays where it was. An else part needs an opening separator of its own: "?R/a//b/"
// gives "a" and then "b".
std::string TAbstractNetlistTemplateParser::ReadSeparatedPart(bool required) {
    if (pos_ >= fTemplate.size()) {
        return {};
    }
    char const separator = fTemplate[pos_];
    if (!is_separator(separator)) {
        if (required) {
            ReportError("Expected Separator Character", static_cast<int>(pos_ + 1));
        }
        return {};
    }
    std::size_t const close = fTemplate.find(separator, pos_ + 1);
    if (close == std::string::npos) {
        ReportError("Expected closing Separator", static_cast<int>(pos_ + 1));
        return {};
    }
    std::string part = fTemplate.substr(pos_ + 1, close - pos_ - 1);
    pos_ = close + 1;
    return part;
}

// Returns the next token, or null at the end of the text or at a construct that cannot be read.
// Parse stops on null in both cases, so after a syntax error the tokens already made remain and
// the rest of the template is ignored.
std::unique_ptr<TAbstractNetlistTemplateToken> TAbstractNetlistTemplateParser::NextToken() {
    std::size_t const n = fTemplate.size();
    if (pos_ >= n) {
        return nullptr;
    }
    std::size_t const start = pos_;
    while (pos_ < n && !is_special(fTemplate[pos_])) {
        ++pos_;
    }
    if (pos_ > start) {
        auto token = CreateToken();
        token->Value_String = fTemplate.substr(start, pos_ - start);
        return token;
    }
    char const c = fTemplate[pos_];
    // Messages carry the position of the special character counted from 1, so it is taken before
    // the position moves on.
    int const at = static_cast<int>(pos_ + 1);
    ++pos_;
    using k = TNetlistTokenKind;
    switch (c) {
    case '@':
    case '&': {
        if (pos_ >= n) {
            return nullptr;
        }
        std::string name = ReadName();
        if (name.empty()) {
            ReportError("Expected parameter name", at);
            return nullptr;
        }
        auto token = CreateToken();
        token->Kind =
            c == '@' ? k::eParameterValue_ErrorIfUndefined : k::eParameterValue_NoErrorIfUndefined;
        token->Value_String = std::move(name);
        return token;
    }
    case '?':
    case '~': {
        if (pos_ >= n) {
            return nullptr;
        }
        std::string name = ReadName();
        if (name.empty()) {
            ReportError("Expected parameter name", at);
            return nullptr;
        }
        // An empty then part such as "?R//" is rejected in the same way as a missing one.
        std::string const then_part = ReadSeparatedPart(true);
        if (then_part.empty()) {
            ReportError("Expected separator character after parameter name", at);
            return nullptr;
        }
        std::string const else_part = ReadSeparatedPart(false);
        auto token = CreateToken();
        token->Value_String = std::move(name);
        // Both parts are parsed now, so syntax errors in the one that evaluation will not choose
        // are found as well.
        token->Value_Case1 = MakeSubParser(then_part);
        if (!else_part.empty()) {
            token->Value_Case2 = MakeSubParser(else_part);
            token->Kind = c == '?' ? k::eConditional_IfThenElse : k::eConditional_IfNotThenElse;
        } else {
            token->Kind = c == '?' ? k::eConditional_IfThen : k::eConditional_IfNotThen;
        }
        return token;
    }
    case '#': {
        if (pos_ >= n) {
            return nullptr;
        }
        std::string name = ReadName();
        std::string const part = ReadSeparatedPart(true);
        if (part.empty()) {
            ReportError(name.empty() ? "Expected separator character after # character"
                                     : "Expected separator character after parameter name",
                        at);
            return nullptr;
        }
        auto token = CreateToken();
        token->Kind =
            name.empty() ? k::eConditional_IfTextFollowing : k::eConditional_IfThenElseIgnoreAll;
        token->Value_String = std::move(name);
        // The token takes over the remaining text as its second sub-template and is therefore the
        // last one of this parser. Each further "#" in that text sits one level deeper and counts
        // toward the nesting limit.
        std::string const rest = fTemplate.substr(pos_);
        pos_ = n;
        token->Value_Case1 = MakeSubParser(part);
        token->Value_Case2 = MakeSubParser(rest);
        return token;
    }
    case '%': {
        if (pos_ >= n) {
            return nullptr;
        }
        if (fTemplate[pos_] == '%') {
            ++pos_;
            auto token = CreateToken();
            token->Value_String = "%";
            return token;
        }
        std::size_t const id_start = pos_;
        // The id takes as many name characters as it can, so "%1A" gives the id "1A"; NodeText
        // splits off the suffix later if needed.
        while (pos_ < n && IsNameCharacter(fTemplate[pos_])) {
            ++pos_;
        }
        if (pos_ == id_start) {
            ReportError("Expected Alphanumeric Pin ID after % character", at);
            return nullptr;
        }
        auto token = CreateToken();
        token->Kind = k::ePinReference;
        token->Value_String = fTemplate.substr(id_start, pos_ - id_start);
        fPinsList.Add(token->Value_String);
        return token;
    }
    case '[': {
        if (pos_ >= n) {
            return nullptr;
        }
        std::string contents;
        // The first "]" closes the group, so groups cannot be nested. An unclosed group is
        // reported and takes up the rest of the text, but still yields a token with empty
        // contents.
        std::size_t const close = fTemplate.find(']', pos_);
        if (close == std::string::npos) {
            ReportError("Expected closing brace ]", at);
            pos_ = n;
        } else {
            contents = fTemplate.substr(pos_, close - pos_);
            pos_ = close + 1;
        }
        auto token = CreateToken();
        // A third or later group writes nothing, not even its brackets.
        if (!GotDigInArray) {
            // Order alone decides the direction: in "[%1 %2] [%3]" pins 1 and 2 are digital inputs
            // and pin 3 is a digital output.
            GotDigInArray = true;
            token->Kind = k::eDigitalInputPinArray;
            token->Value_Case1 = CreateSubParser(contents);
            token->Value_Case1->fOwner = this;
            token->Value_Case1->fTokenMode = TTokenMode::eDigitalInput;
            token->Value_Case1->Parse();
        } else if (!GotDigOutArray) {
            GotDigOutArray = true;
            token->Kind = k::eDigitalOutputPinArray;
            token->Value_Case1 = CreateSubParser(contents);
            token->Value_Case1->fOwner = this;
            token->Value_Case1->fTokenMode = TTokenMode::eDigitalOutput;
            token->Value_Case1->Parse();
        }
        return token;
    }
    case '\\': {
        if (pos_ >= n) {
            return nullptr;
        }
        auto token = CreateToken();
        if (fTemplate[pos_] == 'n' || fTemplate[pos_] == 'N') {
            ++pos_;
            token->Kind = k::eNewLine;
        } else {
            // A backslash does not escape what follows. It is written as it stands, and the next
            // character is read afresh, so a percent sign after it still starts a pin reference.
            token->Value_String = "\\";
        }
        return token;
    }
    default:
        return nullptr;
    }
}

// Tokens are only appended, never cleared, so this should run once per parser. A parser beyond the
// depth limit stays without tokens and writes nothing.
void TAbstractNetlistTemplateParser::Parse() {
    pos_ = 0;
    if (Depth() > cs_template_max_depth) {
        ReportError("Template nested too deeply", 0);
        return;
    }
    while (auto token = NextToken()) {
        tokens_.push_back(std::move(token));
    }
}

// The tokens run in template order on the same list, which lets a nested part continue the line
// its parent began. A parser without tokens leaves the list as it was, possibly empty.
void TAbstractNetlistTemplateParser::Evaluate(TTemplateStrings& AStrings,
                                              TParameterDataList const* AParameterList) {
    for (auto const& token : tokens_) {
        token->Evaluate(AStrings, AParameterList);
    }
}

} // namespace lumenta
