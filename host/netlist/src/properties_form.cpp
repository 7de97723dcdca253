/*
 * Models the settings dialog as a list of analysis pages with rows, panels and named controls that
 * a callback or script lines can drive. Page factories are registered process-wide, and each form
 * builds its own sorted pages from them when constructed. RunPropertiesForm gives the order of
 * use: read the circuit in PreProcess, fill the controls, let the user act, and read the controls
 * back only after an accepted OK. Closing with OK first passes the dependency and control checks
 * of the pages.
 */
#include "lumenta/netlist/properties_form.h"

#include "lumenta/netlist/host_boxes.h"
#include "lumenta/netlist/netlist_settings.h"
#include "lumenta/netlist/sorted_names.h"
#include "lumenta/netlist/xspice_util.h"

#include <algorithm>

namespace lumenta {

namespace {

// A local static is built on first use, so a page registered during static initialization of
// another source file finds the list ready.
std::vector<TAnalysisPageFactory>& registry() {
    static std::vector<TAnalysisPageFactory> factories;
    return factories;
}

} // namespace

// Only forms constructed afterwards see the new page, since a form reads the registry once, in its
// constructor.
void RegisterAnalysisPage(TAnalysisPageFactory factory) {
    if (factory) {
        registry().push_back(std::move(factory));
    }
}

void ClearAnalysisPageRegistry() {
    registry().clear();
}

TAnalysisDialogFrame::TAnalysisDialogFrame(TPropertiesForm& APropertiesForm,
                                           TXSpiceNetlistSettings& AXSpiceNetlistSettings)
    : FPropertiesForm(APropertiesForm), FSettings(AXSpiceNetlistSettings) {}

// The page name is put in front, so a control "Stop" on a page "Transient" is stored as
// "Transient.Stop"; script lines must use that full name.
TDialogControl& TAnalysisDialogFrame::Control(std::string const& name, et_control_kind kind) {
    return FPropertiesForm.Controls().Add(PageName() + "." + name, kind);
}

TPropertiesForm::TPropertiesForm(TXSpiceNetlistSettings& AOutputSettings)
    : FSettings(AOutputSettings) {
    auto const& factories = registry();
    for (std::size_t i = 0; i < factories.size(); ++i) {
        std::unique_ptr<TAnalysisDialogFrame> frame = factories[i](*this, FSettings);
        if (!frame) {
            continue; // its index is used up all the same
        }
        if (frame->ComponentName.empty()) {
            frame->ComponentName = "Frame" + std::to_string(i);
        }
        auto page = std::make_unique<TRegisteredPage>();
        // The names and the sort key are read from the frame before it is moved into the page;
        // after the move the local pointer is empty.
        page->PageName = frame->PageName();
        page->Panel = "TabSheet" + std::to_string(i);
        std::string key = frame->SortName() + frame->ComponentName;
        page->DialogFrame = std::move(frame);
        // upper_bound places a page behind those with an equal key, so equal keys keep their
        // registration order.
        auto at = std::upper_bound(RegisteredPages.begin(), RegisteredPages.end(), key,
                                   [](std::string const& k, auto const& entry) {
                                       return CompareNoCase(k, entry.first) < 0;
                                   });
        RegisteredPages.emplace(at, std::move(key), std::move(page));
    }
    // From here on a page's Node, its row in FRows and its position in Pages() are the same
    // number. Other methods use one for the other, so pages and rows must not be reordered
    // separately.
    for (auto& [key, page] : RegisteredPages) {
        page->Node = static_cast<int>(FRows.size());
        FRows.push_back({page->DialogFrame->PageCaption(), false, false, page.get()});
    }
    // This panel is shown although no row is selected yet; the first ListViewSelectItem hides it
    // again.
    if (RegisteredPages.size() > 1) {
        RegisteredPages.front().second->PanelVisible = true;
    }
    // The handlers capture this, so the form has to stay at its address for as long as its
    // controls can be clicked.
    FControls.Add("OK_Button", et_control_kind::button).OnClick([this]() {
        (void)Close(et_modal_result::ok);
    });
    FControls.Add("Cancel_Button", et_control_kind::button).OnClick([this]() {
        (void)Close(et_modal_result::cancel);
    });
    FControls.Add("Button_Preferences", et_control_kind::button).OnClick([this]() {
        Button_PreferencesClick();
    });
}

TPropertiesForm::~TPropertiesForm() = default;

std::vector<TRegisteredPage*> TPropertiesForm::Pages() const {
    std::vector<TRegisteredPage*> pages;
    for (auto const& entry : RegisteredPages) {
        pages.push_back(entry.second.get());
    }
    return pages;
}

// After a failed read the flag takes the user's answer, so it then means "may go on" and not "no
// errors". Close and GetState_Controls depend on it, so this has to run before either.
bool TPropertiesForm::PreProcess() {
    FNetlistInfoObtainedWithoutErrors = FSettings.SetState_SchNetlistInfo();
    if (!FNetlistInfoObtainedWithoutErrors) {
        FNetlistInfoObtainedWithoutErrors =
            ConfirmYesNo("Errors occured parsing the circuit. Do you wish to continue?");
    }
    return FNetlistInfoObtainedWithoutErrors;
}

// A page whose enabled column cannot be edited always shows a checked row here, whatever its frame
// reports.
void TPropertiesForm::SetState_Controls() {
    for (TRegisteredPage* page : Pages()) {
        TAnalysisDialogFrame& frame = *page->DialogFrame;
        frame.SetState_Controls();
        FRows[static_cast<std::size_t>(page->Node)].Checked =
            frame.CanEditEnabledColumn() ? frame.GetState_Enabled() : true;
    }
}

// Refills the frames like SetState_Controls, but a row whose enabled column cannot be edited ends
// up unchecked.
void TPropertiesForm::SetState_FrameControls() {
    for (TRegisteredPage* page : Pages()) {
        TAnalysisDialogFrame& frame = *page->DialogFrame;
        frame.SetState_Controls();
        FRows[static_cast<std::size_t>(page->Node)].Checked =
            frame.CanEditEnabledColumn() && frame.GetState_Enabled();
    }
}

void TPropertiesForm::GetState_Controls() {
    if (!FNetlistInfoObtainedWithoutErrors) {
        return;
    }
    for (TRegisteredPage* page : Pages()) {
        page->DialogFrame->GetState_Controls();
    }
}

void TPropertiesForm::Notify_ParameterAdded(std::string_view AParameterName) {
    for (TRegisteredPage* page : Pages()) {
        page->DialogFrame->HandleNotification_ParameterAdded(AParameterName);
    }
}

void TPropertiesForm::Notify_ParameterRemoved(std::string_view AParameterName) {
    for (TRegisteredPage* page : Pages()) {
        page->DialogFrame->HandleNotification_ParameterRemoved(AParameterName);
    }
}

void TPropertiesForm::Notify_ParameterRenamed(std::string_view AOldParameterName,
                                              std::string_view ANewParameterName) {
    for (TRegisteredPage* page : Pages()) {
        page->DialogFrame->HandleNotification_ParameterRenamed(AOldParameterName,
                                                               ANewParameterName);
    }
}

// The match is exact, including letter case, and null is returned when no page has the name.
TRegisteredPage* TPropertiesForm::FindPageByName(std::string_view name) {
    for (TRegisteredPage* page : Pages()) {
        if (page->PageName == name) {
            return page;
        }
    }
    return nullptr;
}

int TPropertiesForm::SelectedRow() const {
    for (std::size_t i = 0; i < FRows.size(); ++i) {
        if (FRows[i].Selected) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool TPropertiesForm::ListViewEditing(int row) const {
    return row >= 0 && row < static_cast<int>(FRows.size()) &&
           FRows[static_cast<std::size_t>(row)].Data->DialogFrame->CanEditEnabledColumn();
}

// Expects the new mark to be in the row already and a row within range, both of which
// ListViewCheckItem sees to. If the column cannot be edited the mark is put back and the frame is
// not told.
void TPropertiesForm::ItemChecked(int row) {
    TListRow& r = FRows[static_cast<std::size_t>(row)];
    TAnalysisDialogFrame& frame = *r.Data->DialogFrame;
    if (!frame.CanEditEnabledColumn()) {
        r.Checked = true;
        return;
    }
    frame.SetState_Enabled(r.Checked);
}

void TPropertiesForm::ListViewCheckItem(int row, bool checked) {
    if (row < 0 || row >= static_cast<int>(FRows.size())) {
        return;
    }
    FRows[static_cast<std::size_t>(row)].Checked = checked;
    ItemChecked(row);
}

void TPropertiesForm::ListViewSelectItem(int row) {
    if (row < 0 || row >= static_cast<int>(FRows.size())) {
        return;
    }
    // The constructor may have shown a panel without selecting its row, so the loop below would
    // not notice it; the first selection therefore hides every panel.
    if (!FListViewInitialized) {
        for (TRegisteredPage* page : Pages()) {
            page->PanelVisible = false;
        }
        FListViewInitialized = true;
    }
    for (std::size_t i = 0; i < FRows.size(); ++i) {
        bool const selected = static_cast<int>(i) == row;
        // The chosen row is handled even if it was selected already: OkCheck may have selected it
        // before the first click, and the reset above has then just hidden its panel.
        if (FRows[i].Selected != selected || selected) {
            FRows[i].Selected = selected;
            FRows[i].Data->PanelVisible = selected;
        }
    }
}

void TPropertiesForm::Button_PreferencesClick() {
    LastHostProcess = "Client:SetupPreferences Server=LMSE|PageName=LMSE";
}

// The names a frame asks for are alternatives, so one enabled page among them is enough. Disabled
// pages are not checked, a name without a page counts as not enabled, and the first unmet page
// stops the check with a message.
bool TPropertiesForm::CheckDependencies() {
    for (TRegisteredPage* page : Pages()) {
        TAnalysisDialogFrame& frame = *page->DialogFrame;
        if (!frame.GetState_Enabled()) {
            continue;
        }
        std::vector<std::string> required;
        frame.GetAnalysisDependencies(required);
        if (required.empty()) {
            continue;
        }
        std::string text;
        bool met = false;
        for (std::size_t i = 0; i < required.size() && !met; ++i) {
            TRegisteredPage* other = FindPageByName(required[i]);
            if (other != nullptr && other->DialogFrame->GetState_Enabled()) {
                met = true;
                break;
            }
            text += required[i];
            // Adding 2 to i avoids subtracting from an unsigned size. With A, B and C the
            // separators are ", " after A (2 < 3), " or " after B (3 == 3) and none after C,
            // giving "A, B or C".
            if (i + 2 < required.size()) {
                text += ", ";
            } else if (i + 2 == required.size()) {
                text += " or ";
            }
        }
        if (!met) {
            ShowErrorBox(text + " must be enabled to run " + frame.PageName());
            return false;
        }
    }
    return true;
}

// Checks in a fixed order: dependencies, then each page's controls, then that some analysis is
// enabled. The first failure ends it, and a page with bad controls is selected and shown so that
// the user can correct it.
bool TPropertiesForm::OkCheck() {
    if (!CheckDependencies()) {
        return false;
    }
    std::vector<TRegisteredPage*> const pages = Pages();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (!pages[i]->DialogFrame->CheckState_Controls()) {
            int const selected = SelectedRow();
            if (selected >= 0) {
                // The selected row number can index pages because both lists share one order.
                pages[static_cast<std::size_t>(selected)]->PanelVisible = false;
                FRows[static_cast<std::size_t>(selected)].Selected = false;
            }
            FRows[i].Selected = true;
            pages[i]->PanelVisible = true;
            return false;
        }
    }
    int enabled = 0;
    for (TRegisteredPage* page : pages) {
        TAnalysisDialogFrame const& frame = *page->DialogFrame;
        // Pages whose column cannot be edited do not count, so they alone do not keep the question
        // below from being asked.
        if (frame.CanEditEnabledColumn() && frame.GetState_Enabled()) {
            ++enabled;
        }
    }
    if (enabled > 0) {
        return true;
    }
    if (!ConfirmYesNo("No Analyses have been enabled.\r\nEnable default Transient Analysis?")) {
        return false;
    }
    TRegisteredPage* transient = FindPageByName("Transient");
    if (transient == nullptr) {
        return false; // nothing could be enabled: asking again would not end
    }
    transient->DialogFrame->SetState_Enabled(true);
    // Starts over because the dependencies of the page just enabled were skipped in the first
    // pass.
    return OkCheck();
}

// Returns false, with FModalResult unchanged, when OK is refused by the checks. Without usable
// circuit information OK is turned into cancel before the checks, so such a form can still be
// closed.
bool TPropertiesForm::Close(et_modal_result result) {
    if (!FNetlistInfoObtainedWithoutErrors) {
        result = et_modal_result::cancel;
    }
    if (result == et_modal_result::ok && !OkCheck()) {
        return false;
    }
    FModalResult = result;
    return true;
}

// Takes "click name" or "name=value", where the name is a full control name or "ListView."
// followed by a page name. A blank line succeeds without doing anything; error is written only
// when false is returned.
bool TPropertiesForm::RunControlScriptLine(std::string_view line, std::string& error) {
    std::string const text = XSpice_Util::Trim(line);
    if (text.empty()) {
        return true;
    }
    // Three outcomes: a row number, -1 for the list prefix with an unknown page, and -2 for a name
    // without the prefix. Only -2 goes on to the control lookup, so a mistyped page is reported as
    // a missing control.
    auto row_of = [this](std::string_view name) {
        constexpr std::string_view prefix = "ListView.";
        if (name.substr(0, prefix.size()) != prefix) {
            return -2; // not a row
        }
        TRegisteredPage const* page = FindPageByName(name.substr(prefix.size()));
        return page == nullptr ? -1 : page->Node;
    };
    if (text.rfind("click ", 0) == 0) {
        std::string const name = XSpice_Util::Trim(std::string_view(text).substr(6));
        // The line counts as carried out even if Close refuses; whether the dialog was accepted
        // shows in ModalResult.
        if (name == "OK" || name == "Cancel") {
            (void)Close(name == "OK" ? et_modal_result::ok : et_modal_result::cancel);
            return true;
        }
        int const row = row_of(name);
        if (row >= 0) {
            ListViewSelectItem(row);
            return true;
        }
        TDialogControl* control = row == -2 ? FControls.Find(name) : nullptr;
        if (control == nullptr) {
            error = "no control " + name;
            return false;
        }
        if (!control->UserClick()) {
            error = "the control " + name + " is disabled";
            return false;
        }
        return true;
    }
    // The first '=' splits the line, so the value itself may contain others.
    std::size_t const equals = text.find('=');
    if (equals == std::string::npos) {
        error = "not a control line: " + text;
        return false;
    }
    std::string const name = XSpice_Util::Trim(std::string_view(text).substr(0, equals));
    std::string const value = XSpice_Util::Trim(std::string_view(text).substr(equals + 1));
    int const row = row_of(name);
    if (row >= 0) {
        // Only "true", in any letter case, checks the row; other values uncheck it.
        ListViewCheckItem(row, XSpice_Util::UpperCase(value) == "TRUE");
        return true;
    }
    TDialogControl* control = row == -2 ? FControls.Find(name) : nullptr;
    if (control == nullptr) {
        error = "no control " + name;
        return false;
    }
    if (!control->UserEnter(value)) {
        error = "the control " + name + " refuses \"" + value + "\"";
        return false;
    }
    return true;
}

std::unique_ptr<TPropertiesForm> CreatePropertiesForm(TXSpiceNetlistSettings& settings) {
    return std::make_unique<TPropertiesForm>(settings);
}

// Returns true only if the form was closed with OK, and only then are the controls read back. The
// callback has to close the form itself, for nothing here does it.
bool RunPropertiesForm(TPropertiesForm& form, std::function<void(TPropertiesForm&)> const& user) {
    if (!form.PreProcess()) {
        return false;
    }
    form.SetState_Controls();
    if (user) {
        user(form);
    }
    if (form.ModalResult() != et_modal_result::ok) {
        return false;
    }
    form.GetState_Controls();
    return true;
}

} // namespace lumenta
