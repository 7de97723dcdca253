// The earlier netlist plug-in's one export: the host calls it for the netlist output of its
// output jobs. The plug-in holds the netlist output alone, in its earlier feature set.
#include "lumenta/netlist/netlist_build.h"
#include "lumenta/netlist/output_generator.h"

#include <memory>

// Exported by name for the host's loader; everything else stays hidden. A new output generator
// for each call, owned by the host; 0 on success, a failure leaves AOutputGenerator empty.
extern "C" __attribute__((visibility("default"))) int
GetOutputGenerator_Plugin(std::shared_ptr<lumenta::TOutputGenerator>* AOutputGenerator) {
    lumenta::glNetlistBuild.Earlier = true;
    return lumenta::GetOutputGenerator(AOutputGenerator);
}
