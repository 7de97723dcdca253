#include "voltaic/output/result_records.h"

namespace voltaic::output {

analysis_result::~analysis_result() = default;
y_values::~y_values() = default;

} // namespace voltaic::output
