// The DC sweep, AC small-signal and global parameters pages.
#include "lumenta/netlist/analysis_pages.h"

#include "lumenta/netlist/host_boxes.h"
#include "lumenta/netlist/netlist_settings.h"
#include "lumenta/netlist/xspice_util.h"

#include <cmath>

namespace lumenta {

using XSpice_Util::EngToFloat;
using XSpice_Util::FloatToEng;
using XSpice_Util::IntToText;
using XSpice_Util::TextToInt;

namespace {

// Shows the message and returns false, so a check can report and give up in one statement. The
// callers return at once, so one run of a check shows at most one box.
bool fail(std::string_view message) {
    ShowErrorBox(message);
    return false;
}

// The four messages of one range check. The braced lists at the calls fill them by position, so
// reordering the members would swap the messages.
struct range_texts {
    std::string_view different, positive, negative, too_large;
};

// Checks one sweep range and shows the message for the first rule it breaks. The step must point
// from start to stop and be no longer than the distance between them: 0 to 5 by 0.5 passes, 5 to 1
// by 1 fails for its sign, and 5 to 1 by -5 fails because 5 is more than 4.
bool range_ok(double start, double stop, double step, range_texts const& m) {
    if (start == stop) {
        return fail(m.different);
    }
    if (start < stop && !(step > 0)) {
        return fail(m.positive);
    }
    if (start > stop && !(step < 0)) {
        return fail(m.negative);
    }
    // The signs are settled by now, so only lengths are compared. A step equal to the whole span
    // passes, as in 0 to 1 by 1.
    if (std::fabs(step) > std::fabs(stop - start)) {
        return fail(m.too_large);
    }
    return true;
}

} // namespace

// DC sweep page

TDcSweepAnalysisSetup::TDcSweepAnalysisSetup(TPropertiesForm& form,
                                             TXSpiceNetlistSettings& settings)
    : TAnalysisSetupPage(form, settings, ".DC "),
      Combo_PrimarySource(Control("Combo_PrimarySource", et_control_kind::drop_down)),
      Edit_PrimaryStart(Control("Edit_PrimaryStart", et_control_kind::edit)),
      Edit_PrimaryStop(Control("Edit_PrimaryStop", et_control_kind::edit)),
      Edit_PrimaryStep(Control("Edit_PrimaryStep", et_control_kind::edit)),
      Check_EnableSecondary(Control("Check_EnableSecondary", et_control_kind::check_box)),
      Combo_SecondaryName(Control("Combo_SecondaryName", et_control_kind::drop_down)),
      Edit_SecondaryStart(Control("Edit_SecondaryStart", et_control_kind::edit)),
      Edit_SecondaryStop(Control("Edit_SecondaryStop", et_control_kind::edit)),
      Edit_SecondaryStep(Control("Edit_SecondaryStep", et_control_kind::edit)) {
    CreateAdditionalParams();
    // The source is picked from the list and not typed; SetState_Controls lifts this for a moment
    // to show a stored name.
    Combo_PrimarySource.Editable = false;
    Combo_SecondaryName.Editable = false;
    for (TDialogControl* edit : {&Edit_PrimaryStart, &Edit_PrimaryStop, &Edit_PrimaryStep,
                                 &Edit_SecondaryStart, &Edit_SecondaryStop, &Edit_SecondaryStep}) {
        NormaliseEngOnExit(*edit);
    }
    Check_EnableSecondary.OnClick([this]() { EnableSecondaryRows(); });
}

TAnalysis* TDcSweepAnalysisSetup::Analysis() const {
    return &Settings().DCSweep;
}

void TDcSweepAnalysisSetup::EnableSecondaryRows() {
    bool const on = Check_EnableSecondary.Checked();
    for (TDialogControl* c :
         {&Combo_SecondaryName, &Edit_SecondaryStart, &Edit_SecondaryStop, &Edit_SecondaryStep}) {
        c->SetEnabled(on);
    }
}

// Loads the page from the settings. The item lists are filled before a name is selected, and the
// secondary rows are enabled last, from the check box just set.
void TDcSweepAnalysisSetup::SetState_Controls() {
    TDCSweepAnalysis const& dc = Settings().DCSweep;
    fEnabled = dc.Enabled;
    // The temperature option is not a part of the design, so it is put ahead of the sources found
    // there. Both combos get the same list, which is why CheckState_Controls has to compare the
    // two choices.
    std::vector<std::string> items = {"Option[TEMP]"};
    for (std::string const& source : Settings().NetlistInfo.PartSourceList.Items()) {
        items.push_back(source);
    }
    Combo_PrimarySource.Items = items;
    Combo_SecondaryName.Items = items;
    // A stored source the design no longer has stays shown, so that the check names it.
    Combo_PrimarySource.Editable = true;
    Combo_PrimarySource.SetValue(dc.PrimaryName);
    Combo_PrimarySource.Editable = false;
    Combo_SecondaryName.Editable = true;
    Combo_SecondaryName.SetValue(dc.SecondaryName);
    Combo_SecondaryName.Editable = false;
    // Numbers appear with four significant digits, and GetState_Controls reads the shown text
    // back: a stored 1.23456 is shown as 1.235 and then saved as 1.235.
    Edit_PrimaryStart.SetValue(FloatToEng(dc.PrimaryStart));
    Edit_PrimaryStop.SetValue(FloatToEng(dc.PrimaryStop));
    Edit_PrimaryStep.SetValue(FloatToEng(dc.PrimaryStep));
    Check_EnableSecondary.SetChecked(dc.SecondaryEnabled);
    Edit_SecondaryStart.SetValue(FloatToEng(dc.SecondaryStart));
    Edit_SecondaryStop.SetValue(FloatToEng(dc.SecondaryStop));
    Edit_SecondaryStep.SetValue(FloatToEng(dc.SecondaryStep));
    ShowAdditionalParams(dc.AdditionalParams);
    // Called directly, so the rows follow the stored flag whether or not setting the check box
    // raises a click.
    EnableSecondaryRows();
}

// Stores the page without checking it; text that does not begin with a number is stored as 0,
// which is how EngToFloat reads it.
void TDcSweepAnalysisSetup::GetState_Controls() {
    TDCSweepAnalysis& dc = Settings().DCSweep;
    dc.Enabled = fEnabled;
    dc.PrimaryName = Combo_PrimarySource.Value();
    dc.PrimaryStart = EngToFloat(Edit_PrimaryStart.Value());
    dc.PrimaryStop = EngToFloat(Edit_PrimaryStop.Value());
    dc.PrimaryStep = EngToFloat(Edit_PrimaryStep.Value());
    dc.SecondaryEnabled = Check_EnableSecondary.Checked();
    // With the box cleared, the stored secondary sweep keeps its earlier name and range.
    if (dc.SecondaryEnabled) {
        dc.SecondaryName = Combo_SecondaryName.Value();
        dc.SecondaryStart = EngToFloat(Edit_SecondaryStart.Value());
        dc.SecondaryStop = EngToFloat(Edit_SecondaryStop.Value());
        dc.SecondaryStep = EngToFloat(Edit_SecondaryStep.Value());
    }
    dc.AdditionalParams = ReadAdditionalParams();
}

// Judges what the controls hold, not the settings, so it does not depend on GetState_Controls
// having run. A disabled analysis passes whatever its fields contain.
bool TDcSweepAnalysisSetup::CheckState_Controls() {
    if (!fEnabled) {
        return true;
    }
    TNetlistInfo const& info = Settings().NetlistInfo;
    // Option[TEMP] is accepted by name before the design's sources are searched, since it is not a
    // part source. Its case does not matter.
    auto valid = [&info](std::string const& source) {
        return CompareNoCase(source, "Option[TEMP]") == 0 || info.SourceExists(source);
    };
    std::string const primary = Combo_PrimarySource.Value();
    if (primary.empty()) {
        return fail("No PRIMARY SOURCE specified");
    }
    if (!valid(primary)) {
        return fail("Invalid PRIMARY SOURCE specified");
    }
    if (!range_ok(EngToFloat(Edit_PrimaryStart.Value()), EngToFloat(Edit_PrimaryStop.Value()),
                  EngToFloat(Edit_PrimaryStep.Value()),
                  {"The PRIMARY START And STOP values must be different",
                   "The PRIMARY STEP value must be greater than zero",
                   "The PRIMARY STEP value must be less than zero",
                   "The PRIMARY STEP value is too large"})) {
        return false;
    }
    if (Check_EnableSecondary.Checked()) {
        std::string const secondary = Combo_SecondaryName.Value();
        if (secondary.empty()) {
            return fail("No SECONDARY SOURCE specified");
        }
        // Case is ignored, so V1 and v1 count as one source.
        if (CompareNoCase(secondary, primary) == 0) {
            return fail("The PRIMARY And SECONDARY SOURCES must be different");
        }
        if (!valid(secondary)) {
            return fail("Invalid SECONDARY SOURCE");
        }
        return range_ok(EngToFloat(Edit_SecondaryStart.Value()),
                        EngToFloat(Edit_SecondaryStop.Value()),
                        EngToFloat(Edit_SecondaryStep.Value()),
                        {"The SECONDARY START And STOP values must be different",
                         "The SECONDARY STEP value must be greater than zero",
                         "The SECONDARY STEP value must be less than zero",
                         "The SECONDARY STEP value is too large"});
    }
    return CheckAdditionalParams();
}

// AC page

TAcAnalysisSetup::TAcAnalysisSetup(TPropertiesForm& form, TXSpiceNetlistSettings& settings)
    : TAnalysisSetupPage(form, settings, ".AC "),
      Edit_StartFrequency(Control("Edit_StartFrequency", et_control_kind::edit)),
      Edit_StopFrequency(Control("Edit_StopFrequency", et_control_kind::edit)),
      Combo_SweepType(Control("Combo_SweepType", et_control_kind::drop_down)),
      Edit_TestPoints(Control("Edit_TestPoints", et_control_kind::edit)),
      Edit_TotalTestPoints(Control("Edit_TotalTestPoints", et_control_kind::edit)) {
    CreateAdditionalParams();
    // These labels are compared as plain text in ShowTotalPoints, SetState_Controls and
    // GetState_Controls; changing one here means changing it there.
    Combo_SweepType.Items = {"Linear", "Decade", "Octave"};
    Combo_SweepType.Editable = false;
    Edit_TotalTestPoints.ReadOnly = true;
    for (TDialogControl* edit : {&Edit_StartFrequency, &Edit_StopFrequency}) {
        // The lambda copies the pointer, because the loop variable is gone by the time the field
        // is left. The text is first rewritten in engineering form, 1000000 becoming 1.000meg, and
        // the total is then computed from the rewritten text.
        edit->OnExit([this, edit]() {
            edit->SetValue(FloatToEng(EngToFloat(edit->Value())));
            ShowTotalPoints();
        });
    }
    Edit_TestPoints.OnExit([this]() {
        int const n = TextToInt(Edit_TestPoints.Value());
        // Zero, a negative count or text without a number turns into 1. CheckState_Controls still
        // refuses that while the analysis is enabled, as it wants at least 3.
        Edit_TestPoints.SetValue(n > 0 ? IntToText(n) : std::string("1"));
        ShowTotalPoints();
    });
    Combo_SweepType.OnChange([this]() { ShowTotalPoints(); });
}

TAnalysis* TAcAnalysisSetup::Analysis() const {
    return &Settings().ACAnalysis;
}

// Works from the text of the controls, so it can run before anything is stored. The linear total
// is the entered count. For the other two the count applies to one octave or decade, and 1 is
// added for the closing point: 100 per decade from 1 to 1meg gives 100 * 6 + 1 = 601, and 10 per
// octave from 1 to 8 gives 10 * 3 + 1 = 31.
void TAcAnalysisSetup::ShowTotalPoints() {
    double const n = TextToInt(Edit_TestPoints.Value());
    double const a = std::fabs(EngToFloat(Edit_StartFrequency.Value()));
    double const b = std::fabs(EngToFloat(Edit_StopFrequency.Value()));
    std::string const type = Combo_SweepType.Value();
    double total = n;
    if (type == "Octave" || type == "Decade") {
        // A start of 0 would divide by zero, so it gives 0 points without reaching the logarithm.
        total = a == 0 ? 0 : n * (type == "Octave" ? std::log2(b / a) : std::log10(b / a)) + 1;
    }
    // The negated test also catches NaN. A stop below the start can make the total negative, as 10
    // per decade from 100 to 10 gives -9, and that is shown as 0.
    if (!(total >= 0) || std::isinf(total)) {
        total = 0; // also a stop frequency of 0 (minus infinity)
    }
    // Halves round to even, as the host's rounding does.
    Edit_TotalTestPoints.SetValue(IntToText(static_cast<int>(std::nearbyint(total))));
}

void TAcAnalysisSetup::SetState_Controls() {
    TACAnalysis const& ac = Settings().ACAnalysis;
    fEnabled = ac.Enabled;
    Edit_StartFrequency.SetValue(FloatToEng(ac.StartFreq));
    Edit_StopFrequency.SetValue(FloatToEng(ac.StopFreq));
    switch (ac.SweepType) {
    case TSweepType::eLinearSweep:
        Combo_SweepType.SetValue("Linear");
        break;
    case TSweepType::eOctaveSweep:
        Combo_SweepType.SetValue("Octave");
        break;
    case TSweepType::eDecadeSweep:
        Combo_SweepType.SetValue("Decade");
        break;
    }
    Edit_TestPoints.SetValue(IntToText(ac.TestPoints));
    ShowAdditionalParams(ac.AdditionalParams);
    // Must come after the fields above are set, since it reads them back.
    ShowTotalPoints();
}

void TAcAnalysisSetup::GetState_Controls() {
    TACAnalysis& ac = Settings().ACAnalysis;
    ac.Enabled = fEnabled;
    ac.StartFreq = EngToFloat(Edit_StartFrequency.Value());
    ac.StopFreq = EngToFloat(Edit_StopFrequency.Value());
    std::string const type = Combo_SweepType.Value();
    // Decade is the fallback: any text other than Linear and Octave, an empty one included, is
    // stored as a decade sweep.
    ac.SweepType = type == "Linear"   ? TSweepType::eLinearSweep
                   : type == "Octave" ? TSweepType::eOctaveSweep
                                      : TSweepType::eDecadeSweep;
    ac.TestPoints = TextToInt(Edit_TestPoints.Value());
    ac.AdditionalParams = ReadAdditionalParams();
}

// The tests stop at the first failure, so too few points hide a bad frequency until they are
// corrected. Together the two frequency tests keep stop / start above 1, which gives
// ShowTotalPoints a positive logarithm.
bool TAcAnalysisSetup::CheckState_Controls() {
    if (!fEnabled) {
        return true;
    }
    double const start = EngToFloat(Edit_StartFrequency.Value());
    double const stop = EngToFloat(Edit_StopFrequency.Value());
    if (!(TextToInt(Edit_TestPoints.Value()) > 2)) {
        return fail("Number of test points must be greater than two");
    }
    if (!(start > 0)) {
        return fail("Start frequency must be greater than zero");
    }
    if (!(start < stop)) {
        return fail("Stop frequency must be greater than start frequency");
    }
    return CheckAdditionalParams();
}

// Global parameters page

TGlobalParameterSetupForm::TGlobalParameterSetupForm(TPropertiesForm& form,
                                                     TXSpiceNetlistSettings& settings)
    : TAnalysisDialogFrame(form, settings) {
    // The three handlers edit Rows, the page's own copy; GetState_Controls carries the result into
    // the settings list.
    Control("Button_Add", et_control_kind::button).OnClick([this]() { ButtonAddClick(); });
    Control("Button_Edit", et_control_kind::button).OnClick([this]() { ButtonEditClick(); });
    Control("Button_Remove", et_control_kind::button).OnClick([this]() { ButtonRemoveClick(); });
}

void TGlobalParameterSetupForm::SetState_Controls() {
    Rows.clear();
    TGlobalParameterList const& list = Settings().GlobalParameters;
    for (std::size_t i = 0; i < list.Count(); ++i) {
        Rows.emplace_back(list.GetParameter(i).ParameterName, list.GetParameter(i).ParameterValue);
    }
    // FocusedRow is -1 for an empty table and otherwise an index into Rows; the add and remove
    // handlers keep it so.
    FocusedRow = Rows.empty() ? -1 : 0;
}

void TGlobalParameterSetupForm::GetState_Controls() {
    TGlobalParameterList& list = Settings().GlobalParameters;
    // Emptied first, so that removed rows disappear and renamed ones leave no old entry behind.
    list.Clear();
    for (auto const& [name, value] : Rows) {
        list.AddParameter(name, value);
    }
}

// Checks a name that is about to enter Rows. The row being edited is left out of the comparison,
// so an entry can keep its name or change only its case; ButtonAddClick passes -1, which matches
// no row. The value is not looked at.
bool TGlobalParameterSetupForm::EntryValid(std::string const& name, int edited_row) const {
    if (name.empty()) {
        return fail("A parameter name must be entered");
    }
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        if (static_cast<int>(i) != edited_row && CompareNoCase(Rows[i].first, name) == 0) {
            return fail("Duplicate parameter name");
        }
    }
    return true;
}

void TGlobalParameterSetupForm::ButtonAddClick() {
    auto taken = [this](std::string const& name) {
        for (auto const& row : Rows) {
            if (CompareNoCase(row.first, name) == 0) {
                return true;
            }
        }
        return false;
    };
    // Proposes the first free name, ignoring case: with parameter and Parameter1 present, the loop
    // ends at Parameter2.
    std::string name = "Parameter";
    for (int i = 1; taken(name); ++i) {
        name = "Parameter" + std::to_string(i);
    }
    std::string value = "0";
    // The order matters: the dialog is called only if one is set, and the name is checked after
    // the dialog has had its chance to change it. If any of the three tests fails, Rows stays as
    // it was.
    if (!ParameterDialog || !ParameterDialog(name, value) || !EntryValid(name, -1)) {
        return;
    }
    Rows.emplace_back(name, value);
    FocusedRow = static_cast<int>(Rows.size()) - 1;
    Form().Notify_ParameterAdded(name);
}

void TGlobalParameterSetupForm::ButtonEditClick() {
    if (FocusedRow < 0 || FocusedRow >= static_cast<int>(Rows.size())) {
        return;
    }
    auto& row = Rows[static_cast<std::size_t>(FocusedRow)];
    // The dialog works on copies, so a cancelled or rejected edit leaves the row untouched.
    std::string name = row.first;
    std::string value = row.second;
    if (!ParameterDialog || !ParameterDialog(name, value) || !EntryValid(name, FocusedRow)) {
        return;
    }
    // Kept before the row is overwritten, since the notification needs both names.
    std::string const old = row.first;
    row = {name, value};
    // Case counts here though EntryValid ignores it: rload changed to RLOAD is announced as a
    // rename, while a new value alone announces nothing.
    if (old != name) {
        Form().Notify_ParameterRenamed(old, name);
    }
}

void TGlobalParameterSetupForm::ButtonRemoveClick() {
    if (FocusedRow < 0 || FocusedRow >= static_cast<int>(Rows.size())) {
        return;
    }
    std::string const name = Rows[static_cast<std::size_t>(FocusedRow)].first;
    Form().Notify_ParameterRemoved(name);
    Rows.erase(Rows.begin() + FocusedRow);
    // After an erase the same index means the next row. Only when the last row went does the focus
    // step back: from 2 to 1 with three rows, and to -1 when the only row went.
    if (FocusedRow >= static_cast<int>(Rows.size())) {
        FocusedRow = static_cast<int>(Rows.size()) - 1;
    }
}

} // namespace lumenta
