// The SPICE polynomial source: the output as a polynomial in one or more controls, each the
// voltage between two nodes or the current of a named source. Coefficient k multiplies the k-th
// term of the SPICE term order: the constant, then every term of degree 1, 2, ... with, within a
// degree, the exponent vectors in decreasing lexicographic order (x1 before x2, x1^2 before
// x1*x2). With each value it gives the partial derivative with respect to every control.
//
// A nonlinear capacitor also uses the one-dimensional form on its own: default construction,
// coefficients appended lowest power first, then eval(x), deriv(x) and integral(x).
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/sources/function.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace voltaic::devices {

class VOLTAIC_SOLVER_API function_poly : public function {
public:
    static function* create_function(granite::circuit::expansion::function const& record,
                                     granite::circuit::flattened& circuit);

    function_poly(); // kind none, dimension 1, no coefficients
    explicit function_poly(granite::circuit::expansion::function const& record);

    // "dimension", "num_coeff", "p0" .. "p<num_coeff-1>" and per control "ctrl<i>" (a source)
    // or "ctrl<i>p" and "ctrl<i>n" (two nodes). A missing coefficient sends FUNCTION-14 and
    // sets evCreateFailed; nothing is read without "dimension".
    void init_function(granite::circuit::expansion::function const& record);

    void print_parameters() const override;
    // One-dimensional forms: value, derivative and integral (constant 0) of sum p_k x^k.
    [[nodiscard]] double eval(double x) override;
    [[nodiscard]] double deriv(double x) const;
    [[nodiscard]] double integral(double x) override;
    // The value at a point given per control; the vector form checks its indices.
    [[nodiscard]] double eval(double const* x);
    [[nodiscard]] double eval(std::vector<double> const& x) override;
    // The partial derivative with respect to control c at x.
    [[nodiscard]] double deriv(double const* x, std::size_t c);
    [[nodiscard]] double deriv(std::vector<double> const& x, std::size_t c);
    // A dimension below 1 is refused with FUNCTION-31 (device, DIMENSION, value).
    [[nodiscard]] bool check_error(std::string const& device_name,
                                   granite::language::et_id dialect) override;
    // Node controls first (positive then negative node), then source controls; status state 2
    // when they do not make up the dimension.
    void setup_control_inputs(granite::status& status, value_array& values, deriv_array& derivs,
                              std::vector<std::string>& voltage_names,
                              std::vector<std::string>& current_names,
                              device_cross& cross) override;
    [[nodiscard]] double eval_function(device_input const& input, value_array const& values,
                                       deriv_array& derivs) override;
    [[nodiscard]] double eval_function_rhs(device_input const& input,
                                           value_array const& values) override;
    [[nodiscard]] std::size_t get_self_size() const override;
    [[nodiscard]] std::size_t get_func_mem_size() const override;

    // Advances the exponent vector e of dimension n to the next term of the SPICE order.
    static void eval_next_power(int* e, int n);
    // x^m: products up to m = 4, exp(m ln|x|) with the sign of x^m above.
    [[nodiscard]] static double eval_term(double x, int m);

    std::vector<double> coefficients;
    std::int32_t dimension = 1;
    std::int32_t num_coeff = 0;
    std::unique_ptr<int[]> exponents;         // the term walk's working vector, one per dimension
    std::vector<std::string> node_controls;   // positive then negative node per voltage control
    std::vector<std::string> source_controls; // the controlling source per current control
    std::vector<bool> control_kinds;          // per control in order: true a current control

private:
    // The point per control from the control values: node controls read the pairs at the front
    // (the source lays all node values first), current controls the values after them.
    void gather(double const* values);
    std::vector<double> point_;
};

} // namespace voltaic::devices
