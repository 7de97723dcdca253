// The plug-in's two exports: the host calls PluginFactory with its client when it loads the
// plug-in, and GetOutputGenerator_Plugin for the netlist output of its output jobs.
#include "lumenta/design_import.h"
#include "lumenta/main_voltaic.h"
#include "lumenta/netlist/output_generator.h"
#include "lumenta/voltaic_module.h"

#include <host/sdk/client.h>

#include <memory>

// Exported by name for the host's loader; everything else of the plug-in but the output
// generator's entry stays hidden. The
// module is built with its commands and launcher. 0 on success, 1 when the client offers no
// main thread or the module cannot be made (AServerModule is then none).
extern "C" __attribute__((visibility("default"))) int
PluginFactory(std::shared_ptr<host::sdk::IClient> const* client,
              std::shared_ptr<host::sdk::IServerModule>* module) {
    try {
        if (!module) {
            return 1;
        }
        module->reset();
        if (!client || !*client || !(*client)->MainThread()) {
            return 1;
        }
        auto made = lumenta::CreateVoltaicModule(*client, *(*client)->MainThread());
        if (!made) {
            return 1;
        }
        lumenta::Main_Voltaic::SetDesignImporter(&lumenta::ImportDesign);
        made->RegisterModuleCommands();
        made->MakeCommandLauncher();
        *module = made;
        return 0;
    } catch (...) {
        return 1;
    }
}

// Exported by name: a new output generator of the netlist output for each call, owned by the
// host. 0 on success; a failure leaves AOutputGenerator empty.
extern "C" __attribute__((visibility("default"))) int
GetOutputGenerator_Plugin(std::shared_ptr<lumenta::TOutputGenerator>* AOutputGenerator) {
    return lumenta::GetOutputGenerator(AOutputGenerator);
}
