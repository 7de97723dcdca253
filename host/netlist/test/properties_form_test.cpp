// The analysis set-up dialog and its pages, driven through their controls as a user would.
#include "fakes.h"

#include <lumenta/netlist/analysis_pages.h>
#include <lumenta/netlist/netlist_build.h>
#include <lumenta/netlist/netlist_settings.h>

#include <gtest/gtest.h>

namespace {

using namespace lumenta;
using lumenta_netlist_test::fake_host;
namespace sdk = host::sdk;

// Each test gets its own settings and form on the standard pages. SetState_Controls loads the
// settings into the controls, Close checks them, and GetState_Controls copies them back, so a test
// that looks at the settings after typing has to go through that last call first.
struct dialog : ::testing::Test {
    dialog() {
        // The registry is reached through free functions and so outlives a fixture. Emptying it
        // here and again in the destructor keeps pages that one test registered out of the next,
        // and it has to be filled before the form is created.
        ClearAnalysisPageRegistry();
        RegisterStandardAnalysisPages();
        TSortedNames sources;
        sources.Add("V1");
        TSortedNames nodes;
        for (char const* n : {"0", "IN", "OUT"}) {
            nodes.Add(n);
        }
        // The source names go in fourth place and the node names in seventh, with the other name
        // lists empty. The design thus offers the DC sweep one source, V1, and the general page
        // the nodes IN and OUT.
        settings.SetState_NetlistInfo(-1, -1, 1, sources, {}, {}, nodes, {}, {}, {}, {});
        // Tests rely on this value: it is what the settings must still hold after a refused OK,
        // and it gives the transient page a stop time above its start.
        settings.Transient.StopTime = 1e-3;
        form = CreatePropertiesForm(settings);
        EXPECT_TRUE(form->PreProcess());
        form->SetState_Controls();
    }
    ~dialog() override { ClearAnalysisPageRegistry(); }
    dialog(dialog const&) = delete;
    dialog& operator=(dialog const&) = delete;

    // Finds a control by "page.control" name. A missing one fails the test but still yields a
    // reference, to a shared dummy edit, so that a chained call such as c(name).UserEnter(text)
    // does not go through a null pointer.
    TDialogControl& c(std::string const& name) {
        TDialogControl* control = form->Controls().Find(name);
        EXPECT_NE(control, nullptr) << name;
        static TDialogControl none("none", et_control_kind::edit);
        return control != nullptr ? *control : none;
    }
    // The page's Node is its row in the list, so the result can go to the ListView calls or index
    // ListView(). An unknown page gives -1, which must not be used as an index.
    int row_of(std::string const& page) {
        TRegisteredPage* p = form->FindPageByName(page);
        return p == nullptr ? -1 : p->Node;
    }
    // Holds the error texts shown since the fixture was made, not just the latest. Tests that
    // provoke several look at back() or clear the shown boxes in between.
    std::vector<std::string> errors() { return host.boxes().texts(sdk::et_message_box::error); }

    // Member order matters: the form works on the settings object it was created from, so it is
    // declared after it and destroyed before it. The host comes first and outlives both.
    fake_host host;
    TXSpiceNetlistSettings settings;
    std::unique_ptr<TPropertiesForm> form;
};

TEST_F(dialog, PagesAreListedByTheirSortKeys) {
    std::vector<std::string> captions;
    for (TListRow const& row : form->ListView()) {
        captions.push_back(row.Caption);
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"General Setup", "Operating Point Analysis",
                                                  "Transient Analysis", "DC Sweep Analysis",
                                                  "AC Small Signal Analysis", "Global Parameters",
                                                  "Advanced Options"}));
    // The indexes follow the order just checked: 0 is General, 1 the operating point and 3 the DC
    // sweep.
    EXPECT_TRUE(form->ListView()[0].Checked) << "pages without an enabled column are checked";
    EXPECT_TRUE(form->ListView()[1].Checked) << "operating point enabled by default";
    EXPECT_FALSE(form->ListView()[3].Checked) << "DC sweep disabled by default";
    EXPECT_EQ(form->FindPageByName("transient"), nullptr) << "names are compared exactly";
}

TEST_F(dialog, RowsWithoutAnEnabledColumnStayChecked) {
    for (std::string const page : {"General", "Global Parameters", "Options"}) {
        // Clearing the check of such a row has no effect, because these pages hold set-up data and
        // are not analyses that can be switched off.
        form->ListViewCheckItem(row_of(page), false);
        EXPECT_TRUE(form->ListView()[static_cast<std::size_t>(row_of(page))].Checked) << page;
        EXPECT_FALSE(form->ListViewEditing(row_of(page)));
    }
    // The contrast: an analysis row accepts the check and passes it on to its page, whose enabled
    // state is what the frame reports.
    form->ListViewCheckItem(row_of("DC Sweep"), true);
    EXPECT_TRUE(form->FindPageByName("DC Sweep")->DialogFrame->GetState_Enabled());
}

TEST_F(dialog, OkWritesBackAndAFailingPageIsSelected) {
    // Starting on another page makes the later SelectedRow check meaningful, since only the
    // refused OK can have moved the selection to Transient.
    form->ListViewSelectItem(row_of("General"));
    ASSERT_TRUE(c("Transient.Edit_StopTime").UserEnter("5m"));
    // Leaving an edit rewrites the text in the normal form, four significant digits and a scale
    // letter, so 5m becomes 5.000m.
    EXPECT_EQ(c("Transient.Edit_StopTime").Value(), "5.000m");
    // A zero step is accepted while typing. The range rule is applied on OK, which is why
    // UserEnter succeeds here and Close fails.
    ASSERT_TRUE(c("Transient.Edit_StepTime").UserEnter("0"));
    EXPECT_FALSE(form->Close(et_modal_result::ok));
    EXPECT_EQ(errors(), std::vector<std::string>{"STEP time must be greater than zero"});
    EXPECT_EQ(form->SelectedRow(), row_of("Transient"));
    // Selecting a row must show its panel and hide the others, so the visible flag is compared on
    // every page and not just on Transient.
    for (TRegisteredPage* page : form->Pages()) {
        EXPECT_EQ(page->PanelVisible, page->PageName == "Transient") << page->PageName;
    }
    EXPECT_DOUBLE_EQ(settings.Transient.StopTime, 1e-3) << "nothing written back yet";

    // AUTO is recognised in any case and shown in capitals. It is also the default, so the mark
    // beside the edit comes on by itself.
    ASSERT_TRUE(c("Transient.Edit_StepTime").UserEnter("auto"));
    EXPECT_EQ(c("Transient.Edit_StepTime").Value(), "AUTO");
    EXPECT_TRUE(c("Transient.Default_StepTime").Checked());
    EXPECT_TRUE(form->Close(et_modal_result::ok));
    // A successful Close only settles the result; this call brings the typed values into the
    // settings. The step is stored as -1, the number that stands for AUTO.
    form->GetState_Controls();
    EXPECT_DOUBLE_EQ(settings.Transient.StopTime, 5e-3);
    EXPECT_DOUBLE_EQ(settings.Transient.StepTime, -1);
}

TEST_F(dialog, AllAnalysesDisabledAsksForTheTransientAnalysis) {
    // These two are the analyses that are on at the start, so with both cleared OK finds nothing
    // to run and has to ask.
    form->ListViewCheckItem(row_of("Operating Point"), false);
    form->ListViewCheckItem(row_of("Transient"), false);
    EXPECT_FALSE(form->Close(et_modal_result::ok)) << "No keeps the dialog open";
    EXPECT_EQ(host.boxes().texts(sdk::et_message_box::confirmation),
              std::vector<std::string>{
                  "No Analyses have been enabled.\r\nEnable default Transient Analysis?"});
    // The first Close had no answer queued, which the fake box treats as not yes. With yes queued,
    // the same question turns the transient analysis on and lets the dialog close, while the
    // operating point stays off.
    host.boxes().answers.push_back(sdk::et_answer::yes);
    EXPECT_TRUE(form->Close(et_modal_result::ok));
    form->GetState_Controls();
    EXPECT_TRUE(settings.Transient.Enabled);
    EXPECT_FALSE(settings.OpPoint.Enabled);
}

TEST_F(dialog, TransientMarksAndIntegerRows) {
    // mark is the expected state of the Default box beside the edit after the text has been
    // entered.
    struct row {
        char const* control;
        char const* typed;
        char const* shown;
        bool mark;
    };
    // The first two rows bracket how the mark compares: 1.00004e-8 shows as 10.00n like the
    // default and is marked, while 1.001e-8 shows as 10.01n and is not. The counts have different
    // lower limits, so 0 becomes 1 for LteRatio but stays 0 for LteRelRatio. Text that is no
    // number gives 1 in MaxIters, and an unknown word in Ic falls back to its default, ALL.
    row const rows[] = {
        {"Tres", "1.00004e-8", "10.00n", true},
        {"Tres", "1.001e-8", "10.01n", false},
        {"LteRatio", "0", "1", false},
        {"LteRelRatio", "0", "0", false},
        {"LteRelRatio", "20", "20", true},
        {"MaxIters", "Auto", "AUTO", true},
        {"MaxIters", "x", "1", false},
        {"Ic", "node", "NODE", false},
        {"Ic", "what", "ALL", true},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(std::string(r.control) + " " + r.typed);
        ASSERT_TRUE(c(std::string("Transient.Edit_") + r.control).UserEnter(r.typed));
        EXPECT_EQ(c(std::string("Transient.Edit_") + r.control).Value(), r.shown);
        EXPECT_EQ(c(std::string("Transient.Default_") + r.control).Checked(), r.mark);
    }
    // Moves the value off its default first, so that the click on the mark has something to
    // restore.
    c("Transient.Edit_Gmin").UserEnter("1n");
    EXPECT_TRUE(c("Transient.Default_Gmin").UserClick());
    EXPECT_EQ(c("Transient.Edit_Gmin").Value(), "1.000p");
    EXPECT_TRUE(c("Transient.Default_Gmin").Checked());
}

TEST_F(dialog, AcTotalPoints) {
    struct row {
        char const* start;
        char const* type;
        char const* total;
    };
    // With 10 points and a stop of 1meg, a start of 1 spans six decades, giving 6 * 10 + 1 = 61.
    // It spans about 19.93 octaves, giving 199.3 + 1, shown as 200. A linear sweep has just the 10
    // points. A start of 0 has no logarithm, so the total is shown as 0.
    row const rows[] = {
        {"1", "Decade", "61"}, {"0", "Decade", "0"}, {"1", "Linear", "10"}, {"1", "Octave", "200"}};
    // Points and stop frequency are common to all rows and are entered first; the loop then
    // changes only the sweep type and the start, and the total has to follow.
    c("AC Small Signal.Edit_TestPoints").UserEnter("10");
    c("AC Small Signal.Edit_StopFrequency").UserEnter("1meg");
    for (row const& r : rows) {
        SCOPED_TRACE(std::string(r.type) + " from " + r.start);
        c("AC Small Signal.Combo_SweepType").UserEnter(r.type);
        c("AC Small Signal.Edit_StartFrequency").UserEnter(r.start);
        EXPECT_EQ(c("AC Small Signal.Edit_TotalTestPoints").Value(), r.total);
    }
    // A point count below 1 is raised to 1 when the edit is left.
    c("AC Small Signal.Edit_TestPoints").UserEnter("-3");
    EXPECT_EQ(c("AC Small Signal.Edit_TestPoints").Value(), "1");
    EXPECT_FALSE(c("AC Small Signal.Combo_SweepType").UserEnter("Log")) << "no typing";
}

TEST_F(dialog, DcSecondaryValuesSurviveWhenUnchecked) {
    // Sets a secondary source without enabling the secondary sweep, then reloads the controls,
    // because the form does not see a change made directly in the settings.
    settings.DCSweep.SecondaryName = "V1";
    settings.DCSweep.SecondaryStop = 3;
    form->SetState_Controls();
    form->ListViewCheckItem(row_of("DC Sweep"), true);
    EXPECT_FALSE(c("DC Sweep.Combo_SecondaryName").Enabled());
    c("DC Sweep.Combo_PrimarySource").UserEnter("Option[TEMP]");
    // From 5 down to 0 is a span of 5, so a step of -10 would overshoot it in one go and is
    // refused. A step of -1 has the right sign and fits.
    c("DC Sweep.Edit_PrimaryStart").UserEnter("5");
    c("DC Sweep.Edit_PrimaryStop").UserEnter("0");
    c("DC Sweep.Edit_PrimaryStep").UserEnter("-10");
    EXPECT_FALSE(form->Close(et_modal_result::ok));
    EXPECT_EQ(errors(), std::vector<std::string>{"The PRIMARY STEP value is too large"});
    c("DC Sweep.Edit_PrimaryStep").UserEnter("-1");
    ASSERT_TRUE(form->Close(et_modal_result::ok));
    form->GetState_Controls();
    EXPECT_EQ(settings.DCSweep.PrimaryName, "Option[TEMP]");
    // The disabled secondary controls must not blank or reset the stored values on write-back, so
    // that a user who enables the sweep later finds them again.
    EXPECT_EQ(settings.DCSweep.SecondaryName, "V1");
    EXPECT_DOUBLE_EQ(settings.DCSweep.SecondaryStop, 3);
}

TEST_F(dialog, GlobalParametersProposeNamesAndRefuseDuplicates) {
    auto* page = dynamic_cast<TGlobalParameterSetupForm*>(
        form->FindPageByName("Global Parameters")->DialogFrame.get());
    ASSERT_NE(page, nullptr);
    std::vector<std::string> proposed;
    // Replaces the name and value dialog. The page passes its proposed name in by reference and
    // reads it back, and returning true stands for the user's OK.
    page->ParameterDialog = [&proposed](std::string& name, std::string&) {
        proposed.push_back(name);
        return true;
    };
    page->ButtonAddClick();
    page->ButtonAddClick();
    // The second proposal gets a number because the first click has already added a row named
    // Parameter.
    EXPECT_EQ(proposed, (std::vector<std::string>{"Parameter", "Parameter1"}));
    // Edit and Remove act on the focused row, here the one named Parameter.
    page->FocusedRow = 0;
    page->ParameterDialog = [](std::string& name, std::string&) {
        // Differs from the other row's Parameter1 only in case, which shows that duplicates are
        // found without regard to case. The edit is then refused as a whole and the row keeps its
        // old name.
        name = "parameter1";
        return true;
    };
    page->ButtonEditClick();
    EXPECT_EQ(errors(), std::vector<std::string>{"Duplicate parameter name"});
    EXPECT_EQ(page->Rows[0].first, "Parameter");
    // Removes row 0, so the one left to be written back is Parameter1.
    page->ButtonRemoveClick();
    ASSERT_TRUE(form->Close(et_modal_result::ok));
    form->GetState_Controls();
    ASSERT_EQ(settings.GlobalParameters.Count(), 1u);
    EXPECT_EQ(settings.GlobalParameters.GetParameter(0).ParameterName, "Parameter1");
}

TEST_F(dialog, OptionRows) {
    c("Options.NUMCPUS.Value").UserEnter("auto");
    // A count the processor rule does not give back is refused.
    c("Options.NUMCPUS.Value").UserEnter("999");
    ASSERT_FALSE(errors().empty());
    // Only the start of the message is compared, since the choices after "[1," depend on the
    // processors of the machine running the test.
    EXPECT_EQ(errors().back().rfind("Numcpus value must be among [1,", 0), 0u);
    EXPECT_EQ(c("Options.NUMCPUS.Value").Value(), "AUTO");
    EXPECT_TRUE(c("Options.NUMCPUS.IsDefault").Checked());
    // A count of 1 is offered whatever the number of processors, so this holds on any machine.
    c("Options.NUMCPUS.Value").UserEnter("1");
    EXPECT_EQ(c("Options.NUMCPUS.Value").Value(), "1");

    EXPECT_TRUE(c("Options.FILTER.IsDefault").Checked());
    // The boolean row writes to the settings on the click itself, with no GetState_Controls in
    // between. Two clicks go to TRUE and back to FALSE.
    c("Options.FILTER.Value").UserClick();
    EXPECT_EQ(settings.SpiceOptions.Option(4).Value, "TRUE") << "a click changes the option";
    c("Options.FILTER.Value").UserClick();
    EXPECT_EQ(settings.SpiceOptions.Option(4).Value, "FALSE");
    EXPECT_TRUE(c("Options.FILTER.IsDefault").Checked()) << "compared without regard to case";

    c("Options.GMIN.Value").UserEnter("-1n");
    EXPECT_FALSE(form->Close(et_modal_result::ok));
    EXPECT_EQ(errors().back(), "GMIN must be Zero or greater");
    EXPECT_EQ(form->SelectedRow(), row_of("Options"));
    // Clicking the mark puts the default back in place of the refused value, which clears the way
    // for the OK below.
    c("Options.GMIN.IsDefault").UserClick();
    EXPECT_EQ(c("Options.GMIN.Value").Value(), "1.000n");
    // A bare .OPTIONS with nothing after it carries no option, so write-back stores an empty text.
    c("Options.Memo_AdditionalOptions").SetValue(".OPTIONS");
    c("Options.NUMCPUS.Value").UserEnter("auto");
    ASSERT_TRUE(form->Close(et_modal_result::ok));
    form->GetState_Controls();
    EXPECT_EQ(settings.SpiceOptions.additionalOptions, "");
    EXPECT_EQ(settings.SpiceOptions.Option(6).Value, "-1") << "AUTO is stored as -1";
}

TEST_F(dialog, GeneralSignals) {
    TSortedNames nodes;
    for (char const* n : {"0", "IN", "OUT"}) {
        nodes.Add(n);
    }
    TSortedNames supplies;
    supplies.Add("V1#branch");
    // Replaces the fixture's design data. The supply currents go in eighth place, after the nodes,
    // and are offered as signals alongside them.
    settings.SetState_NetlistInfo(-1, -1, 1, {}, {}, {}, nodes, supplies, {}, {}, {});
    // One signal the design has and one it lacks, to show that loading the page filters the stored
    // list against the design.
    settings.ActivePlotVariables.Add("OUT");
    settings.ActivePlotVariables.Add("GONE");
    form->SetState_Controls();
    EXPECT_EQ(c("General.List_Active").Items, std::vector<std::string>{"OUT"})
        << "signals the design lacks are dropped";
    // What is offered is the nodes and supply currents that are not active yet. Node 0 is left
    // out, as it is the reference.
    EXPECT_EQ(c("General.List_Available").Items, (std::vector<std::string>{"IN", "V1#branch"}));
    // Setting a list's value selects the item that the Add button then moves. IN lands ahead of
    // OUT, so the active list is kept sorted and not in order of adding.
    c("General.List_Available").SetValue("IN");
    c("General.Button_Add").UserClick();
    EXPECT_EQ(c("General.List_Active").Items, (std::vector<std::string>{"IN", "OUT"}));
    c("General.Button_RemoveAll").UserClick();
    EXPECT_TRUE(c("General.List_Active").Items.empty());
    // Starting from the emptied list, this makes all three signals active, which is what the
    // write-back below must deliver.
    c("General.Button_AddAll").UserClick();
    c("General.PickEdit_SheetsToNetlist").UserEnter("Active sheet");
    ASSERT_TRUE(form->Close(et_modal_result::ok));
    form->GetState_Controls();
    EXPECT_EQ(settings.ActivePlotVariables.Items(),
              (std::vector<std::string>{"IN", "OUT", "V1#branch"}));
    EXPECT_EQ(settings.SheetsToNetlist(), TSheetsToNetlist::eActiveSheet);
}

TEST_F(dialog, ProcessorCountOnATwoProcessorMachine) {
    auto* page =
        dynamic_cast<TOptionsSetupForm*>(form->FindPageByName("Options")->DialogFrame.get());
    ASSERT_NE(page, nullptr);
    // Replaces the machine's processor count so that the allowed values are known. The page asks
    // for it at each entry, so swapping the function below takes effect without reloading the
    // form.
    page->ProcessorCount = []() { return 2; };
    // With 2 processors the only choices are 1 and AUTO, so even the full count of 2 is refused
    // and the edit falls back to AUTO.
    c("Options.NUMCPUS.Value").UserEnter("2");
    EXPECT_EQ(errors(), std::vector<std::string>{
                            "Numcpus value must be among [1,AUTO]. Value set to default."});
    EXPECT_EQ(c("Options.NUMCPUS.Value").Value(), "AUTO");
    page->ProcessorCount = []() { return 8; };
    c("Options.NUMCPUS.Value").UserEnter("2");
    EXPECT_EQ(c("Options.NUMCPUS.Value").Value(), "2") << "the rule gives 2 back on 8 processors";
    // With 8 processors 2 is allowed but 3 is not, and the message lists the choices for the new
    // count.
    c("Options.NUMCPUS.Value").UserEnter("3");
    EXPECT_EQ(errors().back(), "Numcpus value must be among [1,2,AUTO]. Value set to default.");
}

TEST_F(dialog, ControlScriptLines) {
    struct row {
        char const* line;
        bool ok;
        char const* error;
    };
    // A line is either "name = value" or "click name", and an empty one is accepted and does
    // nothing. A ListView name followed by a page name addresses that page's row: a value sets its
    // check and a click selects it. A refused line names its cause in the error text.
    row const rows[] = {
        {"Transient.Edit_StopTime = 2m", true, ""},
        {"ListView.DC Sweep = True", true, ""},
        {"click ListView.Transient", true, ""},
        {"click Transient.Button_AllDefaults", true, ""},
        {"", true, ""},
        {"Transient.NoSuch = 1", false, "no control Transient.NoSuch"},
        {"ListView.NoPage = True", false, "no control ListView.NoPage"},
        {"AC Small Signal.Combo_SweepType = Log", false,
         "the control AC Small Signal.Combo_SweepType refuses \"Log\""},
        {"just words", false, "not a control line: just words"},
    };
    // The lines run in order on one form, so their effects add up. The checks after the loop rely
    // on the DC sweep having been enabled and the Transient row selected by them.
    for (row const& r : rows) {
        SCOPED_TRACE(r.line);
        std::string error;
        EXPECT_EQ(form->RunControlScriptLine(r.line, error), r.ok);
        EXPECT_EQ(error, r.error);
    }
    EXPECT_EQ(form->SelectedRow(), row_of("Transient"));
    EXPECT_TRUE(form->FindPageByName("DC Sweep")->DialogFrame->GetState_Enabled());
    std::string error;
    // The DC sweep has no source yet: OK keeps the dialog open on its page.
    EXPECT_TRUE(form->RunControlScriptLine("click OK", error));
    // The click itself worked, so the line gives true although the dialog refused to close.
    // Whether OK went through has to be read from ModalResult.
    EXPECT_EQ(form->ModalResult(), et_modal_result::none);
    EXPECT_EQ(form->SelectedRow(), row_of("DC Sweep"));
    // With the DC sweep off again its missing source is no longer checked, so the same click now
    // closes the dialog.
    EXPECT_TRUE(form->RunControlScriptLine("ListView.DC Sweep = False", error));
    EXPECT_TRUE(form->RunControlScriptLine("click OK", error));
    EXPECT_EQ(form->ModalResult(), et_modal_result::ok);
    form->GetState_Controls();
    // The value from the first script line is still there although Button_AllDefaults was clicked
    // after it, so that button leaves the stop time alone.
    EXPECT_DOUBLE_EQ(settings.Transient.StopTime, 2e-3);
}

TEST_F(dialog, ADesignReadWithErrorsAsksBeforeShowing) {
    TXSpiceNetlistSettings other;
    other.Transient.StopTime = 1e-3;
    // Returning false reports a design read with errors, which makes RunPropertiesForm ask whether
    // to go on.
    other.NetlistInfoReader = [](TXSpiceNetlistSettings&) { return false; };
    auto declined = CreatePropertiesForm(other);
    // No answer is queued, so the question counts as declined. The callback that stands for
    // showing the dialog must then not be called at all, and fails the test if it is.
    EXPECT_FALSE(RunPropertiesForm(*declined, [](TPropertiesForm&) { ADD_FAILURE(); }));
    host.boxes().answers.push_back(sdk::et_answer::yes);
    auto accepted = CreatePropertiesForm(other);
    // Makes the starting state explicit, so that false at the end can only come from the row
    // cleared in the callback.
    other.OpPoint.Enabled = true;
    // Plays the user: clears the operating point and presses OK. RunPropertiesForm does the
    // loading before this and the write-back after it.
    bool const ok = RunPropertiesForm(*accepted, [](TPropertiesForm& f) {
        f.ListViewCheckItem(1, false); // the operating point row
        f.Controls().Find("OK_Button")->UserClick();
    });
    EXPECT_TRUE(ok);
    EXPECT_FALSE(other.OpPoint.Enabled) << "continuing writes back";
}

// The earlier plug-in's dialog: its pages, the transient rows, values, button and checks, the
// general page's read-back and the options page's columns and lower part.
struct earlier_dialog : ::testing::Test {
    earlier_dialog() {
        // The flag is global and must be set before the settings, pages and form are made. That is
        // why settings is a pointer filled in here: a plain member would be constructed before
        // this line runs.
        glNetlistBuild.Earlier = true;
        settings = std::make_unique<TXSpiceNetlistSettings>();
        ClearAnalysisPageRegistry();
        RegisterStandardAnalysisPages();
        TSortedNames nodes;
        for (char const* n : {"0", "IN", "OUT"}) {
            nodes.Add(n);
        }
        settings->SetState_NetlistInfo(-1, -1, 1, {}, {}, {}, nodes, {}, {}, {}, {});
        form = CreatePropertiesForm(*settings);
        EXPECT_TRUE(form->PreProcess());
        form->SetState_Controls();
    }
    ~earlier_dialog() override {
        ClearAnalysisPageRegistry();
        // Without the reset, the flag would carry over to tests of the later dialog that run in
        // the same process.
        glNetlistBuild.Earlier = false;
    }
    earlier_dialog(earlier_dialog const&) = delete;
    earlier_dialog& operator=(earlier_dialog const&) = delete;

    // Gives null for a missing control without failing the test, for the checks that a control is
    // absent; c() is for those that must exist.
    TDialogControl* find(std::string const& name) { return form->Controls().Find(name); }
    TDialogControl& c(std::string const& name) {
        TDialogControl* control = find(name);
        EXPECT_NE(control, nullptr) << name;
        static TDialogControl none("none", et_control_kind::edit);
        return control != nullptr ? *control : none;
    }
    std::vector<std::string> errors() { return host.boxes().texts(sdk::et_message_box::error); }

    fake_host host;
    std::unique_ptr<TXSpiceNetlistSettings> settings;
    std::unique_ptr<TPropertiesForm> form;
};

// Would catch: the operating point page offered, or a page of the earlier set missing.
TEST_F(earlier_dialog, PagesWithoutTheOperatingPoint) {
    std::vector<std::string> captions;
    for (TListRow const& row : form->ListView()) {
        captions.push_back(row.Caption);
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"General Setup", "Transient Analysis",
                                                  "DC Sweep Analysis", "AC Small Signal Analysis",
                                                  "Global Parameters", "Advanced Options"}));
    // Only the page is gone. The setting keeps its default of true, so code reading it in this
    // build cannot take it for a user's choice.
    EXPECT_TRUE(settings->OpPoint.Enabled);
    for (char const* absent :
         {"Transient.Memo_AdditionalParams", "DC Sweep.Memo_AdditionalParams",
          "AC Small Signal.Memo_AdditionalParams", "Transient.Edit_Ic", "Transient.Edit_Reltol",
          "Transient.Default_Tres", "Transient.Button_AllDefaults"}) {
        EXPECT_EQ(find(absent), nullptr) << absent;
    }
}

// Would catch: a row of the later page, an AUTO form, a count of 0 kept, the button changing
// stop time or initial conditions, or limiting not written back.
TEST_F(earlier_dialog, TransientRowsAndDefaults) {
    struct row {
        char const* field;
        char const* shown; // after SetState_Default
    };
    // These are both the values on first loading and those after the defaults button, except for
    // the stop time, which the button keeps.
    row const rows[] = {{"StartTime", "0.000"},      {"StopTime", "1.000m"}, {"StepTime", "1.000u"},
                        {"MaxStepTime", "1.000u"},   {"Tres", "10.00n"},     {"MaxIters", "40"},
                        {"MaxLimitingIters", "200"}, {"LteRatio", "20"},     {"LteRelRatio", "20"}};
    for (row const& r : rows) {
        EXPECT_EQ(c(std::string("Transient.Edit_") + r.field).Value(), r.shown) << r.field;
    }
    EXPECT_TRUE(c("Transient.Edit_TranLimiting").Checked());
    EXPECT_FALSE(c("Transient.Edit_OptStep").Checked());

    struct typed {
        char const* field;
        char const* text;
        char const* shown;
    };
    // This page knows no AUTO, so the word reads as no number and becomes 0.000. The counts have a
    // lower limit of 1, so 0 and the malformed 7x both become 1, including LteRelRatio, which may
    // be 0 on the later page. A valid 300 is kept.
    typed const exits[] = {{"StepTime", "auto", "0.000"}, {"Tres", "2e-9", "2.000n"},
                           {"MaxIters", "0", "1"},        {"LteRelRatio", "0", "1"},
                           {"LteRatio", "7x", "1"},       {"MaxLimitingIters", "300", "300"}};
    for (typed const& t : exits) {
        ASSERT_TRUE(c(std::string("Transient.Edit_") + t.field).UserEnter(t.text));
        EXPECT_EQ(c(std::string("Transient.Edit_") + t.field).Value(), t.shown) << t.field;
    }
    // Moves away from their defaults both what the button must keep, the stop time and initial
    // conditions, and what it must reset, limiting and the optional step.
    ASSERT_TRUE(c("Transient.Edit_StopTime").UserEnter("5m"));
    ASSERT_TRUE(c("Transient.Edit_UseInitialConditions").UserClick());
    ASSERT_TRUE(c("Transient.Edit_TranLimiting").UserClick());
    ASSERT_TRUE(c("Transient.Edit_OptStep").UserClick());
    ASSERT_TRUE(c("Transient.Button_SetDefaults").UserClick());
    for (row const& r : rows) {
        std::string const expected = std::string(r.field) == "StopTime" ? "5.000m" : r.shown;
        EXPECT_EQ(c(std::string("Transient.Edit_") + r.field).Value(), expected) << r.field;
    }
    EXPECT_TRUE(c("Transient.Edit_UseInitialConditions").Checked()) << "kept";
    EXPECT_TRUE(c("Transient.Edit_TranLimiting").Checked());
    EXPECT_FALSE(c("Transient.Edit_OptStep").Checked());

    // Limiting is turned off again after the reset, so that write-back has a value differing from
    // the default to carry.
    ASSERT_TRUE(c("Transient.Edit_TranLimiting").UserClick());
    ASSERT_TRUE(form->Close(et_modal_result::ok)) << (errors().empty() ? "" : errors().back());
    form->GetState_Controls();
    EXPECT_FALSE(settings->Transient.TranLimiting);
    EXPECT_TRUE(settings->Transient.UseInitialConditions);
    EXPECT_DOUBLE_EQ(settings->Transient.StopTime, 5e-3);
    // The default restored by the button, not the 300 typed before it.
    EXPECT_EQ(settings->Transient.MaxLimitingIters, 200);
}

// Would catch: a check out of order, a message of the later page, a zero relative ratio
// accepted, or an AUTO step accepted.
TEST_F(earlier_dialog, TransientChecksInOrder) {
    struct row {
        char const* field;
        char const* text;
        char const* message;
    };
    // Each row breaks one more rule ahead of the previous ones, so every message shows once.
    row const rows[] = {
        {"LteRelRatio", "-3", "Relative local truncation error ratio must be greater than zero"},
        {"LteRatio", "-3", "Local truncation error ratio time must be greater than zero"},
        {"MaxLimitingIters", "-3",
         "Max iteration allowed during transient run must be greater "
         "than zero"},
        {"MaxIters", "-3", "Iteration limit before reducing time step must be greater than zero"},
        {"Tres", "0", "Threshold to resolve transition must be greater than zero"},
        {"MaxStepTime", "2m", "Max STEP time must not be greater than (Stop Time - Start Time)"},
        {"MaxStepTime", "0", "Max STEP time must be greater than zero"},
        {"StepTime", "2m", "STEP time must not be greater than (Stop Time - Start Time)"},
        {"StepTime", "AUTO", "STEP time must be greater than zero"},
        {"StopTime", "0", "STOP time must be greater than START time"},
        {"StartTime", "-1", "START time must be greater than zero"},
    };
    // The page's own check is called directly, so no other page can add a message or stop the run
    // first.
    TAnalysisDialogFrame* page = form->FindPageByName("Transient")->DialogFrame.get();
    page->SetState_Enabled(true);
    // The untouched values must pass, or the failures below would prove nothing about the rows.
    EXPECT_TRUE(page->CheckState_Controls());
    // Bad values stay in place from row to row, and the check stops at the first broken rule. The
    // rows therefore run from the last rule to the first: a maximum step of 2m breaks the limit of
    // 1m - 0, and the 0 that follows breaks the rule ahead of it.
    for (row const& r : rows) {
        TDialogControl& edit = c(std::string("Transient.Edit_") + r.field);
        edit.SetValue(r.text); // as typed, without the normalisation on leaving
        // Drops the previous row's message, so that the comparison also proves that just one box
        // was shown.
        host.boxes().shown.clear();
        EXPECT_FALSE(page->CheckState_Controls()) << r.field;
        EXPECT_EQ(errors(), std::vector<std::string>{r.message}) << r.field;
    }
}

// Would catch: the drop-downs still disabled, or the later build's read-back of the choice.
TEST_F(earlier_dialog, GeneralPageReadBack) {
    EXPECT_TRUE(c("General.PickEdit_SaveDataFor").Enabled());
    EXPECT_TRUE(c("General.PickEdit_SimViewSetup").Enabled());
    TAnalysisDialogFrame* page = form->FindPageByName("General")->DialogFrame.get();
    struct row {
        int index;
        TSaveDataFor expected;
    };
    // Index -1 means nothing is selected and must give the same choice as index 0.
    for (row const r : {row{0, TSaveDataFor::eSaveNodeVoltageSupplyDeviceCurrent},
                        row{1, TSaveDataFor::eSaveActiveSignals},
                        row{-1, TSaveDataFor::eSaveNodeVoltageSupplyDeviceCurrent}}) {
        c("General.PickEdit_SaveDataFor").SetItemIndex(r.index);
        page->GetState_Controls();
        EXPECT_EQ(settings->SaveDataFor, r.expected) << r.index;
    }
}

// Would catch: the later page's columns, dialect switch, additional options or all-defaults
// button, hidden method and supplies, or a check of the additional options.
TEST_F(earlier_dialog, OptionsPage) {
    struct label {
        char const* name;
        char const* caption;
    };
    for (label const& l :
         {label{"Label_Option", "Option"}, label{"Label_Description", "Description"},
          label{"Label_Value", "Value"}, label{"Label_Def", "Def"},
          label{"Label_IntegrationMethod", "Integration method:"},
          label{"Label_RefNode", "Spice Reference Net Name:"},
          label{"Label_DVCC", "Digital supply VCC:"}, label{"Label_DVDD", "Digital Supply VDD:"}}) {
        EXPECT_EQ(c(std::string("Options.") + l.name).Value(), l.caption) << l.name;
    }
    for (char const* shown :
         {"Combo_IntegrationMethod", "Edit_RefNode", "Edit_DVCC", "Edit_DVDD"}) {
        EXPECT_TRUE(c(std::string("Options.") + shown).Visible()) << shown;
    }
    EXPECT_EQ(c("Options.Edit_DVDD").Value(), "15.00");
    // These two exist but are hidden and refuse input, whereas the defaults button below is not
    // created at all.
    for (char const* absent : {"Check_Pspice", "Memo_AdditionalOptions"}) {
        EXPECT_FALSE(c(std::string("Options.") + absent).Visible()) << absent;
        EXPECT_FALSE(c(std::string("Options.") + absent).UserEnter("x")) << absent;
    }
    EXPECT_EQ(find("Options.Button_SetDefaults"), nullptr);
    for (char const* option : {"IABSTOL", "VABSTOL", "RELTOL", "GMIN", "CHECK_DCMAX"}) {
        TDialogControl& name = c(std::string("Options.") + option + ".Option");
        EXPECT_EQ(name.Value(), option);
        EXPECT_TRUE(name.ReadOnly);
    }
    EXPECT_EQ(c("Options.GMIN.Value").Value(), "1.000p");

    TAnalysisDialogFrame* page = form->FindPageByName("Options")->DialogFrame.get();
    ASSERT_TRUE(c("Options.GMIN.Value").UserEnter("-1n"));
    EXPECT_FALSE(page->CheckState_Controls());
    EXPECT_EQ(errors(), std::vector<std::string>{"GMIN must be Zero or greater"});
    ASSERT_TRUE(c("Options.GMIN.Value").UserEnter("2n"));
    EXPECT_TRUE(page->CheckState_Controls());
    // Changed directly in the settings, without reloading the controls: a write-back that still
    // took the dialect from the hidden switch would overwrite it.
    settings->Simulator = "pspice";
    page->GetState_Controls();
    EXPECT_EQ(settings->Simulator, "pspice") << "no dialect switch to write it";
    // The option is stored as the text shown in the edit, so the typed 2n arrives in its normal
    // form.
    EXPECT_EQ(settings->SpiceOptions.FindOption("GMIN")->Value, "2.000n");
}

} // namespace
