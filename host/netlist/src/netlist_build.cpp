/*
 * Defines the global build setting that the netlist generator reads.
 */
#include "lumenta/netlist/netlist_build.h"

namespace lumenta {

TNetlistBuild glNetlistBuild;

} // namespace lumenta
