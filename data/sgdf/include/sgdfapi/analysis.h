// One chart of an SDF file: its signals by name, its axis settings and its colour cycle.
#pragma once

#include "sgdfapi/export.h"
#include "sgdfapi/signal.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

namespace sgdfapi {

class SGDF_API analysis {
public:
    enum et_anal_type { ea_ac = 1, ea_dc = 2, ea_op = 3, ea_transient = 4 };
    enum et_sweep_type { es_linear = 1, es_octave = 2, es_decade = 3 };

    // An operating point is a table, everything else an XY chart.
    void set_anal_type(et_anal_type type);
    // Octave and decade sweeps give a logarithmic X axis of base 8 and 10.
    void set_sweep_type(et_sweep_type type);
    // The signal stored under the name, inserted empty when absent.
    sgdfapi::signal& get_signal(std::string const& key);
    std::uint64_t get_total_points() const;
    // Writing does not advance the stored colour cycle, so every writing gives the same file.
    void write_chart_setup(std::ostream& out) const;
    void write_data(std::ostream& out) const;

    std::map<std::string, sgdfapi::signal> signals;
    std::string name;
    std::string chart_type = "XY Scatter";
    std::string x_unit = "n/a";
    std::string x_label = "n/a";
    color colors;
    std::int32_t chart_view = 4;
    std::int32_t scale_mode = 0;
    std::int32_t log_base = 10;
};

} // namespace sgdfapi
