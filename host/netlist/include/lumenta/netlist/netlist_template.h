// The netlist template of a component's simulation model, parsed into a tree of tokens and
// evaluated into netlist lines.
//
// Recipe: make a parser of a subclass that says where parameter values and pin nodes come
// from (GetParameterValue, GetNodeName), call Parse once, then Evaluate into a list of lines as
// often as needed. Template errors go to the error list as they are found, in the
// initialisation pass only; the generation pass writes lines silently.
//
// The language: plain text; \n a line break; %id the node of a pin (a trailing A, I, O or V
// names the connection when the id itself maps to nothing); %% a percent sign; @name a value
// that must be set, &name one that may be empty; ?name|then| or ?name|then||else| and ~name
// (the reverse) choose on whether the value is set; #name|part|rest writes the part and the
// rest of the template only when the value is set, #|part|rest only when the rest's first line
// is not blank; [..] the digital inputs, a second [..] the digital outputs. A name is a run of
// letters, digits and underscores, or any text in double quotes; the separators are , . / ;
// and |.
#pragma once

#include <lumenta/netlist/sorted_names.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumenta {

class TParameterDataList;

enum class TNetlistTokenKind {
    eString,
    eNewLine,
    eDigitalInputPinArray,
    eDigitalOutputPinArray,
    ePinReference,
    eParameterValue_ErrorIfUndefined,
    eParameterValue_NoErrorIfUndefined,
    eConditional_IfThen,
    eConditional_IfThenElse,
    eConditional_IfNotThen,
    eConditional_IfNotThenElse,
    eConditional_IfThenElseIgnoreAll,
    eConditional_IfTextFollowing
};
enum class TParseMode { eInitialisationPass, eNetlistGenerationPass };
// The connection that pin references of a (sub-)template get when they name none.
enum class TTokenMode { eNormal, eDigitalInput, eDigitalOutput };
enum class TNodeConnection {
    eNode_AnalogConnected,
    eNode_DigInConnected,
    eNode_DigOutConnected,
    eNode_DigDavConnected
};
// The node name to write for a net name and the way the pin connects to it.
using TNodeFunction = std::function<std::string(std::string const&, TNodeConnection)>;
// Collected messages, or output lines: one item each.
using TTemplateStrings = std::vector<std::string>;

// Sub-templates nested deeper than this are refused with "Template nested too deeply": each
// level is one parser, and a template from outside could otherwise nest as deep as it is long.
inline constexpr int cs_template_max_depth = 100;

class TAbstractNetlistTemplateParser;

class TAbstractNetlistTemplateToken {
public:
    explicit TAbstractNetlistTemplateToken(TAbstractNetlistTemplateParser* AOwner);
    virtual ~TAbstractNetlistTemplateToken();
    TAbstractNetlistTemplateToken(TAbstractNetlistTemplateToken const&) = delete;
    TAbstractNetlistTemplateToken& operator=(TAbstractNetlistTemplateToken const&) = delete;

    // Appends the token's output to the last line of AStrings (adding a first line when the
    // list is empty), taking parameter values from AParameterList when one is given.
    void Evaluate(TTemplateStrings& AStrings, TParameterDataList const* AParameterList);

    TAbstractNetlistTemplateParser* fOwner;
    TNetlistTokenKind Kind = TNetlistTokenKind::eString;
    // The literal text, the pin id or the parameter name.
    std::string Value_String;
    // The then-part, the part before the rest, or the bracket contents.
    std::unique_ptr<TAbstractNetlistTemplateParser> Value_Case1;
    // The else-part, or the rest of the template.
    std::unique_ptr<TAbstractNetlistTemplateParser> Value_Case2;

private:
    [[nodiscard]] std::string ParameterValue(std::string const& name,
                                             TParameterDataList const* list) const;
    // The value with its pin references replaced by their node texts; held_percent tells
    // whether it held a % at all.
    [[nodiscard]] std::string SubstitutePinReferences(std::string const& value,
                                                      TParameterDataList const* list,
                                                      bool& held_percent) const;
    [[nodiscard]] std::string NodeText(std::string const& pin_id,
                                       TParameterDataList const* list) const;
};

class TAbstractNetlistTemplateParser {
public:
    // Either list may be absent: a message then goes to a message box.
    TAbstractNetlistTemplateParser(std::string ANetlistTemplateString,
                                   TTemplateStrings* AErrorStrings,
                                   TTemplateStrings* AWarningStrings, TNodeFunction ANodeFunction,
                                   TParseMode AParseMode);
    virtual ~TAbstractNetlistTemplateParser();
    TAbstractNetlistTemplateParser(TAbstractNetlistTemplateParser const&) = delete;
    TAbstractNetlistTemplateParser& operator=(TAbstractNetlistTemplateParser const&) = delete;

    // Reads the template into tokens; a token that cannot be read ends the parse and keeps the
    // tokens before it. Called once.
    void Parse();
    // Appends the lines of the template to AStrings, continuing its last line.
    void Evaluate(TTemplateStrings& AStrings, TParameterDataList const* AParameterList);

    // Adds the message to the list, or shows it in a box when there is no list.
    void HandleError(std::string_view AMessage, int AnIndex);
    void HandleWarning(std::string_view AMessage, int AnIndex);
    // Stores the flag and passes it up to the top parser.
    void SetModelRequired(bool AValue);

    [[nodiscard]] TAbstractNetlistTemplateParser* Owner() const { return fOwner; }
    void SetOwner(TAbstractNetlistTemplateParser* AOwner) { fOwner = AOwner; }
    [[nodiscard]] bool ModelRequired() const { return fModelRequired; }
    [[nodiscard]] TTokenMode TokenMode() const { return fTokenMode; }
    void SetTokenMode(TTokenMode AMode) { fTokenMode = AMode; }
    [[nodiscard]] TParseMode ParseMode() const { return fParseMode; }
    // The pin ids written directly in this template, sorted, each once.
    [[nodiscard]] TSortedNames const& PinsList() const { return fPinsList; }
    [[nodiscard]] int Count() const { return static_cast<int>(tokens_.size()); }
    [[nodiscard]] TAbstractNetlistTemplateToken* Items(int index) const;
    [[nodiscard]] std::string const& Template() const { return fTemplate; }
    [[nodiscard]] TNodeFunction const& NodeFunction() const { return fNodeProc; }
    [[nodiscard]] TTemplateStrings* ErrorStrings() const { return fErrorStrings; }
    [[nodiscard]] TTemplateStrings* WarningStrings() const { return fWarningStrings; }

    // Reports an error or a warning only in the initialisation pass.
    void ReportError(std::string_view AMessage, int AnIndex);
    void ReportWarning(std::string_view AMessage, int AnIndex);

    // The parameter's value from a parameter list: "Designator" gets the "Spice Prefix" in
    // front when it does not start with it already; asking for "MODEL" marks the model as
    // required.
    [[nodiscard]] std::string GetParameterValueFromList(std::string const& name,
                                                        TParameterDataList const& list);

    [[nodiscard]] virtual std::unique_ptr<TAbstractNetlistTemplateToken> CreateToken() = 0;
    // A parser of the same class for a sub-template, sharing this one's lists, node function,
    // parse mode and source of values.
    [[nodiscard]] virtual std::unique_ptr<TAbstractNetlistTemplateParser>
    CreateSubParser(std::string const& ATemplate) = 0;
    // The net of the component pin that the model pin id maps to; empty when none.
    [[nodiscard]] virtual std::string GetNodeName(std::string const& APinId,
                                                  TParameterDataList const* AParameterList) = 0;
    // The parameter's value; empty when none.
    [[nodiscard]] virtual std::string GetParameterValue(std::string const& AName) = 0;
    // Whether mapped net names are checked for characters other than name characters.
    [[nodiscard]] virtual bool CheckNetNamesValid() const { return true; }

    // Digits, ASCII letters and the underscore.
    [[nodiscard]] static bool IsNameCharacter(char c);

private:
    [[nodiscard]] std::unique_ptr<TAbstractNetlistTemplateToken> NextToken();
    [[nodiscard]] std::string ReadName();
    [[nodiscard]] std::string ReadSeparatedPart(bool required);
    [[nodiscard]] std::unique_ptr<TAbstractNetlistTemplateParser>
    MakeSubParser(std::string const& text);
    [[nodiscard]] int Depth() const;

    TAbstractNetlistTemplateParser* fOwner = nullptr;
    bool fModelRequired = false;
    std::string fTemplate;
    TTemplateStrings* fErrorStrings;
    TTemplateStrings* fWarningStrings;
    TNodeFunction fNodeProc;
    TTokenMode fTokenMode = TTokenMode::eNormal;
    TParseMode fParseMode;
    TSortedNames fPinsList;
    bool GotDigInArray = false;
    bool GotDigOutArray = false;
    std::vector<std::unique_ptr<TAbstractNetlistTemplateToken>> tokens_;
    std::size_t pos_ = 0; // 0-based position of the tokenizer
};

} // namespace lumenta
