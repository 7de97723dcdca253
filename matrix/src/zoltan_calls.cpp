// The companion library of the matrix library's Zoltan partitioner: every call into Zoltan and
// MPI, reached through one table (zoltan_calls.h).
#include "zoltan_calls.h"

#include "voltaic/matrix/hypergraph.h"
#include "zoltan_queries.h"

#include <osprey/platform/dynamic_library.h>

#include <mpi.h>
#include <zoltan.h>
#include <zoltan_mem.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace voltaic::matrix::zoltan_detail {

namespace {

// The argument vector handed to MPI and Zoltan: one entry in a 50-character buffer.
struct start_arguments {
    std::vector<char> buffer = std::vector<char>(50, '\0');
    std::vector<char*> vector;
    int count = 1;
    char** argv = nullptr;
    start_arguments() {
        static const char text[] = "Zoltan hypergraph partitioner\n";
        std::memcpy(buffer.data(), text, sizeof text);
        vector.push_back(buffer.data());
        vector.push_back(nullptr);
        argv = vector.data();
    }
};

// Starts MPI at most once per process; true when it runs.
bool start_mpi() {
    static std::once_flag once;
    static bool running = false;
    std::call_once(once, [] {
        int initialised = 0;
        MPI_Initialized(&initialised);
        if (initialised != 0) {
            running = true;
            return;
        }
        // MPI loads its own components with dlopen; they need its symbols, which stay local when
        // this library arrives inside a plug-in.
        auto* init = &MPI_Init;
        const void* address = nullptr;
        std::memcpy(&address, &init, sizeof address);
        std::string error;
        (void)osprey::platform::make_symbols_global(address, error);
        // A singleton that starts no helper daemon: nothing to launch, no remote shell needed,
        // and it works for root. A setting made by the user wins.
        setenv("OMPI_MCA_ess_singleton_isolated", "1", 0);
        // One process talks only to itself: the message layer over the self transport alone.
        // Left to choose, MPI opens every transport it has (UCX, verbs, libfabric), each
        // probing the machine's devices and some patching the memory calls: most of a start's
        // quarter second, and on some machines a start that fails or leaks.
        setenv("OMPI_MCA_pml", "ob1", 0);
        setenv("OMPI_MCA_btl", "self", 0);
        setenv("OMPI_MCA_osc", "^ucx", 0);
        // MPI's topology library loads plug-ins that probe the machine's devices (the X
        // display and its GPU, OpenCL drivers, the PCI bus): nothing a single process binds to,
        // and the vendor drivers they load differ from machine to machine.
        setenv("HWLOC_PLUGINS_BLACKLIST", "hwloc_gl,hwloc_opencl,hwloc_pci", 0);
        start_arguments args;
        running = MPI_Init(&args.count, &args.argv) == MPI_SUCCESS;
    });
    return running;
}

} // namespace

namespace {

// The parameters in the order they are set; the integer constructor leaves IMBALANCE_TOL,
// PHG_REFINEMENT_QUALITY and PHG_CUT_OBJECTIVE at Zoltan's defaults.
void configure(void* handle, int parts, const tuning* t) {
    auto* zz = static_cast<Zoltan_Struct*>(handle);
    auto pick = [&](int k, const char* fixed) -> const char* {
        if (t != nullptr)
            return (*t)[static_cast<std::size_t>(k)]->c_str();
        return fixed;
    };
    const std::string count = std::to_string(parts);
    const struct {
        const char* name;
        const char* value; // null: not set
    } table[] = {
        {"DEBUG_LEVEL", "0"},
        {"LB_METHOD", "HYPERGRAPH"},
        {"NUM_GID_ENTRIES", "1"},
        {"NUM_LID_ENTRIES", "0"},
        {"OBJ_WEIGHT_DIM", "0"},
        {"RETURN_LISTS", "PARTITION ASSIGNMENT"},
        {"NUM_GLOBAL_PARTS", count.c_str()},
        {"REMAP", pick(0, "0")},
        {"IMBALANCE_TOL", pick(1, nullptr)},
        {"HYPERGRAPH_PACKAGE", "ZOLTAN"},
        {"PHG_COARSENING_METHOD", pick(2, "agg")},
        {"PHG_COARSEPARTITION_METHOD", pick(3, "linear")},
        {"PHG_REFINEMENT_METHOD", "fm"},
        {"PHG_REFINEMENT_QUALITY", pick(4, nullptr)},
        {"PHG_EDGE_WEIGHT_OPERATION", pick(5, "error")},
        {"PHG_EDGE_SIZE_THRESHOLD", pick(8, "0.7")},
        {"ADD_OBJ_WEIGHT", pick(6, "unit")},
        {"PHG_CUT_OBJECTIVE", pick(7, nullptr)},
    };
    for (const auto& p : table)
        if (p.value != nullptr)
            Zoltan_Set_Param(zz, p.name, p.value);
}

} // namespace

namespace {

void* create() {
    if (!start_mpi())
        return nullptr;
    start_arguments args;
    float version = 0.0F;
    if (Zoltan_Initialize(args.count, args.argv, &version) != ZOLTAN_OK)
        return nullptr;
    return Zoltan_Create(MPI_COMM_WORLD);
}

void destroy(void* handle) {
    auto* zz = static_cast<Zoltan_Struct*>(handle);
    if (zz != nullptr)
        Zoltan_Destroy(&zz);
}

void set_param(void* zz, const char* name, const char* value) {
    Zoltan_Set_Param(static_cast<Zoltan_Struct*>(zz), name, value);
}

bool part(void* handle, hypergraph* graph, int num_parts, std::vector<int>& parts) {
    if (handle == nullptr || graph == nullptr)
        return false;
    auto* zz = static_cast<Zoltan_Struct*>(handle);
    Zoltan_Set_Num_Obj_Fn(zz, get_num_obj_fn, graph);
    Zoltan_Set_Obj_List_Fn(zz, get_obj_list_fn, graph);
    Zoltan_Set_HG_Size_CS_Fn(zz, get_hg_size_cs_fn, graph);
    Zoltan_Set_HG_CS_Fn(zz, get_hg_cs_fn, graph);
    Zoltan_Set_Num_Fixed_Obj_Fn(zz, nullptr, nullptr);

    int changes = 0, gid_entries = 0, lid_entries = 0, num_import = 0, num_export = 0;
    ZOLTAN_ID_PTR import_global = nullptr, import_local = nullptr, export_global = nullptr,
                  export_local = nullptr;
    int *import_procs = nullptr, *import_to_part = nullptr, *export_procs = nullptr,
        *export_to_part = nullptr;
    const int code =
        Zoltan_LB_Partition(zz, &changes, &gid_entries, &lid_entries, &num_import, &import_global,
                            &import_local, &import_procs, &import_to_part, &num_export,
                            &export_global, &export_local, &export_procs, &export_to_part);
    // A failed call leaves the lists unusable; a warning still assigns every vertex.
    const int n = graph->get_num_vertices();
    bool ok = (code == ZOLTAN_OK || code == ZOLTAN_WARN) && num_export >= n &&
              export_to_part != nullptr && export_global != nullptr &&
              parts.size() >= static_cast<std::size_t>(n);
    // Placed by global id (vertex v has id v), so the order of the lists does not matter; every
    // vertex must get a part in range.
    std::vector<char> seen(static_cast<std::size_t>(ok ? n : 0), 0);
    for (int k = 0; ok && k < num_export; ++k) {
        const long v = static_cast<long>(export_global[k]) - 1;
        const int p = export_to_part[k];
        if (v < 0 || v >= n || p < 0 || p >= num_parts) {
            ok = false;
            break;
        }
        parts[static_cast<std::size_t>(v)] = p;
        seen[static_cast<std::size_t>(v)] = 1;
    }
    ok = ok && std::find(seen.begin(), seen.end(), 0) == seen.end();
    Zoltan_LB_Free_Part(&import_global, &import_local, &import_procs, &import_to_part);
    Zoltan_LB_Free_Part(&export_global, &export_local, &export_procs, &export_to_part);
    return ok;
}

std::uint64_t memory_usage() {
    return static_cast<std::uint64_t>(Zoltan_Memory_Usage(ZOLTAN_MEM_STAT_TOTAL));
}

const calls csCalls = {create, destroy, configure, set_param, part, memory_usage};

} // namespace

} // namespace voltaic::matrix::zoltan_detail

extern "C" __attribute__((visibility("default"))) const voltaic::matrix::zoltan_detail::calls*
voltaic_matrix_zoltan_calls() {
    return &voltaic::matrix::zoltan_detail::csCalls;
}
