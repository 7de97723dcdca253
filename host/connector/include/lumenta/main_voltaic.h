// The plug-in's process-wide run state and the helpers every unit uses to find the plug-in's
// installed files and to talk to the user through the host (messages panel, message boxes).
// Without a host client the helpers find nothing and tell nobody.
#pragma once

#include <host/sdk/ui.h>

#include <atomic>
#include <string>
#include <string_view>

namespace lumenta {

struct TRunState {
    std::atomic<int> Verbosity{1};
    std::atomic<bool> SilentMode{false};
    // Set by the run command, cleared by the run's finalisation.
    std::atomic<bool> RunInProgress{false};
    std::atomic<bool> RegressionRun{false};
    // The runs finalised so far: a caller that starts a run tells by it whether the run
    // already ended inside the call.
    std::atomic<int> RunsFinalised{0};
    // The processor count the simulator options ask for ("NUMCPUS"; 0 when not given).
    std::atomic<int> RequestedCpuCount{0};
};

// The one run state of the process.
[[nodiscard]] TRunState& RunState();

namespace Main_Voltaic {

inline constexpr std::string_view csPluginId = "LUMENTA";
inline constexpr std::string_view csSource = "LMSE";

// The folder of the host's plug-in registry item "LUMENTA"; empty when none.
[[nodiscard]] std::string FindPluginFolder();
// folder/LMSE/bin/l64/osprey on a 64-bit processor when folder/LMSE/bin/l64 exists, else the
// same under l32.
[[nodiscard]] std::string GetLauncherPath();
[[nodiscard]] std::string GetConfigDirectory(); // folder/LMSE/etc/
[[nodiscard]] std::string GetBinDirectory();    // folder/LMSE/bin
[[nodiscard]] std::string GetHelpFileName();
[[nodiscard]] std::string GetLogoFileName();

// One "[Info]" line of source "LMSE" in the messages panel (image 73).
void LogInfo(std::string const& document, std::string const& text);
// LogInfo when the verbosity is above 1.
void LogDebug(std::string const& document, std::string const& text);
// True when the focused project's first parameter "isLumentaExportedDesign" is exactly "YES".
[[nodiscard]] bool IsLumentaExportedDesign();
// The host's modal box; without a host the default answer (ok, or no for a confirmation).
host::sdk::et_answer ShowMessage(host::sdk::et_message_box kind, std::string const& text,
                                 std::string_view caption = csSource);
// The host's open-file dialog: true when the user chose a file and it exists.
[[nodiscard]] bool OpenFileDialog(std::string const& title, std::string const& filter,
                                  std::string& file_name);
// The design importer (file name, reserved flag, keep-host-styles flag), installed by the
// plug-in when it is loaded; none uninstalls it.
using TDesignImporter = void (*)(std::string const& file_name, bool reserved,
                                 bool keep_host_styles);
void SetDesignImporter(TDesignImporter importer);
// Imports a design file as a new project with the installed importer (both flags true); the
// import's errors propagate, and without an importer it raises import_error.
void ImportLumentaFile(std::string const& file_name);

} // namespace Main_Voltaic
} // namespace lumenta
