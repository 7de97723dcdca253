/*
 * Defines the destructor of newton_circuit out of line with default member destruction.
 */
#include "voltaic/newton/newton_circuit.h"

namespace voltaic::solver {

newton_circuit::~newton_circuit() = default;

} // namespace voltaic::solver
