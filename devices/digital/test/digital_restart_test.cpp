// The restart records of the digital kinds: a device that takes back the record of another
// one, driven to the same accepted point, goes on exactly as that one does (the same output
// values and step bounds at every later point); a trial point's check after the accepted
// point does not change the record; a record that is missing, short, overlong, of another
// kind or with a value out of its range is refused with RESTART-4 and changes nothing.
#include "voltaic/devpack_digital/digital_a2d.h"
#include "voltaic/devpack_digital/digital_d2a.h"
#include "voltaic/devpack_digital/digital_ff.h"
#include "voltaic/devpack_digital/digital_gate.h"
#include "voltaic/devpack_digital/digital_record.h"
#include "voltaic/devpack_digital/digital_vco.h"

#include "voltaic_test/capture.h"

#include <voltaic/base/device_input.h>
#include <voltaic/circuit/save_restore.h>
#include <voltaic/simulation/option_table.h>
#include <voltaic/sources/breakpoints.h>

#include <osprey/options.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace vd = voltaic::devices;
namespace vp = voltaic::plugin::device;

vd::device_input at(double t) {
    vd::device_input in;
    in.analysis_kind = vd::device_input::evTran;
    in.phase = vd::device_input::evRunning;
    in.time = t;
    in.tres = 1e-10;
    return in;
}

// Pin k on node k + 1.
void wire(vd::device& d, std::uint64_t pins) {
    d.allocate_nodes();
    for (std::uint64_t k = 0; k < pins; ++k) {
        d.node_indices.set(k, k + 1);
    }
}

// A kind as the test drives it: a preprocessed device, the node of the driven input and of
// the output, the input's two levels and the output value it drives.
struct kind_case {
    char const* name;
    std::function<std::unique_ptr<vp::digital_device>()> make;
    std::uint64_t in_node;
    std::uint64_t out_node;
    double low;
    double high;
    std::function<double(vp::digital_device&)> output;
};

std::vector<kind_case> kinds() {
    std::vector<kind_case> out;
    out.push_back(
        {"a2d",
         [] {
             auto a = std::make_unique<vp::digital_a2d>();
             wire(*a, 16);
             double const values[] = {0.1, 0.9, 1e-9, 1e-9, 1e-8};
             for (std::uint64_t id = 0; id < 5; ++id) {
                 a->set_value(id, values[id], false);
             }
             a->set_value(0, 1, false);
             EXPECT_TRUE(a->preprocess(300.0, nullptr).all_true);
             return std::unique_ptr<vp::digital_device>(std::move(a));
         },
         1, 2, 0.0, 1.0,
         [](vp::digital_device& d) { return static_cast<vp::digital_a2d&>(d).out_values.at(0); }});
    out.push_back(
        {"d2a",
         [] {
             auto d = std::make_unique<vp::digital_d2a>();
             wire(*d, 16);
             double const values[] = {0.0, 1.0, 0.5, 1e-12, 1e-9, 1e-9};
             for (std::uint64_t id = 0; id < 6; ++id) {
                 d->set_value(id, values[id], false);
             }
             d->set_value(0, 1, false);
             EXPECT_TRUE(d->preprocess(300.0, nullptr).all_true);
             return std::unique_ptr<vp::digital_device>(std::move(d));
         },
         1, 2, 0.0, 2.0,
         [](vp::digital_device& d) { return static_cast<vp::digital_d2a&>(d).out_values.at(0); }});
    out.push_back(
        {"gate",
         [] {
             auto g = std::make_unique<vp::digital_gate>();
             wire(*g, vp::digital_gate::csPins);
             g->set_value(0, 1e-9, false);
             g->set_value(1, 2e-9, false);
             g->set_value(0, 1, true);
             g->set_value(0, std::string("inv"), true);
             vp::digital_gate::gate_map_init();
             EXPECT_TRUE(g->error_check());
             EXPECT_TRUE(g->preprocess(300.0, nullptr).all_true);
             return std::unique_ptr<vp::digital_device>(std::move(g));
         },
         3, 1, 0.0, 2.0,
         [](vp::digital_device& d) { return static_cast<vp::digital_gate&>(d).out_value; }});
    out.push_back(
        {"ff",
         [] {
             auto f = std::make_unique<vp::digital_ff>();
             wire(*f, vp::digital_ff::csPins);
             for (std::uint64_t id = 0; id < 8; ++id) {
                 f->set_value(id, 1e-9, false);
             }
             f->set_value(0, 0, true);
             f->set_value(0, std::string("tff"), true);
             vp::digital_ff::ff_map_init();
             EXPECT_TRUE(f->error_check());
             EXPECT_TRUE(f->preprocess(300.0, nullptr).all_true);
             return std::unique_ptr<vp::digital_device>(std::move(f));
         },
         3, 1, 0.0, 2.0,
         [](vp::digital_device& d) { return static_cast<vp::digital_ff&>(d).out_value; }});
    out.push_back(
        {"vco",
         [] {
             auto v = std::make_unique<vp::digital_vco>();
             wire(*v, 2);
             double const values[] = {0.5, 0.0, 1e8, 1e-9, 1e-9, 1e-10, 1e-10};
             for (std::uint64_t id = 0; id < 7; ++id) {
                 v->set_value(id, values[id], false);
             }
             EXPECT_TRUE(v->preprocess(300.0, nullptr).all_true);
             return std::unique_ptr<vp::digital_device>(std::move(v));
         },
         1, 2, 1.0, 2.0, // the control: 100 MHz and 200 MHz
         [](vp::digital_device& d) { return static_cast<vp::digital_vco&>(d).out_value; }});
    return out;
}

// Drives a device point by point as the engine does: the points 0.7 ns apart, the input
// toggling every fourth point (the VCO's control between 1 and 2 V), a trial evaluation and
// check before each accepted point; what it shows after each point is kept.
class driver {
public:
    driver(kind_case const& c, vp::digital_device& d) : c_(c), d_(d), x_(20, 0.0) {
        x_[6] = 2.0; // the toggle input of the flip-flop stays high
    }

    [[nodiscard]] double input(std::int32_t k) const { return (k / 4) % 2 == 1 ? c_.high : c_.low; }

    void step(std::int32_t k) {
        double const t = 0.7e-9 * k;
        x_[c_.in_node] = input(k);
        d_.evaluate_dc(x_.data(), at(t));
        x_[c_.out_node] = c_.output(d_);
        d_.check_event(x_.data(), at(t));
        d_.accept_timepoint(x_.data(), at(t), none_);
        d_.evaluate_dc(x_.data(), at(t + 0.35e-9));
        seen.push_back(c_.output(d_));
        auto const b = d_.get_boundstep(at(t));
        seen.push_back(b.bounded ? b.step : -1.0);
    }

    // A trial point after the last accepted one, its input at the other level.
    void trial(std::int32_t k) {
        x_[c_.in_node] = input(k + 4);
        d_.evaluate_dc(x_.data(), at(0.7e-9 * k + 0.5e-9));
        d_.check_event(x_.data(), at(0.7e-9 * k + 0.5e-9));
    }

    std::vector<double> seen;

private:
    kind_case const& c_;
    vp::digital_device& d_;
    std::vector<double> x_;
    voltaic::analysis::breakpoints none_;
};

constexpr std::int32_t csSplit = 20; // the input has just changed: an event is pending
constexpr std::int32_t csLast = 48;

class digital_restart : public ::testing::Test {
protected:
    void SetUp() override { voltaic::register_options(osprey::options::instance()); }
};

TEST_F(digital_restart, a_device_continues_from_its_record_as_the_original_goes_on) {
    for (kind_case const& c : kinds()) {
        SCOPED_TRACE(c.name);
        auto original = c.make();
        driver first(c, *original);
        for (std::int32_t k = 0; k <= csSplit; ++k) {
            first.step(k);
        }
        voltaic::save_restore store;
        auto const saved = original->save_restart_data();
        ASSERT_TRUE(saved.ok);
        ASSERT_EQ(saved.data.size(), 1U);
        store.circuit_data = saved.data;
        std::string const record = saved.data.begin()->second;
        // A trial point after the accepted one changes nothing the record holds.
        first.trial(csSplit);
        EXPECT_EQ(original->restart_record(), record);

        auto continued = c.make();
        ASSERT_TRUE(continued->restore_restart_data(store));
        EXPECT_EQ(continued->restart_record(), record);
        auto fresh = c.make(); // without the record
        driver second(c, *continued);
        driver third(c, *fresh);
        first.seen.clear();
        for (std::int32_t k = csSplit + 1; k <= csLast; ++k) {
            first.step(k);
            second.step(k);
            third.step(k);
        }
        EXPECT_EQ(second.seen, first.seen);
        EXPECT_NE(third.seen, first.seen) << "the record must matter";
    }
}

TEST_F(digital_restart, damaged_records_are_refused_and_change_nothing) {
    std::vector<kind_case> const all = kinds();
    for (std::size_t i = 0; i < all.size(); ++i) {
        kind_case const& c = all[i];
        SCOPED_TRACE(c.name);
        auto device = c.make();
        driver d(c, *device);
        for (std::int32_t k = 0; k <= csSplit; ++k) {
            d.step(k);
        }
        std::string const record = device->restart_record();
        // Another kind's record, of the same device count.
        auto other = all[(i + 1) % all.size()].make();
        std::string const foreign = other->restart_record();
        // A word of the record replaced (word 3 is a level, a flag or a time in every kind;
        // the last word is a count, a flag or a time).
        auto with_word = [&record](std::size_t index, std::uint64_t value) {
            std::string r = record;
            std::string w;
            voltaic::save_restore::append_word(w, value);
            r.replace(index * 8, 8, w);
            return r;
        };
        std::vector<std::string> const damaged = {
            record.substr(0, record.size() - 1),
            record.substr(0, record.size() - 8),
            record + std::string(8, '\0'),
            record.substr(0, 8),
            std::string(),
            foreign,
            with_word(0, 0x64696709),               // an unknown kind word
            with_word(1, 7),                        // another channel or input count
            record.substr(0, 16) + with_word(1, 1), // the header twice
        };
        auto const before = device->restart_record();
        for (std::size_t j = 0; j < damaged.size(); ++j) {
            SCOPED_TRACE(j);
            voltaic_test::message_capture messages;
            voltaic::save_restore store;
            store.circuit_data[device->get_id()] = damaged[j];
            EXPECT_FALSE(device->restore_restart_data(store));
            ASSERT_EQ(messages.lines().size(), 1U);
            EXPECT_NE(messages.lines()[0].find("RESTART-4"), std::string::npos);
            EXPECT_EQ(device->restart_record(), before);
        }
        voltaic_test::message_capture messages;
        voltaic::save_restore missing;
        EXPECT_FALSE(device->restore_restart_data(missing));
        EXPECT_TRUE(missing.circuit_data.empty()) << "looked up, not inserted";
        EXPECT_EQ(messages.lines().size(), 1U);
    }
}

// Counts and values read from a record are checked before they are used: a queue count
// beyond the bytes left, a logic value, zone, ramp state or flag out of its range.
TEST_F(digital_restart, counts_and_values_out_of_range_are_refused) {
    auto append = [](std::string& r, std::uint64_t w) { voltaic::save_restore::append_word(r, w); };
    auto real = [](std::string& r, double v) { voltaic::save_restore::append_double(r, v); };
    namespace dg = vd::digital;
    {
        // gate: kind, inputs, next_event, state, out, nout, queue.
        std::vector<kind_case> const all = kinds();
        auto gate = all[2].make();
        auto record = [&](std::uint64_t state, std::uint64_t count, std::uint64_t events) {
            dg::digital_record_writer w(dg::record_gate, 1);
            w.real(-1.0);
            w.word(state);
            w.real(2.0);
            w.real(0.0);
            w.word(count);
            for (std::uint64_t k = 0; k < events; ++k) {
                w.real(1e-9 * static_cast<double>(k));
                w.word(k % 3);
            }
            return w.bytes;
        };
        EXPECT_TRUE(gate->read_restart_record(record(2, 3, 3)));
        auto const& g = static_cast<vp::digital_gate&>(*gate);
        ASSERT_EQ(g.delay.events.size(), 3U);
        EXPECT_EQ(g.delay.events[2].value, dg::logic_high);
        EXPECT_EQ(g.state, dg::logic_high);
        EXPECT_FALSE(gate->read_restart_record(record(3, 3, 3)));          // state 3
        EXPECT_FALSE(gate->read_restart_record(record(2, 4, 3)));          // one event short
        EXPECT_FALSE(gate->read_restart_record(record(2, 2, 3)));          // one event left over
        EXPECT_FALSE(gate->read_restart_record(record(2, 1ULL << 61, 3))); // no room for it
        EXPECT_FALSE(gate->read_restart_record(record(2, ~0ULL, 0)));
        std::string bad_level = record(2, 1, 1);
        bad_level.replace(bad_level.size() - 8, 8, std::string("\x05\0\0\0\0\0\0\0", 8));
        EXPECT_FALSE(gate->read_restart_record(bad_level));
        ASSERT_EQ(g.delay.events.size(), 3U) << "a refused record leaves the queue";
    }
    {
        // vco: kind, 1, out, rise edge, fall edge, shift, zone, warned, queue.
        auto vco = kinds()[4].make();
        auto record = [&](std::uint64_t zone, std::uint64_t warned) {
            std::string r;
            append(r, dg::record_vco);
            append(r, 1);
            for (double v : {0.0, 5e-9, 10e-9, 0.0}) {
                real(r, v);
            }
            append(r, zone);
            append(r, warned);
            append(r, 0);
            return r;
        };
        EXPECT_TRUE(vco->read_restart_record(record(4, 1)));
        EXPECT_EQ(static_cast<vp::digital_vco&>(*vco).zone, 4);
        EXPECT_FALSE(vco->read_restart_record(record(5, 0)));
        EXPECT_FALSE(vco->read_restart_record(record(1, 2)));
    }
    {
        // d2a: kind, channels, next_event, five times, ramp state, pending changes.
        auto d2a = kinds()[1].make();
        auto record = [&](std::uint64_t state, std::uint64_t count, std::uint64_t pending) {
            std::string r;
            append(r, dg::record_d2a);
            append(r, 1);
            real(r, -1.0);
            for (double v : {0.5, 0.0, 1.0, 1e-9, 0.5e-9}) {
                real(r, v);
            }
            append(r, state);
            append(r, count);
            for (std::uint64_t k = 0; k < pending; ++k) {
                real(r, 1e-9);
                real(r, 1.0);
            }
            return r;
        };
        EXPECT_TRUE(d2a->read_restart_record(record(1, 1, 1)));
        EXPECT_EQ(static_cast<vp::digital_d2a&>(*d2a).channels.at(0).transition.state, 1);
        EXPECT_FALSE(d2a->read_restart_record(record(3, 1, 1)));
        EXPECT_FALSE(d2a->read_restart_record(record(1, 2, 1)));
        EXPECT_FALSE(d2a->read_restart_record(record(1, 1ULL << 62, 1)));
    }
}

} // namespace
