// Commands a module offers the host, launched by name with a parameter text ("A=1|B=2").
#pragma once

#include "host/sdk/interface.h"

#include <string>
#include <string_view>

namespace host::sdk {

class ICommandLauncher : public IInterface {
public:
    // Runs the command; false when the module has no command of that name.
    virtual bool LaunchCommand(std::string_view command, std::string_view parameters) = 0;
};

// Sends host processes ("WorkspaceManager:OpenObject") with their parameter texts.
class IProcessLauncher : public IInterface {
public:
    // The process's result (0 for success).
    virtual int SendMessage(std::string_view process, std::string_view parameters) = 0;
    virtual void PostMessage(std::string_view process, std::string_view parameters) = 0;
};

} // namespace host::sdk
