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
#include "voltaic/output/output_parameter.h"
#include "voltaic/output/vavo_results.h"

#include <cstdint>
#include <string>
#include <vector>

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

namespace voltaic::output {

class node_results;

// All the summaries of one real analysis in one measure: per net its solution index, per
// resistor the device and the output quantity of its current, resolved once when the table is
// filled, and the records side by side. A point reads the solution of the collection's point
// record directly and runs the records in one loop, without a measure, a cell or a device
// extractor per net and resistor; the records and what is fired at the end are those of one
// measure_vavo per net and resistor.
//
//   auto* t = new measure_vavo_table(&point_nodes);  // the record send_results points at x
//   t->add_net("out", index);
//   t->add_resistor("r1", "in", "out", device, current);
class VOLTAIC_SOLVER_API measure_vavo_table : public measure {
public:
    explicit measure_vavo_table(node_results const* point_nodes);
    measure_vavo_table(measure_vavo_table const&) = default;
    measure_vavo_table& operator=(measure_vavo_table const&) = delete;
    ~measure_vavo_table() override;

    void add_net(std::string const& net, std::uint64_t index);
    void add_resistor(std::string const& resistor, std::string const& pos, std::string const& neg,
                      devices::device* device, output_parameter const* current);

    // One sample of every record at the point's last sweep value; a point without solver
    // results or sweep values adds nothing.
    [[nodiscard]] granite::status evaluate(sweep_point const& point) override;
    // Closes every record and fires "output::vavo_results" for each, nets first, in the order
    // they were added; with no subscriber nothing is fired.
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    [[nodiscard]] measure* copy() const override;
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    [[nodiscard]] std::vector<vavo_results> const& net_records() const { return nets_; }
    [[nodiscard]] std::vector<vavo_results> const& resistor_records() const { return resistors_; }

private:
    struct resistor_source {
        devices::device* device = nullptr;
        output_parameter const* current = nullptr;
    };

    node_results const* point_nodes_ = nullptr;
    std::vector<std::uint64_t> net_index_;
    std::vector<vavo_results> nets_;
    std::vector<resistor_source> resistor_sources_;
    std::vector<vavo_results> resistors_;
};

} // namespace voltaic::output
