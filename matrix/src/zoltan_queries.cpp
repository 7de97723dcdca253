/*
 * Answers Zoltan's callbacks from the hypergraph behind the opaque data pointer and reports the
 * outcome through ierr. The size query names the storage format, list count and pin count; the
 * fill query is then handed arrays of those counts, so both must derive them alike and share one
 * pin count. Vertices and lists are numbered from 1 towards Zoltan, while the stored arrays are
 * indexed from 0.
 */
#include "zoltan_queries.h"

#include "voltaic/matrix/hypergraph.h"

#include <algorithm>

namespace voltaic::matrix {

int get_num_obj_fn(void* data, int* ierr) {
    *ierr = ZOLTAN_OK;
    return static_cast<hypergraph*>(data)->get_num_vertices();
}

void get_obj_list_fn(void* data, int num_gid_entries, int /*num_lid_entries*/,
                     ZOLTAN_ID_PTR global_ids, ZOLTAN_ID_PTR /*local_ids*/, int /*wgt_dim*/,
                     float* /*obj_wgts*/, int* ierr) {
    if (num_gid_entries != 1) {
        *ierr = ZOLTAN_FATAL;
        return;
    }
    const int n = static_cast<hypergraph*>(data)->get_num_vertices();
    for (int k = 0; k < n; ++k)
        global_ids[k] = static_cast<ZOLTAN_ID_TYPE>(k + 1);
    *ierr = ZOLTAN_OK;
}

namespace {

// The first start need not be 0: starts 3, 5, 9 hold 6 pins. Without the empty test, front() and
// back() would be undefined.
int pin_count(const hypergraph& h) {
    const std::vector<int>& starts = h.get_vtxedge();
    return starts.empty() ? 0 : starts.back() - starts.front();
}

} // namespace

void get_hg_size_cs_fn(void* data, int* num_lists, int* num_pins, int* format, int* ierr) {
    const auto* h = static_cast<hypergraph*>(data);
    if (h->get_storage_format() == hypergraph::compressed_vertex) {
        *num_lists = h->get_num_vertices();
        *format = ZOLTAN_COMPRESSED_VERTEX;
    } else {
        *num_lists = h->get_num_edges();
        *format = ZOLTAN_COMPRESSED_EDGE;
    }
    *num_pins = pin_count(*h);
    *ierr = ZOLTAN_OK;
}

void get_hg_cs_fn(void* data, int num_gid_entries, int num_vtx_edge, int num_pins, int format,
                  ZOLTAN_ID_PTR vtxedge_gid, int* vtxedge_ptr, ZOLTAN_ID_PTR pin_gid, int* ierr) {
    if (num_gid_entries != 1) {
        *ierr = ZOLTAN_FATAL;
        return;
    }
    const auto* h = static_cast<hypergraph*>(data);
    int count = 0;
    if (format == ZOLTAN_COMPRESSED_EDGE)
        count = h->get_num_edges();
    else if (format == ZOLTAN_COMPRESSED_VERTEX)
        count = h->get_num_vertices();
    const std::vector<int>& starts = h->get_vtxedge();
    const std::vector<unsigned>& pins = h->get_pins();
    const int total = pin_count(*h);
    // Zoltan's arrays hold exactly the counts it passes: never write past them.
    if (count > num_vtx_edge || total > num_pins ||
        starts.size() < static_cast<std::size_t>(count) + 1 ||
        pins.size() < static_cast<std::size_t>(starts.empty() ? 0 : starts.back())) {
        *ierr = ZOLTAN_FATAL;
        return;
    }
    // The size check above guarantees at least one start, so front() is valid. Starts are shifted
    // to begin at 0: 3, 5, 9 go out as 0, 2, and the end 9 is not passed.
    for (int k = 0; k < count; ++k) {
        vtxedge_gid[k] = static_cast<ZOLTAN_ID_TYPE>(k + 1);
        vtxedge_ptr[k] = starts[static_cast<std::size_t>(k)] - starts.front();
    }
    // Pins go out unchanged, so they must already count from 1 like the ids given to the vertices.
    std::copy_n(pins.begin() + starts.front(), total, pin_gid);
    *ierr = ZOLTAN_OK;
}

} // namespace voltaic::matrix
