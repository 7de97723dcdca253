// Device output extractors: numbering of the variables, what each return type and signal kind
// stores, the messages of unknown names, the extractor sets' pool and cache, and the loops that
// drive many devices from worker threads.
#include "output_fixture.h"
#include "voltaic/assertions/assert_base.h"
#include "voltaic/output/device_extractor.h"
#include "voltaic/output/events.h"
#include "voltaic/output/result_records.h"
#include "voltaic/output/selector_records.h"
#include "voltaic/output/sweep_point.h"
#include "voltaic/output_control/device_extraction.h"

#include <voltaic/circuit/results.h>
#include <voltaic/devices/output_visitors.h>
#include <voltaic_test/capture.h>
#include <voltaic_test/test_devices.h>

#include <granite/circuit/flattened/device_info/exceptions.h>
#include <granite/params/expression_value.h>
#include <osprey/exception/signal_stack.h>
#include <osprey/mem_info.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <deque>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using output_test::real_param;

namespace {

// A device of the test kind with a name; the names live as long as the test program.
class named_star : public star_device {
public:
    explicit named_star(std::string const& name) {
        static std::deque<gc::owned_name_text> names;
        set_id(gc::id(names.emplace_back(name).get(), gc::id::evDevice));
        set_type_name(csType);
    }
};

// A table: parameters v (1.5), level (integer 3), label (text), z (complex); pin current i;
// noise current th (real); power 0.25 W available; "volt" an alias of v.
vo::output_parameter_table make_table() {
    vo::output_parameter_table t;
    t.parameters.emplace("v", real_param("v", 1.5));
    vo::output_parameter level("level");
    level.value_type = 4; // named: the reader gets the name
    level.reader = vo::named_int_reader(
        [](voltaic::devices::device&, voltaic::solver::results const&, std::string const& n) {
            return static_cast<std::int32_t>(n.size() - 2); // "level" -> 3
        });
    level.out_with_init = true;
    t.parameters.emplace("level", level);
    vo::output_parameter label("label");
    label.value_type = 5;
    label.reader =
        vo::string_reader([](voltaic::devices::device& d, voltaic::solver::results const&) {
            return std::string(d.get_name());
        });
    label.out_with_all = false;
    t.parameters.emplace("label", label);
    vo::output_parameter z("z");
    z.value_type = 7;
    z.reader = vo::complex_reader([](voltaic::devices::device&, voltaic::solver::results const&) {
        return std::complex<double>(1.0, -2.0);
    });
    t.parameters.emplace("z", z);
    vo::output_parameter i("i");
    i.value_type = 8;
    i.reader = vo::named_complex_reader(
        [](voltaic::devices::device&, voltaic::solver::results const&, std::string const&) {
            return std::complex<double>(0.0, 1e-3);
        });
    t.pin_currents.emplace("i", i);
    t.noise_currents.emplace("th", real_param("th", 4e-24));
    t.power = real_param("power", 0.25);
    t.power_state = 0;
    t.aliases["volt"] = "v";
    return t;
}

vo::output_id const gOp{3, "op", "", 0};

// Collects the device results events while it lives (from any thread).
class results_sink {
public:
    explicit results_sink(char const* name = "output::device_results") {
        connection = osprey::event::connect(
            name, [this](boost::any& run, boost::any& oid, boost::any& payload) {
                static_cast<void>(run);
                auto const* r = boost::any_cast<vo::device_results*>(payload);
                std::lock_guard<std::mutex> lock(mutex);
                seen.push_back(*r);
                serials.insert(boost::any_cast<vo::output_id>(oid).serial);
            });
    }
    results_sink(results_sink const&) = delete;
    results_sink& operator=(results_sink const&) = delete;
    ~results_sink() { connection.disconnect(); }

    std::mutex mutex;
    std::vector<vo::device_results> seen;
    std::set<std::uint64_t> serials;
    boost::signals2::connection connection;
};

voltaic::solver::results const gNoResults;
vo::sweep_point const gPoint;

} // namespace

TEST(device_extractor, sub_numbers_run_across_the_maps_and_the_power) {
    vo::output_parameter_table const table = make_table();
    named_star d("x1.r1");
    vo::device& x = d.extractors().get_extractor(gOp);
    x.result_id = vo::result_id(7, 1);
    x.device_type = "test_star";
    vo::variable_selector v;
    v.parameters = {"v", "z"};
    v.pin_currents = {"i"};
    v.noise_currents = {"th"};
    v.power = true;
    granite::status status;
    x.process_selector(status, d.get_id(), table, v, true);
    EXPECT_EQ(status.state, 0);

    // Parameters in name order, then pin currents, noise currents and the power.
    EXPECT_EQ(x.parameters.at("v").id, vo::result_id(7, 1));
    EXPECT_EQ(x.parameters.at("z").id, vo::result_id(7, 2));
    EXPECT_EQ(x.pin_currents.at("i").id, vo::result_id(7, 3));
    EXPECT_EQ(x.noise_currents.at("th").id, vo::result_id(7, 4));
    EXPECT_EQ(x.power.id, vo::result_id(7, 5));
    EXPECT_EQ(x.last_sub_id, 5U);

    results_sink sink;
    x.process_extractor(d, d.get_id(), gNoResults, osprey::id("run"), gOp, gPoint);
    ASSERT_EQ(sink.seen.size(), 1U);
    vo::device_results const& r = sink.seen[0];
    EXPECT_EQ(r.device.get_name(), "x1.r1");
    EXPECT_TRUE(r.has_values);
    EXPECT_EQ(r.values.real_values.at(vo::result_id(7, 1)), 1.5);
    EXPECT_EQ(r.values.complex_values.at(vo::result_id(7, 2)), std::complex<double>(1.0, -2.0));
    // A complex pin current lands among the complex currents, a real noise current among the
    // real values, the power among the real powers.
    EXPECT_EQ(r.values.complex_currents.at(vo::result_id(7, 3)), std::complex<double>(0.0, 1e-3));
    EXPECT_EQ(r.values.real_values.at(vo::result_id(7, 4)), 4e-24);
    EXPECT_EQ(r.values.real_powers.at(vo::result_id(7, 5)), 0.25);
    EXPECT_TRUE(r.values.real_currents.empty());
    EXPECT_EQ(sink.serials, std::set<std::uint64_t>{3});
}

TEST(device_extractor, unknown_names_are_reported_and_the_rest_stays) {
    vo::output_parameter_table table = make_table();
    table.power_state = 2;
    named_star d("r9");
    vo::device x(vo::result_id(2, 1));
    x.device_type = "test_star";
    vo::variable_selector v;
    v.parameters = {"nope", "volt"}; // an alias is known
    v.pin_currents = {"q"};
    v.noise_voltages = {"nv"};
    v.noise_currents = {"nc"};
    v.power = true;
    voltaic_test::message_capture messages;
    granite::status status;
    x.process_selector(status, d.get_id(), table, v, true);
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"vlt/error OUTPUT-3 nope|test_star|r9",
                                                          "vlt/error OUTPUT-4 q|test_star|r9",
                                                          "vlt/error OUTPUT-6 nv|test_star|r9",
                                                          "vlt/error OUTPUT-7 nc|test_star|r9",
                                                          "vlt/error OUTPUT-11 test_star|r9"}));
    EXPECT_EQ(status.state, 3);
    EXPECT_EQ(status.code, 37);
    // The alias is registered under the requested name with the parameter it stands for.
    ASSERT_EQ(x.parameters.size(), 1U);
    EXPECT_EQ(x.parameters.at("volt").get_parameter().name, "v");
    EXPECT_FALSE(x.has_power);
}

TEST(device_extractor, parent_tables_and_odd_power_states) {
    vo::output_parameter_table parent;
    parent.parameters.emplace("vth", real_param("vth", 0.7));
    parent.pin_currents.emplace("id", real_param("id", 1e-3));
    vo::output_parameter_table table;
    table.parent = &parent;
    table.power_state = 5; // neither available nor refused: nothing at all
    named_star d("m1");
    vo::device x(vo::result_id(4, 1));
    vo::variable_selector v;
    v.parameters = {"vth"};
    v.pin_currents = {"id"};
    v.power = true;
    voltaic_test::message_capture messages;
    granite::status status;
    x.process_selector(status, d.get_id(), table, v, true);
    EXPECT_TRUE(messages.seen.empty());
    EXPECT_EQ(status.state, 0);
    EXPECT_EQ(x.parameters.at("vth").id, vo::result_id(4, 1));
    EXPECT_EQ(x.pin_currents.at("id").id, vo::result_id(4, 2));
    EXPECT_FALSE(x.has_power);

    results_sink sink;
    x.process_extractor(d, d.get_id(), gNoResults, osprey::id("run"), gOp, gPoint);
    ASSERT_EQ(sink.seen.size(), 1U);
    // A real pin current lands among the real currents.
    EXPECT_EQ(sink.seen[0].values.real_currents.at(vo::result_id(4, 2)), 1e-3);
}

TEST(device_extractor, one_entry_per_name_and_cells_for_the_measures) {
    vo::output_parameter_table const table = make_table();
    named_star d("r1");
    vo::device x(vo::result_id(5, 1));

    // The measures register first, without identifiers; their cells are kept.
    granite::expression_value v_cell;
    granite::expression_value level_cell;
    granite::expression_value other_cell;
    x.add_outvar(x.parameters, "v", table.parameters.at("v"), false, &v_cell);
    x.add_outvar(x.parameters, "level", table.parameters.at("level"), false, &level_cell);
    x.add_outvar(x.parameters, "level", table.parameters.at("v"), false, &other_cell);
    EXPECT_EQ(x.last_sub_id, 0U);
    EXPECT_EQ(x.parameters.at("level").value, &level_cell);            // the first cell stays
    EXPECT_EQ(x.parameters.at("level").get_parameter().name, "level"); // and the first parameter

    // Every default output, and v once more by name: one entry, one sub-number each.
    vo::variable_selector all;
    all.all_parameters = true;
    vo::variable_selector named;
    named.parameters = {"v"};
    granite::status status;
    x.process_selector(status, d.get_id(), table, all, true);
    x.process_selector(status, d.get_id(), table, named, true);
    EXPECT_EQ(x.parameters.size(), 3U); // level, v, z; "label" is not a default output
    EXPECT_EQ(x.parameters.at("level").id, vo::result_id(5, 1));
    EXPECT_EQ(x.parameters.at("v").id, vo::result_id(5, 2));
    EXPECT_EQ(x.parameters.at("z").id, vo::result_id(5, 3));
    EXPECT_EQ(x.parameters.at("v").value, &v_cell);

    results_sink sink;
    x.process_extractor(d, d.get_id(), gNoResults, osprey::id("run"), gOp, gPoint);
    ASSERT_EQ(sink.seen.size(), 1U);
    EXPECT_EQ(sink.seen[0].values.int_values.at(vo::result_id(5, 1)), 3);
    EXPECT_EQ(v_cell.get_double(), 1.5);
    ASSERT_TRUE(level_cell.is_real());
    EXPECT_EQ(level_cell.get_double(), 3.0); // an integer reaches its cell as a real
}

TEST(device_extractor, a_device_without_published_values_fires_nothing) {
    vo::output_parameter_table const table = make_table();
    named_star d("r2");
    vo::device x(vo::result_id(6, 1));
    granite::expression_value cell;
    x.add_outvar(x.parameters, "label", table.parameters.at("label"), false, &cell);
    vo::variable_selector none;
    granite::status status;
    x.process_selector(status, d.get_id(), table, none, true);
    results_sink sink;
    x.process_extractor(d, d.get_id(), gNoResults, osprey::id("run"), gOp, gPoint);
    EXPECT_TRUE(sink.seen.empty());
    ASSERT_TRUE(cell.is_text());
    EXPECT_EQ(cell.get_string(), "r2");
}

TEST(device_extractor, operating_point_parameters_go_to_the_kind_event) {
    vo::output_parameter_table const table = make_table();
    named_star d("r3");
    vo::device& x = d.init_extractors().get_extractor(gOp);
    x.result_id = vo::result_id(8, 1);
    granite::status status;
    x.process_init(status, d.get_id(), table, true);
    ASSERT_EQ(x.parameters.size(), 1U); // only "level" is an operating-point output
    results_sink init_sink("output::init_device_results");
    results_sink point_sink;
    x.process_init_extractor(d, d.get_id(), gNoResults, osprey::id("run"), gOp, "init");
    ASSERT_EQ(init_sink.seen.size(), 1U);
    EXPECT_TRUE(point_sink.seen.empty());
    EXPECT_EQ(init_sink.seen[0].values.int_values.at(vo::result_id(8, 1)), 3);
}

TEST(device_extractor, printed_forms) {
    vo::output_parameter_table const table = make_table();
    vo::device x(vo::result_id(9, 1));
    x.add_outvar(x.parameters, "v", table.parameters.at("v"), true, nullptr);
    x.add_outvar(x.noise_currents, "th", table.noise_currents.at("th"), false, nullptr);
    std::ostringstream expected_null;
    expected_null << static_cast<void const*>(nullptr);
    std::ostringstream os;
    os << x;
    EXPECT_EQ(os.str(),
              "voltaic::output::device[]\n"
              "    param: v = 1, (9.1), name=v,op_name=,units=,desc=,return_type=1,"
              "out_with_all=1,out_with_init=0,flicker_noise=0, " +
                  expected_null.str() +
                  "\n"
                  "    noise curr: th = 0, (9.1), name=th,op_name=,units=,desc=,return_type=1,"
                  "out_with_all=1,out_with_init=0,flicker_noise=0, " +
                  expected_null.str() + "\n");
}

TEST(device_extractors, the_cache_the_pool_and_removal) {
    vo::device_extractors set;
    vo::output_id const tran{1, "transient", "", 4};
    vo::output_id const retitled{1, "transient", "second title", 4};
    vo::output_id const ac{2, "ac", "", 2};
    vo::output_id const dc{5, "dc", "", 1};

    vo::device* const first = &set.get_extractor(tran);
    first->device_type = "kept";
    EXPECT_EQ(set.cached_extractor(), first);
    // Another title is the same key (the serial), re-cached under the new identifier.
    EXPECT_EQ(&set.get_extractor(retitled), first);
    EXPECT_EQ(set.get_cached_output_id().title, "second title");
    vo::device* const second = &set.get_extractor(ac);
    vo::device* const third = &set.get_extractor(dc);
    EXPECT_EQ(set.get_extractors().size(), 3U);
    EXPECT_EQ(set.get_pool_chunk_count(), 2U); // chunks of two

    // Removing one leaves the others where they are, unchanged.
    set.remove_extractor(tran);
    EXPECT_EQ(set.get_extractors().size(), 2U);
    EXPECT_EQ(set.get_extractors().at(ac), second);
    EXPECT_EQ(set.get_extractors().at(dc), third);
    EXPECT_EQ(set.cached_extractor(), third); // the cache named another identifier

    // A freed slot is reused fresh.
    vo::device* const again = &set.get_extractor(vo::output_id{6, "noise", "", 3});
    EXPECT_EQ(again, first);
    EXPECT_TRUE(again->device_type.empty());

    // Removing the cached identifier resets the cache; a chunk whose slots are all free goes.
    EXPECT_EQ(&set.get_extractor(dc), third);
    set.remove_extractor(dc);
    EXPECT_EQ(set.cached_extractor(), nullptr);
    EXPECT_EQ(set.get_cached_output_id(), vo::output_id());
    EXPECT_EQ(set.get_pool_chunk_count(), 1U);
    EXPECT_EQ(set.get_extractors().at(ac), second);
    set.remove_extractor(dc); // nothing left to remove
    EXPECT_EQ(set.cache_extractor(ac), second);
    EXPECT_EQ(set.cache_extractor(dc), nullptr);
    EXPECT_EQ(set.cached_extractor(), nullptr);
}

TEST(device_extractors, the_device_memory_report_counts_them) {
    named_star d("r4");
    osprey::mem_info before;
    d.extract_mem_usage(before);
    std::uint64_t const empty_size = before.get_member("extractor").size;
    // Each set without an extractor: its own size alone (it holds no identifier yet), and
    // that is no more than two pointers, as every device carries two sets.
    EXPECT_EQ(empty_size, 2 * sizeof(vo::device_extractors));
    EXPECT_LE(sizeof(vo::device_extractors), 2 * sizeof(void*));
    vo::device& x = d.extractors().get_extractor(vo::output_id{1, "op", "a title", 0});
    x.result_id = vo::result_id(1, 1);
    vo::output_parameter const v = real_param("v", 1.0); // referred to by the extractor
    x.add_outvar(x.parameters, "v", v, true, nullptr);
    osprey::mem_info after;
    d.extract_mem_usage(after);
    EXPECT_GT(after.get_member("extractor").size, empty_size + sizeof(vo::device));
}

namespace {

// Counts its evaluations and finalisations; evaluated on the thread of its device.
class counting_assert : public vo::assert_base {
public:
    explicit counting_assert(std::atomic<int>* fetched, std::atomic<int>* finalized)
        : assert_base("count"), fetch_count(fetched), finalize_count(finalized) {}
    void fetch_device_values(voltaic::devices::device&, voltaic::solver::results const&) override {
        ++*fetch_count;
    }
    granite::status finalize(vo::sweep_point const&) override {
        ++*finalize_count;
        return {};
    }
    [[nodiscard]] vo::measure* copy() const override { return new counting_assert(*this); }
    std::atomic<int>* fetch_count;
    std::atomic<int>* finalize_count;
};

} // namespace

TEST(device_extraction, ten_thousand_devices_fire_ten_thousand_events) {
    constexpr std::size_t csCount = 10000;
    vo::output_parameter_table const table = make_table();
    std::vector<std::unique_ptr<named_star>> devices;
    std::atomic<int> fetched{0};
    std::atomic<int> finalized{0};
    for (std::size_t k = 0; k < csCount; ++k) {
        devices.push_back(std::make_unique<named_star>("d" + std::to_string(k)));
        named_star& d = *devices.back();
        { // every device has output; every fourth also an init output
            vo::device& x = d.extractors().get_extractor(gOp);
            x.result_id = vo::result_id(10, 1);
            x.add_outvar(x.parameters, "v", table.parameters.at("v"), true, nullptr);
            x.device_asserts.push_back(new counting_assert(&fetched, &finalized));
        }
        if (k % 4 == 0) {
            vo::device& y = d.init_extractors().get_extractor(gOp);
            y.result_id = vo::result_id(11, 1);
            y.add_outvar(y.parameters, "level", table.parameters.at("level"), true, nullptr);
        }
        // An extractor of another analysis is not found.
        d.extractors().get_extractor(vo::output_id{99, "ac", "", 2});
    }
    vo::device_list point_devices;
    vo::device_list init_devices;
    vo::find_devices_with_output_visitor find(gOp, &point_devices, &init_devices);
    for (auto& d : devices) {
        find(*d);
    }
    ASSERT_EQ(point_devices.size(), csCount);
    ASSERT_EQ(init_devices.size(), csCount / 4);

    results_sink sink;
    results_sink init_sink("output::init_device_results");
    vo::run_device_extraction(point_devices, osprey::id("run"), gOp, gPoint, gNoResults);
    vo::run_device_init_extraction(init_devices, osprey::id("run"), gOp, "init", gNoResults, 16);
    vo::run_device_finalization(point_devices, gPoint);
    EXPECT_EQ(sink.seen.size(), csCount);
    EXPECT_EQ(init_sink.seen.size(), csCount / 4);
    std::set<std::string> names;
    for (auto const& r : sink.seen) {
        names.emplace(r.device.get_name());
    }
    EXPECT_EQ(names.size(), csCount); // each device exactly once
    EXPECT_EQ(fetched.load(), static_cast<int>(csCount));
    EXPECT_EQ(finalized.load(), static_cast<int>(csCount));

    // An empty list runs nothing.
    vo::run_device_extraction(vo::device_list{}, osprey::id("run"), gOp, gPoint, gNoResults);
    EXPECT_EQ(sink.seen.size(), csCount);
}

// An interrupt during an operating point's device values: the stoppable loop ends at the next
// device and says so; without the flag, or with no stop, every device sends. The serial loop
// (few devices) is stopped part way, by the tenth device's listener on the calling thread; the
// parallel one by a stop requested before it (a signal raised on a worker thread is that
// thread's, which may block it). Would catch: a cut loop reported as whole, a stop that does
// not stop the loop, and a loop stopped by a stop it was told to ignore.
TEST(device_extraction, an_interrupt_stops_the_operating_point_values_part_way) {
    vo::output_parameter_table const table = make_table();
    for (std::size_t const count : {std::size_t{40}, std::size_t{5000}}) {
        bool const serial = count < 64;
        SCOPED_TRACE(count);
        std::vector<std::unique_ptr<named_star>> devices;
        for (std::size_t k = 0; k < count; ++k) {
            devices.push_back(std::make_unique<named_star>("d" + std::to_string(k)));
            vo::device& y = devices.back()->init_extractors().get_extractor(gOp);
            y.result_id = vo::result_id(11, 1);
            y.add_outvar(y.parameters, "level", table.parameters.at("level"), true, nullptr);
        }
        vo::device_list point_devices;
        vo::device_list init_devices;
        vo::find_devices_with_output_visitor find(gOp, &point_devices, &init_devices);
        for (auto& d : devices) {
            find(*d);
        }
        ASSERT_EQ(init_devices.size(), count);
        for (bool const stop : {false, true}) {
            for (bool const stoppable : {false, true}) {
                SCOPED_TRACE(std::to_string(stop) + " " + std::to_string(stoppable));
                osprey::exception::nsSignalStack.push().set_watch({2, 15, 5901, 5902});
                if (stop && !serial)
                    ::raise(SIGTERM);
                std::atomic<std::size_t> seen{0};
                auto const raiser = osprey::event::connect(
                    "output::init_device_results", [&](boost::any&, boost::any&, boost::any&) {
                        if (++seen == 10 && stop && serial)
                            ::raise(SIGTERM);
                    });
                bool const whole = vo::run_device_init_extraction(
                    init_devices, osprey::id("run"), gOp, "init", gNoResults, 1, stoppable);
                raiser.disconnect();
                osprey::exception::nsSignalStack.pop();
                bool const cut = stop && stoppable;
                EXPECT_EQ(whole, !cut);
                EXPECT_EQ(seen.load(), !cut ? count : serial ? 10 : 0);
            }
        }
    }
}

TEST(device_extraction, the_device_visitors_cache_drive_and_clear) {
    vo::output_parameter_table const table = make_table();
    named_star d("r5");
    vo::output_id const other{12, "dc", "", 1};
    vo::device& x = d.extractors().get_extractor(gOp);
    x.result_id = vo::result_id(1, 1);
    x.add_outvar(x.parameters, "v", table.parameters.at("v"), true, nullptr);
    vo::device& y = d.init_extractors().get_extractor(gOp);
    y.result_id = vo::result_id(2, 1);
    y.add_outvar(y.parameters, "v", table.parameters.at("v"), true, nullptr);
    vo::device* const kept = &d.extractors().get_extractor(other);

    voltaic::devices::cache_device_output cache(gOp);
    voltaic::devices::process_device_output process(gNoResults, osprey::id("run"), gOp, gPoint);
    voltaic::devices::process_device_init_output process_init(gNoResults, osprey::id("run"), gOp,
                                                              "final");
    voltaic::devices::clear_device_output clear(gOp);
    cache(d);
    EXPECT_EQ(d.extractors().cached_extractor(), &x);
    EXPECT_EQ(d.init_extractors().cached_extractor(), &y);
    results_sink sink;
    results_sink init_sink("output::final_device_results");
    process(d);
    process_init(d);
    EXPECT_EQ(sink.seen.size(), 1U);
    EXPECT_EQ(init_sink.seen.size(), 1U);

    clear(d);
    EXPECT_EQ(d.extractors().get_extractors().size(), 1U);
    EXPECT_EQ(d.extractors().get_extractors().at(other), kept);
    EXPECT_TRUE(d.init_extractors().get_extractors().empty());
    cache(d);
    process(d);
    EXPECT_EQ(sink.seen.size(), 1U); // nothing cached, nothing fired
}

TEST(device_extraction, a_reader_of_another_type_is_refused) {
    vo::output_parameter p = real_param("v", 1.0);
    named_star d("r6");
    EXPECT_THROW(static_cast<void>(vo::get_int(p, d, gNoResults)),
                 granite::circuit::device_info::invalid_parameter_type);
    p.value_type = 2; // named form, but the reader is the plain one
    EXPECT_THROW(static_cast<void>(vo::get_double(p, d, gNoResults)),
                 granite::circuit::device_info::invalid_parameter_type);
}

namespace {
double three_halves(voltaic::devices::device const&, voltaic::solver::results const&) {
    return 1.5;
}
} // namespace

// Device plug-ins declare plain functions of a read-only device as readers.
TEST(device_extraction, a_plain_function_reader_is_read) {
    vo::output_parameter p = real_param("v", 1.0);
    p.reader = &three_halves;
    named_star d("r7");
    EXPECT_EQ(vo::get_double(p, d, gNoResults), 1.5);
    EXPECT_THROW(static_cast<void>(vo::get_complex(p, d, gNoResults)),
                 granite::circuit::device_info::invalid_parameter_type);
}
