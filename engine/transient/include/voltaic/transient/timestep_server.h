// voltaic::analysis::timestep_server: the one place where the transient analysis gets its
// steps. It polls its registered clients and merges their answers into one decision: the
// smallest proposal, with every client and device that asked for it, pinned to min_step when
// it falls below.
//
//   timestep_server server(circuit);            // clients of registered factories made here
//   server.min_step = tmin; server.set_debug_level(level);
//   server.register_static_client("tmax", tmax_client); ...   // at the start of each run
//   step = server.get_first_step();             // or advance_to(t) + get_forward_step(input)
//   per solved point: get_backup (+ get_cosim_backup), then accept_timepoint and
//   get_forward_step, or get_backup_step after a rejection; is_last_step / at_end to stop.
//
// Each question goes to the clients whose answers() include it, in registration order; the
// others would give the neutral answer, which changes no merged result.
//
// A proposal that is not a finite number is ignored and reported once per client ("TRAN-50"
// on "vlt/warning": clients, devices, value). The check passes of a forward request stop
// after csMaxCheckPasses with "TRAN-51" on "vlt/warning" (passes, the clients that still
// objected, the step) when a client keeps objecting to every answer.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/transient/timestep_client.h"

#include <osprey/chunk_list.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace voltaic::analysis {

class circuit_link;

class VOLTAIC_SOLVER_API timestep_server {
public:
    using timestep = analysis_tran_impl::timestep;
    using timepoint = analysis_tran_impl::timepoint;
    using timestep_input = analysis_tran_impl::timestep_input;
    using backup_input = analysis_tran_impl::backup_input;
    using backup = analysis_tran_impl::backup;
    using timepoint_result = analysis_tran_impl::timepoint_result;
    // Makes a new client for the circuit, or null for none; the server owns what it returns.
    using factory = std::function<timestep_client*(circuit_link const&)>;

    static constexpr int csMaxCheckPasses = 100;

    // Calls allocate_clients with the circuit; an empty factory throws std::bad_function_call.
    explicit timestep_server(circuit_link const& c);
    timestep_server(timestep_server const&) = delete;
    timestep_server& operator=(timestep_server const&) = delete;
    ~timestep_server();

    // One client of every registered factory (in registration order), owned by the server.
    void allocate_clients(circuit_link const& c);
    // Registers a client the caller owns and keeps alive; each call gives a new identity.
    void register_static_client(std::string const& name, timestep_client& client);
    // Takes the clients the caller registered out of the polling list (factory-made ones
    // stay), so a new run can register its own again.
    void remove_static_clients();
    // For plug-ins, before any transient analysis is built: later servers make a client of it.
    static void register_dynamic_client(std::string const& name, factory f);
    // Deletes the owned clients and forgets every client and name.
    void free_clients();
    // The level of the server and of every client registered so far.
    void set_debug_level(int level);
    // Reads every client's answers() again, for a client whose state changed after its
    // registration in a way that fixes more of its answers to the defaults for the run.
    void refresh_answers() { update_polling(); }

    [[nodiscard]] timestep get_first_step();
    [[nodiscard]] timestep get_forward_step(timestep_input const& input);
    [[nodiscard]] timestep get_optimal_max_step(timestep_input const& input);
    [[nodiscard]] timestep get_backup_step(timestep const& failed_step, timestep const& last_step,
                                           timepoint_result const& result);
    [[nodiscard]] backup get_backup(backup_input const& input, timestep const& solved_step,
                                    timestep const& last_step);
    [[nodiscard]] backup get_cosim_backup(backup_input const& input, timestep const& solved_step,
                                          timestep const& last_step);
    void accept_timepoint(timepoint const& point, timestep const& step,
                          timepoint_result const& result);
    void advance_to(timepoint const& point);
    // AND of every client's answer (true without clients); every client is asked.
    [[nodiscard]] bool allowed_to_output();
    [[nodiscard]] bool allowed_to_trnoise();
    [[nodiscard]] bool save(save_restore& store);
    [[nodiscard]] bool restore(save_restore& store);
    // OR of every client's answer (false without clients); every client is asked.
    [[nodiscard]] bool is_last_step(timestep const& step);
    [[nodiscard]] bool at_end();

    // Merges the proposal into the accumulated step: a smaller one (by more than one double
    // epsilon of the larger) replaces it, an equal one adds its clients and devices, a larger
    // one changes nothing; at or below min_step the result is pinned there (at_min, valid).
    void merge_steps(timestep& accumulated, timestep const& proposal) const;

    osprey::chunk_list<std::string> names{64};   // stable: identifiers point at the elements
    std::vector<timestep_client*> clients;       // registration order; not owning
    std::vector<timestep_client*> owned_clients; // made by factories; owning
    double min_step = 0.0;                       // s
    circuit_link const* circuit = nullptr;
    int debug_level = 0;

    static std::vector<std::pair<std::string, factory>> csDynamicClients;

private:
    using ask_step = timestep (timestep_client::*)(timestep_input const&);
    using check_step = timestep (timestep_client::*)(timestep_input const&, timestep const&);
    using ask_backup = backup (timestep_client::*)(backup_input const&, timestep const&,
                                                   timestep const&);

    using answer_bit = timestep_client::et_answer;

    timestep_client_id store_name(std::string const& name);
    // Sorts the clients into the lists of the questions they answer.
    void update_polling();
    // The clients to ask the question: those that answer it, or all of them when the trace
    // lists every answer. Asked a dozen times a point: kept beside the declaration.
    [[nodiscard]] std::vector<timestep_client*> const& asked(answer_bit question) const {
        if (debug_level > 2)
            return clients;
        return asked_[std::countr_zero(static_cast<std::uint32_t>(question))];
    }
    // Merges a valid, finite answer into the result and traces it under the label. The common
    // case (no trace, a finite step) is decided here; the rest is take_traced. The answer is
    // the client's returned record, dropped afterwards.
    void take(timestep& into, timestep&& answer, char const* label) {
        if (debug_level <= 1 && answer.valid && std::isfinite(answer.step)) {
            // Larger by more than an epsilon of the larger: no change (merge_steps' first test),
            // which most answers are.
            double const larger = std::fabs(std::max(into.step, answer.step));
            if (answer.step - into.step > larger * analysis_tran_impl::csTimeEpsilon)
                return;
            merge_answer(into, std::move(answer));
        } else if (answer.valid || debug_level > 2) {
            take_traced(into, answer, label);
        }
    }
    // merge_steps of an answer that is not kept.
    void merge_answer(timestep& accumulated, timestep&& proposal) const;
    template <class Step> void merge_into(timestep& accumulated, Step&& proposal) const;
    void take_traced(timestep& into, timestep const& answer, char const* label);
    // The trace labels of a forward request, by the request's name.
    struct forward_labels {
        char const* input;
        char const* proposal;
        char const* pending;
        char const* check;
        char const* result;
    };
    // The members to call are template arguments: each answer is then a plain virtual call.
    template <ask_step Ask, check_step Check>
    timestep forward_request(timestep_input const& input, forward_labels const& label);
    template <ask_backup Ask>
    backup backup_request(backup_input const& input, timestep const& solved_step,
                          timestep const& last_step, answer_bit question, char const* op);

    analysis_tran_impl::client_id_set
        reported_nonfinite_; // clients already reported for a non-finite proposal
    std::vector<timestep_client*>
        asked_[timestep_client::csAnswerCount]; // by bit number of et_answer
};

} // namespace voltaic::analysis
