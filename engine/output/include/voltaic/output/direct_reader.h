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
//   // or, with a copy of d.factor: resolved again when direct_reader_epoch() has moved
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
    // The value's arithmetic, when it is one of these on the solution s and the device's
    // constant `factor` as set-up left it (a table may then compute it from a copy without
    // touching the device); evOpaque: only `read` knows.
    enum et_shape : std::uint8_t {
        evOpaque = 0,
        evScaledDifference = 1, // (s[nodes[0]] - s[nodes[1]]) * factor
        evScaledSquare = 2,     // d * (d * factor), d = s[nodes[0]] - s[nodes[1]]
    };
    read_function read = nullptr;
    devices::device const* device = nullptr;
    std::array<std::uint64_t, 4> nodes{};
    double factor = 0.0;
    et_shape shape = evOpaque;
};

using plain_real_function = double (*)(devices::device const&, solver::results const&);
using direct_resolver = bool (*)(devices::device const&, direct_real_reader&);

// A count that moves whenever a device kind with direct forms sets a device up again (its
// values, multiplicity or form may have changed): a table that keeps a copy of a shape's
// factor resolves its rows again when the count is no longer the one it resolved them at.
[[nodiscard]] VOLTAIC_SOLVER_API std::uint64_t direct_reader_epoch();
VOLTAIC_SOLVER_API void advance_direct_reader_epoch();

// Registers (or replaces) the resolver of a plain reader; a null resolver removes it.
VOLTAIC_SOLVER_API void register_direct_reader(plain_real_function reader,
                                               direct_resolver resolver);
// Fills `out` for the device when its plain reader has a resolver that takes the device; false
// (and `out` cleared) otherwise.
[[nodiscard]] VOLTAIC_SOLVER_API bool resolve_direct_reader(plain_real_function reader,
                                                            devices::device const& device,
                                                            direct_real_reader& out);

} // namespace voltaic::output
