/*
 * Reports a partitioner's memory use as the size of the object alone.
 */
#include "voltaic/matrix/partitioner.h"

namespace voltaic::matrix {

std::uint64_t partitioner::get_mem_usage() const {
    return sizeof(*this);
}

} // namespace voltaic::matrix
