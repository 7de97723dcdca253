// The device container template: collecting and compaction, removal, serial and parallel
// walks, registration through register_device<T>.
#include "granite/circuit/flattened/devices_impl/container.h"

#include "granite/circuit/flattened/devices.h"
#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/names.h"
#include "granite/circuit/flattened/shared_param.h"

#include "test_registry.h"

#include <osprey/mem_info.h>
#include <osprey/os/os.h>
#include <osprey/tbb.h>

#include <granite/util/status.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using granite::circuit::devices;
using granite::circuit::id;
using granite::circuit::names;
using granite::circuit::test::no_circuit;
namespace devices_impl = granite::circuit::devices_impl;

// A device with a number, set from the expanded record's local name.
class tagged : public granite::circuit::device {
public:
    // The tag arrives as the decimal text that add() puts in local_name, so "4" gives 4. std::stoi
    // throws on text that does not start with a number, so a record built some other way needs a
    // numeric local name too.
    void init(granite::circuit::expansion::device const& expanded, granite::status& /*status*/,
              granite::circuit::flattened& /*circuit*/) override {
        tag = std::stoi(expanded.local_name);
    }
    // -1 stands for a device whose init has not run. The tests hand out tags from 0 up, so it
    // cannot be mistaken for a real one.
    int tag = -1;
};

using tagged_container = devices_impl::container<tagged>;

// Holds what the containers refer to: the name maps behind the device ids and two parameter sets
// that are told apart by address. Each test makes its containers as locals, so they are destroyed
// before these members.
class device_container : public testing::Test {
protected:
    // Enters the name in the device id map, then has the container build the device from a minimal
    // expanded record. A null shared puts the device in the general list; a set puts it in that
    // set's own list until the container is compacted. The returned pointer names a storage place,
    // so a later compaction or removal can leave it stale.
    tagged* add(tagged_container& c, std::string const& name, int tag,
                granite::circuit::shared_param* shared) {
        granite::circuit::expansion::full_device expanded(name, "");
        expanded.local_name = std::to_string(tag);
        expanded.language = granite::language::evIdSpectre;
        granite::status status;
        auto* d = dynamic_cast<tagged*>(c.add_device(n.get_map(id::evDevice).add_name(name),
                                                     expanded, shared, status, no_circuit()));
        return d;
    }
    // Reads the general list alone, so devices still waiting in a set's list are missing from the
    // result until optimize_devices has run.
    static std::vector<std::string> order(tagged_container& c) {
        std::vector<std::string> seen;
        for (tagged const& d : c.get_general_list()) {
            seen.emplace_back(d.get_name());
        }
        return seen;
    }

    names n;
    granite::circuit::shared_param set_a;
    granite::circuit::shared_param set_b;
};

// Walks a container through its two phases: collecting, where devices with a set are kept apart by
// set, and after compaction, where all of them stand in the general list.
TEST_F(device_container, compaction_puts_each_set_side_by_side) {
    tagged_container c("tagged");
    // These addresses are kept to show later that compaction leaves the devices already in the
    // general list where they are.
    std::vector<tagged*> d{add(c, "D1", 1, nullptr), add(c, "D2", 2, nullptr),
                           add(c, "D3", 3, nullptr)};
    tagged* a1 = add(c, "A1", 4, &set_a);
    add(c, "A2", 5, &set_a);
    add(c, "B1", 6, &set_b);
    // A3 comes after B1 on purpose: insertion order would give A1, A2, B1, A3, so only real
    // grouping by set yields the A1, A2, A3, B1 expected below.
    add(c, "A3", 7, &set_a);
    EXPECT_EQ(a1->get_type_name(), "tagged");
    EXPECT_EQ(a1->get_shared_param(), &set_a);
    EXPECT_EQ(a1->get_language(), granite::language::evIdSpectre);
    EXPECT_EQ(a1->tag, 4) << "init ran on the device";
    EXPECT_EQ(c.size(), 3U) << "collecting: the walks see the general list only";
    EXPECT_EQ(order(c), (std::vector<std::string>{"D1", "D2", "D3"}));
    EXPECT_EQ(c.get_num_shared_lists(), 2U);

    // The result maps each old address to the new one. It has four entries, for A1, A2, A3 and B1;
    // D1 to D3 stay put and do not appear. From here on a1 serves only as a key, since its device
    // now lives elsewhere.
    auto const moved = c.optimize_devices();
    EXPECT_EQ(order(c), (std::vector<std::string>{"D1", "D2", "D3", "A1", "A2", "A3", "B1"}));
    EXPECT_EQ(c.size(), 7U);
    ASSERT_EQ(moved.size(), 4U);
    tagged* new_a1 = dynamic_cast<tagged*>(moved.at(a1));
    ASSERT_NE(new_a1, nullptr);
    EXPECT_EQ(new_a1->get_name(), "A1");
    EXPECT_EQ(new_a1->get_shared_param(), &set_a);
    EXPECT_EQ(new_a1->tag, 4) << "copied by assignment";
    std::vector<std::string> kept;
    for (tagged const& g : c.get_general_list()) {
        // The size of kept is the position of g in the walk, so the first three positions are
        // compared with the addresses of D1, D2 and D3 taken before compaction.
        if (kept.size() < 3) {
            EXPECT_EQ(&g, d[kept.size()]) << "the general list keeps its devices in place";
        }
        kept.emplace_back(g.get_name());
    }
    EXPECT_EQ(c.get_num_shared_lists(), 0U);
    EXPECT_TRUE(c.optimize_devices().empty()) << "a second compaction moves nothing";

    // Once compacted, the container no longer opens a list for a set, so A4 lands behind B1 and
    // not beside the other devices of set_a.
    tagged* late = add(c, "A4", 8, &set_a);
    EXPECT_EQ(order(c).back(), "A4") << "after compaction: appended to the general list";
    EXPECT_EQ(late->get_shared_param(), &set_a) << "with its set recorded";
}

// Removal closes the gaps by moving later devices up, and reports each move as old address to new
// address so that holders of pointers can follow.
TEST_F(device_container, removal_by_id) {
    tagged_container c("tagged");
    std::vector<id> ids;
    // The first 64 devices fill chunk 0, and r64 to r69 take slots 0 to 5 of chunk 1.
    for (int i = 0; i < 70; ++i) { // two chunks
        ids.push_back(add(c, "r" + std::to_string(i), i, nullptr)->get_id());
    }
    EXPECT_TRUE(c.remove_devices({}).empty());
    EXPECT_EQ(c.size(), 70U) << "an empty set changes nothing";
    // Gives the address of the device at position k. It is turned into a plain device pointer
    // because that is the form the map of moves is checked with; nothing is written through it.
    auto slot = [&c](std::uint64_t k) {
        return const_cast<granite::circuit::device*>(
            static_cast<granite::circuit::device const*>(&c.get_general_list().at(k)));
    };
    // Both addresses must be read before the removal, because afterwards position 3 holds r4 and
    // position 4 holds r5.
    granite::circuit::device* const r4 = slot(4);
    granite::circuit::device* const slot3 = slot(3);
    // The three ids cover a device inside a full chunk, the first of a chunk and the very last,
    // which has nothing behind it to move.
    auto const moved = c.remove_devices({ids[3], ids[64], ids[69]});
    EXPECT_EQ(c.size(), 67U);
    // Slots 4-63 of chunk 0 moved up one place; chunk 1 lost 64 (its slot 0) and 69 (its last).
    EXPECT_EQ(moved.size(), 60U + 4U);
    ASSERT_EQ(moved.count(r4), 1U);
    EXPECT_EQ(moved.at(r4), slot3);
    std::vector<std::string> const left = order(c);
    EXPECT_EQ(left[3], "r4") << "the later devices move up";
    EXPECT_EQ(left.back(), "r68");
    // The set still holds the three ids removed above, so this also shows that ids no longer in
    // the container are passed over while the other 67 devices go.
    c.remove_devices(std::set<id>(ids.begin(), ids.end()));
    EXPECT_EQ(c.size(), 0U);
    EXPECT_TRUE(order(c).empty());
    add(c, "again", 1, nullptr);
    EXPECT_EQ(c.size(), 1U) << "the list stays usable";
}

// Counts visits per tag and checks the walk's name.
class visit_counter : public granite::circuit::device_visitor_return<double> {
public:
    // The counters are held by pointer, so every copy of the visitor adds to the same vector while
    // keeping a result of its own. The vector must outlive the visitor and its copies.
    visit_counter(std::vector<std::atomic<int>>* counts, std::string expected)
        : counts_(counts), expected_(std::move(expected)) {}
    void operator()(granite::circuit::device& d) override {
        // The tag is the index, so a walked container needs distinct tags from 0 to one below the
        // vector's size. The counters are atomic because parts of a walk can run on different
        // threads.
        ++(*counts_)[static_cast<std::size_t>(dynamic_cast<tagged&>(d).tag)];
        result += 1.0;
    }
    // The copy starts with the current result as well; the returning walk sets it back to 0, which
    // walks_over_an_empty_container checks.
    [[nodiscard]] std::unique_ptr<granite::circuit::device_visitor> copy() const override {
        return std::make_unique<visit_counter>(*this);
    }
    std::vector<std::atomic<int>>* counts_;
    std::string expected_;
};

// Records the names a walk hands over.
class name_recorder : public granite::circuit::device_const_visitor {
public:
    // The name is stored with the device as "type/device", so a single comparison checks both the
    // walk's name and the visiting order.
    void visit_named(std::string const& type_name, granite::circuit::device const& d) override {
        names_seen.push_back(type_name + "/" + std::string(d.get_name()));
    }
    std::unique_ptr<granite::circuit::device_const_visitor> copy() const override {
        return std::make_unique<name_recorder>(*this);
    }
    std::vector<std::string> names_seen;
};

TEST_F(device_container, walks_pass_the_name_they_are_given) {
    tagged_container c("tagged");
    add(c, "n1", 1, nullptr);
    add(c, "n2", 2, nullptr);
    name_recorder r;
    // std::as_const selects the walk that takes a const visitor. The name passed differs from the
    // container's own "tagged", so a walk that handed over the type name instead would fail.
    std::as_const(c).foreach ("group name", r);
    EXPECT_EQ(r.names_seen, (std::vector<std::string>{"group name/n1", "group name/n2"}));
}

TEST_F(device_container, parallel_walks_visit_every_device_once) {
    osprey::os::set_num_cpus(8);
    osprey::tbb::start();
    // Far above the thousand or so devices below which the walks stay on the calling thread, so
    // the work is really split.
    std::size_t const count = 100000;
    tagged_container c("tagged");
    for (std::size_t i = 0; i < count; ++i) {
        add(c, "p" + std::to_string(i), static_cast<int>(i), nullptr);
    }
    std::vector<std::atomic<int>> counts(count);
    visit_counter shared(&counts, "walk");
    // One visitor object serves the whole walk here, so only the atomic counters are checked
    // afterwards, not its result.
    c.parallel_foreach("walk", shared);
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(counts[i].load(), 1) << "device " << i;
    }

    std::vector<std::atomic<int>> counts2(count);
    visit_counter proto(&counts2, "walk");
    devices_impl::container_base::visitor_copies copies;
    // The walk appends to the list it is given and does not clear it. This entry therefore keeps
    // index 0, and the walk's own copies start at index 1.
    copies.push_back(std::make_unique<visit_counter>(proto)); // stays in front
    c.parallel_foreach_return("walk", proto, copies);
    ASSERT_GE(copies.size(), 2U);
    EXPECT_EQ(proto.result, 0.0) << "the caller's visitor never runs";
    double total = 0.0;
    // Starts at 1 to leave out the entry placed there before the walk; the results of the others
    // must add up to one per device.
    for (std::size_t i = 1; i < copies.size(); ++i) {
        total += dynamic_cast<visit_counter&>(*copies[i]).result;
    }
    // Exact comparison is fine: the sums are whole numbers far below the point where a double
    // stops holding them exactly.
    EXPECT_EQ(total, static_cast<double>(count));
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(counts2[i].load(), 1) << "device " << i;
    }
    osprey::tbb::shutdown();
    osprey::os::set_num_cpus(0);
}

// The spans the walks' parts cover: every device lies in exactly one, spans of one part follow
// each other in storage order, and the parts rise from 0 below the part count. A container its
// walks visit on the calling thread gives none.
TEST_F(device_container, part_spans_cover_every_device_once) {
    osprey::os::set_num_cpus(8);
    osprey::tbb::start();
    tagged_container c("tagged");
    std::size_t const count = 20000;
    for (std::size_t i = 0; i < count; ++i) {
        add(c, "q" + std::to_string(i), static_cast<int>(i), nullptr);
    }
    std::vector<devices_impl::container_base::device_span> spans;
    c.part_spans(spans);
    ASSERT_FALSE(spans.empty());
    std::size_t const parts = osprey::slot_part_count();
    for (std::size_t k = 0; k < spans.size(); ++k) {
        ASSERT_LT(spans[k].part, parts);
        if (k > 0) {
            // Equal parts may follow each other, since one part can own several spans, but a part
            // number never falls.
            ASSERT_GE(spans[k].part, spans[k - 1].part);
        }
    }
    EXPECT_EQ(spans.front().part, 0U);
    EXPECT_EQ(spans.back().part, parts - 1);
    std::size_t k = 0;
    for (tagged const& d : std::as_const(c).get_general_list()) {
        void const* at = &d;
        std::size_t inside = 0;
        for (auto const& s : spans) {
            // A span is half open: begin is inside, end is not. std::less and std::less_equal are
            // used because they order pointers into separate allocations consistently, which the
            // built-in operators do not promise.
            if (std::less_equal<>()(s.begin, at) && std::less<>()(at, s.end)) {
                ++inside;
            }
        }
        // Zero would mean a gap between the spans, two or more an overlap.
        ASSERT_EQ(inside, 1U) << "device " << k;
        ++k;
    }
    EXPECT_EQ(k, count);
    // A single device is walked on the calling thread, so there are no parts to describe.
    tagged_container small("tagged");
    add(small, "s", 1, nullptr);
    std::vector<devices_impl::container_base::device_span> none;
    small.part_spans(none);
    EXPECT_TRUE(none.empty());
    osprey::tbb::shutdown();
    osprey::os::set_num_cpus(0);
}

// The walks with a hook after each part call it once for every part, each time after every
// device of the part's spans was visited, and say so; the walks of a short container visit
// on the calling thread and call no hook. Faults caught: a part's hook before its visits, a
// part without its hook, a walk that does not say it called them.
TEST_F(device_container, walks_after_parts_call_each_part_hook_after_its_devices) {
    osprey::os::set_num_cpus(8);
    osprey::tbb::start();
    tagged_container c("tagged");
    std::size_t const count = 20000;
    for (std::size_t i = 0; i < count; ++i) {
        add(c, "h" + std::to_string(i), static_cast<int>(i), nullptr);
    }
    // With 100 devices this one stays on the calling thread, the case in which no hook may run.
    tagged_container small("tagged");
    std::size_t const few = 100;
    for (std::size_t i = 0; i < few; ++i) {
        add(small, "f" + std::to_string(i), static_cast<int>(i), nullptr);
    }
    std::vector<devices_impl::container_base::device_span> spans;
    // The spans hold raw addresses into c, so they stay valid for all the walks below only because
    // c is not changed after this point.
    c.part_spans(spans);
    std::size_t const parts = osprey::slot_part_count();
    // Runs four cases: the plain and the returning walk, each over the long and the short
    // container, with fresh counters every time.
    for (bool const returning : {false, true}) {
        SCOPED_TRACE(returning);
        for (tagged_container* walked : {&c, &small}) {
            std::size_t const devices = walked == &c ? count : few;
            std::vector<std::atomic<int>> counts(devices);
            std::vector<std::atomic<int>> calls(parts);
            // Counts the devices a hook finds not visited exactly once. It is atomic because hooks
            // of different parts can run at the same time.
            std::atomic<int> early{0};
            auto const hook = [&](std::size_t part) {
                ++calls[part];
                if (walked != &c) {
                    return; // the spans are the long container's
                }
                for (auto const& s : spans) {
                    if (s.part != part) {
                        continue;
                    }
                    // The devices of a span lie next to each other as tagged objects, so a tagged
                    // pointer can step from begin to end. Stepping by the base type would use the
                    // wrong size.
                    for (auto const* d = static_cast<tagged const*>(s.begin); d != s.end; ++d) {
                        if (counts[static_cast<std::size_t>(d->tag)].load() != 1) {
                            ++early;
                        }
                    }
                }
            };
            visit_counter v(&counts, "walk");
            devices_impl::container_base::visitor_copies copies;
            bool const hooked =
                returning ? walked->parallel_foreach_return_after_parts("walk", v, copies, hook)
                          : walked->parallel_foreach_after_parts("walk", v, hook);
            for (std::size_t i = 0; i < devices; ++i) {
                ASSERT_EQ(counts[i].load(), 1) << "device " << i;
            }
            // The return value tells the caller whether the hooks ran; when it is false, any work
            // left to a hook has not been done.
            EXPECT_EQ(hooked, walked == &c);
            EXPECT_EQ(early.load(), 0);
            for (std::size_t k = 0; k < parts; ++k) {
                EXPECT_EQ(calls[k].load(), walked == &c ? 1 : 0) << "part " << k;
            }
        }
    }
    osprey::tbb::shutdown();
    osprey::os::set_num_cpus(0);
}

// Below a thousand devices the parallel walks visit on the calling thread: the returning walk
// makes one copy and visits every device with it.
TEST_F(device_container, small_parallel_walks_use_one_copy) {
    osprey::os::set_num_cpus(8);
    osprey::tbb::start();
    // One device and 1023 devices are the two ends tried; both must stay on the calling thread
    // although 8 CPUs are set.
    for (std::size_t const count : {std::size_t{1}, std::size_t{1023}}) {
        SCOPED_TRACE(count);
        tagged_container c("tagged");
        for (std::size_t i = 0; i < count; ++i) {
            add(c, "s" + std::to_string(i), static_cast<int>(i), nullptr);
        }
        std::vector<std::atomic<int>> counts(count);
        visit_counter shared(&counts, "walk");
        c.parallel_foreach("walk", shared);
        std::vector<std::atomic<int>> counts2(count);
        visit_counter proto(&counts2, "walk");
        devices_impl::container_base::visitor_copies copies;
        c.parallel_foreach_return("walk", proto, copies);
        ASSERT_EQ(copies.size(), 1U);
        EXPECT_EQ(dynamic_cast<visit_counter&>(*copies[0]).result, static_cast<double>(count));
        EXPECT_EQ(proto.result, 0.0) << "the caller's visitor never runs";
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(counts[i].load(), 1) << "device " << i;
            ASSERT_EQ(counts2[i].load(), 1) << "device " << i;
        }
    }
    osprey::tbb::shutdown();
    osprey::os::set_num_cpus(0);
}

// Records the runs a walk hands over: the tags of each run's devices, found from the first
// one by the stride.
class run_recorder : public granite::circuit::device_visitor_return<double> {
public:
    // Takes a whole run in one call in place of one call per device. Each call adds one entry to
    // runs, so the entries show where the walk cut the devices.
    void visit_run(std::string const& type_name, granite::circuit::device& first,
                   std::uint64_t count, std::uint64_t stride) override {
        EXPECT_EQ(type_name, "walk");
        EXPECT_EQ(stride, sizeof(tagged));
        std::vector<int> tags;
        // The stride is in bytes, hence the byte pointer. Adding i to a device pointer would step
        // by the size of the base class and miss the start of each tagged object after the first.
        auto* const bytes = reinterpret_cast<unsigned char*>(&first);
        for (std::uint64_t i = 0; i < count; ++i) {
            tags.push_back(dynamic_cast<tagged&>(
                               *reinterpret_cast<granite::circuit::device*>(bytes + i * stride))
                               .tag);
        }
        runs.push_back(tags);
    }
    [[nodiscard]] std::unique_ptr<granite::circuit::device_visitor> copy() const override {
        return std::make_unique<run_recorder>(*this);
    }
    std::vector<std::vector<int>> runs;
};

// The parallel walks hand a visitor the devices of each chunk as one run, in order; a visitor
// that takes no runs still sees every device once (the walks above).
TEST_F(device_container, parallel_walks_hand_over_the_chunks_as_runs) {
    // 200 devices are few enough for the calling thread, so the plain vector in run_recorder needs
    // no lock and the runs come in a fixed order.
    tagged_container c("tagged");
    for (int i = 0; i < 200; ++i) {
        add(c, "r" + std::to_string(i), i, nullptr);
    }
    std::vector<std::vector<int>> expected;
    // Chunks hold 64 devices, so the expected runs are 0 to 63, 64 to 127, 128 to 191 and a short
    // one, 192 to 199, which std::min cuts off at 200.
    for (int start = 0; start < 200; start += 64) {
        std::vector<int> run;
        for (int i = start; i < std::min(start + 64, 200); ++i) {
            run.push_back(i);
        }
        expected.push_back(run);
    }
    run_recorder shared;
    c.parallel_foreach("walk", shared);
    EXPECT_EQ(shared.runs, expected);
    run_recorder proto;
    devices_impl::container_base::visitor_copies copies;
    c.parallel_foreach_return("walk", proto, copies);
    ASSERT_EQ(copies.size(), 1U);
    EXPECT_EQ(dynamic_cast<run_recorder&>(*copies[0]).runs, expected);
    EXPECT_TRUE(proto.runs.empty()) << "the caller's visitor never runs";
}

TEST_F(device_container, walks_over_an_empty_container) {
    tagged_container c("tagged");
    std::vector<std::atomic<int>> counts(1);
    visit_counter v(&counts, "");
    // A value other than 0 tells two things apart: the caller's visitor must keep its 5, while the
    // copy made from it must start again at 0.
    v.result = 5.0;
    c.parallel_foreach("x", v);
    c.foreach ("x", v);
    EXPECT_EQ(v.result, 5.0) << "never called";
    devices_impl::container_base::visitor_copies copies;
    c.parallel_foreach_return("x", v, copies);
    ASSERT_EQ(copies.size(), 1U) << "exactly one copy";
    EXPECT_EQ(dynamic_cast<visit_counter&>(*copies[0]).result, 0.0) << "reset, never called";
}

TEST_F(device_container, memory_report_goes_to_the_type_member) {
    tagged_container c("tagged");
    add(c, "m1", 1, nullptr);
    // The set gives this device a list of its own, and no compaction follows, so the report has to
    // count two lists.
    add(c, "m2", 2, &set_a);
    osprey::mem_info report("devices");
    c.extract_mem_usage(report);
    osprey::mem_info const* member = report.find_member("tagged");
    ASSERT_NE(member, nullptr);
    // Two lists of one chunk each: 64 and 1 device objects.
    EXPECT_GE(member->size, sizeof(c) + 65 * sizeof(tagged));
    EXPECT_EQ(report.size, 0U) << "everything goes to the member";
}

TEST(container_registration, a_class_registers_its_factory) {
    // The registration outlives this block, as the store made further down still finds it, so the
    // name must not be registered elsewhere in the same test program.
    devices::register_device<tagged>("cont_tagged");
    try {
        devices::register_device<tagged>("cont_tagged");
        FAIL() << "twice";
    } catch (granite::circuit::duplicate_device_type const& e) {
        EXPECT_STREQ(e.what(), "granite::circuit::duplicate_device_type: Duplicate device type "
                               "found: cont_tagged");
    }
    devices store;
    // The store finds the container by the registered name; the cast succeeds only if the factory
    // made one for tagged devices.
    auto* c = dynamic_cast<tagged_container*>(store.find_container("cont_tagged"));
    ASSERT_NE(c, nullptr) << "the first factory stays and makes containers of its class";
    // The container carries the name it was registered under, not the name of the class.
    EXPECT_EQ(c->get_type_name(), "cont_tagged");
    EXPECT_TRUE(devices::expand_device_group(devices::csAllDevices).count("cont_tagged"));
}

} // namespace
