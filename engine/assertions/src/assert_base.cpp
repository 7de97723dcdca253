#include "voltaic/output/assert_base.h"

#include <memory>

namespace voltaic::output {

assert_base::~assert_base() = default;

void assert_base::fetch_device_values(devices::device& /*d*/, solver::results const& /*results*/)
{
}

void assert_base::resolve_device_storage(
    granite::circuit::device_info::output_parameter_table const& /*table*/)
{
}

void assert_base::clarify_input_signals(measurements& /*store*/) {}

assert_base* assert_base::copy_assert() const
{
    std::unique_ptr<measure> m(copy());
    auto* a = dynamic_cast<assert_base*>(m.get());
    if (a != nullptr) {
        static_cast<void>(m.release());
    }
    return a;
}

} // namespace voltaic::output
