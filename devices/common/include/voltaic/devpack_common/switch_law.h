// The resistance law both switches share, given a control c (a voltage for vswitch, a branch
// current for iswitch) and the model card's seven values.
//
//   smooth law (no vt on the card): ron beyond von, roff beyond voff, and between them
//       R = exp(L + 3Q·x/(2d) − 2Q·x³/d³), x = c − (von + voff)/2, d = von − voff,
//       L = ln(ron·roff)/2, Q = ln(ron/roff): continuous in R and in dR/dc;
//   threshold law (vt on the card): on at c ≥ vt + vh, off below vt − vh, decided only at
//       accepted time points; R then ramps linearly to the new level, starting td after the
//       change and lasting the transient's tstep. The crossing detectors, fed from the event
//       checks only, make the engine place a point at each threshold crossing.
//
// The restart record of the threshold law (8-byte little-endian words): on (0/1), delay,
// rise, fall, n, n pairs (time, R), then the two detectors' 19-word records.
#pragma once

#include "voltaic/devpack_common/export.h"

#include <voltaic/devices/device_event_handler.h>
#include <voltaic/devices/device_transition.h>
#include <voltaic/devices/visitor_returns.h>

#include <granite/circuit/flattened/id.h>

#include <cstdint>
#include <string>

namespace granite::circuit {
class model;
}
namespace voltaic::devices {
class device_input;
class device_output;
} // namespace voltaic::devices

namespace voltaic::plugin::device {

// Model ids of both switch kinds (vswitch names; iswitch has ion, ioff, it, ih).
enum et_switch_model : std::uint64_t {
    evSwRon = 0,
    evSwRoff,
    evSwOn,
    evSwOff,
    evSwThreshold,
    evSwHysteresis,
    evSwDelay,
    evSwModelCount
};

struct DEVPACK_COMMON_API switch_values {
    double ron = 1.0;
    double roff = 1e6;
    double on = 1.0;  // von / ion
    double off = 0.0; // voff / ioff
    double threshold = 0.0;
    double hysteresis = 0.0;
    double delay = 0.0;
};

class DEVPACK_COMMON_API switch_law {
public:
    // The card's values, given or default; the defaults of the kind without a card.
    static switch_values read(granite::circuit::model const* card, switch_values const& defaults);

    // Derives the smooth-law constants and the law from the card.
    void preprocess(switch_values const& v, bool threshold_given);

    // R at the control; dr receives dR/dc (0 but inside the smooth ramp).
    double resistance(switch_values const& v, double c, voltaic::devices::device_input const& input,
                      double& dr);
    // The smooth ramp between the levels, clamped to [ron, roff].
    double get_transition_resist(switch_values const& v, double c, double& dr) const;

    // Threshold law only (the callers test threshold_mode).
    void check_event(switch_values const& v, double c, voltaic::devices::device_input const& input);
    void update_status(voltaic::devices::device_output& status,
                       granite::circuit::id const& owner) const;
    void accept_timepoint(switch_values const& v, double c,
                          voltaic::devices::device_input const& input);
    voltaic::devices::boundstep_return get_boundstep(voltaic::devices::device_input const& input,
                                                     granite::circuit::id const& owner) const;
    void reset_state();
    [[nodiscard]] std::string save() const;
    // False, with nothing changed, for a record that is not one of this law's.
    bool restore(std::string const& record);

    // R read from the history at t: linear between the points around t.
    [[nodiscard]] double history_resistance(double t) const;

    double log_mean_resistance = 0.0;
    double log_resistance_ratio = 0.0;
    double control_midpoint = 0.0;
    double control_span = 0.0;
    bool threshold_mode = false;
    bool is_on = false;
    voltaic::devices::device_transition transition;
    voltaic::devices::device_event_handler on_detector;  // while off: c − (vt + vh) rising
    voltaic::devices::device_event_handler off_detector; // while on: (vt − vh) − c rising

private:
    // The operating-point choice from the state and the thresholds; seeds the history.
    double operating_point_resistance(switch_values const& v, double c);
    void set_ramp_times(switch_values const& v, voltaic::devices::device_input const& input);
};

// The model checks both kinds run on their cards. names: the kind ("VSWITCH"), then the
// threshold, off and on parameter names ("VT", "VOFF", "VON") and the hysteresis one ("VH").
// A negative hysteresis warns (vswitch) or fails (iswitch, only with a threshold given).
DEVPACK_COMMON_API bool check_switch_model(granite::circuit::model& card,
                                           char const* const (&names)[5], bool strict_hysteresis);

} // namespace voltaic::plugin::device
