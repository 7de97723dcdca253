#include "lumenta/reg_run.h"
#include "text_util.h"

#include "lumenta/errors.h"
#include "lumenta/host_client.h"
#include "lumenta/main_voltaic.h"
#include "lumenta/misc_util.h"
#include "lumenta/parameter_list.h"

#include <host/platform/decimal_separator.h>
#include <host/platform/ini_file.h>
#include <host/sdk/client.h>
#include <host/sdk/command_launcher.h>
#include <host/sdk/workspace.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace lumenta {

namespace {

namespace fs = std::filesystem;
namespace sdk = host::sdk;

bool file_exists(std::string const& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

void remove_file(std::string const& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

std::string with_extension(std::string const& file, char const* extension) {
    return fs::path(file).replace_extension(extension).string();
}

bool is_project_entry(std::string const& entry) {
    return entry.size() >= 6 && text_util::lower(entry.substr(entry.size() - 6)) == "prjpcb";
}

double seconds_between(std::chrono::system_clock::time_point from,
                       std::chrono::system_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

std::shared_ptr<sdk::IProcessLauncher> launcher() {
    auto client = GetHostClient();
    return client ? client->ProcessLauncher() : nullptr;
}

void send_host_process(std::string_view process, std::string_view parameters) {
    if (auto l = launcher()) {
        (void)l->SendMessage(process, parameters);
    }
}

std::shared_ptr<sdk::IProject> focused_project() {
    auto client = GetHostClient();
    auto workspace = client ? client->Workspace() : nullptr;
    return workspace ? workspace->DM_FocusedProject() : nullptr;
}

bool same_path(std::string const& a, std::string const& b) {
    return host::platform::equal_no_case(fs::path(a).lexically_normal().string(),
                                         fs::path(b).lexically_normal().string());
}

// The files of the focused project's run that the batch reads, moves or deletes.
struct run_files {
    std::string target; // the project's result table, P with ".csv"
    std::string sdf;    // the waveform document S
    std::string csd;    // the live result file
    std::string status; // the run's status file
    std::string tables; // the folder of the simulator's result tables
    std::string tran;   // the main task's transient table T
    std::string ac;     // its AC table A
};

run_files files_of(sdk::IProject const& project) {
    std::string const full = project.DM_ProjectFullPath();
    std::string name = project.DM_ProjectFileName();
    if (name.empty()) {
        name = fs::path(full).filename().string();
    }
    std::string folder = project.DM_GetOutputPath();
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    run_files f;
    f.target = with_extension(full, ".csv");
    f.sdf = with_extension(folder + name, ".sdf");
    f.csd = with_extension(f.sdf, ".csd");
    f.status = with_extension(f.sdf, ".status");
    f.tables = with_extension(f.sdf, ".csv");
    f.tran = f.tables + "/" + with_extension(name, ".vlt.TRANbase");
    f.ac = f.tables + "/" + with_extension(name, ".vlt.ACbase");
    return f;
}

// When the output folder is the project's folder, the simulator's tables' folder has the
// target table's own name.
bool tables_at_target(run_files const& f) {
    return fs::path(f.target).lexically_normal() == fs::path(f.tables).lexically_normal();
}

std::string parked_name(run_files const& f) {
    return f.target + ".previous";
}

// Moves the table onto the target. Where the tables' folder has the target's name, the table
// leaves it first and the folder (the tables of this run only) makes room for the target.
void move_table(std::string const& table, run_files const& f) {
    std::error_code ec;
    if (fs::is_directory(f.target, ec) && tables_at_target(f)) {
        std::string const aside = f.target + ".moving";
        (void)MiscUtil::MoveFileReplacing(table, aside);
        fs::remove_all(f.target, ec);
        if (ec) {
            throw io_error("cannot remove the result tables' folder " + f.target + ": " +
                           ec.message());
        }
        (void)MiscUtil::MoveFileReplacing(aside, f.target);
        return;
    }
    (void)MiscUtil::MoveFileReplacing(table, f.target);
}

} // namespace

std::vector<std::string> TRegRun::ReadRegList(std::string const& list_file) {
    std::vector<std::string> entries;
    std::ifstream in(list_file, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && file_exists(line)) {
            entries.push_back(line);
        }
    }
    return entries;
}

TRegRun::TRegRun(std::string const& reg_input_file, std::vector<std::string> entries,
                 std::function<void()> continue_later)
    : FRegInputFile(reg_input_file), FRegLogFile(with_extension(reg_input_file, ".log")),
      FRegSumFile(with_extension(reg_input_file, ".sum")),
      FRegStatusFile(with_extension(reg_input_file, ".status")),
      continue_later_(std::move(continue_later)) {
    MiscUtil::ClearTextFile(FRegLogFile);
    MiscUtil::ClearTextFile(FRegSumFile);
    Log("Batch Import : LMSE Dll Version 1.52");
    Log("\r\n***** Batch Import started on " + Now() + " *****");
    remove_file(FRegStatusFile);
    FRegList = std::move(entries);
    FCurrentRunId = -1;
    FRegRunning = true;
    RunNext();
}

std::string TRegRun::Now() {
    std::time_t const t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char date[64];
    char time[64];
    if (std::strftime(date, sizeof date, "%x", &local) == 0) {
        date[0] = '\0';
    }
    if (std::strftime(time, sizeof time, "%X", &local) == 0) {
        time[0] = '\0';
    }
    return std::string(date) + " " + time;
}

std::string TRegRun::FormatSeconds(double seconds) {
    if (!std::isfinite(seconds)) {
        seconds = 0;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    std::string s = text;
    auto const dot = s.find('.');
    if (dot != std::string::npos) {
        while (s.back() == '0') {
            s.pop_back();
        }
        if (s.back() == '.') {
            s.pop_back();
        } else {
            s[dot] = host::platform::decimal_separator();
        }
    }
    return s == "-0" ? "0" : s;
}

void TRegRun::Log(std::string const& line) const {
    MiscUtil::AppendLineToFile(FRegLogFile, line);
}

void TRegRun::AppendSummary() const {
    std::string const& entry = FRegList[static_cast<std::size_t>(FCurrentRunId)];
    MiscUtil::AppendLineToFile(FRegSumFile, entry + "\t" + fimportTime + "\t" + fsimulateTime +
                                                "\t" + fstatus + "\t" + fErrorMsg);
}

void TRegRun::ContinueReg() {
    if (collect_pending_) {
        collect_pending_ = false;
        CollectResults();
    }
    RunNext();
}

void TRegRun::EndBatch() const {
    MiscUtil::ClearTextFile(FRegStatusFile);
    MiscUtil::AppendLineToFile(FRegStatusFile, "DONE");
}

void TRegRun::RunNext() {
    if (FCurrentRunId < static_cast<int>(FRegList.size()) - 1) {
        ++FCurrentRunId;
    } else {
        FRegRunning = false;
        Log("\r\n***** Batch Import and Simulate complete on " + Now() + " *****");
        return;
    }
    std::string const& entry = FRegList[static_cast<std::size_t>(FCurrentRunId)];
    fimportTime.clear();
    fsimulateTime.clear();
    fstatus.clear();
    fErrorMsg.clear();
    Log("\r\n\tReg file : " + entry);
    std::string const project = is_project_entry(entry) ? entry : with_extension(entry, ".PrjPcb");
    if (!is_project_entry(entry)) {
        fStartTime = std::chrono::system_clock::now();
        Log("\t\tImport xml started on " + Now());
        try {
            Main_Voltaic::ImportLumentaFile(entry);
        } catch (import_error const& e) {
            fErrorMsg = "import failed: " + e.message();
        } catch (std::exception const& e) {
            fErrorMsg = std::string("import failed: ") + e.what();
        }
        fEndTime = std::chrono::system_clock::now();
        Log("\t\tImport xml complete on " + Now());
        fimportTime = FormatSeconds(seconds_between(fStartTime, fEndTime));
    } else {
        // The netlist-and-simulate step acts on the focused project: the entry's project is
        // opened, so it is the one that runs.
        TParameterList open;
        open.SetString("ObjectKind", "Project");
        open.SetString("FileName", entry);
        send_host_process("WorkspaceManager:OpenObject", open.Text());
    }
    auto const focused = focused_project();
    if (fErrorMsg.empty() && !file_exists(project)) {
        fErrorMsg = "no project file " + project;
    } else if (fErrorMsg.empty() &&
               (!focused || !same_path(focused->DM_ProjectFullPath(), project))) {
        // The output job runs the focused project: another one must not run in its place.
        fErrorMsg = "the project " + project + " could not be opened";
    }
    if (!fErrorMsg.empty()) {
        // No run starts, so no finalisation would continue the batch: the entry fails here.
        fstatus = "FAIL";
        AppendSummary();
        continue_later_();
        return;
    }
    {
        run_files const f = files_of(*focused);
        // A status file left by an earlier run must not stand for this one.
        remove_file(f.status);
        // An earlier target table in the place of the tables' folder would keep the simulator
        // from writing its tables: it is parked until this entry's results are collected.
        std::error_code ec;
        if (tables_at_target(f) && fs::is_regular_file(f.target, ec)) {
            (void)MiscUtil::MoveFileReplacing(f.target, parked_name(f));
        }
    }
    fStartTime = std::chrono::system_clock::now();
    Log("\t\tNetlist and simulate started on " + Now());
    collect_pending_ = true;
    int const finalised_before = RunState().RunsFinalised.load();
    send_host_process("WorkspaceManager:GenerateReport",
                      "ObjectKind=Simulator|Kind=LMSENetlist|DoEditProperties=False|Action=Run|"
                      "DefaultCaption=True");
    // A run that never started (its netlist failed, no netlist file, no host process) brings
    // no finalisation: the batch goes on by itself.
    if (!RunState().RunInProgress.load() && RunState().RunsFinalised.load() == finalised_before) {
        continue_later_();
    }
}

void TRegRun::CollectResults() {
    fEndTime = std::chrono::system_clock::now();
    Log("\t\tSimulation complete on " + Now());
    fsimulateTime = FormatSeconds(seconds_between(fStartTime, fEndTime));
    auto project = focused_project();
    send_host_process("WorkspaceManager:SaveObject", "ObjectKind=All|ModifiedOnly=True");
    fstatus.clear();
    fErrorMsg.clear();
    if (project) {
        run_files const f = files_of(*project);
        remove_file(f.sdf);
        remove_file(f.csd);
        if (file_exists(f.tran)) {
            move_table(f.tran, f);
        } else if (file_exists(f.ac)) {
            move_table(f.ac, f);
        }
        std::string const parked = parked_name(f);
        if (file_exists(parked)) {
            std::error_code ec;
            if (file_exists(f.target)) {
                remove_file(parked);
            } else {
                // No new table: the previous one stays the target (a tables' folder without
                // a transient or AC table gives way to it).
                fs::remove_all(f.target, ec);
                (void)MiscUtil::MoveFileReplacing(parked, f.target);
            }
        }
        if (file_exists(f.status)) {
            std::ifstream in(f.status, std::ios::binary);
            for (std::string line; std::getline(in, line);) {
                std::string const t = text_util::trim(line);
                if (t.rfind("Simulation: ", 0) == 0 || t.rfind("Netlist: ", 0) == 0) {
                    fstatus = t;
                }
            }
        } else {
            fstatus = "FAIL";
            fErrorMsg = "exit before generating log";
        }
    } else {
        fstatus = "FAIL";
        fErrorMsg = "exit before generating log";
    }
    AppendSummary();
}

} // namespace lumenta
