// Bit-pattern waveforms of the independent sources: a sequence of bits, from a pattern text or a
// bit file, played as a two-level signal with one bit every bittime after a delay td, once or
// repeated. The ebit moves between the levels with exponential edges, the pbit with linear
// ramps; in Spectre statements the pbit centres every ramp on its bit boundary.
//
// An edge towards the next bit's level starts td01 (rising) or td10 (falling) after the start of
// the bit before the change. Edge times not given take the transient's print step when its
// breakpoints are collected.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/sources/function.h"

#include <cstdint>
#include <vector>

namespace voltaic::devices {

// What both bit waveforms hold and read.
class VOLTAIC_SOLVER_API function_bit : public function {
public:
    enum et_present : std::uint32_t {
        evV0 = 0x01,
        evV1 = 0x02,
        evTd01 = 0x04,
        evTd10 = 0x08,
        evEdge01 = 0x10,
        evEdge10 = 0x20,
    };

    [[nodiscard]] double get_delay() override;
    [[nodiscard]] double get_max() override;
    // A bittime of 0 or below (or NaN) is refused with FUNCTION-31 (device, BITTIME, value): the
    // sequence could not advance.
    [[nodiscard]] bool check_error(std::string const& device_name,
                                   granite::language::et_id dialect) override;
    [[nodiscard]] std::size_t get_func_mem_size() const override;

    double v0 = 0.0;
    double v1 = 0.0;
    double td01 = 0.0;    // s
    double td10 = 0.0;    // s
    double edge01 = 0.0;  // s: ebit time constant, pbit rise time
    double edge10 = 0.0;  // s: ebit time constant, pbit fall time
    double bittime = 0.0; // s
    double td = 0.0;      // s
    bool periodic = true;
    std::vector<std::uint64_t> bits;
    std::uint32_t present = 0;

protected:
    function_bit(et_type kind, char const* function_name, char const* rise_name,
                 char const* fall_name);
    // "file" or "pattern", then the levels and times; see the class comment.
    void init_function(granite::scope const& scope);
    // The bit after bit i: the first again at the end of a periodic sequence.
    [[nodiscard]] std::uint64_t next_bit(std::size_t i) const;
    // Fills edge times not given from the print step.
    void complete_edges(double print_step);

    char const* function_name_;
    char const* rise_name_;
    char const* fall_name_;
};

class VOLTAIC_SOLVER_API function_ebit : public function_bit {
public:
    static function* create_function(granite::circuit::expansion::function const& record,
                                     granite::circuit::flattened& circuit);
    function_ebit();
    explicit function_ebit(granite::circuit::expansion::function const& record);

    void get_breakpoints(analysis::breakpoints& list, device_input const& input,
                         granite::circuit::id const& owner) override;
    [[nodiscard]] double eval(double time) override;
    using function::eval;
    // The exact slope of the edge at t; h is not used.
    [[nodiscard]] double get_dvdt(double t, double h) override;
    [[nodiscard]] std::size_t get_self_size() const override;
};

class VOLTAIC_SOLVER_API function_pbit : public function_bit {
public:
    static function* create_function(granite::circuit::expansion::function const& record,
                                     granite::circuit::flattened& circuit);
    function_pbit();
    explicit function_pbit(granite::circuit::expansion::function const& record);

    // Spectre statements centre the ramps on the bit boundaries; then the base check.
    [[nodiscard]] bool check_error(std::string const& device_name,
                                   granite::language::et_id dialect) override;
    void get_breakpoints(analysis::breakpoints& list, device_input const& input,
                         granite::circuit::id const& owner) override;
    [[nodiscard]] double eval(double time) override;
    using function::eval;
    // The slope of the ramp followed at t (0 outside ramps); h is not used.
    [[nodiscard]] double get_dvdt(double t, double h) override;
    [[nodiscard]] std::size_t get_self_size() const override;

    // The value x (s) into the sequence, within the sequence.
    [[nodiscard]] double eval_single_bit(double x);
    // u (s) into the bit with the given bits.
    [[nodiscard]] double eval_single_bit_voltaic(double u, std::uint64_t current,
                                                 std::uint64_t next);
    [[nodiscard]] double eval_single_bit_spectre(double u, std::uint64_t previous,
                                                 std::uint64_t current, std::uint64_t next);
    void add_breakpoint_voltaic(analysis::breakpoints& list, granite::circuit::id const& owner,
                                double e, std::uint64_t current, std::uint64_t next) const;
    void add_breakpoint_spectre(analysis::breakpoints& list, granite::circuit::id const& owner,
                                double e, std::uint64_t previous, std::uint64_t current,
                                std::uint64_t next) const;

    std::int32_t spectre_mode = 0;
    double slope = 0.0; // V/s of the ramp the last evaluation followed

private:
    // The line from (t0, y0) to (t1, y1) at u, remembering its slope.
    double ramp(double u, double t0, double y0, double t1, double y1);
};

} // namespace voltaic::devices
