// The analysis set-up dialog of the netlist output ("LMSE Analyses Setup"): a list of pages,
// each with a check box for its analysis, and the selected page beside it. Page factories are
// registered once; the dialog creates one page per factory and lists them by their sort keys.
//
// The host runs it so: PreProcess (false: not shown); SetState_Controls; the user works on the
// controls (by name in Controls(), the list rows through the ListView* operations) and closes
// with OK or Cancel; after OK, GetState_Controls writes the pages back into the settings.
#pragma once

#include "lumenta/netlist/dialog_controls.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumenta {

class TAnalysis;
class TPropertiesForm;
class TXSpiceNetlistSettings;

// One page of the dialog: it edits a part of the settings through controls named
// "<PageName>.<control>" in the dialog's control set.
class TAnalysisDialogFrame {
public:
    TAnalysisDialogFrame(TPropertiesForm& APropertiesForm,
                         TXSpiceNetlistSettings& AXSpiceNetlistSettings);
    virtual ~TAnalysisDialogFrame() = default;
    TAnalysisDialogFrame(TAnalysisDialogFrame const&) = delete;
    TAnalysisDialogFrame& operator=(TAnalysisDialogFrame const&) = delete;

    virtual void SetState_Controls() = 0;
    virtual void GetState_Controls() = 0;
    // On a failure the page shows one message and answers false.
    [[nodiscard]] virtual bool CheckState_Controls() { return true; }
    [[nodiscard]] virtual std::string PageName() const = 0;
    [[nodiscard]] virtual std::string PageCaption() const = 0;
    [[nodiscard]] virtual std::string SortName() const = 0;
    [[nodiscard]] virtual bool CanEditEnabledColumn() const = 0;
    [[nodiscard]] virtual bool GetState_Enabled() const = 0;
    virtual void SetState_Enabled(bool AState) = 0;
    [[nodiscard]] virtual TAnalysis* Analysis() const = 0;
    // The page names of which one must be enabled for this page's analysis to run.
    virtual void GetAnalysisDependencies(std::vector<std::string>& RequiredAnalyses) const {
        RequiredAnalyses.clear();
    }
    virtual void HandleNotification_ParameterAdded(std::string_view) {}
    virtual void HandleNotification_ParameterRemoved(std::string_view) {}
    virtual void HandleNotification_ParameterRenamed(std::string_view, std::string_view) {}

    // The page's component name, unique within the dialog.
    std::string ComponentName;

protected:
    // The page's control "<PageName>.<name>".
    TDialogControl& Control(std::string const& name, et_control_kind kind);
    [[nodiscard]] TPropertiesForm& Form() const { return FPropertiesForm; }
    [[nodiscard]] TXSpiceNetlistSettings& Settings() const { return FSettings; }

private:
    TPropertiesForm& FPropertiesForm;
    TXSpiceNetlistSettings& FSettings;
};

using TAnalysisPageFactory =
    std::function<std::unique_ptr<TAnalysisDialogFrame>(TPropertiesForm&, TXSpiceNetlistSettings&)>;

// Adds a page factory; an empty one is ignored.
void RegisterAnalysisPage(TAnalysisPageFactory factory);
// Registers this build's seven pages (transient, AC, DC sweep, general, global parameters,
// operating point, options), as the plug-in does once when it loads.
void RegisterStandardAnalysisPages();
// Empties the registry, as unloading the plug-in does.
void ClearAnalysisPageRegistry();

struct TRegisteredPage {
    std::string PageName;
    int Node = -1;     // the page's row in the list; -1 until the list is filled
    std::string Panel; // the name of the page's panel ("TabSheet" and the registry index)
    bool PanelVisible = false;
    std::unique_ptr<TAnalysisDialogFrame> DialogFrame;
};

struct TListRow {
    std::string Caption;
    bool Checked = false;
    bool Selected = false;
    TRegisteredPage* Data = nullptr;
};

enum class et_modal_result { none, ok, cancel };

class TPropertiesForm {
public:
    explicit TPropertiesForm(TXSpiceNetlistSettings& AOutputSettings);
    ~TPropertiesForm();
    TPropertiesForm(TPropertiesForm const&) = delete;
    TPropertiesForm& operator=(TPropertiesForm const&) = delete;

    [[nodiscard]] static std::string Caption() { return "LMSE Analyses Setup"; }

    // Reads the design; on errors asks whether to continue. False: the dialog is not shown.
    [[nodiscard]] bool PreProcess();
    void SetState_Controls();
    // Writes the pages back, only when the design was read or the user chose to continue.
    void GetState_Controls();
    // Fills the pages again; rows of pages without an enabled column are unchecked.
    void SetState_FrameControls();

    void Notify_ParameterAdded(std::string_view AParameterName);
    void Notify_ParameterRemoved(std::string_view AParameterName);
    void Notify_ParameterRenamed(std::string_view AOldParameterName,
                                 std::string_view ANewParameterName);
    // The first page in list order of exactly that name, or none.
    [[nodiscard]] TRegisteredPage* FindPageByName(std::string_view name);

    // The user closes the dialog: OK runs the checks and closes only when they pass. True
    // when the dialog closed.
    bool Close(et_modal_result result);
    [[nodiscard]] et_modal_result ModalResult() const { return FModalResult; }

    // The list of pages and the user's actions on it.
    [[nodiscard]] std::vector<TListRow> const& ListView() const { return FRows; }
    [[nodiscard]] int SelectedRow() const;
    bool ListViewEditing(int row) const; // whether the row's caption may be edited
    void ListViewCheckItem(int row, bool checked);
    void ListViewSelectItem(int row);
    // The host process the preferences button runs ("Client:SetupPreferences" and its
    // parameters); empty until pressed.
    void Button_PreferencesClick();
    std::string LastHostProcess;

    // One line of a control script, as a user acts: "<control> = <value>" types the value into
    // the control and leaves it, "click <control>" clicks it. "ListView.<PageName>" names a
    // page's row ("= True" checks it, a click selects it); "OK" and "Cancel" close the dialog.
    // False, with the reason, for a line that names no control or that the control refuses.
    bool RunControlScriptLine(std::string_view line, std::string& error);

    [[nodiscard]] TControlSet& Controls() { return FControls; }
    [[nodiscard]] std::vector<TRegisteredPage*> Pages() const; // in list order
    [[nodiscard]] bool NetlistInfoObtainedWithoutErrors() const {
        return FNetlistInfoObtainedWithoutErrors;
    }

private:
    [[nodiscard]] bool CheckDependencies();
    [[nodiscard]] bool OkCheck();
    void ItemChecked(int row);

    TXSpiceNetlistSettings& FSettings;
    TControlSet FControls;
    bool FListViewInitialized = false;
    bool FNetlistInfoObtainedWithoutErrors = false;
    // Sort key to page, kept sorted without regard to case; equal keys keep their order.
    std::vector<std::pair<std::string, std::unique_ptr<TRegisteredPage>>> RegisteredPages;
    std::vector<TListRow> FRows;
    et_modal_result FModalResult = et_modal_result::none;
};

// The factory the output-generator entry hands to the host.
[[nodiscard]] std::unique_ptr<TPropertiesForm>
CreatePropertiesForm(TXSpiceNetlistSettings& settings);

// What the host's output framework does with the dialog: PreProcess, SetState_Controls, the
// user's work (until the dialog is closed or the user gives up), then, after OK,
// GetState_Controls. True when the dialog closed with OK.
bool RunPropertiesForm(TPropertiesForm& form, std::function<void(TPropertiesForm&)> const& user);

} // namespace lumenta
