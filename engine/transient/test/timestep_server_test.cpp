// The time-step server and its records: the merge rule, the polling passes with their guards,
// the backup questions, registration, the printed forms and the time-point restart record.
#include "voltaic/transient/timestep_server.h"

#include "voltaic/circuit/save_restore.h"

#include "step_fixture.h"
#include "voltaic_test/capture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using transient_test::scripted_client;
using voltaic::analysis::bad_timestep_client_id;
using voltaic::analysis::timestep_server;
using voltaic::analysis::analysis_tran_impl::event_windows;
using voltaic::analysis::analysis_tran_impl::timepoint;
using voltaic::analysis::analysis_tran_impl::timepoint_result;
using voltaic::analysis::analysis_tran_impl::timestep;
using voltaic::analysis::analysis_tran_impl::timestep_input;

namespace {

// Marks "no limit": a step result that no client limited still holds this value, and in the window
// profiles at the end it marks a stretch without a maximum step.
constexpr double largest = std::numeric_limits<double>::max();

// The ids below are built from what get() returns on these texts, so the texts have to be declared
// first: namespace-scope objects in one source file are initialised in order of declaration and
// destroyed in reverse.
granite::circuit::owned_name_text const r1_name("r1");
// A timestep_client_id is built from the address of a string, so this name sits at namespace
// scope, where its address stays good for the whole test.
std::string const r1_client_name = "r1";
granite::circuit::owned_name_text const v1_name("v1");
granite::circuit::id const r1{r1_name.get(), granite::circuit::id::evDevice};
granite::circuit::id const v1{v1_name.get(), granite::circuit::id::evDevice};

// A test scripts a client by giving it closures or flags, registers it, puts a request to the
// server, and then reads the merged answer together with the counters the client keeps. GoogleTest
// builds a new fixture for each test, so registrations, min_step, debug level and counters start
// over.
struct server_fixture : ::testing::Test {
    transient_test::step_circuit circuit;
    // The server is constructed from the circuit, so circuit has to stay declared above it.
    timestep_server server{circuit};
    scripted_client a, b, c;

    // The order of registration shows in the results: joined identities print as "a,b", and a
    // warning about a comes before one about c.
    void register_all() {
        server.register_static_client("a", a);
        server.register_static_client("b", b);
        server.register_static_client("c", c);
    }
    static scripted_client::step_fn proposes(double step, voltaic::devices::id_set devices = {}) {
        // Kept as a plain vector: g++ 12 misreads the copy of an in-place set inside a closure.
        std::vector<granite::circuit::id> ids(devices.begin(), devices.end());
        // The closure holds its own copies of the step and the devices, so it can outlive the call
        // to proposes(). It receives the client as a parameter, so make() puts the identity of
        // whichever client is being asked on the step.
        return [step, ids](scripted_client& self) {
            return self.make(step, voltaic::devices::id_set(ids.begin(), ids.end()));
        };
    }
};

// A new stream starts with a precision of 6, so the 14 digits expected in the tests below come
// from the record's own operator<<.
template <class T> std::string printed(T const& record) {
    std::ostringstream os;
    os << record;
    return os.str();
}

} // namespace

// With nobody to ask, a step request comes back as the largest double with valid unset, and the
// yes/no questions take the answer that lets the run go on: output is allowed, the step is not the
// last one, the end is not reached. Saving and restoring succeed with no client state to handle.
TEST_F(server_fixture, without_clients_every_request_gives_its_default) {
    timestep_input const in;
    for (timestep const& s :
         {server.get_first_step(), server.get_forward_step(in), server.get_optimal_max_step(in)}) {
        EXPECT_EQ(s.step, largest);
        EXPECT_FALSE(s.valid);
        EXPECT_TRUE(s.source_ids.empty());
    }
    auto const quiet = server.get_backup({}, timestep(), timestep());
    EXPECT_FALSE(quiet.discon || quiet.search);
    EXPECT_TRUE(server.allowed_to_output());
    EXPECT_TRUE(server.allowed_to_trnoise());
    voltaic::save_restore store;
    EXPECT_TRUE(server.save(store));
    EXPECT_TRUE(server.restore(store));
    EXPECT_FALSE(server.is_last_step(timestep()));
    EXPECT_FALSE(server.at_end());

    // A failed step still at the largest double: the backup is "the same step", with its ids.
    server.register_static_client("a", a);
    // Registering and then removing a leaves the client with its identity but the server with
    // nobody to ask. Whatever identity or device the backup carries can therefore only come from
    // the failed step.
    server.remove_static_clients();
    timestep failed = a.make(largest, {v1});
    failed.valid = false;
    server.set_debug_level(2);
    voltaic_test::stdout_capture out;
    // No client answers, so the backup stays at the largest double. That is exactly the failed
    // step's value, and this equality brings over v1 and the identity of a.
    timestep const back = server.get_backup_step(failed, failed, timepoint_result());
    EXPECT_EQ(back.step, largest);
    EXPECT_EQ(back.device_ids.count(v1), 1U);
    EXPECT_TRUE(back.carries(a.id));
    EXPECT_NE(out.text().find(
                  "get_backup_step:         backup step is same as last step... merge ids....\n"),
              std::string::npos);
}

// The merge rule, case by case: steps equal within a tolerance join their identities and keep the
// larger value, a clearly smaller step replaces both value and identities, and a step below
// min_step is raised to it and marked at_min. With 2e-9 from a and 1e-9 from b, the result is 1e-9
// and lists b alone.
TEST_F(server_fixture, merge_keeps_the_smallest_proposal_with_everyone_who_asked_for_it) {
    // The next double above 1e-9, the closest two different proposals can be. An exact comparison
    // would let one of them replace the other and lose an identity; the tolerant merge has to list
    // both, in either order.
    double const above = std::nextafter(1e-9, 1.0);
    struct row {
        char const* why;
        double min_step;
        std::vector<double> steps; // proposals of a, b, c in order (0: none)
        double expect_step;
        std::string expect_ids;
        bool at_min, valid;
    };
    // The pinned rows, traced with a minimum of 1e-12: the 1e-13 of a is raised to 1e-12 and sets
    // at_min. A following 1e-14 from b also lies below the minimum, so only its identity is added.
    // A following 1e-11 lies above the pinned step and is dropped, identity included.
    row const rows[] = {
        {"equal within eps merge to the larger, both listed",
         0.0,
         {1e-9, above},
         above,
         "a,b",
         false,
         true},
        {"the same pair the other way round", 0.0, {above, 1e-9}, above, "a,b", false, true},
        {"a smaller proposal replaces the identities", 0.0, {2e-9, 1e-9}, 1e-9, "b", false, true},
        {"below the minimum: pinned, valid and marked", 1e-12, {1e-13}, 1e-12, "a", true, true},
        {"once pinned, smaller proposals only add their ids",
         1e-12,
         {1e-13, 1e-14},
         1e-12,
         "a,b",
         true,
         true},
        {"once pinned, a larger proposal changes nothing",
         1e-12,
         {1e-13, 1e-11},
         1e-12,
         "a",
         true,
         true},
        {"the largest double adds its id but makes no proposal",
         0.0,
         {largest},
         largest,
         "a",
         false,
         false},
        {"a zero step is pinned to the minimum", 1e-15, {0.0}, 1e-15, "a", true, true},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        transient_test::step_circuit ckt;
        timestep_server s(ckt);
        // The size bounds the table: a row may list at most three steps.
        scripted_client clients[3];
        for (std::size_t i = 0; i < r.steps.size(); ++i) {
            // Clients are named 'a', 'b', 'c' by their position in steps, which is why expect_ids
            // can be written in those letters.
            s.register_static_client(std::string(1, static_cast<char>('a' + i)), clients[i]);
            clients[i].first = proposes(r.steps[i]);
        }
        // Has to be set before the request, because proposals are compared with the minimum while
        // they are being merged.
        s.min_step = r.min_step;
        timestep const got = s.get_first_step();
        EXPECT_EQ(got.step, r.expect_step);
        EXPECT_EQ(got.get_source_ids_as_string(), r.expect_ids);
        EXPECT_EQ(got.at_min, r.at_min);
        EXPECT_EQ(got.valid, r.valid);
    }
}

// Calls merge_steps() directly with clients that were not registered, so it checks flags and
// devices and leaves the identities out. Both steps are 1e-9, which takes the joining branch:
// acc.optimal goes from true to false because the other step is not optimal, and the devices
// become v1 and r1.
TEST_F(server_fixture, merge_folds_the_flags_and_devices_of_equal_steps) {
    timestep acc = a.make(1e-9, {v1});
    acc.optimal = true;
    timestep other = b.make(1e-9, {r1});
    other.raised = true;
    other.optimal = false;
    other.kept = true;
    server.merge_steps(acc, other);
    EXPECT_TRUE(acc.raised) << "raised merges by OR";
    EXPECT_FALSE(acc.optimal) << "optimal merges by AND";
    EXPECT_FALSE(acc.kept) << "kept is never merged";
    EXPECT_EQ(acc.device_ids.size(), 2U);
    // The replacing branch copies everything, kept included.
    timestep smaller = c.make(1e-10);
    smaller.kept = true;
    // 1e-10 is clearly below 1e-9, so acc becomes a copy of the smaller step. The raised flag and
    // the two devices gathered above are lost, as they describe a step that is no longer the
    // result.
    server.merge_steps(acc, smaller);
    EXPECT_TRUE(acc.kept);
    EXPECT_FALSE(acc.raised);
    EXPECT_TRUE(acc.device_ids.empty());
}

// NaN compares false with every number, so no comparison could tell whether it is the smaller
// step. Infinity would simply lose against 2e-9 by size, yet it is refused and reported in the
// same way. What remains is the proposal of b.
TEST_F(server_fixture, a_proposal_that_is_no_number_is_ignored_and_its_author_named_once) {
    register_all();
    a.forward = proposes(std::nan(""), {v1});
    b.forward = proposes(2e-9);
    c.forward = proposes(std::numeric_limits<double>::infinity());
    voltaic_test::message_capture seen;
    timestep const got = server.get_forward_step({});
    EXPECT_EQ(got.step, 2e-9);
    EXPECT_EQ(got.get_source_ids_as_string(), "b");
    // One message for a and one for c, in order of registration; b proposed a proper number and is
    // not mentioned. The second argument is the device list of the refused proposal, here v1.
    ASSERT_EQ(seen.seen.size(), 2U);
    EXPECT_EQ(seen.seen[0].channel, "vlt/warning");
    EXPECT_EQ(seen.seen[0].id, "TRAN-50");
    ASSERT_EQ(seen.seen[0].args.size(), 3U);
    EXPECT_EQ(seen.seen[0].args[0], "a");
    EXPECT_EQ(seen.seen[0].args[1], "v1");
    EXPECT_EQ(seen.seen[1].args[0], "c");
    (void)server.get_forward_step({});
    EXPECT_EQ(seen.seen.size(), 2U) << "a client is named once, not at every step";
}

// After the proposals are merged, the candidate goes round the clients for objections until a pass
// changes nothing. Pass one shows 1e-9 [a]; b answers 4e-10, which replaces it. Pass two shows
// 4e-10 [b]; b finds its own identity and stays quiet, so the loop ends.
TEST_F(server_fixture, a_check_that_takes_its_own_objection_ends_the_passes) {
    register_all();
    a.forward = proposes(1e-9);
    // b objects once with 4e-10; with its identifier in the result it is quiet.
    b.check = [](scripted_client& self, timestep const& p) {
        // A step built from the identity alone counts as no objection, as the quiet second pass
        // shows.
        return p.carries(self.id) ? timestep(self.id) : self.make(4e-10);
    };
    timestep const got = server.get_forward_step({});
    EXPECT_EQ(got.step, 4e-10);
    EXPECT_EQ(got.get_source_ids_as_string(), "b");
    EXPECT_EQ(b.checks, 2) << "one objecting pass, one quiet pass";
    // A pass asks all the clients, not just the one that objected, so a is checked twice as well.
    EXPECT_EQ(a.checks, 2);
}

// Guards against an endless exchange: when no pass comes back quiet, the server stops after
// csMaxCheckPasses, warns once and returns the step it has.
TEST_F(server_fixture, a_client_that_always_objects_stops_after_the_pass_limit) {
    register_all();
    a.forward = proposes(1e-9);
    // Never satisfied: objects with the same step under an identity that is not its own, so
    // its objection never carries it.
    c.check = [](scripted_client& self, timestep const&) {
        timestep t = self.make(1e-9);
        // make() put the identity of c on the step; overwriting the set leaves the objection under
        // r1 alone.
        t.source_ids = {voltaic::analysis::timestep_client_id(&r1_client_name)};
        return t;
    };
    voltaic_test::message_capture seen;
    timestep const got = server.get_forward_step({});
    EXPECT_EQ(c.checks, timestep_server::csMaxCheckPasses);
    EXPECT_EQ(got.step, 1e-9);
    ASSERT_EQ(seen.count("TRAN-51"), 1U);
    auto const m = seen.with_id("TRAN-51").at(0);
    EXPECT_EQ(m.channel, "vlt/warning");
    EXPECT_EQ(m.args.at(0), "100");
    // The warning names r1 and not c, so the name is taken from the objecting answer rather than
    // from the client that was asked.
    EXPECT_EQ(m.args.at(1), "r1");
}

// Only forward and check are scripted, yet the optimal request gets an answer: 3e-9 from the
// forward proposal of a, lowered to 2e-9 by the objection of b, then confirmed by a second, quiet
// pass.
TEST_F(server_fixture, the_optimal_request_falls_back_on_the_forward_answers) {
    register_all();
    a.forward = proposes(3e-9);
    b.check = [](scripted_client& self, timestep const& p) {
        return p.carries(self.id) ? timestep(self.id) : self.make(2e-9);
    };
    server.set_debug_level(2);
    voltaic_test::stdout_capture out;
    timestep const got = server.get_optimal_max_step({});
    EXPECT_EQ(got.step, 2e-9);
    EXPECT_EQ(got.get_source_ids_as_string(), "b");
    EXPECT_EQ(b.checks, 2) << "the optimal check is the client's forward check";
    // Searches for the stages of one request in the trace: the input, a client's proposal, an
    // objection, the candidate after a pass ("return?") and the final answer ("return:"). Only
    // fragments are compared, as the full wording is pinned in the trace test further down.
    for (char const* label : {"get_optimal_max_step: timestep_input(",
                              "get_optimal_max_step:         timestep(3e-09 [a])",
                              "get_optimal_max_step: check:  timestep(2e-09 [b])",
                              "get_optimal_max_step: return? timestep(2e-09 [b])",
                              "get_optimal_max_step: return: timestep(2e-09 [b])"}) {
        EXPECT_NE(out.text().find(label), std::string::npos) << label;
    }
}

// The objection of 1e-13 lies below the minimum of 1e-12, so the result is raised to 1e-12 and
// marked at_min. No later objection could lower it further, so the passes stop there. Without that
// exit, b would go on objecting up to the pass limit.
TEST_F(server_fixture, a_check_pinned_at_the_minimum_ends_the_passes) {
    register_all();
    server.min_step = 1e-12;
    a.forward = proposes(1e-9);
    // Captured by reference, which works because the closure is used only by the request below,
    // while this variable still exists.
    int calls = 0;
    b.check = [&calls](scripted_client& self, timestep const&) {
        ++calls;
        return self.make(1e-13); // objects every time, but the result is pinned at once
    };
    timestep const got = server.get_forward_step({});
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(got.at_min);
    EXPECT_EQ(got.step, 1e-12);
}

// The merged backup answer joins the requests of b and c and lists just those two; a was asked as
// well but wanted nothing, so its identity stays out. The co-simulation backup is a separate
// question, and ask_search and ask_discon do not leak into it.
TEST_F(server_fixture, backups_gather_only_the_answers_that_ask_for_something) {
    register_all();
    b.ask_search = true;
    c.ask_discon = true;
    auto const r = server.get_backup({}, timestep(), timestep());
    EXPECT_TRUE(r.search);
    EXPECT_TRUE(r.discon);
    EXPECT_EQ(r.source_ids.size(), 2U);
    EXPECT_EQ(r.source_ids.count(a.id), 0U);
    auto const quiet = server.get_cosim_backup({}, timestep(), timestep());
    EXPECT_FALSE(quiet.search || quiet.discon);
    EXPECT_TRUE(quiet.source_ids.empty());
}

// When the clients arrive at exactly the failed step again, the result is still that step, so its
// clients, devices and raised flag are joined to the new answer: a proposes 1e-9, and the result
// lists a, c and v1.
TEST_F(server_fixture, a_backup_step_equal_to_the_failed_one_takes_over_its_origin) {
    register_all();
    timestep failed = c.make(1e-9, {v1});
    failed.raised = true;
    a.backup_step = proposes(1e-9);
    timestep const same = server.get_backup_step(failed, failed, timepoint_result());
    EXPECT_EQ(same.get_source_ids_as_string(), "a,c");
    EXPECT_TRUE(same.raised);
    EXPECT_EQ(same.device_ids.count(v1), 1U);

    // The merge rule would treat these two values as one step. Here the comparison is exact, so
    // even one double below 1e-9 counts as a new step, and neither c nor v1 is carried over.
    a.backup_step = proposes(std::nextafter(1e-9, 0.0)); // equal within eps is not enough
    timestep const near = server.get_backup_step(failed, failed, timepoint_result());
    EXPECT_EQ(near.get_source_ids_as_string(), "a");
    EXPECT_TRUE(near.device_ids.empty());
}

// Stopping at the first decisive answer would leave b and c at 0 output questions and c at 0
// last-step questions. Each counter must be 1, although a alone settles the first question and b
// the second.
TEST_F(server_fixture, every_client_is_asked_even_after_a_decisive_answer) {
    register_all();
    a.output_ok = false;
    b.last = true;
    EXPECT_FALSE(server.allowed_to_output());
    EXPECT_TRUE(server.is_last_step(timestep()));
    for (scripted_client const* x : {&a, &b, &c}) {
        EXPECT_EQ(x->output_questions, 1);
        EXPECT_EQ(x->last_questions, 1);
    }
}

// answers() is a bit mask of the questions a client wants to be asked. This client sets only
// evOutput, so its refusal of output counts, while its yes to the last step is skipped and the
// server says false.
TEST_F(server_fixture, a_client_is_asked_only_what_it_answers_but_the_full_trace_asks_everyone) {
    struct output_only : scripted_client {
        [[nodiscard]] std::uint32_t answers() const override { return evOutput; }
    };
    output_only quiet;
    quiet.last = true; // said, but never asked: the client declared it has no opinion on it
    quiet.output_ok = false;
    server.register_static_client("quiet", quiet);
    server.register_static_client("a", a);
    EXPECT_FALSE(server.is_last_step(timestep()));
    EXPECT_FALSE(server.allowed_to_output());
    EXPECT_EQ(quiet.last_questions, 0);
    EXPECT_EQ(quiet.output_questions, 1);
    EXPECT_EQ(a.last_questions, 1) << "a client of the default answers everything";

    // Above debug level 2 the trace lists every answer, so every client is asked.
    server.set_debug_level(3);
    // A client asked for the sake of the trace has its answer counted too: the question that gave
    // false above gives true at level 3. A mask that hides a decisive answer therefore makes the
    // result depend on the debug level.
    EXPECT_TRUE(server.is_last_step(timestep()));
    EXPECT_EQ(quiet.last_questions, 1);
}

// The server reads the mask when a client registers and keeps it, so a client whose answers()
// changes needs a refresh_answers() before the change takes effect. The counter shows it: 1 under
// the mask from registration, still 1 after the refresh to no answers, 2 after the refresh back.
TEST_F(server_fixture, answers_read_again_take_effect_from_then_on) {
    struct switchable : scripted_client {
        [[nodiscard]] std::uint32_t answers() const override { return quiet ? 0U : evAllAnswers; }
        bool quiet = false;
    };
    switchable s;
    server.register_static_client("s", s);
    s.quiet = true;
    (void)server.allowed_to_output();
    EXPECT_EQ(s.output_questions, 1)
        << "the answers of the registration hold until they are read again";
    server.refresh_answers();
    (void)server.allowed_to_output();
    EXPECT_EQ(s.output_questions, 1);
    s.quiet = false;
    server.refresh_answers();
    (void)server.allowed_to_output();
    EXPECT_EQ(s.output_questions, 2);
}

// b is registered after a was taken out, so an entry of a that was left behind for any one
// question would show up as a count on a.
TEST_F(server_fixture, removed_clients_leave_every_question) {
    server.register_static_client("a", a);
    server.remove_static_clients();
    server.register_static_client("b", b);
    (void)server.allowed_to_output();
    (void)server.is_last_step(timestep());
    EXPECT_EQ(a.output_questions + a.last_questions, 0) << "a client taken out is asked nothing";
    EXPECT_EQ(b.output_questions + b.last_questions, 2);
    server.free_clients();
    (void)server.allowed_to_output();
    EXPECT_EQ(b.output_questions, 1) << "freed clients are asked nothing";
}

// An identity is not told apart by its text: two clients may both be called "same" and still
// differ, with the earlier one ordering first. A new debug level reaches the clients already
// registered and is also handed to those that come later.
TEST_F(server_fixture, each_registration_is_its_own_identity_in_registration_order) {
    server.register_static_client("same", a);
    server.register_static_client("same", b);
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.id.get_name(), b.id.get_name());
    EXPECT_TRUE(a.id < b.id) << "identities order as registered";
    server.set_debug_level(3);
    EXPECT_EQ(a.debug_level, 3);
    server.register_static_client("late", c);
    EXPECT_EQ(c.debug_level, 3) << "registration copies the current level";
    server.remove_static_clients();
    EXPECT_TRUE(server.clients.empty());
}

TEST(timestep_server_factories, factory_clients_come_first_and_are_owned) {
    // Counts deletions through a pointer to the test's own variable, so the count can still be
    // read once the client is gone.
    struct counted : scripted_client {
        explicit counted(int& deaths) : deaths_(&deaths) {}
        ~counted() override { ++*deaths_; }
        int* deaths_;
    };
    int deaths = 0;
    // The factory list is static and used by each server constructed in this process. It is set
    // aside and emptied so that only the factories below run, and put back at the end for the
    // other tests.
    auto saved = timestep_server::csDynamicClients;
    timestep_server::csDynamicClients.clear();
    // The factory returns a bare pointer from new and the server takes ownership of it. Clients
    // added through register_static_client() stay with the caller, as the local object own does
    // here.
    timestep_server::register_dynamic_client(
        "plug", [&deaths](voltaic::analysis::circuit_link const&) { return new counted(deaths); });
    timestep_server::register_dynamic_client("none", [](voltaic::analysis::circuit_link const&) {
        return static_cast<voltaic::analysis::timestep_client*>(nullptr);
    });
    {
        transient_test::step_circuit ckt;
        timestep_server s(ckt);
        scripted_client own;
        s.register_static_client("own", own);
        // Three sources but two clients: plug from its factory and own from the registration,
        // while the null result of "none" is skipped. Only plug is in owned_clients.
        ASSERT_EQ(s.clients.size(), 2U) << "a null factory result registers nothing";
        EXPECT_EQ(s.clients[0]->id.get_name(), "plug");
        EXPECT_EQ(s.owned_clients.size(), 1U);
        s.remove_static_clients();
        EXPECT_EQ(s.clients.size(), 1U) << "factory clients stay";
    }
    EXPECT_EQ(deaths, 1) << "the server deletes what its factories made";

    // The list now holds plug, none and empty. The constructor makes a second counted client for
    // plug before it calls the empty std::function, which throws. C++ does not run the destructor
    // of an object whose constructor throws, so that client has to be freed by other means, and
    // deaths goes from 1 to 2.
    timestep_server::register_dynamic_client("empty", timestep_server::factory());
    transient_test::step_circuit ckt;
    EXPECT_THROW(timestep_server broken(ckt), std::bad_function_call);
    EXPECT_EQ(deaths, 2)
        << "a failed construction deletes the clients made before the empty factory";
    timestep_server::csDynamicClients = saved;
}

// Compares the complete text, so a change to wording, spacing or field order shows up here. Only
// the first step of a is scripted, so the forward request ends at the largest double, printed with
// 14 digits.
TEST_F(server_fixture, the_trace_shows_each_request_and_its_answer) {
    register_all();
    a.first = proposes(1e-9);
    server.set_debug_level(2);
    voltaic_test::stdout_capture out;
    (void)server.get_first_step();
    (void)server.get_forward_step({});
    EXPECT_EQ(out.text(),
              "get_first_step:         timestep(1e-09 [a])\n"
              "get_first_step: return: timestep(1e-09 [a])\n"
              "get_forward_step: timestep_input(stpcl=,ctlnd=,tmin=0,tres=0,prev=0,lastp=0,terat=0,"
              "ltetg=0,ordp=0,ordi=0,dordp=0,dordi=0,discon=0,optstp=0)\n"
              "get_forward_step: return? timestep(1.7976931348623e+308 [])\n"
              "get_forward_step: return: timestep(1.7976931348623e+308 [])\n");
}

TEST(timestep_records, printed_forms_and_identifier_texts) {
    std::string const x = "x", y = "y";
    voltaic::analysis::timestep_client_id const ix(&x), iy(&y);
    timestep s(ix);
    s.source_ids.insert(iy);
    s.step = 1.0 / 3.0;
    // The identities print in the order of operator<, which the names x and y do not settle for
    // ids made by hand, so the expected text is chosen by the same comparison.
    EXPECT_EQ(printed(s),
              ix < iy ? "timestep(0.33333333333333 [x,y])" : "timestep(0.33333333333333 [y,x])");
    s.device_ids = {granite::circuit::id()};
    EXPECT_EQ(s.get_device_ids_as_string(), "") << "a nameless device prints empty";

    std::ostringstream os;
    // Printing the timepoint changes the stream itself: at the default precision of 6, the plain
    // number after it would read 0.333333.
    os << timepoint{0.5} << " " << 1.0 / 3.0;
    EXPECT_EQ(os.str(), "timepoint(0.5) 0.33333333333333") << "the precision stays 14";

    // An identity without a name cannot be put into words, so both the text function and the
    // stream operator throw instead of printing a gap.
    timestep bad;
    bad.source_ids.insert(voltaic::analysis::timestep_client_id());
    EXPECT_THROW((void)bad.get_source_ids_as_string(), bad_timestep_client_id);
    EXPECT_THROW((void)printed(bad), bad_timestep_client_id);

    timepoint_result r;
    r.backup = true;
    r.iters = 7;
    EXPECT_EQ(
        printed(r),
        "timepoint_result(backup=1,disc=0,ltef=0,newf=0,delmx=0,diver=0,search=0,lim=0,ltres=0,"
        "ltefree=0,step=0,tmin=0,tres=0,terat=0,ltetg=0,iters=7,mxlte=0)");
    voltaic::analysis::analysis_tran_impl::timepoint_approach const ap{1.0, 2.0, 1.0};
    // The members do not print in the order in which they are initialised: 1, 2, 1 comes out as
    // (2,1,1), with the second one in front.
    EXPECT_EQ(printed(ap), "approach(2,1,1)");
}

// The saved record is sixteen words of 8 bytes, 128 in all: ten flags fill bytes 0 to 79, step
// starts at byte 80 and iters at 8 * 15 = 120. A change to this layout would make restart records
// already written unreadable or misread.
TEST(timestep_records, the_timepoint_record_round_trips_and_refuses_damaged_copies) {
    timepoint_result r;
    r.backup = true;
    r.ltres = true;
    r.ltefree = true;
    r.step = 2.5e-9;
    r.tmin = 1e-15;
    r.tres = 1e-12;
    r.terat = 0.125;
    r.ltetg = 3.0;
    r.iters = 12;
    r.mxlte = 99;
    voltaic::save_restore store;
    ASSERT_TRUE(r.save(store));
    EXPECT_FALSE(r.save(store)) << "a second save keeps the first record";
    std::string const bytes = store.data.at("_timepoint_result_");
    ASSERT_EQ(bytes.size(), 128U);
    EXPECT_EQ(bytes[0], 1) << "little-endian word 1 for the backup flag";
    EXPECT_EQ(bytes[8 * 15], 12) << "iters is the sixteenth word";
    double step = 0.0;
    // Copied rather than read through a cast pointer, since a string's characters need not be
    // aligned for a double and such a read would break the aliasing rules.
    std::memcpy(&step, bytes.data() + 80, 8);
    EXPECT_EQ(step, 2.5e-9);

    timepoint_result back;
    // Given a value of its own first, so that finding 5 afterwards proves restore() leaves mxlte
    // alone instead of clearing it.
    back.mxlte = 5;
    ASSERT_TRUE(back.restore(store));
    EXPECT_TRUE(back.backup && back.ltres && back.ltefree);
    EXPECT_FALSE(back.disc || back.newf || back.search);
    EXPECT_EQ(back.step, 2.5e-9);
    EXPECT_EQ(back.terat, 0.125);
    EXPECT_EQ(back.iters, 12U);
    EXPECT_EQ(back.mxlte, 5U) << "mxlte is not stored";

    struct row {
        char const* why;
        std::string record;
        bool present;
    };
    std::string two = bytes;
    // Byte 8 is the low byte of the second word. The length stays 128, so this copy passes the
    // length check and is tested separately after the table.
    two[8] = 2; // the disc flag stored as 2
    row const damaged[] = {
        {"missing record", "", false},
        {"cut short", bytes.substr(0, 127), true},
        {"foreign, longer", bytes + "x", true},
        {"empty", "", true},
    };
    for (row const& d : damaged) {
        SCOPED_TRACE(d.why);
        voltaic::save_restore s;
        if (d.present)
            s.data["_timepoint_result_"] = d.record;
        timepoint_result t;
        // A marker that would be overwritten if restore() read any part of the step before
        // refusing the record.
        t.step = 7.0;
        EXPECT_FALSE(t.restore(s));
        EXPECT_EQ(t.step, 7.0) << "nothing is read from a damaged record";
    }
    voltaic::save_restore s;
    s.data["_timepoint_result_"] = two;
    timepoint_result t;
    ASSERT_TRUE(t.restore(s));
    EXPECT_FALSE(t.disc) << "a flag word other than 1 reads false";
}

// limits maps a start time to the maximum step that holds until the next key. Adding 5e-10 over 1
// to 2.5 µs to a window of 1e-9 over 2 to 3 µs puts 5e-10 at 1 µs, swallows the entry at 2 µs, and
// resumes 1e-9 at 2.5 µs until the limit is lifted at 3 µs.
TEST(event_windows, windows_lower_the_profile_over_their_span) {
    struct row {
        char const* why;
        std::vector<std::array<double, 3>> windows; // max step, start, stop
        std::map<double, double> expect;
    };
    // lowest() is the most negative double; min() would be the smallest positive one. A window
    // that starts this early is cut at 0, the first key of the profile.
    constexpr double lowest = std::numeric_limits<double>::lowest();
    // Rows compare the map itself, not just the profile it describes. The looser window from 1.5
    // to 2 µs leaves an extra entry at its stop, which repeats the 1e-9 already in force: the
    // limit at each time is unchanged, but the map has one key more.
    row const rows[] = {
        {"one window", {{1e-9, 2e-6, 3e-6}}, {{0.0, largest}, {2e-6, 1e-9}, {3e-6, largest}}},
        {"a tighter window overlapping its start",
         {{1e-9, 2e-6, 3e-6}, {5e-10, 1e-6, 2.5e-6}},
         {{0.0, largest}, {1e-6, 5e-10}, {2.5e-6, 1e-9}, {3e-6, largest}}},
        {"a window from 0 overwrites the first entry",
         {{1e-9, 0.0, 1e-6}},
         {{0.0, 1e-9}, {1e-6, largest}}},
        {"a looser window inside a tighter one changes nothing",
         {{1e-9, 1e-6, 3e-6}, {1e-8, 1.5e-6, 2e-6}},
         {{0.0, largest}, {1e-6, 1e-9}, {2e-6, 1e-9}, {3e-6, largest}}},
        {"open ends: from the lowest double and to the largest",
         {{1e-9, lowest, 1e-6}, {1e-8, 2e-6, largest}},
         {{0.0, 1e-9}, {1e-6, largest}, {2e-6, 1e-8}}},
        {"a window starting on an entry keeps that entry's own limit after it",
         {{5e-9, 1e-6, 3e-6}, {1e-9, 1e-6, 2e-6}},
         {{0.0, largest}, {1e-6, 1e-9}, {2e-6, 5e-9}, {3e-6, largest}}},
        {"an inverted window changes nothing", {{1e-9, 2e-6, 1e-6}}, {{0.0, largest}}},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        event_windows w;
        for (auto const& [m, s, e] : r.windows)
            w.add_window(m, s, e);
        // Comparing doubles exactly works because times and limits are copied into the map, not
        // computed.
        EXPECT_EQ(w.limits, r.expect);
    }
}
