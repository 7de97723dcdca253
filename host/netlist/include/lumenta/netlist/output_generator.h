// The netlist output as the host's output jobs see it: one output generator object that names
// the output and hands the host the factories of its settings, its set-up dialog and its file
// maker. The host owns the generator and everything the factories make.
//
// Recipe: GetOutputGenerator gives a new generator; the host binds the output job's project,
// makes the settings with CreateOutputSettings (passing the generator itself), opens the set-up
// through CreateOutputPropertiesForm, and runs the output with RunGenerator, which makes one
// file maker through CreateOutputFileMaker, runs it once and frees it.
#pragma once

#include "lumenta/netlist/netlist_generator.h"
#include "lumenta/netlist/netlist_settings.h"
#include "lumenta/netlist/properties_form.h"

#include <host/sdk/output_job.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host::sdk {
class IProject;
}

namespace lumenta {

class TOutputGenerator : public host::sdk::IOutputGenerator {
public:
    using TSettingsFactory =
        std::function<std::unique_ptr<TXSpiceNetlistSettings>(std::shared_ptr<TOutputGenerator>)>;
    using TPropertiesFormFactory =
        std::function<std::unique_ptr<TPropertiesForm>(TXSpiceNetlistSettings&)>;
    using TFileMakerFactory = std::function<std::unique_ptr<TXSpiceNetlistGenerator>(
        TXSpiceNetlistSettings&, std::shared_ptr<host::sdk::IProject>,
        std::shared_ptr<host::sdk::IOutputFileMaker>)>;

    [[nodiscard]] std::string ProjectFullPath() override;

    // Runs the output once on the settings: a new file maker, its Generate, then it is freed.
    // An EOutputError (or another failure's text) is shown in the host's error box and gives
    // false, as does a run whose status is false.
    bool RunGenerator(TXSpiceNetlistSettings& AOutputSettings,
                      std::shared_ptr<host::sdk::IOutputFileMaker> AFileMaker = {});
    // The files a run would announce, through a file maker that is freed again.
    void PredictOutputFileNames(TXSpiceNetlistSettings& AOutputSettings,
                                std::vector<std::string>& Files);

    std::string Name;
    TSettingsFactory CreateOutputSettings;
    TPropertiesFormFactory CreateOutputPropertiesForm;
    TFileMakerFactory CreateOutputFileMaker;
    // The output has no preferences, preferences form, wizard or page renderer.
    // The output job's project, bound by the host before the settings are made.
    std::shared_ptr<host::sdk::IProject> Project;
};

// The generator factory: a netlist generator on the output's settings and its project.
[[nodiscard]] std::unique_ptr<TXSpiceNetlistGenerator>
CreateNetlistGenerator(TXSpiceNetlistSettings& AOutputSettings,
                       std::shared_ptr<host::sdk::IProject> AProject,
                       std::shared_ptr<host::sdk::IOutputFileMaker> AFileMaker = {});

// The plug-in's output generator: a new object for every call, named "Sample SDK
// XSpiceNetlist". 0 on success; otherwise a failure code and AOutputGenerator stays empty.
int GetOutputGenerator(std::shared_ptr<TOutputGenerator>* AOutputGenerator);

// The status code the host expects when a plug-in's creation raised an exception.
inline constexpr int csCreationFailed = 1;

} // namespace lumenta
