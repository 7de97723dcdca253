/*
 * Prints a node's state on one line, where a checker counts as present when its pointer is not
 * null.
 */
#include "voltaic/circuit/node_dmu.h"

#include <iostream>

namespace voltaic::solver {

namespace {
char const* yes_no(bool b) {
    return b ? "yes" : "no";
}
} // namespace

void node_dmu::print() const {
    std::cout << "dmu node: index = " << node << " kcl_node=" << yes_no(kcl_checker != nullptr)
              << " lte_node=" << yes_no(lte_checker != nullptr) << " latent=" << yes_no(latent)
              << " slow = " << yes_no(slow) << std::endl;
}

} // namespace voltaic::solver
