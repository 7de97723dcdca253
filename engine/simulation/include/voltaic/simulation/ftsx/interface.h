// The FTSX interface: a program drives the engine step by step without result files. It loads
// a netlist into a simulation of its own, changes parameters, options and the temperature,
// defines extra sweeps, runs one analysis at a time and reads single signals back.
//
//   voltaic::ftsx::interface ftsx("", "");
//   auto [text, ok] = ftsx.load_netlist("amp.vlt");
//   ftsx.add_dc_sweep("param", "vdd", {1.0, 2.0});
//   std::tie(text, ok) = ftsx.run_dc("v1", {0.0, 0.5, 1.0});
//   std::vector<double> v;
//   std::tie(text, ok) = ftsx.get_dc("v(out)", v);   // v1 slowest, then vdd
//
// Every answer is a message text and a success flag; loading, setting and running answer with
// the error messages gathered since the last answer. The interactive mode (run) is not
// offered on this platform.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/simulation/ftsx/output.h"
#include "voltaic/simulation/simulation.h"
#include "voltaic/simulation/simulation_impl/sweep.h"

#include <complex>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace voltaic::simulation_impl {
class analysis;
}

namespace voltaic::ftsx {

class VOLTAIC_SOLVER_API interface {
public:
    using answer = std::pair<std::string, bool>;

    interface(std::string ftsx_name, std::string library_name);
    interface(interface const&) = delete;
    interface& operator=(interface const&) = delete;
    ~interface();

    // Prints that the mode is not supported here; 1.
    int run();

    answer load_netlist(std::string const& path);
    answer set_param(std::string const& name, double value);
    answer set_temp(double value);
    answer set_model_param(std::string const& model, std::string const& param, double value);
    answer set_paramset_param(std::string const& set, std::string const& param, double value);
    // Registers the option when there is none; false when the value cannot be set.
    answer set_option(std::string const& name, double value);
    // Not offered: always false with its fixed text; the number is not written.
    answer get_node_number(std::string const& node, std::uint64_t& number);

    // A point-list sweep ("param", "dev", "temp" or anything else: found by name) that
    // replaces every sweep of its name in the list, or is appended.
    answer add_dc_sweep(std::string const& kind, std::string const& name,
                        std::vector<double> const& values);
    answer add_ac_sweep(std::string const& kind, std::string const& name,
                        std::vector<double> const& values);
    answer add_noise_sweep(std::string const& kind, std::string const& name,
                           std::vector<double> const& values);

    answer run_dc(std::string const& swept, std::vector<double> const& values);
    answer run_ac(std::vector<double> const& frequencies);
    answer run_noise(std::string const& output_node, std::string const& reference_node,
                     std::string const& input_source, std::vector<double> const& frequencies);
    answer run_tran(double start, double stop, double step);

    answer get_tran(std::string const& signal, std::vector<double>& times,
                    std::vector<double>& values);
    // Appended to the vector, in the key order of the last swept run.
    answer get_dc(std::string const& signal, std::vector<double>& values);
    answer get_noise(std::string const& signal, std::vector<double>& values);
    answer get_ac(std::string const& signal, std::vector<std::complex<double>>& values);

    // The key list of every sweep-point combination, the first sweep varying slowest.
    void populate_sweep_order(simulation_impl::analysis const& request);
    void extract_sweep(std::uint64_t depth, std::uint64_t count,
                       std::vector<simulation_impl::sweep> const& sweeps,
                       std::string const& prefix);

    [[nodiscard]] std::vector<std::string> const& get_keys() const { return keys_; }
    [[nodiscard]] simulation& get_simulation() { return sim_; }
    [[nodiscard]] output& get_receiver() { return receiver_; }

private:
    static answer add_sweep(std::vector<simulation_impl::sweep>& list, std::string const& kind,
                            std::string const& name, std::vector<double> const& values);
    answer run_swept(simulation_impl::analysis& request, simulation_impl::sweep primary,
                     std::vector<simulation_impl::sweep> const& extra, bool keys);
    answer run_request(simulation_impl::analysis const& request);
    template <class T, class Get>
    answer get_swept(std::string const& signal, std::vector<T>& values, Get const& get);

    simulation sim_;
    output receiver_;
    std::string ftsx_name_;
    std::string library_name_;
    std::vector<simulation_impl::sweep> ac_sweeps_;
    std::vector<simulation_impl::sweep> dc_sweeps_;
    std::vector<simulation_impl::sweep> noise_sweeps_;
    std::vector<std::string> keys_;
};

} // namespace voltaic::ftsx
