// A flag that turns from 0 to 1 once the peaks of a ringing signal (its upper envelope) have
// stayed inside a band of "height" for a "width" of time, published at every point as a column
// of its own and in the cell of the measure's own name. The envelope is searched over a sliding
// buffer of samples (measure_utils); "tmin" is the shortest ripple period, "tmax" how far from
// the last envelope point a maximum near the buffer's edge still counts. Without them, tmin,
// tmax and width follow the analysis's stop time (0.05 %, 2 %, 1 %) and height is 0.01.
//
//   .MEASURE ok function=settleflag args={sig=v(out) tmin=0.5u tmax=2u width=5u height=0.01}
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/measures/measure_func.h"
#include "voltaic/measures/measure_utils.h"

#include <granite/params/expression_value.h>

#include <bitset>

namespace granite {
class scope;
}

namespace voltaic::output {

class VOLTAIC_SOLVER_API measure_settleflag : public measure_func {
public:
    // The parameters' indexes.
    enum et_param : std::size_t { evTmin = 0, evTmax = 1, evWidth = 2, evHeight = 3 };

    explicit measure_settleflag(std::string measure_name = {})
        : measure_func(std::move(measure_name), 1, "settleflag") {}
    measure_settleflag(measure_settleflag const&) = default;
    measure_settleflag& operator=(measure_settleflag const&) = delete;
    ~measure_settleflag() override;

    // The function storage, then resolve_settleflag_storage.
    void resolve_storage(measurements& store) override;
    // The run identifier and, when output, one column ("settle flag" by default).
    void get_headers(header& h, osprey::id const& run) override;
    void get_values(measure_values& values) override;
    [[nodiscard]] measure* copy() const override { return new measure_settleflag(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;
    [[nodiscard]] granite::status evaluate_standby_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_end_func(sweep_point const& point) override;
    // The cell of the measure's own name (0), a recurring window that never stops counting,
    // the parameters given as expressions evaluated once (a value not above 0 gives way to
    // the default), and the analysis's "tstop" (MEASUREMENT-2 and invalid_measure_
    // initialization when the analysis has none).
    virtual void resolve_settleflag_storage(measurements& store);

    // "args_width", "args_height", "args_tmax", "args_tmin": numbers, or expressions kept as
    // their text until resolution.
    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    // The parameter's given value, or its default; an index above 3 throws std::out_of_range.
    [[nodiscard]] double get_param(std::size_t index) const;
    // Adds the point's sample and advances the envelope.
    void check_envelope(sweep_point const& point);
    // The envelope points of the last width spread by less than height.
    [[nodiscard]] bool check_settle() const;

    granite::expression_value* result_cell = nullptr; // the store's; null until resolved
    measure_sample_buffer sample_buffer;
    granite::expression_value tmin;
    granite::expression_value tmax;
    granite::expression_value width;
    granite::expression_value height;
    measure_sample previous_envelope;
    double stop_time = 0.0;
    measure_sample_buffer envelope_points;
    bool settled = false;
    std::bitset<4> given_parameters;

private:
    [[nodiscard]] granite::expression_value& param(std::size_t index);
    [[nodiscard]] granite::expression_value const& param(std::size_t index) const;
    // Advances the envelope and raises the flag when it has settled.
    void advance(sweep_point const& point);
};

} // namespace voltaic::output
