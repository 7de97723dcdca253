// Output jobs: the host's run of an output generator and its naming of output files.
#pragma once

#include "host/sdk/interface.h"

#include <string>
#include <string_view>

namespace host::sdk {

class IOutputFileMaker : public IInterface {
public:
    // The full path of an output file of the job's project with the name and extension.
    [[nodiscard]] virtual std::string MakeOutputFilename(std::string_view name,
                                                         std::string_view extension) = 0;
    // Tell the host an output file is about to be written, and that it was.
    virtual void Notify_BeginGeneratingOutputFile(std::string_view /*file*/) {}
    virtual void Notify_FinishGeneratingOutputFile(std::string_view /*file*/) {}
};

class IOutputJob : public IInterface {
public:
    // Runs the named output of the focused project ("Run" action); false on failure.
    virtual bool RunOutput(std::string_view output_name) = 0;
    // The parameter text of the named output ("Record=...|...").
    [[nodiscard]] virtual std::string OutputParameters(std::string_view output_name) = 0;
};

} // namespace host::sdk

namespace host::sdk {

// The host's output generator of one output job, which owns the job's settings.
class IOutputGenerator : public IInterface {
public:
    // The full path of the output job's project file; empty when the job has no project.
    [[nodiscard]] virtual std::string ProjectFullPath() = 0;
};

} // namespace host::sdk
