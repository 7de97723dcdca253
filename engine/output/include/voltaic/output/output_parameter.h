// Reading a device kind's output variables. A device plug-in stores one reader in each
// granite::circuit::device_info::output_parameter it declares; the reader's type follows the
// parameter's return type (value_type):
//
//   1 real_reader       3 int_reader       5 string_reader       7 complex_reader
//   2 named_real_reader 4 named_int_reader 6 named_string_reader 8 named_complex_reader
//
// The named forms also receive the parameter's name, so that one function serves many names.
// A plain form may also be held as a function of a read-only device,
// Value (*)(devices::device const&, solver::results const&).
//
//   p.value_type = 1;
//   p.reader = voltaic::output::real_reader(
//       [](voltaic::devices::device& d, voltaic::solver::results const&) { return ...; });
//
// The typed getters call the reader when the return type matches the asked type and throw
// invalid_parameter_type (naming the parameter and the asked type) otherwise, or when the
// reader held is not of the form the return type names.
//
// The look-ups search a table, its aliases and then its parent tables (the base model's).
#pragma once

#include "voltaic/base/export.h"

#include <granite/circuit/flattened/device_info/tables.h>

#include <complex>
#include <cstdint>
#include <functional>
#include <string>

namespace voltaic::devices {
class device;
}
namespace voltaic::solver {
class results;
}

namespace voltaic::output {

using real_reader = std::function<double(devices::device&, solver::results const&)>;
using named_real_reader =
    std::function<double(devices::device&, solver::results const&, std::string const&)>;
using int_reader = std::function<std::int32_t(devices::device&, solver::results const&)>;
using named_int_reader =
    std::function<std::int32_t(devices::device&, solver::results const&, std::string const&)>;
using string_reader = std::function<std::string(devices::device&, solver::results const&)>;
using named_string_reader =
    std::function<std::string(devices::device&, solver::results const&, std::string const&)>;
using complex_reader =
    std::function<std::complex<double>(devices::device&, solver::results const&)>;
using named_complex_reader = std::function<std::complex<double>(
    devices::device&, solver::results const&, std::string const&)>;

using output_parameter = granite::circuit::device_info::output_parameter;
using output_parameter_table = granite::circuit::device_info::output_parameter_table;

// Return types 1 or 2.
[[nodiscard]] VOLTAIC_SOLVER_API double get_double(output_parameter const& p, devices::device& d,
                                                   solver::results const& r);
// Return types 3 or 4.
[[nodiscard]] VOLTAIC_SOLVER_API std::int32_t get_int(output_parameter const& p, devices::device& d,
                                                      solver::results const& r);
// Return types 5 or 6.
[[nodiscard]] VOLTAIC_SOLVER_API std::string
get_string(output_parameter const& p, devices::device& d, solver::results const& r);
// Return types 7 or 8.
[[nodiscard]] VOLTAIC_SOLVER_API std::complex<double>
get_complex(output_parameter const& p, devices::device& d, solver::results const& r);

// A parameter of the table, an alias of one, or one a parent table knows.
[[nodiscard]] VOLTAIC_SOLVER_API bool has_parameter(output_parameter_table const& table,
                                                    std::string const& name);
// The parameter of a name or alias, searched up the parent chain; invalid_parameter otherwise.
[[nodiscard]] VOLTAIC_SOLVER_API output_parameter const&
get_parameter(output_parameter_table const& table, std::string const& name);
// The entry of a name (or alias) among one kind, searched up the parent chain; null when no
// table of the chain has it.
[[nodiscard]] VOLTAIC_SOLVER_API output_parameter const*
find_pin_current(output_parameter_table const& table, std::string const& name);
[[nodiscard]] VOLTAIC_SOLVER_API output_parameter const*
find_noise_voltage(output_parameter_table const& table, std::string const& name);
[[nodiscard]] VOLTAIC_SOLVER_API output_parameter const*
find_noise_current(output_parameter_table const& table, std::string const& name);

// The output table of a device kind for a table type (0 real, 1 complex): the kind's own, or
// its base model's when the kind's table declares nothing of its own.
[[nodiscard]] VOLTAIC_SOLVER_API output_parameter_table const&
choose_output_table(granite::circuit::device_info::manifest const& kind, std::int32_t table_type);

} // namespace voltaic::output
