// voltaic::matrix::partitioner_zoltan: hypergraph partitioning with Zoltan's parallel
// hypergraph method, run as a single MPI process.
#pragma once

// MPI is started once per process, by the first partitioner made, as a singleton of its own
// (no launcher); nothing finalises it. When MPI or Zoltan cannot start, the partitioner is
// not ready and part() answers false, so the caller keeps the unpartitioned matrix.

#include "voltaic/matrix/export.h"
#include "voltaic/matrix/partitioner.h"

#include <memory>
#include <string>

namespace voltaic::matrix {

class VOLTAIC_MATRIX_API partitioner_zoltan : public partitioner {
public:
    // The parameters the engine uses.
    explicit partitioner_zoltan(int parts);
    // Zoltan's tuning parameters as texts (REMAP, IMBALANCE_TOL, PHG_COARSENING_METHOD,
    // PHG_COARSEPARTITION_METHOD, PHG_REFINEMENT_QUALITY, PHG_EDGE_WEIGHT_OPERATION,
    // ADD_OBJ_WEIGHT, PHG_CUT_OBJECTIVE, PHG_EDGE_SIZE_THRESHOLD).
    partitioner_zoltan(int parts, const std::string& remap, const std::string& imbalance_tol,
                       const std::string& coarsening_method,
                       const std::string& coarsepartition_method,
                       const std::string& refinement_quality,
                       const std::string& edge_weight_operation, const std::string& add_obj_weight,
                       const std::string& cut_objective, const std::string& edge_size_threshold);
    ~partitioner_zoltan() override;

    void set_seed(int seed) override;
    // False when the partitioner is not ready, Zoltan reports a failure, or its answer does not
    // give every vertex a part in 0..P-1.
    [[nodiscard]] bool part(std::vector<int>& parts) override;
    // Zoltan's total memory in use plus this object.
    [[nodiscard]] std::uint64_t get_mem_usage() const override;

    // MPI and Zoltan started and the handle exists.
    [[nodiscard]] bool is_ready() const { return holder != nullptr; }

    struct zoltan_holder;

private:
    // Starts MPI and Zoltan and creates the handle; false when either fails.
    bool start();

    std::unique_ptr<zoltan_holder> holder;
};

} // namespace voltaic::matrix
