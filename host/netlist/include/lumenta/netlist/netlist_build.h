#pragma once
// The netlist output is built into two host plug-ins: the full one beside the connector, and
// the earlier Netlist_LMSE with a smaller feature set (fixed transient values with device
// limiting, a PSpice-only top-level netlist). One flag per process selects the earlier set;
// the earlier plug-in sets it in its entry, the full plug-in never does.

namespace lumenta {

struct TNetlistBuild {
    bool Earlier = false;
};

extern TNetlistBuild glNetlistBuild;

} // namespace lumenta
