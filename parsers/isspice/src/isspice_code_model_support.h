// Building blocks of the IsSpice grammar's code models: the parameter lists of their .MODEL
// statements (coefficient arrays split into numbered entries), the parameter sets named after
// the code model ("cm_" and the word), the piecewise-linear models of the table-driven code
// models, and the A element lines in their four port shapes.
#pragma once

#include "isspice_parser.hh"

#include <granite/ast/node.h>
#include <granite/dialect_support/tree_build.h>

#include <string>

namespace granite_parser_implementation {

class isspice_driver;

namespace grammar {

// Appends the entry to the code-model list (both consumed; the list may be null): num_coeff and
// den_coeff become one entry a value numbered down to 0 ("num_coeff_2" first of three),
// cntl_pw_array one a value numbered up from 0; any other entry goes in as it is.
node* code_model_parameter(node* list, node* entry);

// .MODEL name <code model> parameters: the model node (consumed) becomes an evParamset whose
// evInstanceMaster is "cm_" + the word (consumed), then the entries (consumed), located at
// `where`.
[[nodiscard]] node* code_model_paramset(node* model, std::string* word, node* parameters,
                                        location const& where);

// The code models driven by a table of their parameters.
enum et_table_model : unsigned char {
    evTableModelPwl,    // xy_array, "pwl_basic_model"
    evTableModelPwl2,   // xy_array, "pwl2_model", with lower_limit and upper_limit
    evTableModelDOsc,   // cntl_freq_array, "pwl_d_osc_model"
    evTableModelSquare, // cntl_freq_array, "pwl_square_model", with max_freq
};
// A table-driven code model: a collector (located at `where`) holding the parameter set (as
// code_model_paramset, with "pwl_model" naming the internal model and without the table
// parameter) and the evModel of the internal model with its evSpecialFunction "pwl_model"
// holding the table's pairs. PWL2 adds the limits (the y values of the first and last pair)
// only for a table of an even number of at least two values given once, SQUARE its max_freq
// only when the table is given; otherwise a context warning at `statement` (the statement
// without its line end) says what is missing.
[[nodiscard]] node* table_code_model(isspice_driver& driver, node* model, std::string* word,
                                     et_table_model table, node* parameters, location const& where,
                                     location const& statement);

// An A element with plain ports: the first pin, a ground pin, the other pins (a leading "~"
// taken off the name), the master, and "inv_<k>" 1 or 0 for each pin in that order; the
// parameters are dropped. Consumes the name, the pins, the master and the parameters.
[[nodiscard]] node* code_model_instance(std::string* name, node* pins, node* master,
                                        node* parameters, location const& where);
// An A element with a differential port ("%id"): the pins, the bracketed pins, the master,
// "v_or_i" 1 and the parameters.
[[nodiscard]] node* differential_code_model_instance(std::string* name, node* pins, node* bracketed,
                                                     node* master, node* parameters,
                                                     location const& where);
// An A element with port vectors: the first (bracketed) list filled with ground pins to four,
// the second the same when it is bracketed, the master and "num_pins" (the pins written in the
// last bracketed list); the parameters are dropped, and no location is kept.
[[nodiscard]] node* vector_code_model_instance(std::string* name, node* first, node* second,
                                               bool second_bracketed, node* master,
                                               node* parameters);

} // namespace grammar
} // namespace granite_parser_implementation
