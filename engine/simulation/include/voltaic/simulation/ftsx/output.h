// The in-memory result receiver of the FTSX interface: it subscribes to the engine's result
// events like an output plug-in, names every saved quantity after the analysis's header,
// keeps one value per point for each quantity, records the position of every sweep point
// under a key made of its sweep values, and gathers error messages as text.
//
//   voltaic::ftsx::output receiver;          // connects on construction
//   ... run an analysis ...
//   if (receiver.has_signal("v(out)")) auto const& v = receiver.get_data("v(out)");
//   std::string const errors = receiver.get_error_string();   // and empties the buffer
//
// The data describe the last analysis: every "output::analysis_begin" starts over. No lock:
// the engine fires these events one at a time.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/output/output_id.h"

#include "osprey/event/tracker.h"

#include <boost/any.hpp>

#include <complex>
#include <cstdint>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace osprey::output {
class packet;
}
namespace voltaic::output {
class analysis_results;
class device_results;
class header;
class measure_results;
class node_results;
class sweep_point;
} // namespace voltaic::output

namespace voltaic::ftsx {

// A signal the receiver cannot give in the asked form (unknown name, or no values of that kind).
class VOLTAIC_SOLVER_API invalid_signal : public std::runtime_error {
public:
    explicit invalid_signal(std::string const& name);
    [[nodiscard]] std::string const& get_signal() const { return signal_; }

private:
    std::string signal_;
};

class VOLTAIC_SOLVER_API output : public osprey::event::tracker {
public:
    output();
    output(output const&) = delete;
    output& operator=(output const&) = delete;
    ~output() override;

    [[nodiscard]] std::vector<double> const& get_sweep_values() const { return sweep_values_; }
    [[nodiscard]] std::map<std::string, std::uint64_t> const& get_sweep_order() const {
        return sweep_order_;
    }
    // The messages collected since the last call; the buffer is emptied.
    [[nodiscard]] std::string get_error_string() const;
    [[nodiscard]] bool has_signal(std::string const& name) const {
        return signals_.count(name) != 0;
    }
    // invalid_signal when the name is unknown or its quantity has no values of that kind.
    [[nodiscard]] std::vector<double> const& get_data(std::string const& name) const;
    [[nodiscard]] std::vector<std::complex<double>> const&
    get_data_complex(std::string const& name) const;

    // The key of a sweep point: each value in 17 significant digits followed by "/".
    [[nodiscard]] static std::string sweep_key(std::vector<double> const& values);
    // One value of a key ("%.17g"; "nan", "-nan", "inf", "-inf").
    [[nodiscard]] static std::string key_text(double value);

    // ---- event handlers -------------------------------------------------------------------
    void analysis_begin();
    void write_headers(voltaic::output::header const& h);
    void sweep_point_begin(voltaic::output::sweep_point const& point);
    void node_results(voltaic::output::node_results const& r);
    void device_results(voltaic::output::device_results const& r);
    void analysis_results(voltaic::output::analysis_results const& r);
    void measure_results(voltaic::output::measure_results const& r);
    void fatal(osprey::output::packet const& p);
    void error(osprey::output::packet const& p);
    void error_string(std::string const& text);

private:
    void message(char const* prefix, osprey::output::packet const& p);
    [[nodiscard]] voltaic::output::result_id const& signal_id(std::string const& name) const;

    std::map<std::string, voltaic::output::result_id> signals_;
    std::vector<double> sweep_values_;
    std::map<std::string, std::uint64_t> sweep_order_;
    std::map<voltaic::output::result_id, std::vector<double>> real_data_;
    std::map<voltaic::output::result_id, std::vector<std::complex<double>>> complex_data_;
    mutable std::ostringstream messages_;
};

} // namespace voltaic::ftsx
