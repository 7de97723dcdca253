// Building blocks of the analysis statements: the initial-condition file options shared by the
// analyses, numbered attribute lists and plain copies of value nodes.
#pragma once

#include "voltaic3_parser.hh"

#include <granite/ast/node.h>
#include <granite/dialect_support/tree_build.h>
#include <granite/parser/driver_base.h>

#include <string>

namespace granite_parser_implementation {

class voltaic3_driver;

namespace grammar {

// A named value holding an evStringValue with the file name after quote removal.
[[nodiscard]] granite::ast::node* init_file_name(voltaic3_driver& driver, std::string const& name,
                                                 std::string* file);

// The same for a file the run reads (rdforce): a relative name found from the netlist's
// directory first, as find_netlist_file says.
[[nodiscard]] granite::ast::node* read_file_name(voltaic3_driver& driver, std::string const& name,
                                                 std::string* file);

// The rdinit option: a collector holding the "rdinit" named value and the evIncludeContainer of
// the file. An existing file is registered with the parse task as a native include whose tree
// goes into the container's evNetlistContainer child.
[[nodiscard]] granite::ast::node* read_init_file(voltaic3_driver& driver, std::string* file,
                                                 voltaic3_parser::location_type const& where);

// Appends <base>_np holding the item count, then <base>1, <base>2, ... holding copies of the
// items; frees the item list.
void add_numbered(granite::ast::node& target, std::string const& base, granite::ast::node* items);

} // namespace grammar
} // namespace granite_parser_implementation

namespace granite_parser_implementation::grammar {

using sweep_param = granite::parser::driver_base::sweep_analysis_param;
using sweep_params = granite::parser::driver_base::sweep_analysis_params;

// A parameter record of the given kind holding the node (a named value or a collector of
// several entries) and the variable text.
[[nodiscard]] sweep_param* sweep_record(int kind, granite::ast::node* content,
                                        std::string variable = {});
// A record of the second sweep for a fixed frequency: freq var type, type=points, np=1, point_1.
[[nodiscard]] sweep_param* fixed_frequency(granite::ast::node* value);
// Merges the record into the accumulator and frees the record; returns the accumulator.
sweep_params* merge(voltaic3_driver& driver, sweep_params* params, sweep_param* record);
// Frees an accumulator with whatever it still holds.
void free_sweep_params(sweep_params* params);

// The main sweep of an analysis: the accumulator's (with var type "freq" unless a variable was
// given) or a new one with var type "freq". The accumulator gives it up.
[[nodiscard]] granite::ast::node* main_sweep(sweep_params& params);
// Appends the second sweep and the option entries to the analysis and frees the accumulator.
void finish_sweep_analysis(granite::ast::node& analysis, sweep_params* params, bool keep_sweeps);
// Appends point_1, point_2, ... holding copies of the values; frees the list.
void add_points(granite::ast::node& target, granite::ast::node* values);
// The positional DC sweeps: evSweep holding evSweepVar (lower-cased variable), then the type
// and values (linear: start, stop, step; typed: np, start, stop; points: np and point_1..).
[[nodiscard]] granite::ast::node* dc_linear_sweep(std::string* variable, granite::ast::node* start,
                                                  granite::ast::node* stop,
                                                  granite::ast::node* step);
[[nodiscard]] granite::ast::node* dc_typed_sweep(std::string* variable, granite::ast::node* type,
                                                 granite::ast::node* count,
                                                 granite::ast::node* start,
                                                 granite::ast::node* stop);
[[nodiscard]] granite::ast::node* dc_points_sweep(std::string* variable, granite::ast::node* count,
                                                  granite::ast::node* values);
// A sweep analysis from a sweep type: the main sweep with the type node, then "np", "start"
// and "stop" from the first three values (none when there is no list), the second sweep and the
// options.
[[nodiscard]] granite::ast::node* values_sweep_analysis(std::string const& analysis,
                                                        granite::ast::node* type,
                                                        granite::ast::node* values,
                                                        sweep_params* params);
// Measure parameters: a node marked "__take_children__" gives its children, any other node is
// appended itself; returns the list.
granite::ast::node* splice_measure_param(granite::ast::node* list, granite::ast::node* param);
// Marks the argument collector for splicing and prefixes every argument name.
[[nodiscard]] granite::ast::node* prefixed_measure_args(std::string const& prefix,
                                                        granite::ast::node* args);
// Adds a Fourier signal to the list: named by the given name as written, or "fourier_" and the
// signal text as a measure name; the signal text as a prepared expression.
granite::ast::node* fourier_signal(voltaic3_driver& driver, granite::ast::node* list,
                                   std::string* name, granite::ast::node* value);
// A collector of one evMeasure per signal: analysis=transient, function=fourier, args_sig.
[[nodiscard]] granite::ast::node* fourier_measures(granite::ast::node* signals);
// Appends an entry of a generic sweep group; a vector of points gives its entries instead.
granite::ast::node* append_sweep_entry(granite::ast::node* list, granite::ast::node* entry);
// An analysis over listed points: the main sweep with type=points, np and point_1.., then the
// second sweep and the options of the accumulator.
[[nodiscard]] granite::ast::node* points_analysis(std::string const& analysis,
                                                  granite::ast::node* count,
                                                  granite::ast::node* values, sweep_params* params);

} // namespace granite_parser_implementation::grammar
