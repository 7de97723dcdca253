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
#include "voltaic/output/direct_reader.h"
#include "voltaic/output/output_parameter.h"
#include "voltaic/output/vavo_results.h"

#include <cstdint>
#include <limits>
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
// resistor the device and the reader of its current, resolved once when the table is filled.
// A point reads the solution of the collection's point record directly and runs the records
// in one loop, without a measure, a cell or a device extractor per net and resistor.
//
// Every record of a table sees the same sweep values, so the window (its start, the last
// point, the span) is kept once for all nets and once for all resistors, and each record keeps
// running trapezoid areas rather than running means: a point costs no division, and the means
// are formed once, when the table is finalised. Means so formed differ from those of a
// measure_vavo in the last bits only (a few units of rounding over the sums); every other field
// of a fired record is the one measure_vavo would give.
//
//   auto* t = new measure_vavo_table(&point_nodes);  // the record send_results points at
//   t->add_net("out", index);
//   t->add_resistor("r1", "in", "out", device, current);
class VOLTAIC_SOLVER_API measure_vavo_table : public measure {
public:
    explicit measure_vavo_table(node_results const* point_nodes);
    measure_vavo_table(measure_vavo_table const&) = default;
    measure_vavo_table& operator=(measure_vavo_table const&) = delete;
    ~measure_vavo_table() override;

    void add_net(std::string const& net, std::uint64_t index);
    // current: a real output (return type 1 or 2) of the device's kind.
    void add_resistor(std::string const& resistor, std::string const& pos, std::string const& neg,
                      devices::device* device, output_parameter const* current);

    // One sample of every record at the point's last sweep value; a point without solver
    // results or sweep values adds nothing.
    [[nodiscard]] granite::status evaluate(sweep_point const& point) override;
    // Closes every record and fires "output::vavo_results" for each, nets first, in the order
    // they were added; with no subscriber, or when no point was sampled, nothing is fired.
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    [[nodiscard]] measure* copy() const override;
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    // The records: names, pins and type from the start, the summary itself once finalised.
    [[nodiscard]] std::vector<vavo_results> const& net_records() const { return nets_; }
    [[nodiscard]] std::vector<vavo_results> const& resistor_records() const { return resistors_; }

private:
    using plain_function = double (*)(devices::device const&, solver::results const&);

    // The reader of a resistor's current, taken out of its holder once: the kind's direct form
    // of a plain function, the plain function, a function object, or (named readers) the
    // general call.
    struct resistor_source {
        direct_real_reader direct;
        devices::device* device = nullptr;
        output_parameter const* current = nullptr;
        plain_function function = nullptr;
        real_reader const* reader = nullptr;
    };

    // The window shared by the records of one group: the first point's sweep value, the last
    // point's, and the span the records' areas were last summed over.
    struct window {
        bool started = false;
        bool done = false;
        double startx = 0.0;
        double prevx = 0.0;
        double area_span = 0.0;
    };

    // The running sums of a group, one contiguous column per field, which a point's one pass
    // runs along. Until the first span (area_span 0) an area holds the first sample's value
    // itself, as the mean it stands for.
    struct net_columns {
        std::vector<double> square_area;
        std::vector<double> area;
        std::vector<double> prevy;
        std::vector<double> max;
        std::vector<double> max_at;
        std::vector<double> min;
        std::vector<double> min_at;
    };
    struct resistor_columns {
        std::vector<double> square_area;
        std::vector<double> area;
        std::vector<double> positive_area;
        std::vector<double> negative_area;
        std::vector<double> prevy;
        std::vector<double> max;
        std::vector<double> max_at;
        std::vector<double> value;          // a point's currents, the next point's prevy
        std::vector<std::size_t> crossings; // the records whose segment crosses zero
    };
    // How each resistor's current is read at a point: (s[first] - s[second]) * factor from
    // copies of the kind's direct form, or through its reader. The copies are taken
    // again whenever the devices have been set up again (direct_reader_epoch moved), so a new
    // temperature or multiplicity is seen from the next point on.
    struct resistor_rows {
        std::vector<std::uint64_t> first;
        std::vector<std::uint64_t> second;
        std::vector<double> factor;      // 0 for the others, with both nodes 0
        std::vector<std::size_t> opaque; // the rows read through their reader
        std::uint64_t epoch = 0;
        bool taken = false;
    };

    void sample_nets(double x, double const* solution);
    void sample_resistors(double x, solver::results const& solved);
    // Resolves the direct forms again and copies their factors and nodes.
    void take_resistor_rows();
    [[nodiscard]] double resistor_current(resistor_source const& s,
                                          solver::results const& solved) const;
    // Writes a group's summaries into its records.
    void close_nets();
    void close_resistors();

    node_results const* point_nodes_ = nullptr;
    std::vector<std::uint64_t> net_index_;
    std::vector<vavo_results> nets_;
    net_columns net_sums_;
    window net_window_;
    std::vector<resistor_source> resistor_sources_;
    resistor_rows resistor_rows_;
    std::vector<vavo_results> resistors_;
    resistor_columns resistor_sums_;
    window resistor_window_;
};

} // namespace voltaic::output
