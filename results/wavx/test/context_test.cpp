// The context tree: obtaining by kind, replacing, identifiers, position lines, walks, prints,
// and first use from several threads at once.
#include "wavx_test_support.h"

#include "wavxapi/context.h"
#include "wavxapi/context_registry.h"
#include "wavxapi/data_single.h"
#include "wavxapi/data_vector.h"
#include "wavxapi/events.h"
#include "wavxapi/wavxfile.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

namespace {

using wavxapi::context;
using wavxapi::data;
using wavxapi::wavxfile;

// A first call from several threads filled the registry twice at once.
TEST(wavx_context, eight_threads_obtaining_their_first_context_at_once) {
    wavx_test::scratch dir;
    // Each thread makes its file first and then waits here, so the eight obtain_context calls
    // begin as close together as possible.
    std::latch start(8);
    std::vector<std::thread> threads;
    // The starting value of -1 differs from the 0 expected of close, so a thread that never stored
    // its result is noticed. Each thread writes only its own element, which needs no lock.
    std::vector<int> statuses(8, -1);
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it. The other captures are references,
        // which stay valid because the threads are joined before the test ends.
        threads.emplace_back([&, t] {
            wavxfile f(dir.path("thread" + std::to_string(t) + ".wavx"), wavxapi::format_binary,
                       true);
            start.arrive_and_wait();
            auto* c = f.obtain_context("set", "run", "");
            std::vector<double> v(1000, t);
            // The local vector is destroyed before f, so the block takes its own copy of the
            // elements.
            c->set_data("v", new wavxapi::data_vector_double(1000, v.data(), data::method_copy));
            c->prop_set_val<std::string, wavxapi::prop::prop_string>("name",
                                                                     c->create_unique_id("wavx"));
            c->commit();
            statuses[static_cast<std::size_t>(t)] = f.close();
        });
    }
    // The joins must come before the statuses are read, since they make the threads' writes
    // visible here.
    for (auto& th : threads) {
        th.join();
    }
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(statuses[static_cast<std::size_t>(t)], 0);
        wavxfile f(dir.path("thread" + std::to_string(t) + ".wavx"), wavxfile::access_read_only);
        // Each file was filled with its thread's number, so the last element shows both that the
        // whole vector arrived and that no other thread's data got into it. The cast would give
        // null for a block of another type.
        auto* v =
            dynamic_cast<wavxapi::data_vector_double*>(f.contexts.at("run")->data_items.at("v"));
        EXPECT_EQ(v->get_value(999), t);
    }
}

TEST(wavx_context, obtaining_by_kind) {
    context root("root");
    context* a = root.obtain_context("set", "A", "");
    // A held child is found by its name and kind. A different title neither makes a second context
    // nor prevents the match.
    EXPECT_EQ(root.obtain_context("set", "A", "other title"), a);
    EXPECT_EQ(root.obtain_context("table", "A", ""), nullptr); // held with another kind
    // Kinds the registry does not hold (yet) are plain contexts, whatever their spelling.
    context* t = root.obtain_context("Transient", "T", "");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->get_context_type(), "set");
    EXPECT_EQ(root.obtain_context("Transient", "T", ""), nullptr);
    EXPECT_EQ(root.obtain_context("set", "T", ""), t);
    // A file object is made with its path, never by kind.
    EXPECT_EQ(root.obtain_context("wavxfile", "F", ""), nullptr);
    // A refused request must leave no entry behind. count is used because operator[] would insert
    // one itself.
    EXPECT_EQ(root.contexts.count("F"), 0u);
    ASSERT_NE(wavxapi::find_context_function("set"), nullptr);
    // Kinds are looked up by exact spelling, with the space and not an underscore.
    EXPECT_NE(wavxapi::find_context_function("sweep real"), nullptr);
    EXPECT_EQ(wavxapi::find_context_function("sweep_real"), nullptr);
}

TEST(wavx_context, replacing_children_and_blocks_destroys_the_earlier_ones) {
    context root("root");
    root.set_data("x", new wavxapi::data_single_double(1));
    auto* second = new wavxapi::data_single_double(2);
    root.set_data("x", second); // the first is destroyed (ASan reports a leak otherwise)
    EXPECT_EQ(root.data_items.at("x"), second);
    // Replacing destroys the block held under that name, so adding the same pointer again must be
    // recognised first. Otherwise the map would keep a destroyed block.
    root.add_data(second); // the very block already held: kept
    EXPECT_EQ(root.data_items.at("x"), second);
    root.add_context(new context("c"));
    auto* replacement = new context("c");
    root.add_context(replacement);
    EXPECT_EQ(root.contexts.at("c"), replacement);
    // Removing a name that is not held does nothing, so callers need no check beforehand.
    root.remove_data("absent");
    root.remove_context("absent");
    root.remove_data("x");
    EXPECT_TRUE(root.data_items.empty());
}

// A context filled before it joined a file kept its blocks out of that file.
TEST(wavx_context, a_subtree_built_apart_is_written_with_the_file) {
    wavx_test::scratch dir;
    std::string const p = dir.path("apart.wavx");
    {
        // The inner scope ends the writing file object before the same path is opened for reading.
        wavxfile f(p, wavxapi::format_binary, false);
        auto* set = new context("set of roots", "");
        auto* root = new context("root 1", "");
        // The tree is joined from the bottom up: data into root, root into set, and set into the
        // file last. Joining the file must therefore reach blocks two levels down that were added
        // long before.
        root->set_data("Real", new wavxapi::data_single_double(-1e3));
        root->obtain_proplist("nested")->prop_set_val<double, wavxapi::prop::prop_double>("q", 0.5);
        set->add_context(root);
        f.add_context(set);
    }
    wavxfile f(p, wavxfile::access_read_only);
    ASSERT_TRUE(f.good) << f.error_text;
    auto* root = f.contexts.at("set of roots")->contexts.at("root 1");
    auto* real = dynamic_cast<wavxapi::data_single_double*>(root->data_items.at("Real"));
    // value is a plain member, so the block is read from the file explicitly before it is looked
    // at.
    real->read_data();
    EXPECT_EQ(real->value, -1e3);
    // The inner parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ(
        (root->obtain_proplist("nested")->prop_get_val<double, wavxapi::prop::prop_double>("q")),
        0.5);
}

TEST(wavx_context, unique_identifiers_escape_their_parts) {
    wavxfile f;
    context* top = f.obtain_context("set", "top", "");
    context* ab = top->obtain_context("set", "a/b", "");
    // The slash separates parts, so one inside a name is written with a backslash before it. The
    // file itself adds no part, so the identifier starts at "top".
    EXPECT_EQ(ab->get_unique_id(), "top/a\\/b");
    EXPECT_EQ(f.obtain_context("set", "a/b", "")->get_unique_id(), "a\\/b");
    ab->set_data("x\\y", new wavxapi::data_single_int(1));
    // A backslash in a name is doubled, which keeps it distinct from one that escapes a slash. The
    // data name is appended to its context's identifier as one more part.
    EXPECT_EQ(ab->data_items.at("x\\y")->get_unique_id(), "top/a\\/b/x\\\\y");
    // The caller owns the returned vector. Its parts are the names as given, without escapes:
    // "top" and "a/b".
    std::unique_ptr<wavxapi::data_vector_string> position(ab->get_hierarchy_position());
    EXPECT_EQ(position->count, 2u);
    EXPECT_EQ(position->get_value(1), "a/b");
}

TEST(wavx_context, unique_names) {
    context c("c");
    c.obtain_context("set", "run0", "");
    c.obtain_context("set", "run1", "");
    // run0 and run1 are taken, so the first free number is 2.
    EXPECT_EQ(c.create_unique_id("run"), "run2");
    // The "wavx" prefix counts on from the library's counter.
    std::string const first = c.create_unique_id("wavx");
    // n is read back and not assumed, because the counter may already have been moved on by other
    // tests in the same process.
    int const n = std::stoi(first.substr(4));
    // Taking n + 1 by hand forces the next call to skip it and give n + 2. The other context holds
    // none of these names and still gets n + 3, so the counter is shared between contexts.
    c.obtain_context("set", "wavx" + std::to_string(n + 1), "");
    EXPECT_EQ(c.create_unique_id("wavx"), "wavx" + std::to_string(n + 2));
    context other("o");
    EXPECT_EQ(other.create_unique_id("wavx"), "wavx" + std::to_string(n + 3));
}

TEST(wavx_context, one_position_line_before_a_contexts_records) {
    wavx_test::scratch dir;
    std::string const p = dir.path("struc.wavx");
    {
        wavxfile f(p, wavxapi::format_text, false);
        auto* run = f.obtain_context("set", "Monte Carlo", "")->obtain_context("set", "run 1", "");
        run->set_data("a", new wavxapi::data_single_int(1));
        run->set_data("b", new wavxapi::data_single_int(2));
    }
    std::string const bytes = wavx_test::read_file(p);
    // The line gives the number of parts and then each name behind its length: 11 for "Monte
    // Carlo" and 5 for "run 1". The lengths are what allow spaces inside names.
    std::string const line = "STRUC: 2 11 Monte Carlo 5 run 1\n";
    std::size_t const at = bytes.find(line);
    ASSERT_NE(at, std::string::npos);
    // Searching on from the next character shows that the second block did not repeat the line.
    EXPECT_EQ(bytes.find("STRUC:", at + 1), std::string::npos);
    EXPECT_NE(bytes.find(line + "DATA: a 1 4\n1\nDATA: b 1 4\n2\n"), std::string::npos);
}

// A kind other than "set" is not descended by the shallow walk.
class custom_context : public context {
public:
    // The base constructor has already run when the type is set here, so this assignment decides
    // what the walk sees.
    custom_context() : context("h", "") { context_type = "custom"; }
};

TEST(wavx_context, the_shallow_walk_descends_only_plain_contexts) {
    context root("root");
    auto* custom = new custom_context;
    root.add_context(custom);
    custom->obtain_context("set", "hidden", "");
    root.obtain_context("set", "plain", "")->obtain_context("set", "inner", "");
    std::vector<std::string> seen;
    // The handler refers to the local vector and the registry outlives this test, so the
    // connection is cut as soon as the walk is done.
    auto c = wavxapi::connect_event("context", [&](std::any& who, std::any&) {
        seen.push_back(std::any_cast<context*>(who)->name);
    });
    root.walk_hierarchy(std::any());
    c.disconnect();
    // "h" itself is reported although its child "hidden" is not: the kind decides about
    // descending, not about being visited. A parent comes before its children.
    EXPECT_EQ(seen, (std::vector<std::string>{"root", "h", "plain", "inner"}));
}

TEST(wavx_context, debug_print) {
    context a("A", "B");
    testing::internal::CaptureStdout();
    a.debug("");
    // The indent is put in front of the message, which is why "No data" is indented in the
    // expected text and "No context" is not.
    a.debug_data_item("none", "  ");
    a.debug_context("none", "");
    std::string const out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(
        out,
        "Context(A) - B\nobContextType[set]\n  Proplist:\n  No data: none\nNo context: none\n");
}

} // namespace
