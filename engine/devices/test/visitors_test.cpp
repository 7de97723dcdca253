// Device visitors run by the registry: the neutral answers of empty groups, one reset copy per
// container in the parallel walks with copies, the set-up walks over a real circuit, and the
// same records, slots and noise sums whatever the number of threads.
#include "device_fixture.h"

#include "voltaic/base/device_input.h"
#include "voltaic/devices/analysis_visitors.h"
#include "voltaic/devices/evaluation_visitors.h"
#include "voltaic/devices/noise_data.h"
#include "voltaic/devices/setup_visitors.h"
#include "voltaic/devices/step_visitors.h"

#include "voltaic/circuit/results.h"
#include "voltaic/circuit/stamps.h"

#include <tbb/global_control.h>

#include <bit>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

using namespace devices_test;
namespace vd = voltaic::devices;

namespace {

// The group that holds both the star and the cubic devices of these tests.
constexpr char const* csAll = "granite::all_devices";

class visitors : public circuit_fixture {
protected:
    granite::circuit::devices& registry() { return circuit->get_devices(); }
};

// Counts its copies; visits nothing itself.
class counting_visitor : public vd::result_visitor<counting_visitor, vd::all_true_return> {
public:
    // The counter is held by pointer, so copies of the visitor, and copies made from those, add to
    // the caller's one number.
    explicit counting_visitor(int& n) : copies(&n) {}
    [[nodiscard]] std::unique_ptr<granite::circuit::device_visitor> copy() const override {
        ++*copies;
        // The base class makes the real copy and gives it a fresh result; this override only
        // counts.
        return result_visitor::copy();
    }
    void operator()(granite::circuit::device& /*d*/) override {}
    int* copies;
};

// The bits of every value slot of the cubic devices, in visiting order.
class slot_collector : public vd::basic_visitor<slot_collector> {
public:
    explicit slot_collector(std::vector<std::uint64_t>& b) : bits(&b) {}
    void operator()(granite::circuit::device& d) override {
        // The cast is unchecked, so this visitor may only walk cubic devices, as foreach_of with
        // their type ensures.
        auto const& c = static_cast<cubic_device const&>(d);
        for (double v : {c.g, c.cap, c.i, c.q}) {
            // Bit patterns are stricter than comparing doubles: 0.0 and -0.0 differ, and equal NaN
            // patterns match. Each device adds four entries, always in the same order.
            bits->push_back(std::bit_cast<std::uint64_t>(v));
        }
    }
    std::vector<std::uint64_t>* bits;
};

TEST_F(visitors, empty_groups_give_the_neutral_answers) {
    finish_expansion();
    vd::device_input input;
    double x[1] = {0.0};
    // The neutral start for a minimum: a real step limit can only lower it. For the rates, which
    // are folded by maximum, the neutral value is 0.0 instead.
    double const largest = std::numeric_limits<double>::max();

    vd::check_fatal_visitor fatal;
    // With no device to report a failure, a fold by logical and stays true.
    EXPECT_TRUE(registry().foreach_group_return("check_fatal", fatal).all_true);
    vd::total_noise_visitor noise;
    EXPECT_EQ(registry().parallel_foreach_group_return("noisy", noise).value(), 0.0);
    vd::boundstep_visitor bound(input);
    vd::boundstep_return const b = registry().foreach_group_return("boundstep", bound);
    EXPECT_EQ(b.step, largest);
    EXPECT_TRUE(b.ids.empty());
    EXPECT_FALSE(b.bounded);
    vd::evaluate_dvdt_visitor dvdt(x, input);
    vd::max_double_return const rate = registry().foreach_group_return(csAll, dvdt);
    EXPECT_EQ(rate.value, 0.0);
    EXPECT_TRUE(rate.ids.empty());
    vd::check_step_visitor step(0.0, 1e-9, input);
    vd::check_step_return const s = registry().foreach_group_return("source", step);
    EXPECT_EQ(s.step, largest);
    EXPECT_TRUE(s.ids.empty());
    vd::save_restart_visitor save;
    vd::save_restore_return const saved =
        registry().parallel_foreach_group_return("non-analytical", save);
    EXPECT_TRUE(saved.ok);
    EXPECT_TRUE(saved.data.empty());
    vd::check_src_tran_init_visitor init(input);
    vd::check_src_tran_init_return const i = registry().foreach_group_return("source", init);
    EXPECT_EQ(i.value, 0.0);
    EXPECT_FALSE(i.error);
}

// The limiting fold gives evaluate_dvdt's rate always and its ids whenever the rate is above
// 0; at 0, where every device without a waveform ties, it keeps none.
TEST_F(visitors, the_limiting_dvdt_fold_keeps_the_ids_of_a_rate_above_zero_only) {
    std::vector<cubic_device*> devices;
    for (char const* name : {"c1", "c2", "c3"})
        devices.push_back(
            create<cubic_device>(expanded(name, cubic_device::csType, {{"n1", "p"}, {"0", "n"}})));
    finish_expansion();
    vd::device_input input;
    double x[2] = {0.0, 0.0};
    struct row {
        double slopes[3];
        double rate;
        // Positions in devices, turned into registry ids for each row.
        std::vector<int> ids; // of the full fold
    };
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // The fold starts at 0 and gathers the ids that tie for the largest value. With 3, 1, 3 it
    // keeps devices 0 and 2. With -1, 0 and NaN only device 1 is kept: -1 is below the start, and
    // NaN is neither greater than nor equal to anything.
    row const rows[] = {
        {{0.0, 0.0, 0.0}, 0.0, {0, 1, 2}}, {{0.0, 2.0, 0.0}, 2.0, {1}},
        {{3.0, 1.0, 3.0}, 3.0, {0, 2}},    {{-1.0, 0.0, nan}, 0.0, {1}},
        {{0.0, 5.0, 5.0}, 5.0, {1, 2}},
    };
    for (row const& r : rows) {
        // The same three devices serve every row, so all slopes must be rewritten each time.
        for (std::size_t k = 0; k < devices.size(); ++k)
            devices[k]->slope = r.slopes[k];
        vd::id_set expected;
        for (int k : r.ids)
            expected.insert(devices[static_cast<std::size_t>(k)]->get_id());
        // Both visitors are made anew for each row, so no rate or id is carried over from the row
        // before.
        vd::evaluate_dvdt_visitor full(x, input);
        vd::max_double_return const all = registry().foreach_group_return(csAll, full);
        vd::limiting_dvdt_visitor limiting(x, input);
        vd::max_double_return const above = registry().foreach_group_return(csAll, limiting);
        EXPECT_EQ(all.value, r.rate);
        EXPECT_EQ(all.ids, expected);
        // Both folds must agree on the rate even where the limiting one gives up its ids.
        EXPECT_EQ(above.value, r.rate);
        if (r.rate > 0.0) {
            EXPECT_EQ(above.ids, expected) << "rate " << r.rate;
        } else {
            EXPECT_TRUE(above.ids.empty()) << "rate " << r.rate;
        }
    }
}

TEST_F(visitors, every_container_gets_one_reset_copy_even_without_devices) {
    std::set<granite::circuit::id> ids;
    ids.insert(create<star_device>(expanded("r1", star_device::csType, {{"n1", "a"}}))->get_id());
    ids.insert(create<cubic_device>(expanded("c1", cubic_device::csType, {{"n1", "p"}, {"0", "n"}}))
                   ->get_id());
    finish_expansion();
    // Removing the devices leaves their two containers in the group, now empty, which is the case
    // under test.
    registry().remove_devices(ids);
    int copies = 0;
    counting_visitor v(copies);
    // Set wrong on purpose: if a copy kept this false, the combined answer below would be false as
    // well.
    v.result.all_true = false; // a copy must not carry this
    EXPECT_TRUE(registry().parallel_foreach_group_return(csAll, v).all_true);
    EXPECT_EQ(copies, 2) << "one per container of the group, both empty";
}

TEST_F(visitors, set_up_walks_rebuild_nodes_and_stamp_every_device) {
    create<star_device>(
        expanded("r1", star_device::csType, {{"n1", "a"}, {"n2", "b"}, {"n3", "c"}}));
    create<cubic_device>(expanded("c1", cubic_device::csType, {{"n1", "p"}, {"0", "n"}}));
    finish_expansion();
    vd::preprocess_visitor pre(300.0, circuit.get());
    EXPECT_TRUE(registry().foreach_group_return(csAll, pre).all_true);
    // Runs before the stamps are made, because stamping needs the node indices that the check
    // below compares with the pins.
    vd::internal_nodes_visitor internal(circuit.get());
    registry().foreach_group(csAll, internal);
    voltaic::solver::stamps store;
    vd::stamps_visitor stamps(store, circuit.get());
    EXPECT_TRUE(registry().foreach_group_return(csAll, stamps).all_true);

    // A failed ASSERT returns from this one visit before the increment, so a device that breaks
    // off also shows up in the final count. The walk itself goes on to the next device.
    struct check : vd::basic_visitor<check> {
        void operator()(granite::circuit::device& d) override {
            auto& e = static_cast<vd::device&>(d);
            SCOPED_TRACE(e.get_name());
            ASSERT_EQ(e.node_indices.size(), e.pin_nodes.size());
            for (std::size_t k = 0; k < e.pin_nodes.size(); ++k) {
                ASSERT_NE(e.pin_nodes[k], nullptr);
                // A pin still tied to a placeholder would have an index that does not belong to a
                // real circuit node.
                EXPECT_FALSE(e.pin_nodes[k]->is_type(granite::circuit::node::evPlaceholder));
                EXPECT_EQ(e.node_indices[k], e.pin_nodes[k]->get_index());
            }
            ++visited;
        }
        int visited = 0;
    } seen;
    registry().foreach_group(csAll, seen);
    // Guards against a walk that visits nothing and so passes every check inside it.
    EXPECT_EQ(seen.visited, 2);
}

// What one run over the circuit leaves: status record, slots and the total noise.
struct run_result {
    std::string status;
    std::vector<std::uint64_t> slots;
    std::uint64_t noise_bits = 0;
    std::uint64_t fused_bits = 0;
    double noise = 0.0;
};

TEST_F(visitors, thread_count_changes_no_bit_of_records_slots_or_noise_sums) {
    constexpr int csPairs = 10000; // 20,000 devices
    for (int k = 0; k < csPairs; ++k) {
        // The pairs form a chain: pair k joins node k to node k + 1, so neighbouring devices share
        // nodes. The multiplicity of the cubic devices cycles through 1, 2 and 3, which keeps
        // their contributions from being all alike.
        std::string const n = "n" + std::to_string(k);
        std::string const n2 = "n" + std::to_string(k + 1);
        create<star_device>(expanded("r" + std::to_string(k), star_device::csType,
                                     {{n, "a"}, {n2, "b"}, {"0", "c"}}));
        create<cubic_device>(expanded("c" + std::to_string(k), cubic_device::csType,
                                      {{n, "p"}, {n2, "n"}}, {{"m", 1.0 + k % 3}}));
    }
    finish_expansion();
    vd::preprocess_visitor pre(300.0, circuit.get());
    ASSERT_TRUE(registry().foreach_group_return(csAll, pre).all_true);
    vd::internal_nodes_visitor internal(circuit.get());
    registry().foreach_group(csAll, internal);
    voltaic::solver::stamps store;
    vd::stamps_visitor stamper(store, circuit.get());
    ASSERT_TRUE(registry().foreach_group_return(csAll, stamper).all_true);
    // Comes after stamping and before the first noise evaluation, and is done once for both runs.
    vd::init_ac_noise_visitor noise_init;
    registry().foreach_group("noisy", noise_init);

    std::uint64_t const n = circuit->get_nodes().get_num_nodes() + 1;
    std::vector<double> x(n);
    for (std::uint64_t k = 0; k < n; ++k) {
        x[k] = std::sin(0.37 * static_cast<double>(k)); // signs and sizes vary
    }
    voltaic::solver::results ac(1, 2);
    // The size has to be known before the memory is allocated.
    ac.size = n;
    ac.allocate_solution_mem();
    for (std::uint64_t k = 0; k < n; ++k) {
        // Each entry takes two neighbouring doubles. For k = 8 these are places 16 and 17, and the
        // second gets 8 % 7 = 1, so 1e-3.
        ac.solutions[0][2 * k] = std::cos(0.11 * static_cast<double>(k));
        ac.solutions[0][2 * k + 1] = 1e-3 * static_cast<double>(k % 7);
    }
    vd::device_input input;
    input.temperature = 300.0;

    // One complete pass over the shared circuit. The thread limit is an object local to the call,
    // so it ends with the pass and the next one can set its own.
    auto run = [&](std::size_t threads) {
        ::tbb::global_control const limit(::tbb::global_control::max_allowed_parallelism, threads);
        run_result r;
        vd::evaluate_all_visitor all(x.data(), input);
        // Must come first, as the slots collected below are what this walk writes into the
        // devices.
        registry().parallel_foreach_group("nonlinear", all);
        vd::update_status_visitor status;
        std::ostringstream text;
        text << registry().foreach_group_return("event_source", status);
        r.status = text.str();
        slot_collector collect(r.slots);
        // Walks serially in a fixed order, so entry k of one run and entry k of the other belong
        // to the same device and value.
        registry().foreach_of(cubic_device::csType, collect);
        // Evaluating and summing in one walk, first (before any noise was evaluated on one
        // thread), then in two walks: the same bits.
        vd::noise_and_total_visitor both(ac, input);
        r.fused_bits = std::bit_cast<std::uint64_t>(
            registry().parallel_foreach_group_return("noisy", both).value());
        vd::evaluate_noise_visitor noise(ac, input);
        registry().parallel_foreach_group("noisy", noise);
        // Only adds up what the evaluating walk just before it left in the devices, so the two
        // cannot be swapped.
        vd::total_noise_visitor total;
        r.noise = registry().parallel_foreach_group_return("noisy", total).value();
        r.noise_bits = std::bit_cast<std::uint64_t>(r.noise);
        return r;
    };
    // Both runs use the same devices, so the records are copied out before the second run writes
    // over them.
    run_result const one = run(1);
    run_result const eight = run(8);
    EXPECT_EQ(one.status, eight.status);
    // Four values for each of the 10,000 cubic devices, so 40,000. Checking the size first rules
    // out two empty lists comparing equal.
    ASSERT_EQ(one.slots.size(), 4U * csPairs);
    EXPECT_TRUE(one.slots == eight.slots);
    EXPECT_EQ(one.noise_bits, eight.noise_bits) << one.noise << " " << eight.noise;
    EXPECT_EQ(one.fused_bits, one.noise_bits);
    // Compared with the separate walks on one thread, which ties all four sums to a single bit
    // pattern.
    EXPECT_EQ(eight.fused_bits, one.noise_bits);
    // Sums that were all zero would pass the comparisons above without showing anything.
    EXPECT_GT(one.noise, 0.0);

    // The same total, summed serially in double, within rounding.
    double plain = 0.0;
    // Adds in visiting order with ordinary rounding, using the noise values that the run with
    // eight threads left in the devices.
    struct adder : vd::basic_visitor<adder> {
        explicit adder(double& s) : sum(&s) {}
        void operator()(granite::circuit::device& d) override {
            static_cast<vd::device&>(d).sum_total_noise(*sum);
        }
        double* sum;
    } add(plain);
    registry().foreach_group("noisy", add);
    // The tolerance is relative to the sum. Exact equality cannot be asked here, since plain
    // addition of doubles rounds at each step and its result depends on the order.
    EXPECT_NEAR(one.noise, plain, 1e-12 * plain);
}

} // namespace
