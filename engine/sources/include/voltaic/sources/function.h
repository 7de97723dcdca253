// voltaic::devices::function: the base of every source function, the object that turns a time
// (independent sources) or control values (behavioural sources) into a value, its slope, the
// waveform's breakpoints and a step bound. Functions never see the matrix.
//
// Creation: the device base looks the statement's function-type name up in get_func_table()
// and calls the creator with the function record and the circuit; the creator reads the
// parameters from the record's own scope and returns the object even when reading failed
// (status bit evCreateFailed tells). The device then calls check_error and, when the function
// is usable, takes it (device::set_function_ptr).
//
// Independent sources: check_tran_init and get_breakpoints before a transient, then eval,
// get_dvdt and get_boundstep at the time points (time = analysis time + time shift).
// Behavioural sources: setup_control_inputs once, then eval_function / eval_function_rhs per
// Newton iteration, evaluate_ac per small-signal point, accept_timepoint per accepted point and
// eval_cross inside crossing searches.
#pragma once

#include "voltaic/base/export.h"

#include <granite/circuit/flattened/id.h>
#include <granite/language/id.h>
#include <granite/params/expression_value.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace granite {
class expression;
class scope;
class status;
} // namespace granite

namespace granite::circuit {
class flattened;
namespace expansion {
class function;
}
} // namespace granite::circuit

namespace voltaic::analysis {
class breakpoints;
}

namespace voltaic::devices {

class device_input;
class device_cross;
struct cross_xdata;

class VOLTAIC_SOLVER_API function {
public:
    // The kind, stored and read by number.
    enum et_type : std::int32_t {
        evPoly = 0,
        evPwl = 1,
        evPulse = 2,
        evSin = 3,
        evExp = 4,
        evAm = 5,
        evSffm = 6,
        evPbit = 7,
        evEbit = 8,
        evPspicePwl = 9,
        evLaplace = 10,
        evPwlTable = 11,
        evEquation = 12,
        evPwlSmooth = 13,
        evFftConv = 14,
        evReserved = 15,
        evIf = 16,
        evNone = 17,
    };
    // Bits of the status word.
    enum et_status : std::uint32_t {
        evSkipSlopeCheck = 0x01, // the voltage source may skip its slope-based step check
        evRuntimeValue = 0x02,   // the value depends on run-time quantities
        evCreateFailed = 0x04,   // a required parameter is missing or a file/table is invalid
        evOwnAc = 0x08,          // has its own small-signal evaluation (evaluate_ac)
        evNeedCross = 0x10,      // needs crossing detection of its control values
        evSourceScalable = 0x20, // may be scaled while the Newton solver steps the sources
        evControlFree = 0x40,    // the value does not depend on the control inputs
    };

    using value_array = std::shared_ptr<double[]>;
    using deriv_array = std::shared_ptr<granite::expression_value[]>;
    // A creator of the table: the function record and the circuit give a new function owned by
    // the caller, or null.
    using creator = function* (*)(granite::circuit::expansion::function const&,
                                  granite::circuit::flattened&);
    using func_table = std::map<std::string, creator>;

    function() = default; // kind evNone
    explicit function(et_type kind) : type(kind) {}
    function(function const&) = default;
    function& operator=(function const&) = default;

    // ---- virtual operations -------------------------------------------------------------------
    [[nodiscard]] virtual double get_period(); // -1: not periodic
    [[nodiscard]] virtual double get_delay();
    [[nodiscard]] virtual double get_max(); // largest magnitude the waveform reaches
    [[nodiscard]] virtual bool is_limited() const;
    // Adds the waveform's corner times (analysis time) for the run described by input.
    virtual void get_breakpoints(analysis::breakpoints& list, device_input const& input,
                                 granite::circuit::id const& owner);
    // (bounded, largest step in s).
    [[nodiscard]] virtual std::pair<bool, double> get_boundstep(device_input const& input);
    virtual void print_parameters() const;
    [[nodiscard]] virtual double eval(double time);
    [[nodiscard]] virtual double eval(std::vector<double> const& x);
    [[nodiscard]] virtual double integral(double x);
    // True when the parameters are unusable for the dialect (the subclass sends why).
    [[nodiscard]] virtual bool check_error(std::string const& device_name,
                                           granite::language::et_id dialect);
    [[nodiscard]] virtual bool need_cross() const;
    [[nodiscard]] virtual double get_result() const;
    [[nodiscard]] virtual double get_last_accepted_result() const;
    [[nodiscard]] virtual bool is_branch_changed() const;
    virtual void reset_history();
    virtual void setup_control_inputs(granite::status& status, value_array& values,
                                      deriv_array& derivs, std::vector<std::string>& voltage_names,
                                      std::vector<std::string>& current_names, device_cross& cross);
    [[nodiscard]] virtual double eval_function(device_input const& input, value_array const& values,
                                               deriv_array& derivs);
    [[nodiscard]] virtual double eval_function_rhs(device_input const& input,
                                                   value_array const& values);
    virtual void evaluate_ac(device_input const& input, deriv_array& a, deriv_array& b);
    virtual void accept_timepoint(double time, value_array const& values, double step,
                                  device_cross& cross);
    virtual void check_event();
    // Takes the values of a crossing test, evaluates and sets x.same_branch (device_cross's
    // search calls it with its working inputs).
    virtual void eval_cross(cross_xdata& x, double* values, granite::expression_value const& last);
    // Slope at time t (s) over a step h (s); the base takes a forward difference.
    [[nodiscard]] virtual double get_dvdt(double t, double h);
    // (value, flagged) at the start of a transient.
    [[nodiscard]] virtual std::pair<double, bool> check_tran_init(device_input const& input);
    [[nodiscard]] virtual std::size_t get_self_size() const;
    [[nodiscard]] virtual std::size_t get_func_mem_size() const;
    [[nodiscard]] virtual bool has_control_values() const;
    [[nodiscard]] virtual bool error_check();
    [[nodiscard]] virtual bool is_const_if() const;
    // The function whose root simple_newton seeks, and its derivative.
    [[nodiscard]] virtual double fx(double x);
    [[nodiscard]] virtual double dfdx(double x);
    virtual ~function();

    // ---- the function table -------------------------------------------------------------------
    // Fills csFuncTable with its rows when it is empty.
    static void init_func_table();
    static func_table const& get_func_table();

    // ---- control inputs -----------------------------------------------------------------------
    // Splits x(a) into a, x(a,b) into a and b, appending to names. A text without the
    // parentheses throws std::out_of_range.
    static void get_ctrl_info(std::string const& text, std::vector<std::string>& names);
    // v(...) gives "nv:" names, i(...) "bi:" names; only when both lists are still empty.
    // An empty text throws std::out_of_range.
    static void get_ctrl_info_from_string(std::string const& text,
                                          std::vector<std::string>& voltages,
                                          std::vector<std::string>& currents);
    // True when every current control names an element with a branch current; otherwise
    // "FUNCTION-11" (i(name), owner) for the first that does not.
    [[nodiscard]] bool check_control_source(std::vector<std::string> const& currents) const;
    // Appends the expression's unbound node voltages ("nv:" names) and branch currents ("bi:"
    // names) in the order its parameter table yields them; only when both lists are empty.
    static void get_ctrl_info_from_expression(granite::expression& e,
                                              std::vector<std::string>& voltages,
                                              std::vector<std::string>& currents);
    // Binds the expression's controls to new arrays of values (voltages first, then currents,
    // all 0) and, with derivatives, of derivative cells (derivative k of control k), appending the
    // names without their kind prefix to the output lists. Runs the derivative test first, so a
    // control-free expression gets evControlFree and no derivative binding.
    void setup_expression(granite::expression& e, std::vector<std::string> const& voltages,
                          std::vector<std::string> const& currents,
                          std::vector<std::string>& voltage_nodes,
                          std::vector<std::string>& current_elements, value_array& values,
                          deriv_array& derivs, bool with_derivatives);
    // Sets evControlFree when the expression has no controls or its derivatives with respect to
    // its count controls are all zero, at zero and, when values (the bound control slots) is
    // given, at further sample points (so that V(a)*V(b), flat at zero, keeps its derivatives).
    // Leaves derivatives off in that case; the slots are zero again on return.
    void check_expression_derivatives(granite::expression& e, std::size_t count,
                                      double* values = nullptr);

    // Appends one bit per character of a pattern of "0" and "1"; any other character empties
    // the bits and sends "FUNCTION-8" (pattern).
    static void read_bit_pattern(std::string const& pattern, std::vector<std::uint64_t>& bits);
    // Reads a bit file: lines trimmed, empty and "*" lines skipped, the first kept line opening
    // with "$", then "0" and "1" with blanks, "$" and "&" ignored. A missing file sends
    // "FUNCTION-5" (name), an unreadable one or a bad character "FUNCTION-6" (name), a missing
    // "$" "FUNCTION-10" ("$", name); each failure leaves the bits empty.
    static void read_bit_file(std::string const& file_name, std::vector<std::uint64_t>& bits);
    // The path a waveform or bit file named in a netlist is read from: an absolute name as it
    // stands; a relative one under csSourceDirectory when it exists there, else as given (the
    // working directory).
    [[nodiscard]] static std::string resolve_source_file(std::string const& name);

    // Newton iteration on fx/dfdx from start: (converged, root). A zero derivative stops the
    // steps and gives (false, x) after the ten iterations.
    [[nodiscard]] std::pair<bool, double> simple_newton(double start, double tolerance);

    et_type type = evNone;
    std::string owner_name; // the owning device; messages sent after creation carry it
    std::uint32_t status = 0;

protected:
    // Reads a real parameter of the record's own scope into value when it is present there
    // (true). A required one that is absent sends "FUNCTION-14" (NAME, FUNC) and sets
    // evCreateFailed; value keeps its default.
    bool read_param(granite::scope const& scope, std::string const& name, char const* function_name,
                    double& value, bool required);

public:
    static func_table csFuncTable;
    // The directory of the netlist, which relative names of waveform and bit files resolve
    // against first; empty: only the working directory.
    static std::string csSourceDirectory;
};

} // namespace voltaic::devices
