// The netlist output's generator object and its factories.
#include "lumenta/netlist/output_generator.h"

#include <host/sdk/workspace.h>

#include <exception>
#include <utility>

namespace lumenta {

std::string TOutputGenerator::ProjectFullPath() {
    return Project ? Project->DM_ProjectFullPath() : std::string();
}

// Gives back the generator's own OutputStatus once Generate has returned; a missing factory, an
// empty generator or an exception from either step counts as false. An exception derived from
// std::exception is shown through the settings, any other ends the run silently, so false alone
// does not tell that an error was displayed.
bool TOutputGenerator::RunGenerator(TXSpiceNetlistSettings& AOutputSettings,
                                    std::shared_ptr<host::sdk::IOutputFileMaker> AFileMaker) {
    if (!CreateOutputFileMaker) {
        return false;
    }
    try {
        // Project is passed on without being moved, so this object still holds it for a later run
        // or for PredictOutputFileNames; AFileMaker serves this one run and is given away.
        std::unique_ptr<TXSpiceNetlistGenerator> const maker =
            CreateOutputFileMaker(AOutputSettings, Project, std::move(AFileMaker));
        if (!maker) {
            return false;
        }
        maker->Generate();
        return maker->OutputStatus;
    } catch (std::exception const& e) {
        // The output error's text, or the failure's as the host shows an exception it catches.
        AOutputSettings.ShowError(e.what());
        return false;
    } catch (...) {
        return false;
    }
}

// Asks a generator for its names without calling Generate, so an empty file maker is passed. Files
// stays as it was when there is no factory or no generator, and exceptions reach the caller,
// unlike in RunGenerator.
void TOutputGenerator::PredictOutputFileNames(TXSpiceNetlistSettings& AOutputSettings,
                                              std::vector<std::string>& Files) {
    if (!CreateOutputFileMaker) {
        return;
    }
    std::unique_ptr<TXSpiceNetlistGenerator> const maker =
        CreateOutputFileMaker(AOutputSettings, Project, {});
    if (maker) {
        maker->GetOutputFileNames(Files);
    }
}

std::unique_ptr<TXSpiceNetlistGenerator>
CreateNetlistGenerator(TXSpiceNetlistSettings& AOutputSettings,
                       std::shared_ptr<host::sdk::IProject> AProject,
                       std::shared_ptr<host::sdk::IOutputFileMaker> AFileMaker) {
    return std::make_unique<TXSpiceNetlistGenerator>(AOutputSettings, std::move(AProject),
                                                     std::move(AFileMaker));
}

namespace {

// The settings of one output; with a project bound they read its design through a generator
// that writes nothing.
std::unique_ptr<TXSpiceNetlistSettings>
create_settings(std::shared_ptr<TOutputGenerator> AOutputGenerator) {
    // Taken out first because the settings call below moves AOutputGenerator away and leaves it
    // empty.
    std::shared_ptr<host::sdk::IProject> project =
        AOutputGenerator ? AOutputGenerator->Project : nullptr;
    auto settings = CreateNetlistSettings(std::move(AOutputGenerator));
    if (project) {
        settings->NetlistInfoReader = MakeNetlistInfoReader(std::move(project));
    }
    return settings;
}

} // namespace

// Returns 0 on success. The caller's pointer is emptied first and filled only by the last step, so
// after csCreationFailed it holds neither a half-built nor an earlier object; a null argument is
// refused before anything is touched.
int GetOutputGenerator(std::shared_ptr<TOutputGenerator>* AOutputGenerator) {
    if (!AOutputGenerator) {
        return csCreationFailed;
    }
    try {
        AOutputGenerator->reset();
        auto made = std::make_shared<TOutputGenerator>();
        made->Name = "Sample SDK XSpiceNetlist";
        made->CreateOutputSettings = &create_settings;
        made->CreateOutputPropertiesForm = [](TXSpiceNetlistSettings& settings) {
            return CreatePropertiesForm(settings);
        };
        made->CreateOutputFileMaker = [](TXSpiceNetlistSettings& settings,
                                         std::shared_ptr<host::sdk::IProject> project,
                                         std::shared_ptr<host::sdk::IOutputFileMaker> maker) {
            return CreateNetlistGenerator(settings, std::move(project), std::move(maker));
        };
        *AOutputGenerator = std::move(made);
        return 0;
    } catch (...) {
        AOutputGenerator->reset();
        return csCreationFailed;
    }
}

} // namespace lumenta
