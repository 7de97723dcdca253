// Building blocks of the source statements: independent sources with their waveforms and bit
// patterns, controlled sources and their output limiters. Like the other grammar helpers they
// own every pointer they receive and free it on every path.
#pragma once

#include "grammar_support.h"

#include <string>
#include <string_view>
#include <vector>

namespace granite_parser_implementation::grammar {

// The head of an independent source: evInstance (name), its two pins, evInstanceMaster (master)
// and evInstanceMasterType "device".
[[nodiscard]] node* source_head(std::string* name, node* first_pin, node* second_pin,
                                std::string const& master);
// Appends a source parameter: a named value or a special function as it is, the children of
// any other node (the collectors of the two-value ac and tc forms).
node* append_source_parameter(node* list, node* parameter);
// The complete independent source: the positional values ("dc", "acmag", "acphase"; null when
// not written), then the parameters; a voltage source with a "num" parameter becomes a port.
[[nodiscard]] node* source_instance(node* head, node* dc, node* acmag, node* acphase,
                                    node* parameters);

// A waveform: evSpecialFunction (function) holding the positional values named in order
// (values past the last name are dropped; values may be null), then the parameters.
[[nodiscard]] node* waveform(std::string const& function,
                             std::vector<std::string_view> const& names, node* values,
                             node* parameters);
// Appends the points of a piecewise-linear waveform: t0, v0, t1, v1, ... and "num_points".
void add_pwl_points(node& wave, node* values);
// A named value holding a copy-free string value.
[[nodiscard]] node* named_text(std::string const& name, std::string const& value);

// Positional names of the waveforms.
extern std::vector<std::string_view> const gl_pulse_names;
extern std::vector<std::string_view> const gl_sin_names;
extern std::vector<std::string_view> const gl_exp_names;
extern std::vector<std::string_view> const gl_sffm_names;
extern std::vector<std::string_view> const gl_am_names;
extern std::vector<std::string_view> const gl_pbit_names;
extern std::vector<std::string_view> const gl_ebit_names;

} // namespace granite_parser_implementation::grammar
