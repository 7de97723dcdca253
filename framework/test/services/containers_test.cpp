/*
 * Checks a list kept in chunks, the range that splits it for parallel loops, a fixed-capacity
 * array, a container of typed parameters, the start and shutdown of the task scheduler, and the
 * division of index ranges into parts. The list tests fill a list with ascending numbers, change
 * it, and compare both the visible values and the chunk layout with literal expectations. Element
 * types count their constructions and destructions in static fields, which outlive a test and must
 * be set before they are read. The scheduler tests change process-wide settings, so each shuts the
 * scheduler down and sets the CPU count to 0 before it ends.
 */
#include "osprey/array.h"
#include "osprey/chunk_list.h"
#include "osprey/os/os.h"
#include "osprey/parameter_container.h"
#include "osprey/slot_parts.h"
#include "osprey/tbb.h"

#include <gtest/gtest.h>

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iterator>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

// An element that counts how it is made, copied and destroyed, like the devices stored in lists.
struct probe {
    // Shared by all lists in the program: any test that destroys a probe adds to these, so a test
    // that reads them calls reset() first.
    static inline int csConstructed = 0;
    static inline int csDestroyed = 0;
    static inline std::vector<int> csDestroyedValues;

    // -1 marks a slot nobody has written, since the tests store only values from 0 up.
    int value = -1;
    probe() { ++csConstructed; }
    probe(probe const& o) : value(o.value) { ++csConstructed; }
    probe& operator=(probe const&) = default;
    virtual ~probe() {
        ++csDestroyed;
        // Recorded at the moment of destruction, so the order of the vector is the order in which
        // slots were destroyed.
        csDestroyedValues.push_back(value);
    }
    static void reset() {
        csConstructed = csDestroyed = 0;
        csDestroyedValues.clear();
    }
};

// Collects through the iterators and not through at(), so a comparison also checks that iteration
// crosses chunk borders and skips unused slots.
std::vector<int> values(osprey::chunk_list<probe> const& l) {
    std::vector<int> v;
    for (auto const& p : l)
        v.push_back(p.value);
    return v;
}

// A value equals its element's index only if the list was empty before; several tests rely on
// that.
void fill(osprey::chunk_list<probe>& l, int n) {
    for (int i = 0; i < n; ++i)
        l.append()->value = i;
}

// Follows the chunk links and takes the used slots of each chunk, not its capacity: seven elements
// in chunks of four give {4, 3}.
std::vector<std::uint64_t> chunk_counts(osprey::chunk_list<probe> const& l) {
    std::vector<std::uint64_t> c;
    for (auto* ch = l.first_chunk(); ch != nullptr; ch = ch->get_next())
        c.push_back(ch->size());
    return c;
}

// Checks that three views of the chunks agree: the links from first to last, the index stored in
// each chunk and the lookup by index. Removing a chunk must update all three.
void expect_indices_consecutive(osprey::chunk_list<probe> const& l) {
    std::uint64_t i = 0;
    for (auto* ch = l.first_chunk(); ch != nullptr; ch = ch->get_next(), ++i) {
        EXPECT_EQ(ch->get_index(), i);
        EXPECT_EQ(l.get_chunk(i), ch);
    }
    EXPECT_EQ(i, l.chunk_count());
}

} // namespace

// Keeps the pointer from each append and compares it again after a second chunk was opened,
// because callers may hold such pointers while the list grows.
TEST(chunk_list, appending_never_moves_elements) {
    osprey::chunk_list<probe> l(64);
    std::vector<probe*> addresses;
    for (int i = 0; i < 64; ++i) {
        probe* p = l.append();
        p->value = i;
        addresses.push_back(p);
    }
    EXPECT_EQ(l.chunk_count(), 1u);
    probe* p65 = l.append();
    EXPECT_EQ(l.chunk_count(), 2u) << "the 65th element opens a second chunk";
    EXPECT_EQ(l.last_chunk()->get_index(), 1u);
    EXPECT_EQ(p65, l.last_chunk()->data()) << "at slot 0 of the new chunk";
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(&l.at(static_cast<std::uint64_t>(i)), addresses[static_cast<std::size_t>(i)]);
    EXPECT_EQ(l.size(), 65u);
    // fetch_back adds an element just as append does: with 65 elements at(65) would throw, so this
    // call must come first.
    probe* p66 = l.fetch_back();
    EXPECT_EQ(p66, &l.at(65));
}

TEST(chunk_list, slots_are_default_constructed_with_their_chunk_and_destroyed_highest_first) {
    probe::reset();
    {
        // The inner scope ends the list's life before the destruction counters are read.
        osprey::chunk_list<probe> l(4);
        l.append()->value = 10;
        EXPECT_EQ(probe::csConstructed, 4) << "a whole chunk of slots is built at once";
        l.append()->value = 11;
    }
    EXPECT_EQ(probe::csDestroyed, 4) << "every slot, used or not, is destroyed";
    // Slots 3 and 2 were never written and still hold -1; slot 1 with 11 and slot 0 with 10
    // follow.
    EXPECT_EQ(probe::csDestroyedValues, (std::vector<int>{-1, -1, 11, 10})) << "highest slot first";
}

// An element whose construction fails once a given number of them has been made.
struct fragile {
    static inline int csLeft = -1; // constructions still allowed; -1: no limit
    static inline int csAlive = 0;
    fragile() {
        // Tested before the count goes down: with csLeft at 2 two constructions pass (2, 1, 0) and
        // the third throws. A limit of -1 passes both tests and stays as it is.
        if (csLeft == 0)
            throw std::runtime_error("no more");
        if (csLeft > 0)
            --csLeft;
        ++csAlive;
    }
    // Delegates to the default constructor, so copies obey the same limit and enter the same
    // count.
    fragile(fragile const&) : fragile() {}
    fragile& operator=(fragile const&) = default;
    virtual ~fragile() { --csAlive; }
};

TEST(chunk_list, a_chunk_that_cannot_be_built_leaves_the_list_as_it_was) {
    fragile::csLeft = -1;
    osprey::chunk_list<fragile> l(4);
    fragile* first = l.append();
    for (int i = 0; i < 3; ++i)
        l.append();
    EXPECT_EQ(fragile::csAlive, 4);
    fragile::csLeft = 2; // the next chunk fails at its third slot
    EXPECT_THROW(l.append(), std::runtime_error);
    // Two slots were built and raised the count to 6. The third throws before it counts itself, so
    // 4 is reached only if both finished slots were destroyed.
    EXPECT_EQ(fragile::csAlive, 4) << "the slots built so far are destroyed again";
    EXPECT_EQ(l.size(), 4u);
    EXPECT_EQ(l.chunk_count(), 1u);
    // The failed chunk must not stay linked behind the last one, or a walk along the links would
    // reach it.
    EXPECT_EQ(l.last_chunk()->get_next(), nullptr);
    EXPECT_EQ(&*l.begin(), first);
    // The limit has run down to 0 and would refuse every further construction, so it is lifted
    // before the list is used again.
    fragile::csLeft = -1;
    l.append();
    EXPECT_EQ(l.chunk_count(), 2u) << "the list goes on";
    EXPECT_EQ(l.last_chunk()->get_index(), 1u);
}

TEST(chunk_list, at_beyond_the_count_throws_range_check) {
    // Three elements in chunks of two: index 2 is slot 0 of the second chunk. Slot 1 there is
    // built but unused, so at(3) must fail on the element count, not on the number of slots.
    osprey::chunk_list<probe> l(2);
    fill(l, 3);
    EXPECT_EQ(l.at(2).value, 2) << "walks into the second chunk";
    try {
        (void)l.at(3);
        FAIL() << "no exception";
    } catch (std::out_of_range const& e) {
        EXPECT_STREQ(e.what(), "chunk_list::range_check");
    }
    osprey::chunk_list<probe> empty;
    EXPECT_THROW((void)empty.at(0), std::out_of_range);
}

TEST(chunk_list, erase_in_the_middle_of_a_chunk) {
    // Fifteen elements fill one chunk of ten and half of a second. Erasing index 3 shifts elements
    // 4 to 9 down one slot; nothing is pulled over from the second chunk to fill the gap.
    osprey::chunk_list<probe> l(10);
    fill(l, 15);
    probe* slot3 = &l.at(3);
    auto it = l.begin();
    for (int i = 0; i < 3; ++i)
        ++it;
    it = l.erase(it);
    EXPECT_EQ(&*it, slot3) << "the iterator stays on the slot";
    EXPECT_EQ(it->value, 4) << "which now holds the former slot-4 element";
    EXPECT_EQ(l.size(), 14u);
    EXPECT_EQ(chunk_counts(l), (std::vector<std::uint64_t>{9, 5})) << "only that chunk changes";
    EXPECT_EQ(l.first_chunk()->data()[9].value, -1)
        << "the freed last slot is reset to a fresh element";
    EXPECT_EQ(values(l), (std::vector<int>{0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
}

TEST(chunk_list, erase_the_last_used_slot_moves_on_to_the_next_chunk) {
    // The chunks are {0,1,2,3} and {4,5}. Erasing 3 only lowers the first chunk's count, as no
    // element behind it in that chunk has to shift.
    osprey::chunk_list<probe> l(4);
    fill(l, 6);
    auto it = l.begin();
    for (int i = 0; i < 3; ++i)
        ++it;
    it = l.erase(it);
    EXPECT_EQ(l.first_chunk()->data()[3].value, 3)
        << "nothing moves: the slot keeps its old contents";
    EXPECT_EQ(it->value, 4) << "iterator moves to slot 0 of the next chunk";
    EXPECT_EQ(values(l), (std::vector<int>{0, 1, 2, 4, 5}));
    // The last element of the list: the iterator ends at the list's end.
    auto last = l.begin();
    // After the first erase the list is 0, 1, 2, 4, 5, so four steps lead to the last element.
    for (int i = 0; i < 4; ++i)
        ++last;
    EXPECT_EQ(last->value, 5);
    auto after = l.erase(last);
    EXPECT_TRUE(after == l.end());
}

TEST(chunk_list, erase_frees_emptied_chunks_with_each_result_code) {
    // Chunks of one element make every erase empty a chunk.
    osprey::chunk_list<probe> l(1);
    fill(l, 4);
    // Calls erase on the chunk itself, not on the list, to see its result code. An emptied chunk
    // is gone afterwards, so each call below looks up chunk and element anew.
    EXPECT_EQ(l.get_chunk(1)->erase(&l.at(1)), 1) << "a chunk between two others";
    expect_indices_consecutive(l);
    EXPECT_EQ(values(l), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(l.first_chunk()->erase(&l.at(0)), 2) << "the first chunk with a next one";
    // The chunk that held index 1 has become the first and must be renumbered, or lookups by index
    // would no longer match the links.
    EXPECT_EQ(l.first_chunk()->get_index(), 0u);
    expect_indices_consecutive(l);
    EXPECT_EQ(l.last_chunk()->erase(&l.at(1)), 3) << "the last chunk with a previous one";
    EXPECT_EQ(values(l), (std::vector<int>{2}));
    EXPECT_EQ(l.size(), 1u);
    EXPECT_EQ(l.first_chunk()->erase(&l.at(0)), 4) << "the only chunk";
    EXPECT_EQ(l.size(), 0u);
    // Erasing through the chunk leaves no chunk at all; erasing the last element through the list
    // keeps an empty one, as the next test shows.
    EXPECT_EQ(l.chunk_count(), 0u);
    EXPECT_TRUE(l.begin() == l.end());
}

TEST(chunk_list, erase_through_the_list_keeps_directory_and_iterators_right) {
    osprey::chunk_list<probe> l(2);
    fill(l, 5); // chunks {0,1} {2,3} {4}
    auto it = l.begin();
    ++it;
    ++it;
    // The result must be assigned back: the second erase frees the chunk the old iterator stood
    // in.
    it = l.erase(it); // 2 -> chunk {3}
    it = l.erase(it); // 3: middle chunk now empty and freed
    EXPECT_EQ(it->value, 4) << "placed on slot 0 of the chunk that followed";
    EXPECT_EQ(l.chunk_count(), 2u);
    expect_indices_consecutive(l);
    EXPECT_EQ(values(l), (std::vector<int>{0, 1, 4}));

    osprey::chunk_list<probe> single(8);
    fill(single, 1);
    auto end = single.erase(single.begin());
    EXPECT_EQ(single.size(), 0u);
    EXPECT_EQ(single.chunk_count(), 1u) << "a list that held elements keeps one fresh empty chunk";
    EXPECT_TRUE(end == single.end());
    // The empty chunk left behind must be usable, so the list takes a new element and shows
    // nothing of the erased one.
    single.append()->value = 7;
    EXPECT_EQ(values(single), (std::vector<int>{7}));
}

TEST(chunk_list, copies_keep_the_chunk_layout) {
    osprey::chunk_list<probe> l(64);
    // 131 elements: two full chunks and one with three used slots, so the copy has to reproduce a
    // partly filled chunk too.
    fill(l, 64 + 64 + 3);
    osprey::chunk_list<probe> copy(l);
    EXPECT_EQ(chunk_counts(copy), (std::vector<std::uint64_t>{64, 64, 3}));
    expect_indices_consecutive(copy);
    EXPECT_EQ(values(copy), values(l));
    EXPECT_NE(&copy.at(0), &l.at(0)) << "a deep copy";

    osprey::chunk_list<probe> other(5);
    fill(other, 7);
    // The target already holds seven elements in chunks of five; both its contents and its chunk
    // size are replaced by those of the source.
    other.copy_list(l);
    EXPECT_EQ(other.get_chunk_size(), 64u);
    EXPECT_EQ(values(other), values(l));
    other.clear();
    EXPECT_EQ(other.size(), 0u);
    EXPECT_EQ(other.chunk_count(), 0u);
}

TEST(chunk_list_range, empty_list_is_not_divisible) {
    osprey::chunk_list<probe> l(4);
    osprey::chunk_list_range<probe> r(l, 1);
    EXPECT_TRUE(r.empty());
    EXPECT_FALSE(r.is_divisible());
    // Without a chunk the iterator has no element to point to, and the loop below must end before
    // its first step.
    EXPECT_EQ(r.begin().get_current(), nullptr);
    int visits = 0;
    for (auto& p : r)
        visits += p.value;
    EXPECT_EQ(visits, 0);
}

TEST(chunk_list_range, splits_only_at_chunk_boundaries) {
    osprey::chunk_list<probe> l(4);
    fill(l, 20); // five full chunks
    // Positions count chunks, not elements, so twenty elements in chunks of four run from position
    // 0 to 5.
    osprey::chunk_list_range<probe> r(l, 1);
    EXPECT_EQ(r.begin().position(), 0u);
    EXPECT_EQ(r.end().position(), 5u);
    ASSERT_TRUE(r.is_divisible());
    // The splitting constructor also changes its source: the middle of [0, 5) is 2, so r shrinks
    // to [0, 2) and the new range gets [2, 5).
    osprey::chunk_list_range<probe> upper(r, ::tbb::split());
    EXPECT_EQ(r.end().position(), 2u) << "lower keeps chunks 0-1";
    EXPECT_EQ(upper.begin().position(), 2u) << "upper takes chunks 2-4";
    EXPECT_EQ(upper.begin()->value, 8) << "starts at slot 0 of chunk 2";
    // Splits [0, 2) into [0, 1) and [1, 2). Each holds one chunk, which cannot be divided further
    // although it has four elements.
    osprey::chunk_list_range<probe> r2(r, ::tbb::split());
    EXPECT_FALSE(r.is_divisible());
    EXPECT_FALSE(r2.is_divisible());
    std::vector<int> lower_values;
    for (auto& p : r)
        lower_values.push_back(p.value);
    EXPECT_EQ(lower_values, (std::vector<int>{0, 1, 2, 3}));

    osprey::chunk_list<probe> ones(1);
    fill(ones, 3);
    osprey::chunk_list_range<probe> o(ones, 1);
    osprey::chunk_list_range<probe> o2(o, ::tbb::split());
    EXPECT_EQ(o2.begin()->value, 1) << "chunks of one split down to single elements";
}

TEST(chunk_list_range, parallel_reduce_visits_each_chunk_in_one_piece) {
    // The count has to be set before the start, which takes the thread limit from it.
    osprey::os::set_num_cpus(4);
    osprey::tbb::start();
    EXPECT_TRUE(osprey::tbb::is_started());
    EXPECT_EQ(osprey::tbb::get_thread_count(), osprey::os::get_num_cpus());
    EXPECT_EQ(::tbb::global_control::active_value(::tbb::global_control::max_allowed_parallelism),
              osprey::os::get_num_cpus());

    osprey::chunk_list<probe> l(16);
    // 1000 elements in chunks of 16 make 63 chunks, the last with eight elements.
    fill(l, 1000);
    std::mutex m;
    std::map<osprey::chunk<probe> const*, int> pieces_per_chunk;
    long sum = ::tbb::parallel_reduce(
        osprey::chunk_list_range<probe>(l, 1), 0L,
        [&](osprey::chunk_list_range<probe> const& r, long acc) {
            // Gathers the chunks met in this one call of the body. A chunk divided between two
            // calls would be in both sets and be counted twice below.
            std::set<osprey::chunk<probe> const*> seen;
            int last = -1;
            for (auto& p : r) {
                EXPECT_GT(p.value, last) << "in list order";
                last = p.value;
                // Adds to the value passed in, since parallel_reduce may hand a body the result of
                // an earlier piece.
                acc += p.value;
                // Values equal indices here, so dividing by the chunk size finds the chunk:
                // element 40 lies in chunk 2.
                seen.insert(&*l.get_chunk(static_cast<std::uint64_t>(p.value / 16)));
            }
            // Bodies run on several threads at once, and the map is shared between them.
            std::lock_guard<std::mutex> g(m);
            for (auto const* c : seen)
                ++pieces_per_chunk[c];
            return acc;
        },
        [](long a, long b) { return a + b; });
    EXPECT_EQ(sum, 999L * 1000 / 2);
    EXPECT_EQ(pieces_per_chunk.size(), l.chunk_count());
    for (auto const& [c, n] : pieces_per_chunk)
        EXPECT_EQ(n, 1) << "chunk " << c->get_index() << " split";
    osprey::tbb::shutdown();
    EXPECT_FALSE(osprey::tbb::is_started());
    osprey::os::set_num_cpus(0);
}

TEST(task_scheduler, deleting_it_starts_no_threads_and_a_new_start_takes_its_count) {
    // Linux lists one entry per thread of the process in this directory, so its length is the
    // current number of threads.
    auto const threads = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator());
    };
    osprey::os::set_num_cpus(1);
    osprey::tbb::start();
    std::atomic<long> sum{0};
    // A loop leaves its arena asking for workers that the limit of one thread refuses.
    ::tbb::parallel_for(0, 1000, [&](int i) { sum += i; });
    EXPECT_EQ(sum, 999L * 1000 / 2);
    auto const before = threads();
    osprey::tbb::shutdown();
    EXPECT_FALSE(osprey::tbb::is_started());
    // Fewer is accepted, because workers from earlier loops may end in the meantime.
    EXPECT_LE(threads(), before) << "deleting the scheduler started workers";

    // The active value is the smallest among all live limits, so a limit of one left over from the
    // first scheduler would show here as 1.
    osprey::os::set_num_cpus(2);
    osprey::tbb::start();
    EXPECT_EQ(::tbb::global_control::active_value(::tbb::global_control::max_allowed_parallelism),
              2U)
        << "the limit kept from the deleted scheduler still holds";
    osprey::tbb::shutdown();
    osprey::os::set_num_cpus(0);
}

TEST(task_scheduler, a_thread_attached_before_the_start_keeps_to_the_count_of_the_start) {
    // The framework attaches the main thread before the command line gives the CPU count.
    osprey::tbb::attach_thread();
    EXPECT_FALSE(osprey::tbb::is_started()) << "attaching is not starting";
    osprey::os::set_num_cpus(2);
    osprey::tbb::start();
    std::mutex m;
    std::set<std::thread::id> ids;
    std::atomic<long> sum{0};
    // Many rounds give surplus workers, if there were any, time to join; the set collects thread
    // ids over all of them.
    for (int round = 0; round < 50; ++round) {
        ::tbb::parallel_for(0, 256, [&](int i) {
            // Volatile keeps the compiler from removing this loop, whose only purpose is to make
            // each step long enough for other threads to take part.
            volatile double x = 0;
            for (int k = 0; k < 4000; ++k)
                x = x + k;
            sum += i;
            std::lock_guard<std::mutex> g(m);
            ids.insert(std::this_thread::get_id());
        });
    }
    EXPECT_EQ(sum, 50L * 255 * 256 / 2);
    EXPECT_LE(ids.size(), 2U) << "the loops ran on more threads than the count of the start";
    osprey::tbb::shutdown();
    osprey::os::set_num_cpus(0);
}

TEST(array, capacity_count_and_range_check) {
    // The argument is the capacity; the count starts at 0, and appending beyond the capacity
    // throws instead of growing the array.
    osprey::array<std::string> a(2);
    EXPECT_EQ(a.size(), 0u);
    a.append("x");
    a.append("y");
    EXPECT_EQ(a.at(1), "y");
    // The unary plus turns each lambda into a plain function pointer, since a braced list needs
    // elements of one type.
    for (auto fn : {+[](osprey::array<std::string>& x) { x.append("z"); },
                    +[](osprey::array<std::string>& x) { (void)x.at(2); }}) {
        try {
            fn(a);
            ADD_FAILURE() << "no exception";
        } catch (std::out_of_range const& e) {
            EXPECT_STREQ(e.what(), "array::range_check");
        }
    }
    osprey::array<std::string> b(5);
    b.clone(a);
    a[0] = "changed";
    EXPECT_EQ(b.at(0), "x") << "clone is independent";
    // clone takes over the capacity of its source as well: b was made for five elements and now
    // holds at most two.
    EXPECT_EQ(b.capacity(), 2u);
    osprey::array<double> d(1);
    EXPECT_THROW(d.range_check(0), std::out_of_range) << "checks the count, not the capacity";
    osprey::array<std::string> e(2);
    e.append("a");
    // Counts the next slot without assigning to it, so the string there is still the empty one it
    // was constructed as.
    e.append_unchanged();
    EXPECT_EQ(e.size(), 2u);
    EXPECT_EQ(e.at(1), "") << "a fresh element counted as it was made";
    EXPECT_THROW(e.append_unchanged(), std::out_of_range) << "full";
}

TEST(parameter_container, typed_access_and_errors) {
    osprey::parameter_container pc;
    pc.set_param("name", "text");
    pc.set_param("gain", boost::any(2.5));
    pc.set_param("gain", boost::any(3.5)); // replaces
    EXPECT_TRUE(pc.has_param("name"));
    EXPECT_FALSE(pc.has_param("other"));
    EXPECT_EQ(pc.get_param_as<std::string>("name"), "text");
    EXPECT_DOUBLE_EQ(pc.get_param_as<double>("gain"), 3.5);
    // A missing name and a value of another type raise different exceptions, and both messages
    // name the parameter asked for.
    try {
        (void)pc.get_param_as<double>("missing");
        ADD_FAILURE();
    } catch (osprey::parameter_container::invalid_parameter const& e) {
        EXPECT_STREQ(
            e.what(),
            "osprey::parameter_container::invalid_parameter: parameter missing does not exist.");
    }
    try {
        (void)pc.get_param_as<double>("name");
        ADD_FAILURE();
    } catch (osprey::parameter_container::bad_cast const& e) {
        EXPECT_STREQ(e.what(),
                     "osprey::parameter_container::bad_cast: failed conversion using name.");
    }
    EXPECT_GT(pc.get_mem_usage(), sizeof(pc));
}

// Every part runs exactly once, whatever the part and thread counts; with one thread in the
// arena they run in order on the calling thread.
TEST(slot_parts, every_part_runs_once) {
    for (int const threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        ::tbb::task_arena arena(threads);
        // The part count follows the arena the call runs in, so running inside an arena of known
        // size makes the expectation independent of the machine.
        arena.execute([&] {
            EXPECT_EQ(osprey::slot_part_count(),
                      static_cast<std::size_t>(threads) * osprey::csPartsPerThread);
            for (std::size_t const parts : {0, 1, 2, 3, 7, 16, 100}) {
                SCOPED_TRACE(parts);
                // Atomics can be neither copied nor moved, so the vector gets its full size at
                // once and never grows.
                std::vector<std::atomic<int>> runs(parts);
                std::vector<std::size_t> order;
                std::mutex guard;
                osprey::for_each_slot_part(parts, [&](std::size_t p) {
                    ++runs[p];
                    std::lock_guard<std::mutex> lock(guard);
                    order.push_back(p);
                });
                for (std::size_t p = 0; p < parts; ++p)
                    ASSERT_EQ(runs[p].load(), 1) << p;
                // The order is defined only with one thread; with more, parts may finish in any
                // order.
                if (threads == 1) {
                    std::vector<std::size_t> ascending(parts);
                    std::iota(ascending.begin(), ascending.end(), std::size_t{0});
                    EXPECT_EQ(order, ascending);
                }
            }
        });
    }
}

// The home ranges of [0, n) cover it exactly once, in order, each starting on a whole cache
// line of doubles; the same n and thread count give the same ranges every time.
TEST(slot_parts, ranges_cover_once_on_cache_lines) {
    for (int const threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        ::tbb::task_arena arena(threads);
        arena.execute([&] {
            for (std::size_t const n : {0, 1, 7, 8, 9, 100, 1000, 20001, 65536}) {
                SCOPED_TRACE(n);
                std::vector<std::atomic<int>> hits(n);
                std::vector<std::pair<std::size_t, std::size_t>> ranges;
                std::mutex guard;
                osprey::for_each_slot_range(n, [&](std::size_t begin, std::size_t end) {
                    // An empty range must not be handed out. ASSERT leaves only the lambda it
                    // stands in, so a failure here skips this range and the others still run.
                    ASSERT_LT(begin, end);
                    for (std::size_t i = begin; i < end; ++i)
                        ++hits[i];
                    std::lock_guard<std::mutex> lock(guard);
                    ranges.emplace_back(begin, end);
                });
                for (std::size_t i = 0; i < n; ++i)
                    ASSERT_EQ(hits[i].load(), 1) << i;
                // Parts report in any order, so the ranges are sorted by their start before
                // neighbours are compared.
                std::sort(ranges.begin(), ranges.end());
                std::size_t const parts = osprey::slot_part_count();
                EXPECT_LE(ranges.size(), parts);
                for (std::size_t k = 0; k < ranges.size(); ++k) {
                    EXPECT_EQ(ranges[k].first % osprey::csRangeAlign, 0U) << k;
                    if (k > 0) {
                        EXPECT_EQ(ranges[k].first, ranges[k - 1].second) << k;
                    }
                }
                // Includes p equal to parts, because the end of a part is the start of the next
                // one. Rounding up to the alignment must not push a start beyond n.
                for (std::size_t p = 0; p <= parts; ++p)
                    EXPECT_LE(osprey::slot_range_start(p, parts, n), n);
                EXPECT_EQ(osprey::slot_range_start(parts, parts, n), n);
                // With a short n the rounding can leave parts without items, and then fewer ranges
                // than parts are right.
                if (n >= 8 * parts * osprey::csRangeAlign) { // every part long enough for a range
                    EXPECT_EQ(ranges.size(), parts);
                }
            }
        });
    }
}

// Ranges weighed by work: each part starts at the first item whose work before it reaches the
// part's share, an item going whole to the part its work begins in; over a region's parts
// they cover [0, n) once, in order.
TEST(slot_parts, weighed_ranges_start_where_the_work_reaches_each_share) {
    // starts has one entry more than there are parts; part p runs from starts[p] to starts[p + 1]
    // and is empty where the two are equal.
    struct weighed_case {
        std::vector<std::size_t> work;
        std::size_t parts;
        std::vector<std::size_t> starts;
    };
    // In the second case the total is 17 and a share 4.25. The work before items 0 to 4 is 0, 1,
    // 2, 3, 13, so item 4 is the first to reach 4.25, 8.5 and 12.75: parts 1 and 2 stay empty. The
    // case of zeros shows that the last start is n even though the total is reached at item 0.
    std::vector<weighed_case> const cases{
        {{1, 1, 1, 1, 1, 1, 1, 1}, 4, {0, 2, 4, 6, 8}},
        {{1, 1, 1, 10, 1, 1, 1, 1}, 4, {0, 4, 4, 4, 8}},
        {{1, 1, 1, 1, 1, 1, 1, 10}, 2, {0, 8, 8}},
        {{10, 1, 1, 1, 1, 1, 1, 1}, 4, {0, 1, 1, 4, 8}},
        {{3, 0, 0, 3, 0, 3}, 3, {0, 1, 4, 6}},
        {{0, 0, 0}, 2, {0, 0, 3}},
        {{}, 3, {0, 0, 0, 0}},
    };
    for (weighed_case const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.work) + " in " + std::to_string(c.parts));
        std::vector<std::size_t> before(c.work.size() + 1, 0);
        // One entry longer than the work, so that before[0] is 0 and before[n] is the total; {3,
        // 0, 0, 3} gives 0, 3, 3, 3, 6.
        std::partial_sum(c.work.begin(), c.work.end(), before.begin() + 1);
        auto const work_before = [&before](std::size_t i) { return before[i]; };
        std::vector<std::size_t> starts;
        for (std::size_t p = 0; p <= c.parts; ++p)
            starts.push_back(osprey::weighed_range_start(p, c.parts, c.work.size(), work_before));
        EXPECT_EQ(starts, c.starts);
    }
    // 20001 rows, the first thousand a hundred times as heavy as most and one of 2500: the
    // ranges run in order from 0 to n, and no part's work exceeds its share by more than the
    // heaviest row.
    std::size_t const n = 20001;
    // The total is 140502, so with four parts a share is 35125.5 and part 0 ends at row 352, where
    // the work before it is 35200.
    std::vector<std::size_t> before(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i)
        before[i + 1] = before[i] + (i == 9000 ? 2500 : i < 1000 ? 100 : 1 + i % 3);
    auto const work_before = [&before](std::size_t i) { return before[i]; };
    for (std::size_t const parts : {4, 12, 32}) {
        SCOPED_TRACE(parts);
        EXPECT_EQ(osprey::weighed_range_start(0, parts, n, work_before), 0U);
        EXPECT_EQ(osprey::weighed_range_start(parts, parts, n, work_before), n);
        for (std::size_t p = 0; p < parts; ++p) {
            std::size_t const begin = osprey::weighed_range_start(p, parts, n, work_before);
            std::size_t const end = osprey::weighed_range_start(p + 1, parts, n, work_before);
            // Stops on a wrong order, because the unsigned difference below would wrap round to a
            // huge number.
            ASSERT_LE(begin, end) << p;
            // Both sides are multiplied by the number of parts to avoid a rounded division. The
            // bound holds because a part begins at or after its share and ends less than one row
            // beyond the next.
            EXPECT_LE((before[end] - before[begin]) * parts, before[n] + 2500 * parts) << p;
        }
    }
}
