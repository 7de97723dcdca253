// The pages of the analysis set-up dialog: general set-up, operating point, transient, DC
// sweep, AC small signal, global parameters and the simulator options. Each page's controls
// are named "<PageName>.<control>"; the page fills them from the settings, writes them back
// after OK and checks them before the dialog closes.
#pragma once

#include "lumenta/netlist/properties_form.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumenta {

class TSpiceOption;

// The shared part of the four analysis pages: the page's enabled flag and the
// additional-parameters box, which shows the statement keyword, a blank and the free text.
class TAnalysisSetupPage : public TAnalysisDialogFrame {
public:
    TAnalysisSetupPage(TPropertiesForm& form, TXSpiceNetlistSettings& settings,
                       std::string keyword);
    [[nodiscard]] bool GetState_Enabled() const override { return fEnabled; }
    void SetState_Enabled(bool AState) override { fEnabled = AState; }
    [[nodiscard]] bool CanEditEnabledColumn() const override { return true; }

protected:
    // Creates the box; called by the page's constructor once its name is known.
    void CreateAdditionalParams();
    void ShowAdditionalParams(std::string const& text);
    [[nodiscard]] std::string ReadAdditionalParams() const;
    // The free-text check of the box with the keyword; shows its message on a failure.
    [[nodiscard]] bool CheckAdditionalParams();
    // Leaving an engineering edit shows its text read and written again.
    void NormaliseEngOnExit(TDialogControl& edit);

    bool fEnabled = false;
    TDialogControl* Memo_AdditionalParams = nullptr;

private:
    std::string keyword_; // ".TRAN " and the like
};

class TGeneralSetupForm final : public TAnalysisDialogFrame {
public:
    TGeneralSetupForm(TPropertiesForm& form, TXSpiceNetlistSettings& settings);
    void SetState_Controls() override;
    void GetState_Controls() override;
    [[nodiscard]] std::string PageName() const override { return "General"; }
    [[nodiscard]] std::string PageCaption() const override { return "General Setup"; }
    [[nodiscard]] std::string SortName() const override { return "Page1"; }
    [[nodiscard]] bool CanEditEnabledColumn() const override { return false; }
    [[nodiscard]] bool GetState_Enabled() const override { return false; }
    void SetState_Enabled(bool) override {}
    [[nodiscard]] TAnalysis* Analysis() const override { return nullptr; }

private:
    void RebuildAvailable();
    void AddToActive(bool selected_only);
    void RemoveFromActive(bool selected_only);

    TDialogControl& PickEdit_SaveDataFor;
    TDialogControl& PickEdit_SheetsToNetlist;
    TDialogControl& PickEdit_SimViewSetup;
    TDialogControl& List_Available;
    TDialogControl& List_Active;
};

class TOperatingPointAnalysisSetupForm final : public TAnalysisSetupPage {
public:
    TOperatingPointAnalysisSetupForm(TPropertiesForm& form, TXSpiceNetlistSettings& settings);
    void SetState_Controls() override;
    void GetState_Controls() override;
    [[nodiscard]] bool CheckState_Controls() override;
    [[nodiscard]] std::string PageName() const override { return "Operating Point"; }
    [[nodiscard]] std::string PageCaption() const override { return "Operating Point Analysis"; }
    [[nodiscard]] std::string SortName() const override { return "Page2"; }
    [[nodiscard]] TAnalysis* Analysis() const override;

private:
    TDialogControl& Edit_RdInit;
    TDialogControl& Edit_WrInit;
    TDialogControl& Combo_InitError;
};

class TTransientAnalysisSetupForm final : public TAnalysisSetupPage {
public:
    TTransientAnalysisSetupForm(TPropertiesForm& form, TXSpiceNetlistSettings& settings);
    void SetState_Controls() override;
    void GetState_Controls() override;
    [[nodiscard]] bool CheckState_Controls() override;
    [[nodiscard]] std::string PageName() const override { return "Transient"; }
    [[nodiscard]] std::string PageCaption() const override;
    [[nodiscard]] std::string SortName() const override { return "Page3"; }
    [[nodiscard]] TAnalysis* Analysis() const override;

    enum class et_form { eng, eng_auto, integer, integer_auto, check, ic };
    struct row {
        std::string field; // "StartTime" ...: the controls "Edit_<field>" and "Default_<field>"
        std::string caption;
        et_form form;
        bool has_default;
        double default_number; // for numbers and checks (0 unchecked)
        TDialogControl* value = nullptr;
        TDialogControl* mark = nullptr;
    };

private:
    void CreateEarlierRows();
    [[nodiscard]] std::size_t RowIndex(std::string_view field) const;
    [[nodiscard]] bool CheckEarlierRows(double start, double stop, double step,
                                        double max_step) const;
    [[nodiscard]] double Number(std::size_t i) const; // the value as the row's form reads it
    void ShowNumber(std::size_t i, double value);
    void RefreshMarks();
    void SetRowDefault(std::size_t i);

    std::vector<row> rows_;
};

class TDcSweepAnalysisSetup final : public TAnalysisSetupPage {
public:
    TDcSweepAnalysisSetup(TPropertiesForm& form, TXSpiceNetlistSettings& settings);
    void SetState_Controls() override;
    void GetState_Controls() override;
    [[nodiscard]] bool CheckState_Controls() override;
    [[nodiscard]] std::string PageName() const override { return "DC Sweep"; }
    [[nodiscard]] std::string PageCaption() const override { return "DC Sweep Analysis"; }
    [[nodiscard]] std::string SortName() const override { return "Page4"; }
    [[nodiscard]] TAnalysis* Analysis() const override;

private:
    void EnableSecondaryRows();

    TDialogControl& Combo_PrimarySource;
    TDialogControl& Edit_PrimaryStart;
    TDialogControl& Edit_PrimaryStop;
    TDialogControl& Edit_PrimaryStep;
    TDialogControl& Check_EnableSecondary;
    TDialogControl& Combo_SecondaryName;
    TDialogControl& Edit_SecondaryStart;
    TDialogControl& Edit_SecondaryStop;
    TDialogControl& Edit_SecondaryStep;
};

class TAcAnalysisSetup final : public TAnalysisSetupPage {
public:
    TAcAnalysisSetup(TPropertiesForm& form, TXSpiceNetlistSettings& settings);
    void SetState_Controls() override;
    void GetState_Controls() override;
    [[nodiscard]] bool CheckState_Controls() override;
    [[nodiscard]] std::string PageName() const override { return "AC Small Signal"; }
    [[nodiscard]] std::string PageCaption() const override { return "AC Small Signal Analysis"; }
    [[nodiscard]] std::string SortName() const override { return "Page5"; }
    [[nodiscard]] TAnalysis* Analysis() const override;

private:
    void ShowTotalPoints();

    TDialogControl& Edit_StartFrequency;
    TDialogControl& Edit_StopFrequency;
    TDialogControl& Combo_SweepType;
    TDialogControl& Edit_TestPoints;
    TDialogControl& Edit_TotalTestPoints;
};

class TGlobalParameterSetupForm final : public TAnalysisDialogFrame {
public:
    // The modal parameter dialog: shows the name and value, gives back the user's entry; false
    // when it closed with Cancel. Without one the dialog answers Cancel.
    using TParameterDialog = std::function<bool(std::string& name, std::string& value)>;

    TGlobalParameterSetupForm(TPropertiesForm& form, TXSpiceNetlistSettings& settings);
    void SetState_Controls() override;
    void GetState_Controls() override;
    [[nodiscard]] std::string PageName() const override { return "Global Parameters"; }
    [[nodiscard]] std::string PageCaption() const override { return "Global Parameters"; }
    [[nodiscard]] std::string SortName() const override { return "PageF"; }
    [[nodiscard]] bool CanEditEnabledColumn() const override { return false; }
    [[nodiscard]] bool GetState_Enabled() const override { return true; }
    void SetState_Enabled(bool) override {}
    [[nodiscard]] TAnalysis* Analysis() const override { return nullptr; }

    void ButtonAddClick();
    void ButtonEditClick();
    void ButtonRemoveClick();

    std::vector<std::pair<std::string, std::string>> Rows; // name and value
    int FocusedRow = -1;
    TParameterDialog ParameterDialog;

private:
    [[nodiscard]] bool EntryValid(std::string const& name, int edited_row) const;
};

// One row of the options page: the option's description, its value control and its mark.
class TOptionNode {
public:
    enum class TOptionType { eBoolean, eInteger, eDouble, eChoice, eNone };

    TOptionNode(TAnalysisDialogFrame& AOwner, TControlSet& controls, std::string const& page,
                TSpiceOption& AOption);
    void SetState_Controls();
    void GetState_Controls();
    [[nodiscard]] bool CheckState_Controls() const;
    void SetDefaults();
    // The row's value text; writing shows a value and sets the mark.
    [[nodiscard]] std::string Value() const;
    void SetValue(std::string const& text);
    [[nodiscard]] bool IsDefaultValue() const { return Edit_IsDefault->Checked(); }
    [[nodiscard]] TOptionType OptionType() const { return FOptionType; }
    [[nodiscard]] TDialogControl* ValueControl() const { return FValue; }

    // The machine's processor count for the processor-count row's rule.
    std::function<int()> ProcessorCount;

private:
    void ExitInteger();

    TSpiceOption& Option;
    TOptionType FOptionType = TOptionType::eNone;
    TDialogControl* Edit_Option = nullptr; // the earlier build's name column
    TDialogControl* Edit_Description = nullptr;
    TDialogControl* Edit_IsDefault = nullptr;
    TDialogControl* FValue = nullptr;
    bool Initialized = false;
};

class TOptionsSetupForm final : public TAnalysisDialogFrame {
public:
    TOptionsSetupForm(TPropertiesForm& form, TXSpiceNetlistSettings& settings);
    ~TOptionsSetupForm() override;
    void SetState_Controls() override;
    void GetState_Controls() override;
    [[nodiscard]] bool CheckState_Controls() override;
    [[nodiscard]] std::string PageName() const override { return "Options"; }
    [[nodiscard]] std::string PageCaption() const override { return "Advanced Options"; }
    [[nodiscard]] std::string SortName() const override { return "PageG"; }
    [[nodiscard]] bool CanEditEnabledColumn() const override { return false; }
    [[nodiscard]] bool GetState_Enabled() const override { return false; }
    void SetState_Enabled(bool) override {}
    [[nodiscard]] TAnalysis* Analysis() const override { return nullptr; }

    void Button_SetDefaultsClick();
    [[nodiscard]] TOptionNode* Node(std::string const& option_name) const;
    // Whether the active project is a design exported from Lumenta (the dialect box is then
    // disabled); none: not such a design.
    std::function<bool()> IsLumentaExportedDesign;
    // The machine's processor count; none: the system's.
    std::function<int()> ProcessorCount;

private:
    void SetState_DialectAndAdditional();

    std::vector<std::pair<std::string, std::unique_ptr<TOptionNode>>> FOptions;
    TDialogControl& Combo_IntegrationMethod;
    TDialogControl& Edit_DVCC;
    TDialogControl& Edit_DVDD;
    TDialogControl& Check_Pspice;
    TDialogControl& Edit_RefNode;
    TDialogControl& Memo_AdditionalOptions;
};

} // namespace lumenta
