// Applies an instance or model scale to a parameter scope (the expansion records' scaling).
#pragma once

#include <string>
#include <vector>

namespace granite {
class scope;
}

namespace granite::circuit::hierarchy {
class scale;
}

namespace granite::circuit::expansion {

// Every parameter of the scope that the scale names and that has a numeric value (a real, a
// resolved expression, a resolved text expression with a real value) becomes the plain real
// value times its factor, keeping its lock. A named parameter without one is left and its
// name appended to `left` (when given); the walk goes on. Other parameters are not touched.
// False when a named parameter was left.
bool scale_scope(granite::scope& parameters, hierarchy::scale const& scale,
                 std::vector<std::string>* left);

} // namespace granite::circuit::expansion
