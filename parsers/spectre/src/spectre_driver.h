// The driver of the Spectre dialect: runs one scanner and one generated parser over an input
// stream, holds what the grammar actions need, and rewrites the raw texts of numbers and
// expressions before the grammar stores them (what every dialect's driver holds:
// granite/dialect_support/dialect_driver.h).
//
//   spectre_driver driver(language_node, framework_parser);
//   driver.set_file_is_include(include);      // an include has no title line
//   bool ok = driver.parse_file(path);        // or parse_string(text, name)
//
// The run's result is sticky (once an error was reported every later parse of the driver
// fails), but each statement is judged by the errors reported while it was read, so that an
// error does not make every later instance a failed statement.
#pragma once

#include "spectre_parser.hh"

#include <granite/dialect_support/dialect_driver.h>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace granite::ast {
class node;
}
namespace granite::parser {
class parser_base;
}

namespace granite_parser_implementation {

class spectre_scanner;

class spectre_driver : public dialect_driver {
public:
    spectre_driver();
    spectre_driver(granite::ast::node* node, granite::parser::parser_base* framework_parser);
    ~spectre_driver() override;

    // A failure of the scanner (a token longer than its buffer) throws scanner_failure, after
    // the scanner and the parser are gone.
    [[nodiscard]] bool parse_stream(std::istream& in, std::string const& name) override;
    // A file that cannot be read is an error ("PARSER-4"), not an empty netlist.
    [[nodiscard]] bool parse_file(std::string const& path);

    // The reports of the base, counted, so that a statement knows whether it caused one.
    void error(location const& where, std::string const& message);
    void context_error(location const& where, std::string const& message);
    using dialect_driver::context_warning;
    using dialect_driver::error;

    // Marks the start of a statement: saw_error then tells whether an error was reported since.
    void start_statement() { errors_at_statement_ = errors_; }
    [[nodiscard]] bool saw_error() const { return errors_ != errors_at_statement_; }
    [[nodiscard]] std::uint64_t error_count() const { return errors_; }

    // Blanks removed; a leading "#", "%" or quote (with the last character), or enclosing
    // braces, removed; then a trailing apostrophe; then a "w" between a non-letter and ":" put
    // in parentheses (c?w:d reads c?(w):d).
    void prepare_expression(std::string& text) override;
    // Cut just after the first scale letter (true), else after the leading run of digits, ".",
    // "-" and "+" (false).
    bool prepare_number(std::string& text) override;
    // As prepare_number, the leading run may also hold "e" and "E".
    void prepare_exp_number(std::string& text) override;

    // The class of a statement's master word: "analysis", "control", "analogmodel" or
    // "discover" (a device, model or subcircuit found later).
    [[nodiscard]] static std::string check_for_master_variant(std::string const& word);
    // The rewriting of an instance into the native shape, by its master: ports and resistors
    // here; the masters without a translator (sources, controlled sources) stay as written.
    void prepare_instance(granite::ast::node* instance, location const& where);
    void instance_translation(location const& where, std::string const& master,
                              granite::ast::node* instance);
    // Ports: the parameters of the "port" entries renamed (mag -> acmag, phase -> acphase), a
    // "type" other than "dc" warned about, every other parameter but the unit dropped.
    void prepare_port(location const& where, granite::ast::node* instance);
    // N-ports: the count of the line's nodes, which the element reads as two a port.
    void prepare_nport(granite::ast::node* instance);
    // Resistors: renamed or warned about by the "resistor" entries (there are none), never
    // removed.
    void prepare_resistor(location const& where, granite::ast::node* instance);

    // Independent sources ("vsource", "isource"): "type=dc" removed; a waveform type of the
    // table gives the waveform function (evSpecialFunction, last child) with the translated
    // parameters.
    void prepare_independent_source(location const& where, granite::ast::node* instance);
    void translate_special_function(location const& where, std::string const& type,
                                    granite::ast::node* instance);
    // The points of a pwl source ("wave", periodic after "pwlperiod").
    void extract_pwl_waveform(location const& where, granite::ast::node const* instance,
                              granite::ast::node* waveform);
    // The arguments "sin" and "pbit" need beyond the translated ones.
    void post_process_special_function(location const& where, std::string const& function,
                                       granite::ast::node* waveform);
    // Controlled sources: the linear form (the gain as "coeff"), the table form of a "pwl"
    // parameter and the "pwl_smooth" form of max, min, abs and delta (nonlinear_<master>).
    void prepare_vcs(location const& where, std::string const& master,
                     granite::ast::node* instance);
    void prepare_ccs(location const& where, std::string const& master,
                     granite::ast::node* instance);
    // Polynomial controlled sources: nonlinear_<master without its p> with a "poly" function
    // of the control pins (pvcvs, pvccs) or the probes (pccvs, pcccs) and the coefficients; a
    // missing "coeffs" or "probes" is an error and leaves the instance as written.
    void prepare_pvcs(location const& where, std::string const& master,
                      granite::ast::node* instance);
    void prepare_pccs(location const& where, std::string const& master,
                      granite::ast::node* instance);
    // "probe" becomes "vctrl" (a text); the multi-probe parameters are refused (false).
    bool check_current_probe(location const& where, granite::ast::node* instance);

    // An options statement's "scale": one evScaleInstance per device kind (resistor, capacitor,
    // diode and the MOS kinds) naming its lengths and widths with the factor as written and its
    // areas with the factor's square. A factor that is not a positive finite number (or whose
    // square is not finite) is an error and appends nothing.
    void generate_instance_scales(granite::ast::node* parent, granite::ast::node const* value,
                                  location const& where);
    // An options statement's "scalem": one evScaleModel per device kind naming its scaled model
    // parameters, each with the factor's power (s as written, s^2, s^1.5, 1/s or 1/s^2). The
    // factor is checked as for the instance scales.
    void generate_model_scales(granite::ast::node* parent, granite::ast::node const* value,
                               location const& where);
    // The factor of a scale parameter: an error (false) when it is not a positive finite number
    // with a finite square and inverse square.
    bool read_scale(granite::ast::node const* value, location const& where, double& factor);
    // The number as "%.17g" prints it in the C locale.
    [[nodiscard]] static std::string format_17g(double value);

    // The longest bit pattern a repeated "bit" source builds.
    static constexpr std::uint64_t csMaxPatternBits = 10000000;

    // Whether a named value child of the node bears one of the names.
    [[nodiscard]] static bool has_child_params(granite::ast::node const* node,
                                               std::vector<std::string> const& names);
    // The value text of the first named value child of the name; empty when there is none.
    [[nodiscard]] static std::string get_child_param(granite::ast::node const* node,
                                                     std::string const& name);
    // The elements of the vector that the source named value holds, as named values of the
    // target in pairs: first + k = element i, second + k = element i + 1 (k counting from
    // start; one counter step between the two when the prefixes are equal).
    static void extract_vector_data(granite::ast::node const* source, granite::ast::node* target,
                                    std::string const& first, std::string const& second,
                                    std::uint64_t start);

    // Expression texts being joined: an operator's evExpressionValue holds its text here until
    // the value is used (finish_value), so that a long expression is joined and prepared in
    // time linear in its length.
    void set_pending_text(granite::ast::node const* value, std::string text) {
        pending_[value] = std::move(text);
    }
    // The pending text of the value (moved out), or false when it has none.
    [[nodiscard]] bool take_pending_text(granite::ast::node const* value, std::string& text);
    // A value node freed while its text was pending.
    void forget_value(granite::ast::node const* value) {
        if (!pending_.empty())
            pending_.erase(value);
    }
    // Characters copied while expressions were joined and prepared (for the tests of their
    // cost).
    void count_expression_work(std::uint64_t characters) { expression_work_ += characters; }
    [[nodiscard]] std::uint64_t expression_work() const { return expression_work_; }

    // ---- Translation table ------------------------------------------------------------------
    // For each waveform kind ("pulse", "pwl", "sine", "exp", "bit") and element kind ("port",
    // the linear and the polynomial controlled sources): Spectre parameter name -> native name
    // or one of the action words "voltaic::not_support", "voltaic::ignore",
    // "voltaic::ignore_silent", "voltaic::check_value", "voltaic::skip". Built once while the
    // plug-in loads, read-only afterwards; names compare exactly.
    using translation_map = std::map<std::string, std::map<std::string, std::string>>;
    // Builds the table (a second call assigns the same entries again) and returns it.
    static translation_map const* init_translation_map();
    static translation_map const& csTransMap;
    // (true, target) when the key has an entry for the name, else (false, name).
    [[nodiscard]] static std::pair<bool, std::string> translate_param(std::string const& key,
                                                                      std::string const& name);
    [[nodiscard]] static bool has_translate_entry(std::string const& key);

    // The scanner of the parse under way (null outside a parse).
    [[nodiscard]] spectre_scanner* get_scanner() const { return scanner_; }

private:
    spectre_scanner* scanner_ = nullptr;
    std::uint64_t errors_ = 0;
    std::uint64_t errors_at_statement_ = 0;
    std::unordered_map<granite::ast::node const*, std::string> pending_;
    std::uint64_t expression_work_ = 0;
};

} // namespace granite_parser_implementation
