// Private: the query functions through which Zoltan reads a hypergraph (the data argument).
#pragma once

#include "voltaic/matrix/export.h"

#include <zoltan.h>

namespace voltaic::matrix {

// The number of objects: the vertex count.
VOLTAIC_MATRIX_API int get_num_obj_fn(void* data, int* ierr);
// Global id k+1 for vertex k; fatal unless one id entry is asked for.
VOLTAIC_MATRIX_API void get_obj_list_fn(void* data, int num_gid_entries, int num_lid_entries,
                                        ZOLTAN_ID_PTR global_ids, ZOLTAN_ID_PTR local_ids,
                                        int wgt_dim, float* obj_wgts, int* ierr);
// List count and format (compressed-vertex or compressed-edge) and the pin count.
VOLTAIC_MATRIX_API void get_hg_size_cs_fn(void* data, int* num_lists, int* num_pins, int* format,
                                          int* ierr);
// List ids, list starts and pins in the requested format; fatal unless one id entry.
VOLTAIC_MATRIX_API void get_hg_cs_fn(void* data, int num_gid_entries, int num_vtx_edge,
                                     int num_pins, int format, ZOLTAN_ID_PTR vtxedge_gid,
                                     int* vtxedge_ptr, ZOLTAN_ID_PTR pin_gid, int* ierr);

} // namespace voltaic::matrix
