// The shared part of the analysis pages, and the general, operating point and transient pages.
#include "lumenta/netlist/analysis_pages.h"

#include "lumenta/netlist/host_boxes.h"
#include "lumenta/netlist/netlist_build.h"
#include "lumenta/netlist/netlist_settings.h"
#include "lumenta/netlist/xspice_util.h"

#include <lumenta/misc_util.h>

#include <cmath>
#include <stdexcept>

namespace lumenta {

using XSpice_Util::EngToFloat;
using XSpice_Util::FloatToEng;
using XSpice_Util::IntToText;
using XSpice_Util::TextToInt;
using XSpice_Util::Trim;
using XSpice_Util::UpperCase;

// The keyword carries its trailing space, as in ".OP ", because it is put directly before the
// parameter text in the box. The checks trim it.
TAnalysisSetupPage::TAnalysisSetupPage(TPropertiesForm& form, TXSpiceNetlistSettings& settings,
                                       std::string keyword)
    : TAnalysisDialogFrame(form, settings), keyword_(std::move(keyword)) {}

// Called from a page's constructor. When glNetlistBuild.Earlier is set no box is made, and the
// methods below treat the null Memo_AdditionalParams as a page without one.
void TAnalysisSetupPage::CreateAdditionalParams() {
    if (glNetlistBuild.Earlier) {
        return; // the earlier build's pages have no additional parameters
    }
    Memo_AdditionalParams = &Control("Memo_AdditionalParams", et_control_kind::edit);
    // On leaving the box the text is checked and its normalised form written back, whether or not
    // an error was shown. SetValue runs no handlers, so this does not call itself again.
    Memo_AdditionalParams->OnExit([this]() {
        std::string error;
        std::string normalized;
        if (!MiscUtil::CheckOptionsText(Memo_AdditionalParams->Value(), Trim(keyword_), error,
                                        normalized)) {
            ShowErrorBox(error);
        }
        Memo_AdditionalParams->SetValue(normalized);
    });
}

void TAnalysisSetupPage::ShowAdditionalParams(std::string const& text) {
    if (Memo_AdditionalParams != nullptr) {
        Memo_AdditionalParams->SetValue(keyword_ + text);
    }
}

// Drops as many characters as the keyword has and trims the rest: with ".OP " the text ".OP a=1"
// gives a=1. A text no longer than the keyword gives an empty string, as does a page without the
// box.
std::string TAnalysisSetupPage::ReadAdditionalParams() const {
    if (Memo_AdditionalParams == nullptr) {
        return {};
    }
    std::string const text = Memo_AdditionalParams->Value();
    return Trim(text.size() > keyword_.size() ? text.substr(keyword_.size()) : std::string());
}

// Repeats the check made on leaving the box, but uses only the verdict: the normalised text is
// discarded and the box stays as it is.
bool TAnalysisSetupPage::CheckAdditionalParams() {
    if (Memo_AdditionalParams == nullptr) {
        return true; // a page without the box
    }
    std::string error;
    std::string normalized;
    if (!MiscUtil::CheckOptionsText(Memo_AdditionalParams->Value(), Trim(keyword_), error,
                                    normalized)) {
        ShowErrorBox(error);
        return false;
    }
    return true;
}

// The text goes through a number and back, so equal values end up in the same written form. The
// lambda refers to the control that stores it, so the handler needs no other object to stay alive.
void TAnalysisSetupPage::NormaliseEngOnExit(TDialogControl& edit) {
    edit.OnExit([&edit]() { edit.SetValue(FloatToEng(EngToFloat(edit.Value()))); });
}

// General page

namespace {

constexpr char const* csSaveNodeAndDevice = "Node Voltage, Supply and Device Current";
constexpr char const* csSaveActive = "Active Signals";

bool holds_no_case(std::vector<std::string> const& items, std::string_view name) {
    for (std::string const& item : items) {
        if (CompareNoCase(item, name) == 0) {
            return true;
        }
    }
    return false;
}

// Keeps a list box's items sorted without regard to case and its selection in step.
void set_items(TDialogControl& list, TSortedNames const& names) {
    list.Items = names.Items();
    // The flags are matched to items by position, so after the items change the old flags would
    // point at other names. The selection therefore starts empty, with one flag for each item.
    list.Selected.assign(list.Items.size(), false);
}

TSortedNames names_of(TDialogControl const& list) {
    TSortedNames names;
    for (std::string const& item : list.Items) {
        names.Add(item);
    }
    return names;
}

} // namespace

// Binds the controls once as references and fills their lists before any state is loaded, since
// SetItemIndex accepts only positions that exist in Items. The four buttons share two methods,
// with the argument telling whether only selected rows or all rows move.
TGeneralSetupForm::TGeneralSetupForm(TPropertiesForm& form, TXSpiceNetlistSettings& settings)
    : TAnalysisDialogFrame(form, settings),
      PickEdit_SaveDataFor(Control("PickEdit_SaveDataFor", et_control_kind::drop_down)),
      PickEdit_SheetsToNetlist(Control("PickEdit_SheetsToNetlist", et_control_kind::drop_down)),
      PickEdit_SimViewSetup(Control("PickEdit_SimViewSetup", et_control_kind::drop_down)),
      List_Available(Control("List_Available", et_control_kind::list_box)),
      List_Active(Control("List_Active", et_control_kind::list_box)) {
    PickEdit_SaveDataFor.Items = {csSaveNodeAndDevice, csSaveActive};
    PickEdit_SaveDataFor.Editable = false;
    // The earlier build lets the user choose what is saved and how the viewer starts.
    PickEdit_SaveDataFor.SetEnabled(glNetlistBuild.Earlier);
    PickEdit_SheetsToNetlist.Items = {"Active sheet", "Active project"};
    PickEdit_SheetsToNetlist.Editable = false;
    PickEdit_SimViewSetup.Items = {"Keep last setup", "Show active signals"};
    PickEdit_SimViewSetup.Editable = false;
    PickEdit_SimViewSetup.SetEnabled(glNetlistBuild.Earlier);
    PickEdit_SaveDataFor.OnChange([this]() { RebuildAvailable(); });
    Control("Button_AddAll", et_control_kind::button).OnClick([this]() { AddToActive(false); });
    Control("Button_Add", et_control_kind::button).OnClick([this]() { AddToActive(true); });
    Control("Button_Remove", et_control_kind::button).OnClick([this]() { RemoveFromActive(true); });
    Control("Button_RemoveAll", et_control_kind::button).OnClick([this]() {
        RemoveFromActive(false);
    });
}

// Loads the settings into the controls. SetItemIndex runs no handlers, so the available list has
// to be rebuilt explicitly at the end.
void TGeneralSetupForm::SetState_Controls() {
    TXSpiceNetlistSettings const& s = Settings();
    switch (s.SaveDataFor) {
    case TSaveDataFor::eSaveNodeVoltageSupplyDeviceCurrent:
        PickEdit_SaveDataFor.SetItemIndex(0);
        break;
    case TSaveDataFor::eSaveActiveSignals:
        PickEdit_SaveDataFor.SetItemIndex(1);
        break;
    default:
        // A value outside the two known ones shows no choice. GetState_Controls then has to pick
        // one for index -1.
        PickEdit_SaveDataFor.SetItemIndex(-1);
        break;
    }
    PickEdit_SheetsToNetlist.SetItemIndex(
        s.SheetsToNetlist() == TSheetsToNetlist::eActiveProject ? 1 : 0);
    PickEdit_SimViewSetup.SetItemIndex(s.SimViewKeepLastSetup ? 0 : 1);
    // The active list must be filled before RebuildAvailable, which reads it to decide what is
    // left over.
    set_items(List_Active, s.ActivePlotVariables);
    RebuildAvailable();
}

// Splits the netlist's names into two lists without overlap. With netlist names 0, A and B and
// active names B and X, the active list becomes B and the available list A. An active name the
// netlist does not know drops out of both lists.
void TGeneralSetupForm::RebuildAvailable() {
    TNetlistInfo const& info = Settings().NetlistInfo;
    TSortedNames available;
    for (TSortedNames const* list :
         {&info.VoltageNodeNameList, &info.SupplyNodeNameList, &info.CurrentNodeNameList}) {
        for (std::string const& name : list->Items()) {
            available.Add(name);
        }
    }
    // Node 0 is ground in SPICE. Removing it before the active names are filtered keeps it out of
    // both lists.
    available.Remove("0");
    TSortedNames active;
    for (std::string const& name : List_Active.Items) {
        if (available.Contains(name)) {
            active.Add(name);
        }
    }
    for (std::string const& name : active.Items()) {
        available.Remove(name);
    }
    set_items(List_Active, active);
    set_items(List_Available, available);
}

// Moves names from the available list to the active one. The lists are changed only at the end,
// since the loops read their items and selection by position.
void TGeneralSetupForm::AddToActive(bool selected_only) {
    TSortedNames active = names_of(List_Active);
    for (std::size_t i = 0; i < List_Available.Items.size(); ++i) {
        std::string const& name = List_Available.Items[i];
        // The size test guards against a selection vector shorter than Items; a row without a flag
        // counts as not selected.
        bool const chosen =
            !selected_only || (i < List_Available.Selected.size() && List_Available.Selected[i]);
        if (chosen && !name.empty() && !holds_no_case(List_Active.Items, name)) {
            active.Add(name);
        }
    }
    // The available list is rebuilt from the names that are not active now, so a moved name leaves
    // it in the same step.
    TSortedNames available;
    for (std::string const& name : List_Available.Items) {
        if (!active.Contains(name)) {
            available.Add(name);
        }
    }
    set_items(List_Active, active);
    set_items(List_Available, available);
}

// Keeps the rows that were not chosen. With selected_only false every row is chosen, so the active
// list ends up empty.
void TGeneralSetupForm::RemoveFromActive(bool selected_only) {
    TSortedNames kept;
    for (std::size_t i = 0; i < List_Active.Items.size(); ++i) {
        bool const chosen =
            !selected_only || (i < List_Active.Selected.size() && List_Active.Selected[i]);
        if (!chosen) {
            kept.Add(List_Active.Items[i]);
        }
    }
    set_items(List_Active, kept);
    // The removed names are not moved by hand: the rebuild finds them in the netlist lists and no
    // longer in the active list, so they appear as available again. This needs the shortened
    // active list to be stored first.
    RebuildAvailable();
}

void TGeneralSetupForm::GetState_Controls() {
    TXSpiceNetlistSettings& s = Settings();
    s.SetSheetsToNetlist(PickEdit_SheetsToNetlist.ItemIndex() == 1
                             ? TSheetsToNetlist::eActiveProject
                             : TSheetsToNetlist::eActiveSheet);
    // The two branches differ only when the drop-down has no choice, index -1: with
    // glNetlistBuild.Earlier this saves the node voltage option, otherwise the active signals
    // option.
    if (glNetlistBuild.Earlier) {
        s.SaveDataFor = PickEdit_SaveDataFor.ItemIndex() == 1
                            ? TSaveDataFor::eSaveActiveSignals
                            : TSaveDataFor::eSaveNodeVoltageSupplyDeviceCurrent;
    } else {
        s.SaveDataFor = PickEdit_SaveDataFor.ItemIndex() == 0
                            ? TSaveDataFor::eSaveNodeVoltageSupplyDeviceCurrent
                            : TSaveDataFor::eSaveActiveSignals;
    }
    s.SimViewKeepLastSetup = PickEdit_SimViewSetup.ItemIndex() == 0;
    // Clearing first makes the stored set equal to the list; without it, names removed on the page
    // would remain in the settings.
    s.ActivePlotVariables.Clear();
    for (std::string const& name : List_Active.Items) {
        s.ActivePlotVariables.Add(name);
    }
}

// Operating point page

TOperatingPointAnalysisSetupForm::TOperatingPointAnalysisSetupForm(TPropertiesForm& form,
                                                                   TXSpiceNetlistSettings& settings)
    : TAnalysisSetupPage(form, settings, ".OP "),
      Edit_RdInit(Control("Edit_RdInit", et_control_kind::edit)),
      Edit_WrInit(Control("Edit_WrInit", et_control_kind::edit)),
      Combo_InitError(Control("Combo_InitError", et_control_kind::drop_down)) {
    // The box has to exist before SetState_Controls runs, because ShowAdditionalParams does
    // nothing while the pointer is null.
    CreateAdditionalParams();
    Combo_InitError.Items = {"WARN", "IGNORE", "ERROR"};
    fEnabled = settings.OpPoint.Enabled;
    // Resets only the three operating point fields. The enabled flag and the additional parameters
    // stay, and the settings do not change until GetState_Controls runs.
    Control("Button_SetDefaults", et_control_kind::button).OnClick([this]() {
        Edit_RdInit.SetValue("NONE");
        Edit_WrInit.SetValue("AUTO");
        Combo_InitError.SetValue("WARN");
    });
}

// Points into the settings object itself, so changes made through the pointer take effect there
// and the caller must not delete it.
TAnalysis* TOperatingPointAnalysisSetupForm::Analysis() const {
    return &Settings().OpPoint;
}

void TOperatingPointAnalysisSetupForm::SetState_Controls() {
    TOperatingPointAnalysis const& op = Settings().OpPoint;
    fEnabled = op.Enabled;
    Edit_RdInit.SetValue(op.RdInit);
    Edit_WrInit.SetValue(op.WrInit);
    Combo_InitError.SetValue(op.InitError);
    ShowAdditionalParams(op.additionalParams);
}

// Copies the controls to the settings without testing them; validity is decided separately in
// CheckState_Controls, which reads the controls and not the settings.
void TOperatingPointAnalysisSetupForm::GetState_Controls() {
    TOperatingPointAnalysis& op = Settings().OpPoint;
    op.Enabled = fEnabled;
    op.RdInit = Edit_RdInit.Value();
    op.WrInit = Edit_WrInit.Value();
    op.InitError = Combo_InitError.Value();
    op.additionalParams = ReadAdditionalParams();
}

bool TOperatingPointAnalysisSetupForm::CheckState_Controls() {
    // A disabled analysis passes with any content, so unfinished input does not hold up a page
    // that is switched off.
    if (!fEnabled) {
        return true;
    }
    std::string const e = Combo_InitError.Value();
    // The comparison is exact and in upper case, so an empty choice fails as well.
    if (e != "IGNORE" && e != "WARN" && e != "ERROR") {
        ShowErrorBox(
            "INITERROR-Method to handle invalid names should be among IGNORE,WARN and ERROR");
        return false;
    }
    return CheckAdditionalParams();
}

// Transient page

namespace {

using et_form = TTransientAnalysisSetupForm::et_form;

// A number rounded to the four digits of the stored form, so 1.00004e-8 counts as 1e-8.
double rounded4(double value) {
    return XSpice_Util::ReadDecimal(XSpice_Util::FormatG4(value));
}

} // namespace

std::string TTransientAnalysisSetupForm::PageCaption() const {
    return Settings().Transient.Name();
}

TAnalysis* TTransientAnalysisSetupForm::Analysis() const {
    return &Settings().Transient;
}

TTransientAnalysisSetupForm::TTransientAnalysisSetupForm(TPropertiesForm& form,
                                                         TXSpiceNetlistSettings& settings)
    : TAnalysisSetupPage(form, settings, ".TRAN ") {
    // The two row tables have different lengths and order, so the choice made here must match the
    // same test in SetState_Controls, GetState_Controls and CheckState_Controls.
    if (glNetlistBuild.Earlier) {
        CreateEarlierRows();
        return;
    }
    CreateAdditionalParams();
    // The order of this table is a contract: loading, storing and checking address rows by number,
    // with Ic at 5 and OptStep at 17. Inserting or moving a row means changing those places too. A
    // default of -1 in the auto forms stands for AUTO.
    rows_ = {
        {"StartTime", "Transient Start Time", et_form::eng, false, 0},
        {"StopTime", "Transient Stop Time", et_form::eng, false, 0},
        {"StepTime", "Time Step Size for Fixed Time Step Controlling Methods", et_form::eng_auto,
         true, -1},
        {"MaxStepTime", "Transient Max Step Time", et_form::eng_auto, true, -1},
        {"UseInitialConditions", "Use Initial Conditions", et_form::check, true, 0},
        {"Ic", "Use Initial Conditions for Devices/Nodes", et_form::ic, true, 0},
        {"Tres", "Threshold to resolve transitions", et_form::eng, true, 1e-8},
        {"MaxIters", "Iteration limit before reducing time step", et_form::integer_auto, true, -1},
        {"MaxLimitingIters", "Maximum iteration allowed during transient  run",
         et_form::integer_auto, true, -1},
        {"LteRatio", "Local Truncation Error Ratio", et_form::integer, true, 20},
        {"LteRelRatio", "Relative Local Truncation Ratio", et_form::integer, true, 20},
        {"Iabstol", "Absolute current error tolerance", et_form::eng, true, 1e-8},
        {"Vabstol", "Absolute voltage error tolerance", et_form::eng, true, 1e-5},
        {"Reltol", "Relative error tolerance", et_form::eng, true, 0.01},
        {"Kcltol", "Absolute error tolerance for enforcing KCL", et_form::eng, true, 1e-8},
        {"Gmin", "Minimum allowed branch conductance", et_form::eng, true, 1e-12},
        {"Cmin", "Minimum capacitance value allowed", et_form::eng, true, 1e-15},
        {"OptStep", "Enable OX proprietary optimal time-stepping algorithm ", et_form::check, true,
         0},
    };
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        row& r = rows_[i];
        et_control_kind const kind = r.form == et_form::check ? et_control_kind::check_box
                                     : r.form == et_form::ic  ? et_control_kind::drop_down
                                                              : et_control_kind::edit;
        // Control names are derived from the field: StopTime gives Edit_StopTime and
        // Default_StopTime.
        r.value = &Control("Edit_" + r.field, kind);
        r.mark = &Control("Default_" + r.field, et_control_kind::check_box);
        // A disabled mark refuses clicks, so its handler does not run for rows without a default.
        r.mark->SetEnabled(r.has_default);
        // The click has already toggled the mark when this runs, and SetRowDefault ticks it again.
        // Clicking a ticked mark therefore leaves it ticked; it is cleared by changing the value.
        r.mark->OnClick([this, i]() { SetRowDefault(i); });
        // The handlers capture v by reference, which refers to the control itself and not to this
        // loop's local name, so it remains usable after the loop. The row is captured by index.
        TDialogControl& v = *r.value;
        switch (r.form) {
        case et_form::eng:
        case et_form::eng_auto:
            v.OnExit([this, i, &v]() {
                // Any text containing auto, in any case, becomes exactly AUTO in an eng_auto row.
                // Number compares with that exact spelling, so the text has to be brought to this
                // form first.
                bool const autos = UpperCase(v.Value()).find("AUTO") != std::string::npos;
                if (autos && rows_[i].form == et_form::eng_auto) {
                    v.SetValue("AUTO");
                } else {
                    v.SetValue(FloatToEng(EngToFloat(v.Value())));
                }
                RefreshMarks();
            });
            break;
        case et_form::integer:
        case et_form::integer_auto:
            v.OnExit([this, i, &v]() {
                std::string const text = v.Value();
                if (UpperCase(text).find("AUTO") != std::string::npos) {
                    v.SetValue("AUTO");
                } else {
                    std::string const t = Trim(text);
                    // A text counts as an integer only if converting it and writing it back gives
                    // the same text, so 12 passes but 1.5 does not. Text that fails is replaced by
                    // 1.
                    bool const integer = !t.empty() && IntToText(TextToInt(t)) == t;
                    int const n = TextToInt(t);
                    // LteRelRatio may be 0, which agrees with the limit in CheckState_Controls. An
                    // entered 0 therefore stays in that row but becomes 1 in MaxIters.
                    int const least = rows_[i].field == "LteRelRatio" ? 0 : 1;
                    v.SetValue(!integer || n < least ? std::string("1") : IntToText(n));
                }
                RefreshMarks();
            });
            break;
        case et_form::ic:
            v.Items = {"ALL", "NODE", "DEV", "NONE"};
            v.OnExit([this, &v]() {
                std::string const t = UpperCase(v.Value());
                // Anything other than NONE, DEV or NODE falls back to ALL, the value that
                // RefreshMarks treats as this row's default.
                v.SetValue(t == "NONE" || t == "DEV" || t == "NODE" ? t : std::string("ALL"));
                RefreshMarks();
            });
            break;
        case et_form::check:
            // For a check box both UserClick and UserEnter run the click handlers, so the mark
            // follows either kind of input.
            v.OnClick([this]() { RefreshMarks(); });
            break;
        }
    }
    Control("Button_AllDefaults", et_control_kind::button).OnClick([this]() {
        // Rows 0 and 1 are the start and stop times, which have no default and keep the user's
        // values.
        for (std::size_t i = 2; i < rows_.size(); ++i) {
            SetRowDefault(i);
        }
        RefreshMarks();
    });
}

// The earlier build's page: fixed values without AUTO forms, default marks or additional
// parameters, device limiting as a row of its own, and one button that sets the fixed values.
void TTransientAnalysisSetupForm::CreateEarlierRows() {
    // There is no Ic row here, so the rows after UseInitialConditions sit one place lower than in
    // the other table: Tres is 5 instead of 6 and MaxIters 6 instead of 7. TranLimiting takes
    // place 10.
    rows_ = {
        {"StartTime", "Transient Start Time", et_form::eng, false, 0},
        {"StopTime", "Transient Stop Time", et_form::eng, false, 0},
        {"StepTime", "Time Step Size for Fixed Time Step Controlling Methods", et_form::eng, false,
         0},
        {"MaxStepTime", "Transient Max Step Time", et_form::eng, false, 0},
        {"UseInitialConditions", "Use Initial Conditions", et_form::check, false, 0},
        {"Tres", "Threshold to resolve transitions", et_form::eng, false, 0},
        {"MaxIters", "Iteration limit before reducing time step", et_form::integer, false, 0},
        {"MaxLimitingIters", "Maximum iteration allowed during transient  run", et_form::integer,
         false, 0},
        {"LteRatio", "Local Truncation Error Ratio", et_form::integer, false, 0},
        {"LteRelRatio", "Relative Local Truncation Ratio", et_form::integer, false, 0},
        {"TranLimiting", "Enable device limiting during the transient", et_form::check, false, 0},
        {"OptStep", "Enable OX proprietary optimal time-stepping algorithm ", et_form::check, false,
         0},
    };
    for (row& r : rows_) {
        r.value = &Control("Edit_" + r.field, r.form == et_form::check ? et_control_kind::check_box
                                                                       : et_control_kind::edit);
        TDialogControl& v = *r.value;
        if (r.form == et_form::eng) {
            NormaliseEngOnExit(v);
        } else if (r.form == et_form::integer) {
            // Only counts above 0 are kept.
            v.OnExit([&v]() {
                std::string const t = Trim(v.Value());
                int const n = TextToInt(t);
                // The same round-trip test as in the other table, but with one lower limit for all
                // counts: 0, negative numbers and text that is no integer become 1.
                bool const integer = !t.empty() && IntToText(n) == t;
                v.SetValue(integer && n > 0 ? IntToText(n) : std::string("1"));
            });
        }
    }
    // Stop time and initial conditions are the user's; the rest has fixed values.
    Control("Button_SetDefaults", et_control_kind::button).OnClick([this]() {
        struct value {
            char const* field;
            double number;
        };
        // Rows are found by field name here, so this list does not depend on the table's order.
        // StopTime and UseInitialConditions are left out and keep what the user entered.
        for (value const& v :
             {value{"StartTime", 0}, value{"StepTime", 1e-6}, value{"MaxStepTime", 1e-6},
              value{"Tres", 1e-8}, value{"MaxIters", 40}, value{"MaxLimitingIters", 200},
              value{"LteRatio", 20}, value{"LteRelRatio", 20}, value{"OptStep", 0},
              value{"TranLimiting", 1}}) {
            ShowNumber(RowIndex(v.field), v.number);
        }
    });
}

// The names come from code and not from the user, so a missing one is a programming error and
// throws instead of returning a position that would reach a wrong row.
std::size_t TTransientAnalysisSetupForm::RowIndex(std::string_view field) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].field == field) {
            return i;
        }
    }
    throw std::logic_error("no transient row " + std::string(field));
}

// Turns a row's control into one number, the reverse of ShowNumber. AUTO becomes -1 and a check
// mark 1 or 0. The ic row holds a word, so it gives 0 and its text must be read directly.
double TTransientAnalysisSetupForm::Number(std::size_t i) const {
    row const& r = rows_[i];
    std::string const text = r.value->Value();
    switch (r.form) {
    case et_form::eng:
        return EngToFloat(text);
    case et_form::eng_auto:
        return text == "AUTO" ? -1 : EngToFloat(text);
    case et_form::integer:
        return TextToInt(text);
    case et_form::integer_auto:
        return text == "AUTO" ? -1 : TextToInt(text);
    case et_form::check:
        return r.value->Checked() ? 1 : 0;
    case et_form::ic:
        return 0;
    }
    return 0;
}

// Writes a number in the row's form. In the auto forms exactly -1 shows as AUTO; in the plain
// forms it is written as a number. Counts are cut to int, and an ic row is left untouched because
// it has no numeric value.
void TTransientAnalysisSetupForm::ShowNumber(std::size_t i, double value) {
    row& r = rows_[i];
    switch (r.form) {
    case et_form::eng:
        r.value->SetValue(FloatToEng(value));
        break;
    case et_form::eng_auto:
        r.value->SetValue(value == -1 ? "AUTO" : FloatToEng(value));
        break;
    case et_form::integer:
        r.value->SetValue(IntToText(static_cast<int>(value)));
        break;
    case et_form::integer_auto:
        r.value->SetValue(value == -1 ? "AUTO" : IntToText(static_cast<int>(value)));
        break;
    case et_form::check:
        r.value->SetChecked(value != 0);
        break;
    case et_form::ic:
        break;
    }
}

// Works out each mark afresh from the value shown, so marks are never stored. It has to run after
// every change made by code, since SetValue and SetChecked run no handlers.
void TTransientAnalysisSetupForm::RefreshMarks() {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        row& r = rows_[i];
        // Rows made by CreateEarlierRows are given no mark.
        if (r.mark == nullptr) {
            continue;
        }
        bool mark = false;
        if (r.has_default) {
            if (r.form == et_form::ic) {
                mark = r.value->Value() == "ALL";
            } else if (r.form == et_form::eng) {
                // The written form can differ slightly from the default after conversion, so both
                // sides are compared at four digits. A value of 1.00004e-8 in the Tres row still
                // counts as the default 1e-8.
                mark = rounded4(Number(i)) == r.default_number;
            } else {
                // Exact comparison is enough here: these rows hold whole counts, check marks as 0
                // or 1, or the -1 that stands for AUTO.
                mark = Number(i) == r.default_number;
            }
        }
        r.mark->SetChecked(mark);
    }
}

// Does nothing for a row without a default, so callers may pass any valid index. Only this row's
// mark is updated.
void TTransientAnalysisSetupForm::SetRowDefault(std::size_t i) {
    row& r = rows_[i];
    if (!r.has_default) {
        return;
    }
    if (r.form == et_form::ic) {
        r.value->SetValue("ALL");
    } else {
        ShowNumber(i, r.default_number);
    }
    r.mark->SetChecked(true);
}

void TTransientAnalysisSetupForm::SetState_Controls() {
    TTransientAnalysis const& t = Settings().Transient;
    fEnabled = t.Enabled;
    if (glNetlistBuild.Earlier) {
        // One number per row in the order of CreateEarlierRows, twelve in all. The loop below runs
        // over rows_, so a row added without a number here would read past the array.
        double const numbers[] = {t.StartTime,
                                  t.StopTime,
                                  t.StepTime,
                                  t.MaxStepTime,
                                  t.UseInitialConditions ? 1.0 : 0.0,
                                  t.Tres,
                                  static_cast<double>(t.MaxIters),
                                  static_cast<double>(t.MaxLimitingIters),
                                  static_cast<double>(t.LteRatio),
                                  static_cast<double>(t.LteRelRatio),
                                  t.TranLimiting ? 1.0 : 0.0,
                                  t.OptStep ? 1.0 : 0.0};
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            rows_[i].value->SetEnabled(true);
            ShowNumber(i, numbers[i]);
        }
        return;
    }
    // One number per row in the order of the constructor's table, eighteen in all. The 0 at place
    // 5 only holds the position of Ic, which ShowNumber skips.
    double const numbers[] = {t.StartTime,
                              t.StopTime,
                              t.StepTime,
                              t.MaxStepTime,
                              t.UseInitialConditions ? 1.0 : 0.0,
                              0,
                              t.Tres,
                              static_cast<double>(t.MaxIters),
                              static_cast<double>(t.MaxLimitingIters),
                              static_cast<double>(t.LteRatio),
                              static_cast<double>(t.LteRelRatio),
                              t.Iabstol,
                              t.Vabstol,
                              t.Reltol,
                              t.Kcltol,
                              t.Gmin,
                              t.Cmin,
                              t.OptStep ? 1.0 : 0.0};
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i].value->SetEnabled(true);
        ShowNumber(i, numbers[i]);
    }
    // The initial condition is a word and cannot pass through the number array, so it is set on
    // its own.
    rows_[5].value->SetValue(t.Ic);
    ShowAdditionalParams(t.additionalParams);
    // Comes last because the marks are computed from the values just shown.
    RefreshMarks();
}

// Reads the rows by position, so the numbers used here must follow the table built in the
// constructor. Values are stored unchecked, with AUTO stored as -1.
void TTransientAnalysisSetupForm::GetState_Controls() {
    TTransientAnalysis& t = Settings().Transient;
    t.Enabled = fEnabled;
    // This branch leaves Ic, the additional parameters and the settings from Iabstol to Cmin as
    // they were, because the page has no rows for them. The other branch leaves TranLimiting alone
    // for the same reason.
    if (glNetlistBuild.Earlier) {
        t.StartTime = Number(0);
        t.StopTime = Number(1);
        t.StepTime = Number(2);
        t.MaxStepTime = Number(3);
        t.UseInitialConditions = Number(4) != 0;
        t.Tres = Number(5);
        t.MaxIters = static_cast<int>(Number(6));
        t.MaxLimitingIters = static_cast<int>(Number(7));
        t.LteRatio = static_cast<int>(Number(8));
        t.LteRelRatio = static_cast<int>(Number(9));
        t.TranLimiting = Number(10) != 0;
        t.OptStep = Number(11) != 0;
        return;
    }
    t.StartTime = Number(0);
    t.StopTime = Number(1);
    t.StepTime = Number(2);
    t.MaxStepTime = Number(3);
    t.UseInitialConditions = Number(4) != 0;
    t.Ic = rows_[5].value->Value();
    t.Tres = Number(6);
    t.MaxIters = static_cast<int>(Number(7));
    t.MaxLimitingIters = static_cast<int>(Number(8));
    t.LteRatio = static_cast<int>(Number(9));
    t.LteRelRatio = static_cast<int>(Number(10));
    t.Iabstol = Number(11);
    t.Vabstol = Number(12);
    t.Reltol = Number(13);
    t.Kcltol = Number(14);
    t.Gmin = Number(15);
    t.Cmin = Number(16);
    t.OptStep = Number(17) != 0;
    t.additionalParams = ReadAdditionalParams();
}

// Tests the controls in a fixed order and stops at the first failure, so the user sees one message
// at a time. Later tests rely on earlier ones having passed.
bool TTransientAnalysisSetupForm::CheckState_Controls() {
    if (!fEnabled) {
        return true;
    }
    double const start = Number(0);
    double const stop = Number(1);
    double const step = Number(2);
    double const max_step = Number(3);
    // Shows the message and returns false, so that each test can report and leave in one
    // statement.
    auto fail = [](std::string_view message) {
        ShowErrorBox(message);
        return false;
    };
    if (start < 0) {
        return fail("START time must be greater than zero");
    }
    if (glNetlistBuild.Earlier) {
        return CheckEarlierRows(start, stop, step, max_step);
    }
    // Written as a negated comparison so that a value that is not a number fails too, since
    // comparisons with it are false.
    if (!(start < stop)) {
        return fail("STOP time must be greater than START time");
    }
    // -1 is AUTO and is let through; any other step must be positive.
    if (!(step == -1 || step > 0)) {
        return fail("STEP time must be greater than zero");
    }
    // The span is already known to be positive here, so AUTO as -1 passes without a test of its
    // own. With start 0 and stop 1e-6, a step of 2e-6 fails.
    if (step > stop - start) {
        return fail("STEP time must not be greater than (Stop Time - Start Time)");
    }
    if (!(max_step == -1 || max_step > 0)) {
        return fail("Max STEP time must be greater than zero");
    }
    if (max_step > stop - start) {
        return fail("Max STEP time must not be greater than (Stop Time - Start Time)");
    }
    if (!(Number(6) > 0)) {
        return fail("Threshold to resolve transition must be greater than zero");
    }
    // In the auto count rows -1 means AUTO, so it is accepted beside counts from 1 upwards.
    if (!(Number(7) == -1 || Number(7) >= 1)) {
        return fail("Iteration limit before reducing time step must be greater than zero");
    }
    if (!(Number(8) == -1 || Number(8) >= 1)) {
        return fail("Max iteration allowed during transient run must be greater than zero");
    }
    if (Number(9) < 1) {
        return fail("Local truncation error ratio time must be greater than zero");
    }
    // Zero is accepted for this ratio, in line with the lower limit its exit handler uses.
    if (Number(10) < 0) {
        return fail("Relative local truncation error ratio must be greater than zero");
    }
    // The additional parameters are tested last, after the numeric rows have passed.
    return CheckAdditionalParams();
}

// The earlier build's checks after the start time: no AUTO values, every count at least 1.
bool TTransientAnalysisSetupForm::CheckEarlierRows(double start, double stop, double step,
                                                   double max_step) const {
    struct rule {
        bool fails;
        char const* message;
    };
    // Every condition is evaluated when the table is built, and the order of the entries decides
    // which message appears if several fail. A step of -1 fails here, because these rows have no
    // AUTO form. The row numbers are those of CreateEarlierRows.
    rule const rules[] = {
        {!(start < stop), "STOP time must be greater than START time"},
        {!(step > 0), "STEP time must be greater than zero"},
        {step > stop - start, "STEP time must not be greater than (Stop Time - Start Time)"},
        {!(max_step > 0), "Max STEP time must be greater than zero"},
        {max_step > stop - start,
         "Max STEP time must not be greater than (Stop Time - Start Time)"},
        {!(Number(5) > 0), "Threshold to resolve transition must be greater than zero"},
        {Number(6) < 1, "Iteration limit before reducing time step must be greater than zero"},
        {Number(7) < 1, "Max iteration allowed during transient run must be greater than zero"},
        {Number(8) < 1, "Local truncation error ratio time must be greater than zero"},
        {Number(9) < 1, "Relative local truncation error ratio must be greater than zero"},
    };
    // Stops at the first broken rule, so one message box is shown at most.
    for (rule const& r : rules) {
        if (r.fails) {
            ShowErrorBox(r.message);
            return false;
        }
    }
    return true;
}

} // namespace lumenta
