// Building blocks of the PSpice grammar's actions that only this dialect uses: options, probes,
// the initial-condition file of .OP and the transient and noise analyses. The blocks the
// PSpice-family dialects share are in granite/dialect_support/statement_build.h,
// device_build.h and function_build.h.
#pragma once

#include "pspice_parser.hh"

#include <granite/ast/node.h>
#include <granite/dialect_support/function_build.h>
#include <granite/dialect_support/statement_build.h>
#include <granite/dialect_support/tree_build.h>

#include <string>

namespace granite_parser_implementation {

class pspice_driver;

namespace grammar {

// The native name of an option written with "=": abstol iabstol, vntol vabstol, itl4 maxiters,
// pivtol pivabs; any other name as it is.
[[nodiscard]] std::string native_option(std::string name);

// .PROBE alone: all voltages, then all currents, for every analysis.
[[nodiscard]] node* probe_everything();
// One output request for every analysis: evOutput with "anal" = "all", the type node and the
// signal's named values (both consumed).
[[nodiscard]] node* output_request(node* type, node* signal);

// RDINIT of .OP: a collector with "rdinit" (the unquoted name) and the evIncludeContainer of
// the file; an existing file is registered with the parse task as a native-dialect include.
[[nodiscard]] node* read_init_file(pspice_driver& driver, std::string* file, location const& where);

// .TRAN: evAnalysis "transient" with "tstep", "tstop", "tstart", "tmax", "tshift" and "tmin"
// copied from the values in turn (a fourth value that is a "schedule" expression is dropped
// with a warning), then the parameters; consumes both (values may be null).
[[nodiscard]] node* transient_analysis(pspice_driver& driver, node* values, node* parameters,
                                       location const& where);
// .NOISE: evAnalysis "noise" with "outp" and "insrc".
[[nodiscard]] node* noise_analysis(std::string* output, std::string* source);

} // namespace grammar
} // namespace granite_parser_implementation
