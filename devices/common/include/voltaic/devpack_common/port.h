// The port "port": a voltage source of electromotive force E in series with its reference
// resistance r, between pins p and n, so that a load equal to r sees the nominal value
// ("dc", "acmag", the waveform) times the temperature factor. E is twice that (the value
// scale holds the factor 2). With I the branch unknown of "<name>.p" and the inner node
// "<name>.v" between the resistance and the source:
//
//   (1/r)·(V(p) - V(v)) leaves p,   I leaves v and enters n     (one instance)
//   V(v) - V(n) = E                                             (branch row, never scaled)
//
// The column and the conductance hold one instance and the base scales them by m once; the
// branch row stays 1. The resistance is noisy (4kT/r per instance) unless "noise" is 0.
// The port keeps its values in the voltage source's fields; its terminal is not held at E,
// so it answers no fixed-bias and constant-source queries.
#pragma once

#include "voltaic/devpack_common/export.h"
#include "voltaic/devpack_common/vsource.h"

#include <complex>
#include <cstdint>
#include <map>

namespace voltaic::plugin::device {

class DEVPACK_COMMON_API port : public vsource {
public:
    static constexpr char const* csType = "port";

    enum et_port_param : std::uint64_t {
        evPortR = 9,
        evPortNum = 10,
        evPortX = 11,
        evPortNoise = 12
    };
    enum et_slot : std::uint64_t { evP = 0, evN, evBranch, evInner };

    port();

    static void init_device();

    void check_topology(granite::circuit::topology::graph const& graph,
                        granite::circuit::topology::check& check) override;
    [[nodiscard]] std::uint64_t get_self_size() const override;
    [[nodiscard]] granite::circuit::parameter_table const* get_parameter_table() override;
    voltaic::devices::all_true_return preprocess(double temperature,
                                                 granite::circuit::flattened* circuit) override;
    void create_internal_nodes(granite::circuit::flattened* circuit) override;
    voltaic::devices::all_true_return get_stamp(voltaic::solver::stamps& store,
                                                granite::circuit::flattened* circuit) override;
    // Scales the column and the conductance, never the branch row.
    double apply_multiplicity_linear() override;
    void evaluate_noise(voltaic::solver::results const& results,
                        voltaic::devices::device_input const& input) override;
    void stamp_tran_noise(voltaic::solver::stamps& store) override;
    [[nodiscard]] bool is_constant_source_on_net(granite::circuit::id const& net) const override;
    void get_fixed_bias(std::map<granite::circuit::id, double>& bias, std::int32_t& force) override;

    // The conductance slot: 1/r after preprocessing, times m once stamped.
    [[nodiscard]] double conductance() const { return port_value_; }
    [[nodiscard]] double value_scale() const { return temperature_factor_; }

    struct output_funcs {
        static double get_voltage(voltaic::devices::device const& d,
                                  voltaic::solver::results const& r);
        static double get_current(voltaic::devices::device const& d,
                                  voltaic::solver::results const& r);
        static double get_reverse_current(voltaic::devices::device const& d,
                                          voltaic::solver::results const& r);
        static double get_power(voltaic::devices::device const& d,
                                voltaic::solver::results const& r);
        static double get_temperature(voltaic::devices::device const& d,
                                      voltaic::solver::results const& r);
        static double get_tk(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static double get_vt(voltaic::devices::device const& d, voltaic::solver::results const& r);
        static std::complex<double> get_complex_voltage(voltaic::devices::device const& d,
                                                        voltaic::solver::results const& r);
        static std::complex<double> get_complex_current(voltaic::devices::device const& d,
                                                        voltaic::solver::results const& r);
        static std::complex<double> get_complex_reverse_current(voltaic::devices::device const& d,
                                                                voltaic::solver::results const& r);
        static std::complex<double> get_complex_power(voltaic::devices::device const& d,
                                                      voltaic::solver::results const& r);
    };
    struct noise {
        static double get_th_i(voltaic::devices::device const& d,
                               voltaic::solver::results const& r);
        static double get_th_v(voltaic::devices::device const& d,
                               voltaic::solver::results const& r);
        static double get_total(voltaic::devices::device const& d,
                                voltaic::solver::results const& r);
    };

private:
    [[nodiscard]] bool noisy() const { return !(params_[evPortNoise] == 0.0); }

    double column_ = 1.0; // the branch current's entries in the terminal rows, one instance
};

} // namespace voltaic::plugin::device
