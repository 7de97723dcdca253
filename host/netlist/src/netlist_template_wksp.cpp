/*
 * Connects the template parser to a component and its simulation model in the design, and checks a
 * parsed template against them. The parser creates tokens and sub-parsers of its own kind, so
 * nested parts see the same component, model and message lists. During evaluation it answers
 * requests for net names and parameter values from the model and its part. The two checks walk the
 * token tree instead and need Parse to have run; they report parameters that do not exist and pins
 * that cannot be mapped.
 */
#include "lumenta/netlist/netlist_template_wksp.h"

#include <host/sdk/design_model.h>
#include <lumenta/netlist/component_queries.h>
#include <lumenta/netlist/sorted_names.h>

#include <cctype>
#include <utility>

namespace lumenta {

namespace {

namespace sdk = host::sdk;

bool same(std::string_view a, std::string_view b) {
    return CompareNoCase(a, b) == 0;
}

// The letters must match those NodeText accepts as suffixes. Otherwise the pin check and the
// evaluation would disagree about which ids can be resolved.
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

// The tokens of a sub-template, as the bound parser made them.
template <typename Check> int each_token(TAbstractNetlistTemplateParser* parser, Check check) {
    int reports = 0;
    // A conditional without an else part passes null here, which counts as nothing to report.
    if (parser == nullptr) {
        return 0;
    }
    for (int i = 0; i < parser->Count(); ++i) {
        // The cast is needed because Items returns the base type; a token of another kind would be
        // skipped.
        if (auto* token = dynamic_cast<TNetlistTemplateToken_Wksp*>(parser->Items(i))) {
            reports += check(*token);
        }
    }
    return reports;
}

// Forms a recursion with CheckParameterExists, which calls back here for the parts of a
// conditional.
int parameters_of(TAbstractNetlistTemplateParser* parser) {
    return each_token(
        parser, [](TNetlistTemplateToken_Wksp& token) { return token.CheckParameterExists(); });
}

} // namespace

// ---- token ----

sdk::IComponentImplementation* TNetlistTemplateToken_Wksp::SimImpl() const {
    // The owner is held as the base type, which knows no model. The result is null if the owner is
    // another kind of parser or has no model.
    auto const* owner = dynamic_cast<TNetlistTemplateParser_Wksp const*>(fOwner);
    return owner == nullptr ? nullptr : owner->SimImpl();
}

bool TNetlistTemplateToken_Wksp::ParameterExists(std::string const& AName) const {
    return XSpice_Util::SimParameterExists(SimImpl(), AName);
}

// Returns the number of pin references that could not be mapped to the given part, with one
// message for each.
int TNetlistTemplateToken_Wksp::CheckPartPinMappings(sdk::IPart const* APart,
                                                     TParameterDataList const* AParameterList) {
    if (Kind != TNetlistTokenKind::ePinReference) {
        auto pass_on = [&](TNetlistTemplateToken_Wksp& token) {
            return token.CheckPartPinMappings(APart, AParameterList);
        };
        // Both parts of a conditional are checked, although evaluation writes only one, so a pin
        // in the part not chosen must map as well.
        return each_token(Value_Case1.get(), pass_on) + each_token(Value_Case2.get(), pass_on);
    }
    sdk::IComponentImplementation const* const model = SimImpl();
    std::string const& id = Value_String;
    if (XSpice_Util::MapTemplatePinToPartPin(model, APart, id, AParameterList)) {
        return 0;
    }
    // Follows the order used in NodeText: first the full id, then the id without its suffix
    // letter, so "%3I" passes if the part has a pin for "3".
    if (id.size() > 1 && is_connection_letter(id.back()) &&
        XSpice_Util::MapTemplatePinToPartPin(model, APart, id.substr(0, id.size() - 1),
                                             AParameterList)) {
        return 0;
    }
    // HandleError is called directly so that the message appears in any parse mode.
    fOwner->HandleError("can't map template PinID: %" + id + " to Sch pin in part " +
                            std::to_string(APart == nullptr ? 0 : APart->DM_PartID()) +
                            " of Component: " +
                            (APart == nullptr ? std::string() : APart->DM_ShortDescriptorString()),
                        0);
    return 1;
}

int TNetlistTemplateToken_Wksp::CheckParameterExists() {
    using k = TNetlistTokenKind;
    int reports = 0;
    // Returns true when the parameter does exist. Otherwise it adds one to the count and sends the
    // bare parameter name as the message.
    auto report_missing = [&] {
        if (!ParameterExists(Value_String)) {
            fOwner->HandleError(Value_String, 0);
            ++reports;
            return false;
        }
        return true;
    };
    switch (Kind) {
    case k::eParameterValue_ErrorIfUndefined:
    case k::eParameterValue_NoErrorIfUndefined:
        if (same(Value_String, "MODEL")) {
            fOwner->SetModelRequired(true);
        }
        (void)report_missing();
        return reports;
    case k::eConditional_IfThen:
    case k::eConditional_IfThenElse:
    case k::eConditional_IfNotThen:
    case k::eConditional_IfNotThenElse: {
        // The part that evaluation would choose, with the parameter's existence for its value.
        bool const exists = report_missing();
        bool const negated =
            Kind == k::eConditional_IfNotThen || Kind == k::eConditional_IfNotThenElse;
        // If the parameter is missing, "?" leads to the else part and "~" to the first part. A
        // missing name counts as a report itself, even though the template provides for its
        // absence.
        return reports + parameters_of(exists != negated ? Value_Case1.get() : Value_Case2.get());
    }
    case k::eConditional_IfThenElseIgnoreAll:
    case k::eConditional_IfTextFollowing:
        if (Kind == k::eConditional_IfThenElseIgnoreAll) {
            (void)report_missing();
        }
        // Evaluation needs the text of both parts to decide, so both are checked whatever the
        // outcome for the name.
        return reports + parameters_of(Value_Case1.get()) + parameters_of(Value_Case2.get());
    case k::eString:
    case k::eNewLine:
    case k::eDigitalInputPinArray:
    case k::eDigitalOutputPinArray:
    case k::ePinReference:
        return 0;
    }
    return 0;
}

// ---- parser ----

TNetlistTemplateParser_Wksp::TNetlistTemplateParser_Wksp(
    std::string ANetlistTemplateString, TTemplateStrings* AErrorStrings,
    TTemplateStrings* AWarningStrings, TNodeFunction ANodeFunction, TParseMode AParseMode,
    std::shared_ptr<sdk::IComponent> AComponent,
    std::shared_ptr<sdk::IComponentImplementation> ASimImpl)
    : TAbstractNetlistTemplateParser(std::move(ANetlistTemplateString), AErrorStrings,
                                     AWarningStrings, std::move(ANodeFunction), AParseMode),
      FSimImpl(std::move(ASimImpl)), FComponent(std::move(AComponent)) {}

// The base parser gets its tokens through this method, and the cast in each_token relies on their
// type.
std::unique_ptr<TAbstractNetlistTemplateToken> TNetlistTemplateParser_Wksp::CreateToken() {
    return std::make_unique<TNetlistTemplateToken_Wksp>(this);
}

// Only builds the parser: the caller still has to set its owner and call Parse. The message lists
// are passed as pointers, so they must outlive the whole tree.
std::unique_ptr<TAbstractNetlistTemplateParser>
TNetlistTemplateParser_Wksp::CreateSubParser(std::string const& ATemplate) {
    return std::make_unique<TNetlistTemplateParser_Wksp>(ATemplate, ErrorStrings(),
                                                         WarningStrings(), NodeFunction(),
                                                         ParseMode(), FComponent, FSimImpl);
}

std::string TNetlistTemplateParser_Wksp::GetNodeName(std::string const& APinId,
                                                     TParameterDataList const* AParameterList) {
    if (!FSimImpl) {
        return {};
    }
    auto const part = FSimImpl->DM_Part();
    auto pin =
        XSpice_Util::MapTemplatePinToPartPin(FSimImpl.get(), part.get(), APinId, AParameterList);
    // The model's own part is asked first, and the whole component only if that part has no
    // matching pin, as when the pin sits on another part.
    if (!pin) {
        pin = XSpice_Util::MapTemplatePinToComponentPin(FSimImpl.get(), FComponent.get(), APinId,
                                                        AParameterList);
    }
    return XSpice_Util::GetPinNetName(pin.get());
}

// Looks for a value in a fixed order: a parameter on the model, which the part may override, then
// the built-in names, then a parameter found only on the part.
std::string TNetlistTemplateParser_Wksp::GetParameterValue(std::string const& AName) {
    if (AName.empty() || !FSimImpl) {
        return {};
    }
    auto const part = FSimImpl->DM_Part();
    auto const on_model = XSpice_Util::FindParameter(FSimImpl.get(), AName);
    auto const on_part = XSpice_Util::FindParameter(part.get(), AName);
    if (on_model) {
        // The part's value is what the user edits on the schematic: it wins, even empty.
        return on_part ? on_part->value : on_model->value;
    }
    std::string special;
    if (same(AName, "Designator")) {
        std::string error;
        special = XSpice_Util::GetSimDesignator(FSimImpl.get(), error);
        if (!error.empty()) {
            ReportError(error, 0);
            // A designator error ends the lookup with an empty value, without falling back to a
            // parameter on the part.
            return {};
        }
    } else if (same(AName, "MODEL")) {
        special = FSimImpl->DM_ModelName();
        SetModelRequired(true);
    } else if (same(AName, "MODELLOCATION")) {
        // The count is tested so that index 0 is asked for only when a file exists. Further files
        // are ignored.
        if (FSimImpl->DM_DatafileCount() != 0) {
            special = FSimImpl->DM_DatafileLocation(0);
        }
    }
    // A built-in name that gave nothing goes on to the part's parameter of the same name.
    if (!special.empty()) {
        return special;
    }
    return on_part ? on_part->value : std::string();
}

// With a message list, the list itself decides, so errors left there by parsing also make a check
// fail. The count matters only when messages went to boxes and left no trace.
bool TNetlistTemplateParser_Wksp::ErrorListClear(int reports) const {
    return ErrorStrings() != nullptr ? ErrorStrings()->empty() : reports == 0;
}

bool TNetlistTemplateParser_Wksp::CheckParametersExist() {
    return ErrorListClear(parameters_of(this));
}

// Each pin reference has to map in each part of the component: with two parts and a pin found in
// neither, two errors are reported. A null component skips the mapping, and the result then rests
// on the list alone.
bool TNetlistTemplateParser_Wksp::CheckPinMappings(sdk::IComponent const* AComponent,
                                                   TParameterDataList const* AParameterList) {
    int reports = 0;
    if (AComponent != nullptr) {
        for (auto const& part : AComponent->DM_SubParts()) {
            reports += each_token(this, [&](TNetlistTemplateToken_Wksp& token) {
                return token.CheckPartPinMappings(part.get(), AParameterList);
            });
        }
    }
    return ErrorListClear(reports);
}

} // namespace lumenta
