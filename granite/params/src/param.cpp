/*
 * Writes a param as one line of text for people to read, its type code shown by name and its two
 * state flags as 1 or 0.
 */
#include "granite/params/expression_impl/param.h"

#include <ostream>

namespace granite::expression_impl {

char const* param::type_name(std::uint32_t type) {
    static char const* const fsNames[] = {"evTypeError", "evBranch",  "evHierCurrent", "evNode",
                                          "evCharge",    "evMeasure", "evAnalysis",    "evNormal",
                                          "evFuncArg",   "evFixArg"};
    // The number is the index, so the names must keep its order; 10 or above gives an empty
    // string.
    return type < std::size(fsNames) ? fsNames[type] : "";
}

std::ostream& operator<<(std::ostream& os, param const& p) {
    return os << "obDerivIndex[" << p.obDerivIndex << "] obTermVarIndex[" << p.obTermVarIndex
              << "] value[" << p.value << "] obType[" << param::type_name(p.obType) << "] resolved["
              << (p.is_resolved() ? 1 : 0) << "],runtime[" << (p.is_runtime() ? 1 : 0) << "]";
}

} // namespace granite::expression_impl
