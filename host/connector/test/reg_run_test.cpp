/*
 * Drives batch runs over a list of project and design files and compares what a batch leaves
 * behind: the .sum table, the .log and the .status marker. TRegRun starts its first entry in the
 * constructor and moves on by one entry with each ContinueReg. The batch_launcher plays the host's
 * processes, and its generate callback writes the files a simulator run would leave in the output
 * folder. Host and run state are global, so the fixture sets them before a test and drops the host
 * afterwards. The last test goes through TVoltaicServerModule, whose continuations wait on a
 * main_dispatcher that the test pumps itself.
 */
#include "lumenta/reg_run.h"

#include "lumenta/errors.h"
#include "lumenta/host_client.h"
#include "lumenta/main_voltaic.h"
#include "lumenta/voltaic_module.h"

#include "fake_viewer.h"

#include <host/platform/decimal_separator.h>
#include <host/platform/main_dispatcher.h>
#include <host/sdk/command_launcher.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using lumenta::TRegRun;
using namespace lumenta_test;

// Binary mode keeps carriage returns, which several expectations spell out. A file that cannot be
// opened gives an empty string, so a missing file and an empty one look alike here.
std::string read_all(fs::path const& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Splits at line feeds only, so a CR stays at the end of its line: "a\r\nb\r\n" gives "a\r" and
// "b\r". A final line feed adds no empty last line, which is why the size of the result can be
// used as a count of summary rows.
std::vector<std::string> lines_of(std::string const& text) {
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string l; std::getline(s, l);) {
        lines.push_back(l);
    }
    return lines;
}

// The host processes the batch sends; the output job is the test's.
class batch_launcher : public sdk::IProcessLauncher {
public:
    // Records process and parameters as one string, then runs generate inside the call. The files
    // of a pretended run therefore exist before the sender gets control back, as if the output job
    // had finished at once.
    int SendMessage(std::string_view process, std::string_view parameters) override {
        sent.push_back(std::string(process) + " " + std::string(parameters));
        if (process == "WorkspaceManager:GenerateReport" && generate) {
            generate();
        }
        return 0;
    }
    // Posted messages are not recorded, so expectations on sent cover SendMessage alone.
    void PostMessage(std::string_view, std::string_view) override {}
    std::vector<std::string> sent;
    // Left empty, a report request is recorded but produces no files and starts no run.
    std::function<void()> generate;
};

// The launcher member stays reachable from the test, which changes generate and reads sent while
// the code under test uses the same object.
class batch_host : public fake_run_host {
public:
    std::shared_ptr<sdk::IProcessLauncher> ProcessLauncher() override { return launcher; }
    std::shared_ptr<batch_launcher> launcher = std::make_shared<batch_launcher>();
};

struct batch_fixture : ::testing::Test {
    // Process id and test name keep tests that run side by side out of each other's folders.
    fs::path root = fs::temp_directory_path() /
                    ("lumenta_batch_" + std::to_string(getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path out = root / "out";
    std::shared_ptr<batch_host> host = std::make_shared<batch_host>();
    std::shared_ptr<fake_project> project = std::make_shared<fake_project>();
    int continuations = 0;

    void SetUp() override {
        // Here rc.csv is a folder that receives the simulator's tables. The file of the same name
        // directly under root is the target the batch moves one table to.
        fs::create_directories(out / "rc.csv");
        project->full_path = (root / "rc.PrjPcb").string();
        project->output_path = out.string();
        std::ofstream(root / "rc.PrjPcb") << "<project name=\"rc\"/>\n";
        host->workspace = host->space;
        host->space->projects.push_back(project);
        lumenta::SetHostClient(host);
        // The run state is global and a test may leave it set; a batch would then take its entry
        // for a run still in progress and wait.
        lumenta::RunState().RunInProgress = false;
    }
    void TearDown() override {
        // The client is dropped before the files go and before the fixture's own pointers are
        // released, so the next test starts without this host.
        lumenta::SetHostClient(nullptr);
        fs::remove_all(root);
    }
    // Written in binary so that the line ends reach the reader exactly as the test spells them.
    fs::path list(std::string const& text) {
        fs::path const file = root / "list.txt";
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    // The entries are passed directly, so list.txt need not exist; its path serves to name
    // list.sum, list.log and list.status beside it. The callback only counts, and the test itself
    // calls ContinueReg where the module would do so.
    TRegRun start(std::vector<std::string> entries) {
        return TRegRun((root / "list.txt").string(), std::move(entries),
                       [this] { ++continuations; });
    }
};

// Would catch: blank lines or missing files taken as entries, trimmed lines, a CR kept in a
// path.
TEST_F(batch_fixture, the_list_keeps_only_lines_that_name_existing_files) {
    std::string const p = (root / "rc.PrjPcb").string();
    // Of the eight lines, two survive. The first full path loses its CR and is kept, and the last
    // one counts although no line feed follows it. The variants with a blank before or after the
    // path name no existing file, because lines are not trimmed.
    list("\r\n" + p + "\r\n\n/nonexistent/a.xml\n " + p + "\n" + p + " \n" + p);
    EXPECT_EQ(TRegRun::ReadRegList((root / "list.txt").string()), (std::vector<std::string>{p, p}));
    list("\n\r\n\n");
    EXPECT_TRUE(TRegRun::ReadRegList((root / "list.txt").string()).empty());
    EXPECT_TRUE(TRegRun::ReadRegList((root / "none.txt").string()).empty());
}

// Rounding comes to at most two decimals, and zeros at the end go together with a bare separator:
// 2.004 gives "2", 0.126 gives "0.13" and 59.999 carries over to "60". The separator replaces the
// point in the text, as in "12,35".
TEST(RegRun, SecondsHaveAtMostTwoDecimalsAndTheUsersSeparator) {
    struct row {
        double seconds;
        char separator;
        char const* text;
    } const rows[] = {
        {0, '.', "0"},           {1.5, '.', "1.5"}, {2.004, '.', "2"}, {0.126, '.', "0.13"},
        {12.3456, ',', "12,35"}, {3, ',', "3"},     {0.001, '.', "0"}, {59.999, '.', "60"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.seconds);
        host::platform::scoped_decimal_separator const separator(r.separator);
        EXPECT_EQ(TRegRun::FormatSeconds(r.seconds), r.text);
    }
}

// Would catch: a status taken from another line than the last result line, a stale status
// file of an earlier run standing for this one, a run without status that is not a failure,
// the run's waveform files kept, the wrong table moved or the previous table lost.
TEST_F(batch_fixture, each_entry_reports_the_status_its_run_left_and_moves_its_table) {
    std::string const entry = (root / "rc.PrjPcb").string();
    // The rows build on each other, since root/rc.csv survives from one to the next. Row 1 leaves
    // both tables and the TRAN one wins; row 2 replaces it by "ac"; the last three leave no table
    // and must still find "ac". A status file without a result line gives an empty status and no
    // error, whereas no status file at all gives FAIL with an error text.
    struct row {
        char const* status; // the run status file the run leaves; none when null
        bool tran, ac;      // the tables the run leaves
        char const* summary_status;
        char const* error;
        char const* table; // what the target table holds afterwards
    } const rows[] = {
        {"Simulation: PASS\r\n", true, true, "Simulation: PASS", "", "tran"},
        {"  \r\nNetlist: FAIL\r\n  Simulation: ABORT \r\nother\r\n", false, true,
         "Simulation: ABORT", "", "ac"},
        {"Netlist: FAIL\r\n", false, false, "Netlist: FAIL", "", "ac"},
        {"nothing to say\r\n", false, false, "", "", "ac"},
        {nullptr, false, false, "FAIL", "exit before generating log", "ac"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.summary_status);
        // What an earlier run left behind.
        std::ofstream(out / "rc.status") << "Simulation: PASS\r\n";
        host->launcher->sent.clear();
        host->launcher->generate = [&] {
            // Checked inside the run, because the old file has to be gone before the job starts.
            // In the last row the run writes no status, and the leftover PASS would otherwise be
            // reported as its result.
            EXPECT_FALSE(fs::exists(out / "rc.status")) << "the earlier status is gone";
            std::ofstream(out / "rc.sdf") << "waves";
            std::ofstream(out / "rc.csd") << "#H";
            if (r.status) {
                std::ofstream(out / "rc.status", std::ios::binary) << r.status;
            }
            if (r.tran) {
                std::ofstream(out / "rc.csv" / "rc.vlt.TRANbase") << "tran";
            }
            if (r.ac) {
                std::ofstream(out / "rc.csv" / "rc.vlt.ACbase") << "ac";
            }
        };
        continuations = 0;
        TRegRun batch = start({entry});
        // The entry stays open until ContinueReg, even though its pretended job has already
        // returned.
        EXPECT_TRUE(batch.RegRunning());
        EXPECT_EQ(continuations, 1) << "a run that never started continues by itself";
        // The project is opened before the report is requested, as the report names no file of its
        // own. Comparing the whole vector also rules out extra messages.
        EXPECT_EQ(host->launcher->sent,
                  (std::vector<std::string>{
                      "WorkspaceManager:OpenObject ObjectKind=Project|FileName=" + entry,
                      "WorkspaceManager:GenerateReport ObjectKind=Simulator|Kind=LMSENetlist|"
                      "DoEditProperties=False|Action=Run|DefaultCaption=True"}));
        // Closes the entry: the status is read, the table moved, the summary line written and the
        // documents saved. With no entry left, RegRunning turns false.
        batch.ContinueReg();
        EXPECT_FALSE(batch.RegRunning());
        EXPECT_EQ(host->launcher->sent.back(),
                  "WorkspaceManager:SaveObject ObjectKind=All|ModifiedOnly=True");
        auto const summary = lines_of(read_all(root / "list.sum"));
        ASSERT_EQ(summary.size(), 1u);
        // Steps over the given number of tabs and returns the text up to the next one. For the
        // last field find gives npos, so the rest of the line is taken including its CR; that is
        // why field 4 is compared with "\r" added. In "a\t\t1.2\tPASS\t\r", field 3 starts at
        // position 7 and gives "PASS".
        auto const tab = [](std::string const& line, int field) {
            std::size_t at = 0;
            for (int i = 0; i < field; ++i) {
                at = line.find('\t', at) + 1;
            }
            return line.substr(at, line.find('\t', at) - at);
        };
        EXPECT_EQ(tab(summary[0], 0), entry);
        EXPECT_EQ(tab(summary[0], 1), "") << "a project entry has no import time";
        EXPECT_FALSE(tab(summary[0], 2).empty());
        EXPECT_EQ(tab(summary[0], 3), r.summary_status);
        EXPECT_EQ(tab(summary[0], 4), std::string(r.error) + "\r");
        EXPECT_EQ(read_all(root / "rc.csv"), r.table);
        EXPECT_FALSE(fs::exists(out / "rc.sdf"));
        EXPECT_FALSE(fs::exists(out / "rc.csd"));
        EXPECT_FALSE(fs::exists(root / "list.status")) << "the module ends the batch";
        // Finishing the last entry does not write the marker; this separate call does.
        batch.EndBatch();
        EXPECT_EQ(read_all(root / "list.status"), "DONE\r\n");
        // Row 1 wrote both tables but needed one. Removing the other keeps the rows independent,
        // and remove does not mind an absent file.
        fs::remove(out / "rc.csv" / "rc.vlt.ACbase");
    }
}

// Would catch: a batch waiting for the run of an entry whose import made no project or
// failed (no finalisation ever comes), log lines for such an entry's run, the completion line
// missing.
TEST_F(batch_fixture, an_entry_without_project_fails_and_the_batch_goes_on) {
    std::ofstream(root / "design.xml") << "<schematic/>";
    std::ofstream(root / "bad.xml") << "<schematic/>";
    // Replaces the real import by one that writes no project. For design.xml it returns normally,
    // so the failure must be noticed by the missing project file; for bad.xml it throws, so the
    // message must end up in the summary.
    lumenta::Main_Voltaic::SetDesignImporter([](std::string const& file, bool, bool) {
        if (fs::path(file).filename() == "bad.xml") {
            throw lumenta::import_error("Could not read macro for 'x'");
        }
    });
    continuations = 0;
    std::string const design = (root / "design.xml").string();
    std::string const bad = (root / "bad.xml").string();
    std::string const entry = (root / "rc.PrjPcb").string();
    // A project the host does not open (it stays unfocused): its entry must not run the
    // focused project instead.
    std::ofstream(root / "other.PrjPcb") << "<project name=\"other\"/>\n";
    std::string const other = (root / "other.PrjPcb").string();
    TRegRun batch = start({design, bad, other, entry});
    EXPECT_EQ(continuations, 1);
    // The run id is the zero-based position in the entry list. Each failed entry asks for its own
    // continuation, so the id and the continuation count rise together, one step per ContinueReg,
    // and four entries need four calls.
    EXPECT_EQ(batch.CurrentRunId(), 0);
    batch.ContinueReg();
    EXPECT_EQ(batch.CurrentRunId(), 1);
    EXPECT_EQ(continuations, 2);
    batch.ContinueReg();
    EXPECT_EQ(batch.CurrentRunId(), 2);
    EXPECT_EQ(continuations, 3);
    batch.ContinueReg();
    EXPECT_EQ(batch.CurrentRunId(), 3);
    EXPECT_EQ(continuations, 4) << "the project entry's output job started no run";
    batch.ContinueReg();
    EXPECT_FALSE(batch.RegRunning());
    int reports = 0;
    for (auto const& sent : host->launcher->sent) {
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        reports += sent.rfind("WorkspaceManager:GenerateReport", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(reports, 1) << "only the entry whose project is focused runs";
    // The importer is static and would outlive this test, so it is put back before the assertions
    // below can leave the function early.
    lumenta::Main_Voltaic::SetDesignImporter(nullptr);
    auto const summary = lines_of(read_all(root / "list.sum"));
    ASSERT_EQ(summary.size(), 4u);
    // Cuts the CR, then splits at tabs and keeps empty fields: "x\t\ty\r" gives "x", "" and "y".
    // The part after the last tab is added once the loop has ended, so a full line has five
    // fields.
    auto const fields = [](std::string line) {
        line.pop_back(); // CR
        std::vector<std::string> f;
        std::size_t at = 0;
        for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1) {
            f.push_back(line.substr(at, tab - at));
        }
        f.push_back(line.substr(at));
        return f;
    };
    auto const first = fields(summary[0]);
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[0], design);
    EXPECT_FALSE(first[1].empty()) << "an imported entry has its import time";
    EXPECT_EQ(first[2], "");
    EXPECT_EQ(first[3], "FAIL");
    // The project is expected beside the design under the same name, with only the extension
    // changed.
    EXPECT_EQ(first[4], "no project file " + (root / "design.PrjPcb").string());
    auto const second = fields(summary[1]);
    ASSERT_EQ(second.size(), 5u);
    EXPECT_EQ(second[3], "FAIL");
    EXPECT_EQ(second[4], "import failed: Could not read macro for 'x'");
    auto const unopened = fields(summary[2]);
    ASSERT_EQ(unopened.size(), 5u);
    // Joining the fields compares all five at once; the three bars after the path show that import
    // time and run time are both empty.
    EXPECT_EQ(unopened[0] + "|" + unopened[1] + "|" + unopened[2] + "|" + unopened[3] + "|" +
                  unopened[4],
              other + "|||FAIL|the project " + other + " could not be opened");
    auto const third = fields(summary[3]);
    ASSERT_EQ(third.size(), 5u);
    // The run time, third[2], differs from run to run and is left out of the comparison.
    EXPECT_EQ(third[0] + "|" + third[1] + "|" + third[3] + "|" + third[4],
              entry + "||FAIL|exit before generating log");
    std::vector<std::string> heads;
    for (auto const& l : lines_of(read_all(root / "list.log"))) {
        // Cuts the changing tail that begins at " on ". Lines with such a tail lose their CR along
        // with it, while the others are kept whole, hence the mixture of texts with and without
        // "\r" below.
        heads.push_back(l.substr(0, l.find(" on ")));
    }
    EXPECT_EQ(
        heads,
        (std::vector<std::string>{
            "Batch Import : LMSE Dll Version 1.52\r", "\r", "***** Batch Import started", "\r",
            "\tReg file : " + design + "\r", "\t\tImport xml started", "\t\tImport xml complete",
            "\r", "\tReg file : " + bad + "\r", "\t\tImport xml started", "\t\tImport xml complete",
            "\r", "\tReg file : " + other + "\r", "\r", "\tReg file : " + entry + "\r",
            "\t\tNetlist and simulate started", "\t\tSimulation complete", "\r",
            "***** Batch Import and Simulate complete"}));
}

// Would catch: a table moved into the tables' own folder name, a previous target lost or left
// in the way of the simulator's tables folder, when the output folder is the project's folder.
TEST_F(batch_fixture, tables_of_a_project_whose_output_folder_is_its_own_folder) {
    // The tables folder out/rc.csv and the target file root/rc.csv now share one path, so the
    // batch has to move the old file aside before the run and put something back afterwards.
    project->output_path = root.string();
    std::string const entry = (root / "rc.PrjPcb").string();
    std::ofstream(root / "rc.csv") << "previous";
    // Captured by reference, so the same callback behaves differently in the two passes.
    bool leaves_table = false;
    host->launcher->generate = [&] {
        EXPECT_FALSE(fs::exists(root / "rc.csv")) << "the previous table is out of the way";
        // Fails when a plain file of that name is still in the way, just as a simulator creating
        // its folder would.
        fs::create_directories(root / "rc.csv");
        std::ofstream(root / "rc.csv" / "rc.vlt.OPbase") << "op";
        if (leaves_table) {
            std::ofstream(root / "rc.csv" / "rc.vlt.TRANbase") << "tran";
        }
        std::ofstream(root / "rc.status") << "Simulation: PASS\r\n";
    };
    // The order matters. The first pass leaves no TRAN table and must bring "previous" back, which
    // is also the starting point of the second pass, where "tran" replaces it. The other way
    // round, "previous" would already be lost.
    for (bool table : {false, true}) {
        SCOPED_TRACE(table);
        leaves_table = table;
        TRegRun batch = start({entry});
        batch.ContinueReg();
        EXPECT_FALSE(batch.RegRunning());
        EXPECT_TRUE(fs::is_regular_file(root / "rc.csv"));
        EXPECT_EQ(read_all(root / "rc.csv"), table ? "tran" : "previous");
        // Neither working name may be left behind, whether the old table was restored or replaced.
        EXPECT_FALSE(fs::exists(root / "rc.csv.previous"));
        EXPECT_FALSE(fs::exists(root / "rc.csv.moving"));
    }
}

// Would catch: a command that makes a batch of an empty list, a continuation that never comes
// for entries without runs, a batch never ended (no "DONE"), a replaced batch that goes on.
TEST_F(batch_fixture, the_command_runs_the_batch_to_its_end_and_a_new_one_replaces_it) {
    host::platform::main_dispatcher main;
    lumenta::TVoltaicServerModule module(host, main);
    std::string const entry = (root / "rc.PrjPcb").string();
    fs::path const blank = root / "blank.txt";
    std::ofstream(blank) << "\n\n" << (root / "missing.xml").string() << "\n";
    module.RegRun("RegInput=" + blank.string());
    // A list with nothing usable makes no batch at all, so there is also no log file.
    EXPECT_EQ(module.CurrentBatch(), nullptr);
    EXPECT_FALSE(fs::exists(root / "blank.log"));
    module.RegRun("RegInput=" + (root / "none.txt").string());
    EXPECT_EQ(module.CurrentBatch(), nullptr);

    // Entries whose output job starts no run: the queued continuations carry the batch to its
    // end (two entries, then the end: three calls at most).
    list(entry + "\n" + entry + "\n");
    EXPECT_TRUE(module.RunCommand("RegRun", "RegInput=" + (root / "list.txt").string()));
    ASSERT_NE(module.CurrentBatch(), nullptr);
    // Each pass serves the queued continuations. The limit of 10 ends the loop if the batch keeps
    // asking for more, so a mistake shows as a failed check and not as a hang.
    for (int i = 0; i < 10 && main.queued() > 0; ++i) {
        main.run_pending();
    }
    EXPECT_EQ(module.CurrentBatch(), nullptr);
    EXPECT_EQ(read_all(root / "list.status"), "DONE\r\n");
    EXPECT_EQ(lines_of(read_all(root / "list.sum")).size(), 2u);

    // A batch whose run is going is replaced by a new command; only the new one ends.
    host->launcher->generate = [] { lumenta::RunState().RunInProgress = true; };
    fs::path const first = root / "first.txt";
    fs::path const second = root / "second.txt";
    std::ofstream(first) << entry << "\n";
    std::ofstream(second) << entry << "\n";
    module.RegRun("RegInput=" + first.string());
    ASSERT_NE(module.CurrentBatch(), nullptr);
    // The callback has set RunInProgress, so the entry counts as started and no continuation is
    // queued; the end of the run has to bring it.
    EXPECT_EQ(main.queued(), 0u) << "the batch waits for its run";
    module.RegRun("RegInput=" + second.string());
    ASSERT_NE(module.CurrentBatch(), nullptr);
    // The status file name is derived from the list's name, which makes it a handy way to tell
    // which of the two batches is current.
    EXPECT_EQ(module.CurrentBatch()->RegStatusFile(), (root / "second.status").string());
    // Imitates the end of a run by hand: the flag must be down before the continuation. The batch
    // has one entry, so this single call also ends it and writes its marker.
    lumenta::RunState().RunInProgress = false;
    module.BatchContinuation(); // the run's finalisation
    EXPECT_EQ(module.CurrentBatch(), nullptr);
    EXPECT_EQ(read_all(root / "second.status"), "DONE\r\n");
    // The replaced batch gets no marker, since it did not reach its end.
    EXPECT_FALSE(fs::exists(root / "first.status"));
    module.ModuleShutdown();
}

} // namespace
