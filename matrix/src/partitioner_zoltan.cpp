#include "voltaic/matrix/partitioner_zoltan.h"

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

namespace voltaic::matrix {

struct partitioner_zoltan::zoltan_holder {
  Zoltan_Struct* zz = nullptr;
  ~zoltan_holder() {
    if (zz != nullptr) Zoltan_Destroy(&zz);
  }
};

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
    start_arguments args;
    running = MPI_Init(&args.count, &args.argv) == MPI_SUCCESS;
  });
  return running;
}

void set(Zoltan_Struct* zz, const char* name, const std::string& value) {
  Zoltan_Set_Param(zz, name, value.c_str());
}

}  // namespace

bool partitioner_zoltan::start() {
  if (!start_mpi()) return false;
  start_arguments args;
  float version = 0.0F;
  if (Zoltan_Initialize(args.count, args.argv, &version) != ZOLTAN_OK) return false;
  auto h = std::make_unique<zoltan_holder>();
  h->zz = Zoltan_Create(MPI_COMM_WORLD);
  if (h->zz == nullptr) return false;
  holder = std::move(h);
  return true;
}

partitioner_zoltan::partitioner_zoltan(int parts) : partitioner(parts) {
  if (!start()) return;
  Zoltan_Struct* zz = holder->zz;
  set(zz, "DEBUG_LEVEL", "0");
  set(zz, "LB_METHOD", "HYPERGRAPH");
  set(zz, "NUM_GID_ENTRIES", "1");
  set(zz, "NUM_LID_ENTRIES", "0");
  set(zz, "OBJ_WEIGHT_DIM", "0");
  set(zz, "RETURN_LISTS", "PARTITION ASSIGNMENT");
  set(zz, "NUM_GLOBAL_PARTS", std::to_string(parts));
  set(zz, "REMAP", "0");
  set(zz, "HYPERGRAPH_PACKAGE", "ZOLTAN");
  set(zz, "PHG_COARSENING_METHOD", "agg");
  set(zz, "PHG_COARSEPARTITION_METHOD", "linear");
  set(zz, "PHG_REFINEMENT_METHOD", "fm");
  set(zz, "PHG_EDGE_WEIGHT_OPERATION", "error");
  set(zz, "PHG_EDGE_SIZE_THRESHOLD", "0.7");
  set(zz, "ADD_OBJ_WEIGHT", "unit");
}

partitioner_zoltan::partitioner_zoltan(int parts, const std::string& remap, const std::string& imbalance_tol,
                                       const std::string& coarsening_method,
                                       const std::string& coarsepartition_method,
                                       const std::string& refinement_quality,
                                       const std::string& edge_weight_operation, const std::string& add_obj_weight,
                                       const std::string& cut_objective, const std::string& edge_size_threshold)
    : partitioner(parts) {
  if (!start()) return;
  Zoltan_Struct* zz = holder->zz;
  set(zz, "DEBUG_LEVEL", "0");
  set(zz, "LB_METHOD", "HYPERGRAPH");
  set(zz, "NUM_GID_ENTRIES", "1");
  set(zz, "NUM_LID_ENTRIES", "0");
  set(zz, "OBJ_WEIGHT_DIM", "0");
  set(zz, "RETURN_LISTS", "PARTITION ASSIGNMENT");
  set(zz, "NUM_GLOBAL_PARTS", std::to_string(parts));
  set(zz, "REMAP", remap);
  set(zz, "IMBALANCE_TOL", imbalance_tol);
  set(zz, "HYPERGRAPH_PACKAGE", "ZOLTAN");
  set(zz, "PHG_COARSENING_METHOD", coarsening_method);
  set(zz, "PHG_COARSEPARTITION_METHOD", coarsepartition_method);
  set(zz, "PHG_REFINEMENT_METHOD", "fm");
  set(zz, "PHG_REFINEMENT_QUALITY", refinement_quality);
  set(zz, "PHG_EDGE_WEIGHT_OPERATION", edge_weight_operation);
  set(zz, "PHG_EDGE_SIZE_THRESHOLD", edge_size_threshold);
  set(zz, "ADD_OBJ_WEIGHT", add_obj_weight);
  set(zz, "PHG_CUT_OBJECTIVE", cut_objective);
}

partitioner_zoltan::~partitioner_zoltan() = default;

void partitioner_zoltan::set_seed(int seed) {
  if (holder) set(holder->zz, "SEED", std::to_string(seed));
}

bool partitioner_zoltan::part(std::vector<int>& parts) {
  if (!holder || graph == nullptr) return false;
  Zoltan_Struct* zz = holder->zz;
  Zoltan_Set_Num_Obj_Fn(zz, get_num_obj_fn, graph);
  Zoltan_Set_Obj_List_Fn(zz, get_obj_list_fn, graph);
  Zoltan_Set_HG_Size_CS_Fn(zz, get_hg_size_cs_fn, graph);
  Zoltan_Set_HG_CS_Fn(zz, get_hg_cs_fn, graph);
  Zoltan_Set_Num_Fixed_Obj_Fn(zz, nullptr, nullptr);

  int changes = 0, gid_entries = 0, lid_entries = 0, num_import = 0, num_export = 0;
  ZOLTAN_ID_PTR import_global = nullptr, import_local = nullptr, export_global = nullptr, export_local = nullptr;
  int *import_procs = nullptr, *import_to_part = nullptr, *export_procs = nullptr, *export_to_part = nullptr;
  const int code = Zoltan_LB_Partition(zz, &changes, &gid_entries, &lid_entries, &num_import, &import_global,
                                       &import_local, &import_procs, &import_to_part, &num_export,
                                       &export_global, &export_local, &export_procs, &export_to_part);
  // A failed call leaves the lists unusable; a warning still assigns every vertex.
  const int n = graph->get_num_vertices();
  bool ok = (code == ZOLTAN_OK || code == ZOLTAN_WARN) && num_export >= n && export_to_part != nullptr && export_global != nullptr &&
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

std::uint64_t partitioner_zoltan::get_mem_usage() const {
  return static_cast<std::uint64_t>(Zoltan_Memory_Usage(ZOLTAN_MEM_STAT_TOTAL)) + sizeof(*this);
}

}  // namespace voltaic::matrix
