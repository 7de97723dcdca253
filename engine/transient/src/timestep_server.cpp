/*
 * Asks a list of clients for their limits on the time step and merges the answers into one step,
 * in which the smallest proposal wins and near-equal ones share the credit. Clients are either
 * built and owned here from registered factories or registered from outside by reference. For each
 * question a polling list holds the clients that declared they answer it, so these lists must be
 * rebuilt whenever the client list changes. A caller gets a step, asks for backups once it is
 * solved, and then either accepts the point or requests a shorter step. Acceptance is passed on to
 * the clients, whose next proposals depend on it.
 */
#include "voltaic/transient/timestep_server.h"

#include "voltaic/base/global_objects.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iostream>
#include <memory>
#include <utility>

namespace voltaic::analysis {

using analysis_tran_impl::csTimeEpsilon;

// Shared by the servers; a factory registered here takes effect for servers built afterwards,
// since allocate_clients runs in the constructor.
std::vector<std::pair<std::string, timestep_server::factory>> timestep_server::csDynamicClients;

timestep_server::timestep_server(circuit_link const& c) : circuit(&c) {
    try {
        allocate_clients(c);
    } catch (...) {
        free_clients(); // no destructor runs for a server that was not built
        throw;
    }
}

timestep_server::~timestep_server() {
    free_clients();
}

void timestep_server::allocate_clients(circuit_link const& c) {
    for (auto const& [name, make] : csDynamicClients) {
        std::unique_ptr<timestep_client> made(
            make(c)); // an empty factory throws std::bad_function_call
        if (made == nullptr)
            continue;
        // The raw pointer is listed before the unique_ptr lets go. If push_back throws, the
        // unique_ptr still deletes the client; once it succeeds, nothing can throw before release,
        // so the client has one owner at a time.
        owned_clients.push_back(made.get());
        timestep_client* client = made.release();
        client->id = store_name(name);
        client->debug_level = debug_level;
        clients.push_back(client);
    }
    update_polling();
}

// Sorts the clients into one list per question, in the order of clients. answers() is read only
// here, so a client that changes its mask later goes unnoticed until the next rebuild. For bit 2
// the mask tested is 4.
void timestep_server::update_polling() {
    for (int bit = 0; bit < timestep_client::csAnswerCount; ++bit) {
        asked_[bit].clear();
        for (timestep_client* c : clients) {
            if ((c->answers() & (1U << bit)) != 0)
                asked_[bit].push_back(c);
        }
    }
}

// The id wraps the address of the stored string, so names must keep its strings in place for as
// long as ids are in use. Two clients with the same name still get separate slots.
timestep_client_id timestep_server::store_name(std::string const& name) {
    std::string* slot = names.append();
    *slot = name;
    return timestep_client_id(slot);
}

// Keeps a pointer without taking ownership: the client must stay alive until remove_static_clients
// or free_clients has dropped it.
void timestep_server::register_static_client(std::string const& name, timestep_client& client) {
    client.id = store_name(name);
    client.debug_level = debug_level;
    clients.push_back(&client);
    update_polling();
}

void timestep_server::remove_static_clients() {
    clients.erase(std::remove_if(clients.begin(), clients.end(),
                                 [this](timestep_client* c) {
                                     // A client is static when it is absent from owned_clients.
                                     // The stored names stay, so ids in steps handed out earlier
                                     // remain valid.
                                     return std::find(owned_clients.begin(), owned_clients.end(),
                                                      c) == owned_clients.end();
                                 }),
                  clients.end());
    update_polling();
}

void timestep_server::register_dynamic_client(std::string const& name, factory f) {
    csDynamicClients.emplace_back(name, std::move(f));
}

// Deletes the owned clients and merely forgets the static ones. The set of reported ids goes
// together with names, because those ids point into it, and the polling lists are rebuilt last so
// that they hold no deleted client.
void timestep_server::free_clients() {
    for (timestep_client* c : owned_clients)
        delete c;
    owned_clients.clear();
    clients.clear();
    names.clear();
    reported_nonfinite_.clear();
    update_polling();
}

void timestep_server::set_debug_level(int level) {
    debug_level = level;
    for (timestep_client* c : clients)
        c->debug_level = level;
}

void timestep_server::merge_steps(timestep& a, timestep const& b) const {
    merge_into(a, b);
}

// Takes an answer that is about to be dropped, so its id sets can be moved rather than copied.
void timestep_server::merge_answer(timestep& a, timestep&& b) const {
    merge_into(a, std::move(b));
}

template <class Step> void timestep_server::merge_into(timestep& a, Step&& b) const {
    // The tolerance is relative to the larger step. Against a result of 1e-6, a proposal of 2e-6
    // is ignored, one of 5e-7 replaces it, and one equal up to rounding is joined to it.
    double const eps = std::fabs(std::max(a.step, b.step)) * csTimeEpsilon;
    if (b.step - a.step > eps)
        return;
    if (!a.at_min) {
        if (std::fabs(b.step - a.step) >= eps) {
            // Smaller by at least eps: the proposal replaces the result, flags and all (an
            // answer that is dropped afterwards hands its sets over).
            a = std::forward<Step>(b);
            // A replacement at or below the minimum is pinned there: with min_step 1e-15, a
            // proposal of 1e-16 becomes 1e-15 with at_min set.
            if (a.step <= min_step) {
                a.step = min_step;
                a.valid = true;
                a.at_min = true;
            }
            return;
        }
        a.step = std::max(a.step, b.step);
    }
    // Reached by near-equal steps, and by smaller ones when the result is already at the minimum.
    // One raised flag is enough, while optimal holds only if both sides claim it.
    a.raised = a.raised || b.raised;
    a.optimal = a.optimal && b.optimal;
    // Both authors stay on record. Clients such as tstop and tpunch use carries(id) to tell that
    // their target was hit, so when two targets coincide, losing an id here would leave one of
    // them waiting.
    a.source_ids.insert(b.source_ids.begin(), b.source_ids.end());
    a.device_ids.insert(b.device_ids.begin(), b.device_ids.end());
    if (a.step <= min_step) {
        a.step = min_step;
        a.valid = true;
        a.at_min = true;
    }
}

// Filters an answer before it is merged: an invalid one is at most printed, a step that is not
// finite is dropped, and the rest goes to merge_steps.
void timestep_server::take_traced(timestep& into, timestep const& answer, char const* label) {
    if (!answer.valid) {
        if (debug_level > 2)
            std::cout << label << answer << "\n";
        return;
    }
    if (!std::isfinite(answer.step)) {
        // A step that is no number would replace every other proposal and then defeat the
        // minimum-step pin; it is dropped, and its author named once.
        bool const first_time =
            std::none_of(answer.source_ids.begin(), answer.source_ids.end(),
                         [this](timestep_client_id c) { return reported_nonfinite_.count(c); });
        if (first_time) {
            // The ids are remembered until free_clients, so a later answer naming one of them is
            // dropped without a second warning.
            reported_nonfinite_.insert(answer.source_ids.begin(), answer.source_ids.end());
            glWarning.do_named_packet("TRAN-50", answer.get_source_ids_as_string(),
                                      answer.get_device_ids_as_string(), answer.step);
        }
        if (debug_level > 1)
            std::cout << label << answer << "\n";
        return;
    }
    if (debug_level > 1)
        std::cout << label << answer << "\n";
    merge_steps(into, answer);
}

timestep_server::timestep timestep_server::get_first_step() {
    timestep r;
    for (timestep_client* c : asked(timestep_client::evFirstStep))
        take(r, c->get_first_step(), "get_first_step:         ");
    // The checks come after the proposals and see the merged step. Each one is merged at once, so
    // a later client judges the step as already cut by the earlier ones.
    for (timestep_client* c : asked(timestep_client::evCheckFirstStep))
        take(r, c->check_first_step(r), "get_first_step: check:  ");
    if (debug_level > 1)
        std::cout << "get_first_step: return: " << r << "\n";
    return r;
}

// Common body of the two forward queries; the member functions to ask are template arguments.
// Proposals are merged first, then the result is put to the checking clients until none objects.
template <timestep_server::ask_step Ask, timestep_server::check_step Check>
timestep_server::timestep timestep_server::forward_request(timestep_input const& input,
                                                           forward_labels const& label) {
    if (debug_level > 1)
        std::cout << label.input << input << "\n";

    timestep r;
    for (timestep_client* c : asked(timestep_client::evForwardStep))
        take(r, (c->*Ask)(input), label.proposal);
    if (debug_level > 1)
        std::cout << label.pending << r << "\n";

    std::vector<timestep_client*> const& checking = asked(timestep_client::evCheckForwardStep);
    for (int pass = 1; !checking.empty(); ++pass) {
        // Objections are gathered apart from r, so within a pass each client judges the same step
        // whatever its place in the list.
        timestep k;
        for (timestep_client* c : checking)
            take(k, (c->*Check)(input, r), label.check);
        if (!k.valid)
            break;
        // A changed step can draw new objections, hence another pass. The loop ends when nobody
        // objects, when the step is pinned at the minimum and cannot shrink further, or at the
        // pass limit.
        merge_steps(r, k);
        if (debug_level > 1)
            std::cout << label.pending << r << "\n";
        if (r.at_min)
            break;
        if (pass == csMaxCheckPasses) {
            // A client that objects to every answer, its own included, would keep the run here
            // for ever; the last merged step stands.
            glWarning.do_named_packet("TRAN-51", csMaxCheckPasses, k.get_source_ids_as_string(),
                                      r.step);
            break;
        }
    }
    if (debug_level > 1)
        std::cout << label.result << r << "\n";
    return r;
}

timestep_server::timestep timestep_server::get_forward_step(timestep_input const& input) {
    static constexpr forward_labels labels{
        "get_forward_step: ", "get_forward_step:         ", "get_forward_step: return? ",
        "get_forward_step: check:  ", "get_forward_step: return: "};
    return forward_request<&timestep_client::get_forward_step,
                           &timestep_client::check_forward_step>(input, labels);
}

// Polls the same lists as get_forward_step: a client that answers this question must set the
// evForwardStep bit, and evCheckForwardStep for its check.
timestep_server::timestep timestep_server::get_optimal_max_step(timestep_input const& input) {
    static constexpr forward_labels labels{
        "get_optimal_max_step: ", "get_optimal_max_step:         ",
        "get_optimal_max_step: return? ",
        "get_optimal_max_step: check:  ", "get_optimal_max_step: return: "};
    return forward_request<&timestep_client::get_optimal_max_step,
                           &timestep_client::check_optimal_max_step>(input, labels);
}

timestep_server::timestep timestep_server::get_backup_step(timestep const& failed_step,
                                                           timestep const& last_step,
                                                           timepoint_result const& result) {
    if (debug_level > 1) {
        std::cout << "get_backup_step: " << failed_step << "\n"
                  << "get_backup_step: " << last_step << "\n"
                  << "get_backup_step: " << result << "\n";
    }
    timestep r;
    for (timestep_client* c : asked(timestep_client::evBackupStep)) {
        take(r, c->get_backup_step(failed_step, last_step, result), "get_backup_step:         ");
    }
    // The merged backup may equal the failed step, for example when that step was already at the
    // minimum: with min_step 1e-15, a proposal of 2.5e-16 is pinned to 1e-15 again. The ids of the
    // failed step are then added, so those who set it are still named.
    if (r.step == failed_step.step) {
        if (debug_level > 1) {
            std::cout
                << "get_backup_step:         backup step is same as last step... merge ids....\n";
        }
        if (!r.at_min)
            r.step = std::max(r.step, failed_step.step);
        // The flags combine by the same rule as in merge_into.
        r.raised = r.raised || failed_step.raised;
        r.optimal = r.optimal && failed_step.optimal;
        r.source_ids.insert(failed_step.source_ids.begin(), failed_step.source_ids.end());
        r.device_ids.insert(failed_step.device_ids.begin(), failed_step.device_ids.end());
    }
    if (debug_level > 1)
        std::cout << "get_backup_step: return: " << r << "\n";
    return r;
}

// Asks the listed clients whether the solved point has to be taken back, and joins their answers
// with a logical or.
template <timestep_server::ask_backup Ask>
timestep_server::backup
timestep_server::backup_request(backup_input const& input, timestep const& solved_step,
                                timestep const& last_step, answer_bit question, char const* op) {
    std::vector<timestep_client*> const& answering = asked(question);
    if (answering.empty() && debug_level <= 1)
        return backup(); // the co-simulation question, as a rule
    if (debug_level > 1) {
        std::cout << op << ": " << input << "\n"
                  << op << ": " << solved_step << "\n"
                  << op << ": " << last_step << "\n";
    }
    backup r;
    for (timestep_client* c : answering) {
        // The loop does not stop at the first yes: clients note in this call what they will
        // propose in get_backup_step, and one that was passed over would have an outdated note.
        backup const a = (c->*Ask)(input, solved_step, last_step);
        // An answer that asks for nothing must not add its ids to the sources of the backup.
        if (!a.discon && !a.search)
            continue;
        if (debug_level > 1)
            std::cout << op << ":         " << a << "\n";
        r.discon = r.discon || a.discon;
        r.search = r.search || a.search;
        r.source_ids.insert(a.source_ids.begin(), a.source_ids.end());
    }
    if (debug_level > 1)
        std::cout << op << ": return: " << r << "\n";
    return r;
}

// Goes before get_backup_step for the same solved step, since the devices and discontinuity
// clients offer an event step there only if they asked for a backup here.
timestep_server::backup timestep_server::get_backup(backup_input const& input,
                                                    timestep const& solved_step,
                                                    timestep const& last_step) {
    return backup_request<&timestep_client::get_backup>(input, solved_step, last_step,
                                                        timestep_client::evBackup, "get_backup");
}

timestep_server::backup timestep_server::get_cosim_backup(backup_input const& input,
                                                          timestep const& solved_step,
                                                          timestep const& last_step) {
    // Asked at every solved point, as a rule of nobody (no co-simulation).
    if (debug_level <= 1 && asked(timestep_client::evCosimBackup).empty())
        return backup();
    return backup_request<&timestep_client::get_cosim_backup>(
        input, solved_step, last_step, timestep_client::evCosimBackup, "get_cosim_backup");
}

// Must run for an accepted point before the next forward query, because the clients measure their
// remaining distances from it.
void timestep_server::accept_timepoint(timepoint const& point, timestep const& step,
                                       timepoint_result const& result) {
    if (debug_level > 1) {
        std::cout << "accept_timepoint: " << point << "\n"
                  << "accept_timepoint: " << step << "\n"
                  << "accept_timepoint: " << result << "\n";
    }
    for (timestep_client* c : asked(timestep_client::evAccept))
        c->accept_timepoint(point, step, result);
}

// Moves the clients to a time without a step or a result, so they cannot tell whose proposal led
// there.
void timestep_server::advance_to(timepoint const& point) {
    if (debug_level > 1)
        std::cout << "advance_to: " << point << "\n";
    for (timestep_client* c : asked(timestep_client::evAdvance))
        c->advance_to(point);
}

// One refusal is enough to hold output back; with nobody to ask, the answer is yes.
bool timestep_server::allowed_to_output() {
    bool all = true;
    // The call stands before the && so that each client is asked even after a refusal. The loops
    // below use the same order.
    for (timestep_client* c : asked(timestep_client::evOutput))
        all = c->allowed_to_output() && all;
    return all;
}

bool timestep_server::allowed_to_trnoise() {
    bool all = true;
    for (timestep_client* c : asked(timestep_client::evTrnoise))
        all = c->allowed_to_trnoise() && all;
    return all;
}

// Goes through the full client list, not a polling list. A client that fails does not keep the
// others from writing their records, but the result is then false.
bool timestep_server::save(save_restore& store) {
    bool all = true;
    for (timestep_client* c : clients)
        all = c->save(store) && all;
    return all;
}

// Clients after a failed one are still restored, so a false result can leave the server partly
// restored.
bool timestep_server::restore(save_restore& store) {
    bool all = true;
    for (timestep_client* c : clients)
        all = c->restore(store) && all;
    return all;
}

// One client is enough to declare the last step; with nobody to ask, the answer is no.
bool timestep_server::is_last_step(timestep const& step) {
    bool any = false;
    for (timestep_client* c : asked(timestep_client::evLastStep))
        any = c->is_last_step(step) || any;
    return any;
}

// Joined by or, as in is_last_step: the run is at its end as soon as one client says so.
bool timestep_server::at_end() {
    bool any = false;
    for (timestep_client* c : asked(timestep_client::evAtEnd))
        any = c->at_end() || any;
    return any;
}

} // namespace voltaic::analysis
