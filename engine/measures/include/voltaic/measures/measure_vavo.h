// The summary measure of one net's voltage or one resistor's current (the "vavo" run option):
// a function measure whose every point counts (no trigger, no window), feeding the sweep value
// and the signal into its vavo_results; at the end of the analysis it closes the record and
// publishes it with "output::vavo_results". It adds no output column and sends no other result.
//
//   auto* m = new measure_vavo;                 // the output collection sets it up
//   m->set_name("vavo node out");
//   m->set_signal_expression("v(out)");
//   m->results.name = "out";                    // type 0 a net, 1 a resistor (pos, neg)
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/measures/measure_func.h"
#include "voltaic/output/vavo_results.h"

namespace voltaic::output {

class VOLTAIC_SOLVER_API measure_vavo : public measure_func {
public:
    measure_vavo() = default;
    measure_vavo(measure_vavo const&) = default;
    measure_vavo& operator=(measure_vavo const&) = delete;
    ~measure_vavo() override;

    // One sample (last sweep value, signal value) into the record, whose window starts at the
    // first point's sweep value; always succeeds.
    [[nodiscard]] granite::status evaluate(sweep_point const& point) override;
    // Closes the record and fires "output::vavo_results", whatever the output flag.
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    void get_headers(header& h, osprey::id const& run) override;
    [[nodiscard]] measure* copy() const override;
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }

    vavo_results results;
};

} // namespace voltaic::output
