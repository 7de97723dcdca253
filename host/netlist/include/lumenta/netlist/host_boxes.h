// The host's message boxes as the netlist output uses them: the error and warning boxes and the
// Yes/No confirmation, reached through the host client the plug-in was given.
#pragma once

#include <string_view>

namespace lumenta {

// The modal error box; nothing without a host.
void ShowErrorBox(std::string_view text);
// The modal warning box; nothing without a host.
void ShowWarningBox(std::string_view text);
// The Yes/No confirmation: true for Yes; false without a host.
[[nodiscard]] bool ConfirmYesNo(std::string_view text);

} // namespace lumenta
