// The base of the dialect drivers: operations the grammar actions of every dialect call to
// bring token texts into the normal form later stages expect (numbers with their scale
// suffix, expressions without delimiters, measure names usable as identifiers, full analysis
// names) and to complete parse-tree nodes (the type of a model, the sweep of an analysis, the
// pin functions of an IBIS buffer). Text operations change their argument in place. A dialect
// driver may override any of them.
#pragma once

#include "granite/parser/export.h"

#include <string>

namespace granite::ast {
class node;
}

namespace granite::parser {

class GRANITE_PARSER_API driver_base {
public:
    // One parameter of an analysis statement as the grammar collects it.
    struct sweep_analysis_param {
        sweep_analysis_param();
        ~sweep_analysis_param();
        sweep_analysis_param(sweep_analysis_param const&) = delete;
        sweep_analysis_param& operator=(sweep_analysis_param const&) = delete;

        enum et_kind { evOption = 0, evSweepSetting = 1, evSweepVariable = 2, evSecondSweep = 3 };

        ast::node* node = nullptr; // a collector of the parameter's nodes; owned until merged
        std::string variable;
        int kind = evOption;
    };
    // What the parameters of one analysis statement accumulate into (nodes owned by the grammar).
    struct sweep_analysis_params {
        ast::node* options = nullptr;
        ast::node* sweep = nullptr;
        bool has_variable = false;
        ast::node* second_sweep = nullptr;
    };

    driver_base() = default;
    driver_base(driver_base const&) = delete;
    driver_base& operator=(driver_base const&) = delete;
    virtual ~driver_base();

    // Moves the parameter's nodes to the end of the target its kind names (options, sweep with
    // an evSweepVar for a variable, second sweep), creating the target when missing, and
    // deletes the parameter's collector. A parameter of another kind is left untouched.
    virtual void merge_sweep_analysis_param(sweep_analysis_params& params,
                                            sweep_analysis_param& param);
    // Lower case, blanks removed, enclosing "#...#", "%...%", quotes or braces removed.
    virtual void prepare_expression(std::string& text);
    // Enclosing quotes removed; \" becomes ".
    virtual void prepare_quoted_string(std::string& text);
    // A leading "=" removed, then enclosing quotes.
    virtual void prepare_regex(std::string& text);
    // Enclosing "%...%" removed.
    virtual void prepare_model_alias(std::string& text);
    // Lower case without blanks and parentheses; , + - / * written _ _plus_ _minus_ _div_ _mult_.
    virtual void prepare_measure_name(std::string& text);
    // Cuts what follows the number and its scale suffix ("10kohm" -> "10k", "1.5v" -> "1.5"; an
    // exponent is cut too). True when a scale letter remains.
    virtual bool prepare_number(std::string& text);
    // As prepare_number, keeping an exponent ("1e-3").
    virtual void prepare_exp_number(std::string& text);
    // Lower case; abbreviations of transient, distortion and noise become the full name.
    virtual void prepare_analysis_type(std::string& text);
    // Names the positional pins of an IBIS buffer by the functions of its kind.
    virtual void fix_ibis_buffer_pins(std::string const& kind, ast::node* pins);
    // Adds an evModelType "p" or "n" to a model node that has a "type" parameter but no type.
    virtual void extract_model_type(ast::node* model);

    // The scale letters of numbers.
    static constexpr char const* csScaleLetters = "fpnumkgtx";
};

} // namespace granite::parser
