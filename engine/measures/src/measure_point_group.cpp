#include "voltaic/measures/measure_point_group.h"

namespace voltaic::output {

measure_point_group::~measure_point_group() = default;

} // namespace voltaic::output
