// The simulator options page: one row per option with its value control and default mark,
// the dialect switch, the reference net and the additional options (the earlier build: a name
// column, the method and supplies shown, no dialect switch or additional options).
#include "lumenta/netlist/analysis_pages.h"

#include "lumenta/netlist/host_boxes.h"
#include "lumenta/netlist/netlist_build.h"
#include "lumenta/netlist/netlist_settings.h"
#include "lumenta/netlist/xspice_util.h"

#include <lumenta/misc_util.h>

#include <utility>

namespace lumenta {

using XSpice_Util::EngToFloat;
using XSpice_Util::FloatToEng;
using XSpice_Util::IntToText;
using XSpice_Util::TextToInt;
using XSpice_Util::Trim;
using XSpice_Util::UpperCase;
using T = TSpiceOptionDataType;

namespace {

// NUMCPUS is an integer option with an extra text form, AUTO; the row code asks here wherever that
// makes a difference.
bool is_numcpus(TSpiceOption const& option) {
    return UpperCase(option.Option()) == "NUMCPUS";
}

} // namespace

// Builds one row and wires its controls. The data type selects the kind of value control; a type
// outside the list gets none, so code that uses FValue must first rule out eNone. The row edits
// the caller's option itself, which must outlive it, and the handlers hold the row's address, so a
// row must not be moved.
TOptionNode::TOptionNode(TAnalysisDialogFrame&, TControlSet& controls, std::string const& page,
                         TSpiceOption& AOption)
    : Option(AOption) {
    std::string const base = page + "." + AOption.Option();
    if (glNetlistBuild.Earlier) { // the name column
        Edit_Option = &controls.Add(base + ".Option", et_control_kind::edit);
        Edit_Option->ReadOnly = true;
        Edit_Option->SetValue(AOption.Option());
    }
    Edit_Description = &controls.Add(base + ".Description", et_control_kind::edit);
    Edit_Description->ReadOnly = true;
    Edit_IsDefault = &controls.Add(base + ".IsDefault", et_control_kind::check_box);
    switch (AOption.DataType()) {
    case T::eOption_Eng:
    case T::eOption_PositiveEng:
    case T::eOption_PositiveEng_ZeroIsNone:
    case T::eOption_PositiveEng_ZeroIsAuto:
    case T::eOption_PositiveEng_ZeroIsOff:
    case T::eOption_TempDegreesC:
    case T::eOption_Eng_ZeroToOne:
        FOptionType = TOptionType::eDouble;
        break;
    case T::eOption_PositiveInt:
        FOptionType = TOptionType::eInteger;
        break;
    case T::eOption_YesNo:
    case T::eOption_YesNo_YesByDefault:
    case T::eOption_ZeroIsNo_OneIsYes:
        FOptionType = TOptionType::eBoolean;
        break;
    case T::eOption_ZeroIsNone_0123_NoneMinTypMax:
    case T::eOption_minus101_NoneNoYes:
        FOptionType = TOptionType::eChoice;
        break;
    default:
        FOptionType = TOptionType::eNone;
        break;
    }
    switch (FOptionType) {
    case TOptionType::eDouble:
        FValue = &controls.Add(base + ".Value", et_control_kind::edit);
        // Leaving the field rewrites the number in the notation of FloatToEng and refreshes the
        // mark. The option itself takes the text only in GetState_Controls.
        FValue->OnExit([this]() { SetValue(FloatToEng(EngToFloat(FValue->Value()))); });
        break;
    case TOptionType::eInteger:
        FValue = &controls.Add(base + ".Value", et_control_kind::edit);
        FValue->OnExit([this]() { ExitInteger(); });
        break;
    case TOptionType::eBoolean:
        FValue = &controls.Add(base + ".Value", et_control_kind::check_box);
        // A click changes the option at once; leaving the box refreshes the mark.
        FValue->OnClick([this]() {
            Option.Value = Value();
            SetState_Controls();
        });
        FValue->OnExit([this]() { SetValue(Value()); });
        break;
    case TOptionType::eChoice:
        FValue = &controls.Add(base + ".Value", et_control_kind::drop_down);
        FValue->Editable = false;
        FValue->OnExit([this]() { SetValue(Value()); });
        break;
    case TOptionType::eNone:
        break;
    }
    // The mark cannot be cleared by clicking it: a click restores the default value. It goes off
    // only when SetValue is given a text that differs from the default.
    Edit_IsDefault->OnClick([this]() {
        Edit_IsDefault->SetChecked(true);
        Option.SetToDefault();
        SetState_Controls();
    });
}

// Other integers are just rewritten in normal form. NUMCPUS takes AUTO, or a count that
// GetSimulatorCpuCount returns unchanged for the number of processors; a count it would alter
// brings up a box and the default value.
void TOptionNode::ExitInteger() {
    std::string const text = FValue->Value();
    if (!is_numcpus(Option)) {
        SetValue(IntToText(TextToInt(text)));
        return;
    }
    if (text == "AUTO") {
        return;
    }
    int const n = TextToInt(text);
    // ProcessorCount is an optional hook that takes precedence over the MiscUtil call.
    int const processors = ProcessorCount ? ProcessorCount() : MiscUtil::GetProcessorCount();
    if (MiscUtil::GetSimulatorCpuCount(n, processors) == n) {
        return; // kept as typed
    }
    ShowErrorBox(processors < 3 ? "Numcpus value must be among [1,AUTO]. Value set to default."
                                : "Numcpus value must be among [1,2,AUTO]. Value set to default.");
    SetValue(Option.DefaultValue());
}

// The items of a drop-down must be in place before SetValue picks one by index. They are filled
// once, and later calls only refresh the description, value and mark.
void TOptionNode::SetState_Controls() {
    if (FOptionType == TOptionType::eChoice && !Initialized) {
        FValue->Items = Option.DataType() == T::eOption_minus101_NoneNoYes
                            ? std::vector<std::string>{"None", "No", "Yes"}
                            : std::vector<std::string>{"None", "Minimum", "Typical", "Maximum"};
        Initialized = true;
    }
    Edit_Description->SetValue(Option.Description());
    SetValue(Option.Value);
}

// A row without a value control leaves its option untouched. For NUMCPUS this can store the text
// AUTO, which the form's GetState_Controls then replaces.
void TOptionNode::GetState_Controls() {
    if (FValue != nullptr) {
        Option.Value = Value();
    }
}

// Gives the control's state in the text form the option stores, the reverse of SetValue. A ticked
// box reads "1" or "TRUE" depending on the data type.
std::string TOptionNode::Value() const {
    switch (FOptionType) {
    case TOptionType::eBoolean:
        if (Option.DataType() == T::eOption_ZeroIsNo_OneIsYes) {
            return FValue->Checked() ? "1" : "0";
        }
        return FValue->Checked() ? "TRUE" : "FALSE";
    case TOptionType::eChoice:
        // None, No and Yes are items 0, 1 and 2 but stand for -1, 0 and 1, so Yes gives 2 - 1 = 1.
        // The other list needs no shift: Typical is item 2 and value 2. With nothing selected both
        // give -1.
        return IntToText(FValue->ItemIndex() < 0
                             ? -1
                             : FValue->ItemIndex() -
                                   (Option.DataType() == T::eOption_minus101_NoneNoYes ? 1 : 0));
    case TOptionType::eInteger:
    case TOptionType::eDouble:
        return FValue->Value();
    case TOptionType::eNone:
        break;
    }
    return {};
}

// Shows a value and sets the default mark, but does not change the option. The mark compares texts
// without regard to case, not numbers, so the same number spelled differently does not count as
// the default.
void TOptionNode::SetValue(std::string const& text) {
    Edit_IsDefault->SetChecked(CompareNoCase(text, Option.DefaultValue()) == 0);
    switch (FOptionType) {
    case TOptionType::eBoolean: {
        std::string const t = UpperCase(text);
        // Whatever is not one of these three texts clears the box.
        FValue->SetChecked(t == "YES" || t == "TRUE" || t == "1");
        break;
    }
    case TOptionType::eInteger:
        // Both 0 and -1 show as AUTO. The mark is set again because the text comparison above may
        // have cleared it.
        if (is_numcpus(Option) && (text == "0" || text == "-1")) {
            FValue->SetValue("AUTO");
            Edit_IsDefault->SetChecked(true);
        } else {
            FValue->SetValue(text);
        }
        break;
    case TOptionType::eDouble:
        FValue->SetValue(text);
        break;
    case TOptionType::eChoice:
        FValue->SetItemIndex(TextToInt(text) +
                             (Option.DataType() == T::eOption_minus101_NoneNoYes ? 1 : 0));
        break;
    case TOptionType::eNone:
        break;
    }
}

void TOptionNode::SetDefaults() {
    Option.SetToDefault();
    SetValue(Option.Value);
}

// Checks what the controls show, not the stored option. A failure brings up one box that starts
// with the option's name; data types without a case pass unchecked.
bool TOptionNode::CheckState_Controls() const {
    std::string const text = Value();
    auto fail = [this](std::string_view suffix) {
        ShowErrorBox(Option.Option() + std::string(suffix));
        return false;
    };
    switch (Option.DataType()) {
    case T::eOption_PositiveEng:
    case T::eOption_PositiveEng_ZeroIsNone:
    case T::eOption_PositiveEng_ZeroIsAuto:
    case T::eOption_PositiveEng_ZeroIsOff:
        return EngToFloat(text) >= 0 ? true : fail(" must be Zero or greater");
    case T::eOption_PositiveInt:
        if (is_numcpus(Option)) {
            // The automatic count shows "AUTO"; any other text must be a count of 0 or more.
            return text == "AUTO" || TextToInt(text) >= 0 ? true : fail(" must be Zero or greater");
        }
        return TextToInt(text) >= 0 ? true : fail(" must be Zero or greater");
    case T::eOption_TempDegreesC:
        // The limit is absolute zero in degrees Celsius.
        return EngToFloat(text) >= -273.15 ? true : fail(" must be -273.15 deg C or greater");
    case T::eOption_Eng_ZeroToOne: {
        double const v = EngToFloat(text);
        return v >= 0 && v <= 1 ? true : fail(" must be in the range [0,1]");
    }
    case T::eOption_ZeroIsNone_0123_NoneMinTypMax: {
        int const v = TextToInt(text);
        // A drop-down with nothing selected reads as -1 and is refused here, while in the next
        // case -1 passes as None.
        return v >= 0 && v <= 3 ? true : fail(" must be 0, 1, 2, or 3");
    }
    case T::eOption_minus101_NoneNoYes: {
        int const v = TextToInt(text);
        return v >= -1 && v <= 1 ? true : fail(" must be -1, 0, or 1");
    }
    default:
        return true;
    }
}

TOptionsSetupForm::TOptionsSetupForm(TPropertiesForm& form, TXSpiceNetlistSettings& settings)
    : TAnalysisDialogFrame(form, settings),
      Combo_IntegrationMethod(Control("Combo_IntegrationMethod", et_control_kind::drop_down)),
      Edit_DVCC(Control("Edit_DVCC", et_control_kind::edit)),
      Edit_DVDD(Control("Edit_DVDD", et_control_kind::edit)),
      Check_Pspice(Control("Check_Pspice", et_control_kind::check_box)),
      Edit_RefNode(Control("Edit_RefNode", et_control_kind::edit)),
      Memo_AdditionalOptions(Control("Memo_AdditionalOptions", et_control_kind::edit)) {
    Combo_IntegrationMethod.Editable = false;
    if (glNetlistBuild.Earlier) {
        // Four columns headed by their captions; the lower part shows the method and the
        // supplies, and there is neither a dialect switch, nor additional options, nor an
        // all-defaults button.
        for (auto const& [name, caption] :
             {std::pair<char const*, char const*>{"Label_Option", "Option"},
              {"Label_Description", "Description"},
              {"Label_Value", "Value"},
              {"Label_Def", "Def"},
              {"Label_IntegrationMethod", "Integration method:"},
              {"Label_RefNode", "Spice Reference Net Name:"},
              {"Label_DVCC", "Digital supply VCC:"},
              {"Label_DVDD", "Digital Supply VDD:"}}) {
            Control(name, et_control_kind::label).SetValue(caption);
        }
        // These two stay out of use in this mode: the state methods neither fill nor read them,
        // and the return below comes before their handlers are set.
        for (TDialogControl* absent : {&Check_Pspice, &Memo_AdditionalOptions}) {
            absent->SetVisible(false);
            absent->SetEnabled(false);
        }
        return;
    }
    // Hidden but still needed: SetState_Controls fills these three and GetState_Controls reads
    // them back in either mode, so the method and the supplies survive a visit to the page.
    Combo_IntegrationMethod.SetVisible(false);
    Edit_DVCC.SetVisible(false);
    Edit_DVDD.SetVisible(false);
    Control("Button_SetDefaults", et_control_kind::button).OnClick([this]() {
        Button_SetDefaultsClick();
    });
    // An error here is only reported and does not hold the user in the field, so
    // CheckState_Controls repeats the check.
    Memo_AdditionalOptions.OnExit([this]() {
        std::string error;
        std::string normalized;
        if (!MiscUtil::CheckOptionsText(Memo_AdditionalOptions.Value(), ".OPTIONS", error,
                                        normalized)) {
            ShowErrorBox(error);
        }
        Memo_AdditionalOptions.SetValue(normalized);
    });
}

TOptionsSetupForm::~TOptionsSetupForm() = default;

// The name must match exactly, including case. Rows are first made in SetState_Controls, so before
// that the result is null for any name.
TOptionNode* TOptionsSetupForm::Node(std::string const& option_name) const {
    for (auto const& [name, node] : FOptions) {
        if (name == option_name) {
            return node.get();
        }
    }
    return nullptr;
}

// Resets the option rows only; the reference net, the dialect and the additional options keep
// their values.
void TOptionsSetupForm::Button_SetDefaultsClick() {
    for (auto& entry : FOptions) {
        entry.second->SetDefaults();
    }
}

void TOptionsSetupForm::SetState_Controls() {
    TSpiceOptions& options = Settings().SpiceOptions;
    Combo_IntegrationMethod.Items = {"Trapezoidal", "Gear 2", "Gear 3",
                                     "Gear 4",      "Gear 5", "Gear 6"};
    // The item index is the numeric value of TIntegrationMethod, so the items above must follow
    // that enum's order and be set first.
    Combo_IntegrationMethod.SetItemIndex(static_cast<int>(options.IntegrationMethod));
    Edit_DVCC.SetValue(FloatToEng(options.DVCC));
    Edit_DVDD.SetValue(FloatToEng(options.DVDD));
    Edit_RefNode.SetValue(options.ReferenceNode);
    if (!glNetlistBuild.Earlier) {
        SetState_DialectAndAdditional();
    }
    // Rows are built on the first call and only refreshed later. Each is tied to its entry in
    // options.Options, so that list must keep its entries in place as long as the page lives.
    if (FOptions.empty()) {
        for (std::size_t i = 0; i < options.Options.size(); ++i) {
            TSpiceOption& option = options.Option(i);
            // Held through a pointer so that growing FOptions does not move the row, whose address
            // its handlers keep.
            auto node = std::make_unique<TOptionNode>(*this, Form().Controls(), PageName(), option);
            // The form's hook is looked up at each call, so it may be set after the rows are
            // built.
            node->ProcessorCount = [this]() {
                return ProcessorCount ? ProcessorCount() : MiscUtil::GetProcessorCount();
            };
            FOptions.emplace_back(option.Option(), std::move(node));
        }
    }
    for (auto& entry : FOptions) {
        entry.second->SetState_Controls();
    }
}

void TOptionsSetupForm::SetState_DialectAndAdditional() {
    TSpiceOptions const& options = Settings().SpiceOptions;
    Check_Pspice.SetChecked(Settings().Simulator == "pspice");
    // The hook may be unset, and the switch then stays enabled.
    Check_Pspice.SetEnabled(!(IsLumentaExportedDesign && IsLumentaExportedDesign()));
    // GetState_Controls cuts this prefix off again by its length, so the two must be changed
    // together.
    Memo_AdditionalOptions.SetValue(".OPTIONS " + options.additionalOptions);
}

void TOptionsSetupForm::GetState_Controls() {
    TSpiceOptions& options = Settings().SpiceOptions;
    int const method = Combo_IntegrationMethod.ItemIndex();
    // With nothing selected the index is -1; the method in the settings is then kept, as no enum
    // value matches.
    options.IntegrationMethod = method >= 0 && method <= 5 ? static_cast<TIntegrationMethod>(method)
                                                           : options.IntegrationMethod;
    options.DVCC = EngToFloat(Edit_DVCC.Value());
    options.DVDD = EngToFloat(Edit_DVDD.Value());
    options.ReferenceNode = Edit_RefNode.Value();
    if (!glNetlistBuild.Earlier) {
        Settings().Simulator = Check_Pspice.Checked() ? "pspice" : "isspice";
        std::string const text = Trim(Memo_AdditionalOptions.Value());
        // The prefix ".OPTIONS " has 9 characters, so ".OPTIONS RELTOL=1" gives "RELTOL=1". A memo
        // holding only the prefix is trimmed to 8 characters and gives an empty text. The cut goes
        // by length alone and relies on the text starting with the prefix.
        options.additionalOptions = text.size() > 9 ? text.substr(9) : std::string();
    }
    for (auto& entry : FOptions) {
        entry.second->GetState_Controls();
        // This must follow the row's own GetState_Controls, which has just written AUTO into the
        // option.
        if (entry.first == "NUMCPUS" && entry.second->Value() == "AUTO") {
            if (TSpiceOption* numcpus = options.FindOption("NUMCPUS")) {
                numcpus->Value = "-1"; // the automatic count, as stored
            }
        }
    }
}

// Stops at the first row that fails, so the user sees one box at a time. The settings are not
// touched.
bool TOptionsSetupForm::CheckState_Controls() {
    for (auto& entry : FOptions) {
        if (!entry.second->CheckState_Controls()) {
            return false;
        }
    }
    if (glNetlistBuild.Earlier) {
        return true; // the rows are all there is to check
    }
    std::string error;
    std::string normalized;
    if (!MiscUtil::CheckOptionsText(Memo_AdditionalOptions.Value(), ".OPTIONS", error,
                                    normalized)) {
        ShowErrorBox(error);
        return false;
    }
    return true;
}

// The flag is read during this call and must be set before it. Pages are registered in the order
// of the calls below.
void RegisterStandardAnalysisPages() {
    // The tag passes the page type as an ordinary argument, so one generic lambda can serve every
    // page without explicit template arguments.
    auto page = [](auto tag) {
        using page_type = typename decltype(tag)::type;
        // Only a factory is registered here; a page is created when the factory is called with its
        // form and settings.
        RegisterAnalysisPage([](TPropertiesForm& form, TXSpiceNetlistSettings& settings) {
            return std::unique_ptr<TAnalysisDialogFrame>(new page_type(form, settings));
        });
    };
    page(std::type_identity<TTransientAnalysisSetupForm>{});
    page(std::type_identity<TAcAnalysisSetup>{});
    page(std::type_identity<TDcSweepAnalysisSetup>{});
    page(std::type_identity<TGeneralSetupForm>{});
    page(std::type_identity<TGlobalParameterSetupForm>{});
    if (!glNetlistBuild.Earlier) { // the earlier build always runs the operating point
        page(std::type_identity<TOperatingPointAnalysisSetupForm>{});
    }
    page(std::type_identity<TOptionsSetupForm>{});
}

} // namespace lumenta
