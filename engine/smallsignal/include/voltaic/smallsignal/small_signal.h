// What the six small-signal analyses (ac, noise, xf, stb, pz, lf) share beside their base
// classes: the default name of the initial-value file, the fallback of the tolerances to the
// global options, the printed header and footer, the hand-over of the tolerances and the three
// initial-value texts to a nested frequency sweep, the output opened with declared results,
// the AC-source check and the frame of one frequency point of the AC and stability sweeps.
// The four task-level analyses (ac, noise, xf, stb) reach the file name, header, footer and
// hand-over through small_signal_task_sweep.
//
//   analysis_pz::cleanup_parameters()  { small_signal::complete_wrinit(*this, evWrinit); }
//   constructor of ac, stb and pz:       small_signal::set_tolerance(*this);
//   output_footer() of pz and lf:        small_signal::print_footer("** ... **\n", false);
//   output_open() of noise, xf and stb:  small_signal::open_output(*this, true, declare_results);
//   solve_system() of a sweep:           if (!small_signal::begin_frequency_point(...)) return
//   false;
//                                        ... the sweep's own solve at the frequency ...
//                                        return small_signal::end_frequency_point(...) && ok;
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace granite::circuit {
class flattened;
class parameter_table_easy_init;
} // namespace granite::circuit

namespace voltaic::matrix {
class matrix;
}

namespace voltaic::output {
class collection;
}

namespace voltaic::solver {
class circuit;
class results;
} // namespace voltaic::solver

namespace voltaic::analysis {

class analysis;
class analysis_nested_sweep;
class analysis_task_sweep;

namespace small_signal {

// Number slots of the three tolerances in ac, noise, xf, stb and pz.
enum et_tolerance : std::uint64_t { evVabstol = 0, evIabstol = 1, evReltol = 2 };
// The text store of every nested small-signal sweep.
enum et_nested_text : std::uint64_t {
    evNestedRdinit = 0,
    evNestedWrinit = 1,
    evNestedInitError = 2
};

// How a task-level small-signal analysis names itself: the label of its parameter table (the
// statement's kind), the title of its printed header and the title line of its footer, whose
// rule has 42 asterisks when wide (41 otherwise).
struct VOLTAIC_SOLVER_API analysis_texts {
    char const* kind;
    char const* title;
    char const* footer;
    bool wide_footer;
};

// The six parameters every task-level small-signal analysis declares, with their defaults and
// descriptions: vabstol, iabstol and reltol at numbers 0, 1 and 2, rdinit, initerror and wrinit
// at the class's text slots. The table goes on with the class's own parameters.
VOLTAIC_SOLVER_API granite::circuit::parameter_table_easy_init&
declare_common_parameters(granite::circuit::parameter_table_easy_init& table, std::uint64_t rdinit,
                          std::uint64_t initerror, std::uint64_t wrinit);

// Text w not given: "<cml::id or spice>.init.<kind name>"; given or not, "." and the task
// name follow in change-set and Monte Carlo tasks. invalid_analysis_param ("str", w) when the
// store has no text w.
VOLTAIC_SOLVER_API void complete_wrinit(analysis& a, std::uint64_t w);

// reltol, vabstol and iabstol (numbers 2, 0, 1) not given take the global options of the
// same names. invalid_analysis_param ("dbl", 2) with fewer than three numbers.
VOLTAIC_SOLVER_API void set_tolerance(analysis& a);

// "\n", the rule, the title line, the rule, "\n" on "vlt/stdout_string"; the rule has 41
// asterisks, 42 when wide.
VOLTAIC_SOLVER_API void print_footer(char const* title_line, bool wide);

// The parent's reltol, vabstol and iabstol into the nested sweep's tolerances and its texts
// rdinit, wrinit and initerror (at the parent's slots given) into the nested text store.
VOLTAIC_SOLVER_API void hand_over(analysis const& parent, analysis_nested_sweep& nested,
                                  std::uint64_t rdinit, std::uint64_t wrinit,
                                  std::uint64_t initerror);

// The matrix row of the node of that name, none when the circuit has no such node.
[[nodiscard]] VOLTAIC_SOLVER_API std::optional<std::uint64_t>
find_node_index(granite::circuit::flattened const* circuit, std::string const& name);
// An output node of the analysis `kind` into `index`; false with "ANAL-10" (name, kind) on
// "vlt/error" when the circuit has no such node.
VOLTAIC_SOLVER_API bool find_output_node(granite::circuit::flattened const* circuit,
                                         std::string const& name, char const* kind,
                                         std::uint64_t& index);

// The output port of the analysis `kind`: both nodes (outp, outn) looked up as by
// find_output_node, each missing one reported; false when either is missing.
VOLTAIC_SOLVER_API bool find_output_port(granite::circuit::flattened const* circuit,
                                         std::string const& outp, std::string const& outn,
                                         char const* kind, std::uint64_t& positive,
                                         std::uint64_t& negative);

// The analysis header titled `title` (name width 14, value width 8) with reltol, vabstol and
// iabstol (numbers 2, 0, 1), in that order, then the text option `text_name` when one is named.
VOLTAIC_SOLVER_API void print_header(analysis const& a, char const* title,
                                     char const* text_name = nullptr, std::string const& text = {});

// The analysis output started on the task's controller and its header sent, with the temperature
// (°C) and reltol, iabstol and vabstol (numbers 2, 1, 0) and, when `punch_point` and the analysis
// runs at a transient punch point, "tpunch_point" and "tpunch_point_str"; between them
// declare_results names the analysis results in the analysis' collection (when it has one). A
// controller in error at the start or after the header ends it there (ANAL-13).
VOLTAIC_SOLVER_API void
open_output(analysis_task_sweep& a, bool punch_point,
            std::function<void(output::collection&)> const& declare_results);

// The circuit's AC sources: none sends "AC-3" on "vlt/error" and answers false; more than one
// sends "AC-4" on "vlt/warning" with their names sorted (byte order) and joined by ", ".
VOLTAIC_SOLVER_API bool check_ac_source(solver::circuit& c);

// Whether an interrupt or termination signal (2, 15, 5901, 5902) was seen since the run began.
[[nodiscard]] VOLTAIC_SOLVER_API bool stop_signal_seen();

// The start of an AC-type sweep, after the DC sweep's own start. With a fixed operating
// point: the first-step position, solve_op (false ends the start), op_solved, the running
// phase at the middle step and frequency f (Hz), the devices' AC values at the AC results
// (only the matrix ordering reads them) and the bias resistors at the operating point. Then
// the complex matrix set up (false when that fails) and, when the operating point varies,
// the loaders back onto the real matrix for the DC solves to come.
VOLTAIC_SOLVER_API bool start_frequency_sweep(solver::circuit& c, bool op_varies, double f,
                                              solver::results& ac, matrix::matrix* real_matrix,
                                              std::function<bool()> const& solve_op,
                                              std::function<void()> const& op_solved);

// Before the solve at frequency f (Hz) of an AC-type sweep point. When the operating point
// varies: solve_dc_point (the DC sweep's point solve) under the DC analysis kind, then the
// running phase and `kind`, the bias resistors re-evaluated at the new operating point, and
// the complex matrix set up again when a reorder inside the DC solve made it real; otherwise
// print_point. Then f and 2 pi f into the AC results, f into the device input and, when the
// operating point varies, the loaders onto the complex matrix. False when the DC solve or the
// set-up failed, or a stop signal was seen.
VOLTAIC_SOLVER_API bool begin_frequency_point(solver::circuit& c, bool op_varies, std::int32_t kind,
                                              double f, solver::results& ac,
                                              std::function<bool()> const& solve_dc_point,
                                              std::function<void()> const& print_point);
// After that solve: when the operating point varies, the loaders back onto the real matrix
// (when there is one) and the device input's analysis kind to `own_kind`. False when a stop
// signal was seen.
VOLTAIC_SOLVER_API bool end_frequency_point(solver::circuit& c, bool op_varies,
                                            std::int32_t own_kind, matrix::matrix* real_matrix);

} // namespace small_signal

} // namespace voltaic::analysis
