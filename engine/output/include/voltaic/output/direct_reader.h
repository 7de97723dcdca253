// A cheaper form of a device kind's plain real reader, for tables that read one value of many
// devices at every point. The kind registers, beside the plain function it stores as a reader,
// a resolver that fills a small record from a device once: its own read function, the device
// and the node indices the value needs. The record's function gives the plain reader's value
// to the bit (the kind computes it with the same arithmetic), without the reader's chain of
// calls and checks through the device. A resolver may decline a device (a derived kind that
// computes the value otherwise); the caller then keeps the plain reader.
//
//   // in the plug-in, where the outputs are declared:
//   register_direct_reader(&kind::get_current, &kind::direct_current);
//   // in the table, once per device:
//   direct_real_reader d;
//   if (resolve_direct_reader(function, device, d)) { ... d.read(d, results) per point ... }
#pragma once

#include "voltaic/base/export.h"

#include <array>
#include <cstdint>

namespace voltaic::devices {
class device;
}
namespace voltaic::solver {
class results;
}

namespace voltaic::output {

struct direct_real_reader {
    using read_function = double (*)(direct_real_reader const&, solver::results const&);
    read_function read = nullptr;
    devices::device const* device = nullptr;
    std::array<std::uint64_t, 4> nodes{};
};

using plain_real_function = double (*)(devices::device const&, solver::results const&);
using direct_resolver = bool (*)(devices::device const&, direct_real_reader&);

// Registers (or replaces) the resolver of a plain reader; a null resolver removes it.
VOLTAIC_SOLVER_API void register_direct_reader(plain_real_function reader,
                                               direct_resolver resolver);
// Fills `out` for the device when its plain reader has a resolver that takes the device; false
// (and `out` cleared) otherwise.
[[nodiscard]] VOLTAIC_SOLVER_API bool resolve_direct_reader(plain_real_function reader,
                                                            devices::device const& device,
                                                            direct_real_reader& out);

} // namespace voltaic::output
