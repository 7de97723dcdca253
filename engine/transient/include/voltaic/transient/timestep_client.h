// voltaic::analysis::timestep_client: one concern of transient step control (the maximum
// step, the end time, the integration error, the breakpoints, ...). The time-step server polls
// every registered client and merges their answers; a client overrides only what it has an
// opinion on. Every default answer is "no proposal" (a record of the client's identifier that
// is not valid), "no backup", "allowed" and "not at the end".
//
// A checking client raises no objection to a step that already carries its own identifier, so
// the server's repeated check passes end once nobody objects.
//
// answers() names the questions a client has an opinion on; the server asks a client only
// those (every question at debug levels above 2, whose trace lists every answer), so the
// clients that leave a question to the defaults cost a point nothing. A client that overrides
// a member with anything but the default answer must keep its bit, unless its state at the
// registration (the start of a run) already fixes that answer to the default for the whole
// run; the default, every bit, is right for any client.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/transient/timestep.h"

#include <cstdint>

namespace voltaic {
class save_restore;
}

namespace voltaic::analysis {

class VOLTAIC_SOLVER_API timestep_client {
public:
    using timestep = analysis_tran_impl::timestep;
    using timepoint = analysis_tran_impl::timepoint;
    using timestep_input = analysis_tran_impl::timestep_input;
    using backup_input = analysis_tran_impl::backup_input;
    using backup = analysis_tran_impl::backup;
    using timepoint_result = analysis_tran_impl::timepoint_result;

    // The questions of answers(), one bit per member (or pair of members) a client overrides.
    enum et_answer : std::uint32_t {
        evFirstStep = 1U << 0,        // get_first_step
        evCheckFirstStep = 1U << 1,   // check_first_step
        evForwardStep = 1U << 2,      // get_forward_step, get_optimal_max_step
        evCheckForwardStep = 1U << 3, // check_forward_step, check_optimal_max_step
        evBackupStep = 1U << 4,       // get_backup_step
        evBackup = 1U << 5,           // get_backup
        evCosimBackup = 1U << 6,      // get_cosim_backup
        evAccept = 1U << 7,           // accept_timepoint
        evAdvance = 1U << 8,          // advance_to
        evOutput = 1U << 9,           // allowed_to_output
        evTrnoise = 1U << 10,         // allowed_to_trnoise
        evLastStep = 1U << 11,        // is_last_step
        evAtEnd = 1U << 12,           // at_end
        evAllAnswers = (1U << 13) - 1U
    };
    static constexpr int csAnswerCount = 13;

    timestep_client() = default;
    timestep_client(timestep_client const&) = delete;
    timestep_client& operator=(timestep_client const&) = delete;
    virtual ~timestep_client();

    // The et_answer bits of the members this client answers itself; read when it is registered.
    [[nodiscard]] virtual std::uint32_t answers() const { return evAllAnswers; }

    [[nodiscard]] virtual timestep get_first_step();
    [[nodiscard]] virtual timestep check_first_step(timestep const& proposal);
    [[nodiscard]] virtual timestep get_forward_step(timestep_input const& input);
    // The client's own forward step for the input.
    [[nodiscard]] virtual timestep get_optimal_max_step(timestep_input const& input);
    [[nodiscard]] virtual timestep check_forward_step(timestep_input const& input,
                                                      timestep const& proposal);
    // The client's own forward check for the arguments.
    [[nodiscard]] virtual timestep check_optimal_max_step(timestep_input const& input,
                                                          timestep const& proposal);
    [[nodiscard]] virtual timestep get_backup_step(timestep const& failed_step,
                                                   timestep const& last_step,
                                                   timepoint_result const& result);
    [[nodiscard]] virtual backup get_backup(backup_input const& input, timestep const& solved_step,
                                            timestep const& last_step);
    [[nodiscard]] virtual backup get_cosim_backup(backup_input const& input,
                                                  timestep const& solved_step,
                                                  timestep const& last_step);
    virtual void accept_timepoint(timepoint const& point, timestep const& step,
                                  timepoint_result const& result);
    virtual void advance_to(timepoint const& point);
    [[nodiscard]] virtual bool allowed_to_output();
    [[nodiscard]] virtual bool allowed_to_trnoise();
    [[nodiscard]] virtual bool is_last_step(timestep const& step);
    [[nodiscard]] virtual bool at_end();
    // Restart data; the defaults write and read nothing and succeed.
    [[nodiscard]] virtual bool save(save_restore& store);
    [[nodiscard]] virtual bool restore(save_restore& store);

    timestep_client_id id; // empty until registered
    int debug_level = 0;

protected:
    // The answers below are made at every time point, most of them by several clients: they
    // stay beside their declarations, so that a client's answer is built where it is returned.

    // A valid proposal of this client.
    [[nodiscard]] timestep propose(double step) const {
        timestep t(id);
        t.step = step;
        t.valid = true;
        return t;
    }
    // The sliver rule of the clients that approach a target: a step that would stop short of
    // the remaining distance by less than a third of itself draws an objection of half the
    // distance, so two equal steps reach the target; otherwise no proposal.
    [[nodiscard]] timestep object_to_sliver(double step, double remaining) const {
        timestep t(id);
        if (step < remaining && step * 0.3333333333333333 > remaining - step) {
            t.step = remaining * 0.5;
            t.valid = true;
        }
        return t;
    }
    // object_to_sliver of a proposal the client may be behind already: its own proposal draws
    // no objection. The sliver test comes first: it rarely holds, and costs less than the set
    // look-up that every check of every point would make otherwise.
    [[nodiscard]] timestep object_to_sliver_of(timestep const& proposal, double remaining) const {
        double const step = proposal.step;
        if (step < remaining && step * 0.3333333333333333 > remaining - step &&
            !proposal.carries(id)) {
            timestep t(id);
            t.step = remaining * 0.5;
            t.valid = true;
            return t;
        }
        return timestep(id);
    }
    // After an accepted point: the target counts as reached within one double epsilon of it.
    [[nodiscard]] static bool target_reached(analysis_tran_impl::timepoint_approach const& a) {
        return a.remaining <= analysis_tran_impl::csTimeEpsilon * a.next;
    }
};

} // namespace voltaic::analysis
