/*
 * Chooses the settings of each Newton solve and time step with four state machines that run side
 * by side: main, limiting, latency and recovery. The outcome of a solved point enters through
 * advance_from_timepoint_result and the step chosen next through advance_from_timestep, in that
 * order; each machine moves on its own state alone and turns the new state into plain output
 * fields. The get methods copy those fields into requests for the solver and the step control,
 * where the caller fills in the rest. The four states are restored from one line of text, a field
 * per machine.
 */
#include "voltaic/transient/analysis_tran_impl_fsm.h"

#include "voltaic/transient/timestep.h"

#include <array>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace voltaic::analysis::analysis_tran_impl {

namespace {

// How a solved point moves a machine: accepted, or rejected plainly, at a coarse discontinuity
// (a client asked for one above the time resolution) or at a fine one (at or below it).
enum et_outcome : std::size_t { evAccepted = 0, evPlain = 1, evCoarse = 2, evFine = 3 };

// disc and ltres matter only for a rejected point; an accepted one gives evAccepted whatever they
// hold. The result is used as a column index, so the order of et_outcome and of the table columns
// must stay the same.
et_outcome outcome_of(timepoint_result const& r) {
    if (!r.backup)
        return evAccepted;
    if (!r.disc)
        return evPlain;
    return r.ltres ? evFine : evCoarse;
}

// The values run from 0 without gaps because they index the rows of nsMainNext and nsMainOutputs.
// A new state needs a row at the same place in both tables.
enum et_main : std::uint32_t { A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R };

// Per state of the main machine: the next state per outcome.
std::array<std::array<std::uint32_t, 4>, fsm_main::csStates> const nsMainNext = {{
    {B, A, M, N}, // A
    {C, B, L, E}, // B
    {C, C, D, E}, // C
    {E, C, D, E}, // D
    {F, E, E, E}, // E
    {G, F, H, I}, // F
    {C, G, J, K}, // G
    {I, F, H, I}, // H
    {F, I, I, I}, // I
    {K, G, J, K}, // J
    {F, K, K, K}, // K
    {E, B, L, E}, // L
    {N, A, M, N}, // M
    {F, N, N, N}, // N
    {P, O, O, O}, // O
    {G, P, P, P}, // P
    {F, Q, Q, Q}, // Q
    {F, R, R, R}, // R
}};

struct main_outputs {
    std::uint64_t order;      // ordp and ordi
    std::uint64_t disc_order; // dordp and dordi
    bool dis;
    bool clear_failed_nodes;
    bool ddslte;
};

// Example of a path: a fine discontinuity in C leads to E, and three accepted points then lead
// through F and G back to C. On that way dis is on in E, ddslte in F, disc_order is 1 in G, and
// order stays 2 throughout.
std::array<main_outputs, fsm_main::csStates> const nsMainOutputs = {{
    {0, 0, false, true, false},  // A: the first point, no history
    {1, 0, false, true, false},  // B
    {2, 0, false, true, false},  // C: steady second order
    {2, 0, false, true, false},  // D
    {2, 0, true, true, false},   // E
    {2, 0, false, false, true},  // F
    {2, 1, false, false, false}, // G
    {2, 0, false, false, true},  // H
    {2, 1, true, false, false},  // I
    {2, 1, false, false, false}, // J
    {2, 2, true, false, false},  // K
    {1, 0, false, true, false},  // L
    {0, 0, false, true, false},  // M
    {1, 0, true, true, false},   // N
    {0, 0, true, true, false},   // O
    {1, 0, false, false, true},  // P
    {1, 0, true, false, false},  // Q
    {2, 0, true, false, true},   // R
}};

} // namespace

// ---- base ----

std::string fsm_base::letter(std::uint32_t state) {
    return std::string(1, static_cast<char>('A' + state));
}

// Accepts exactly one character from 'A' up to the letter of count - 1; with a count of 18, 'R'
// passes and 'S' does not. On failure state keeps its old value.
bool fsm_base::parse_letter(std::string const& text, std::uint32_t count, std::uint32_t& state) {
    if (text.size() != 1 || text[0] < 'A')
        return false;
    auto const s = static_cast<std::uint32_t>(text[0] - 'A');
    if (s >= count)
        return false;
    state = s;
    return true;
}

// ---- main ----

void fsm_main::advance_from_timepoint_result(timepoint_result const& r) {
    set_state(nsMainNext[state][outcome_of(r)]);
}

// A raised step moves the machine to the twin of its state that has dis on: same orders, same
// clearing of failed nodes. Only P to Q also drops ddslte. States without such a twin here, among
// them those that already have dis on, stay where they are.
void fsm_main::advance_from_timestep(timestep const& s) {
    if (!s.raised)
        return;
    std::uint32_t next = state;
    switch (state) {
    case A:
        next = O;
        break;
    case B:
        next = N;
        break;
    case C:
        next = E;
        break;
    case F:
        next = R;
        break;
    case G:
        next = I;
        break;
    case P:
        next = Q;
        break;
    default:
        return;
    }
    set_state(next);
}

void fsm_main::apply_state() {
    auto const& o = nsMainOutputs[state];
    ordp = ordi = o.order;
    dordp = dordi = o.disc_order;
    dis = o.dis;
    clear_failed_nodes = o.clear_failed_nodes;
    ddslte = o.ddslte;
    // No state of this machine asks for dslte, but analysis_tran may still set it in the finished
    // Newton request.
    dslte = false;
}

// ---- limiting ----

void fsm_limiting::start_with_uic() {
    set_state(G);
}

void fsm_limiting::advance_from_timepoint_result(timepoint_result const& r) {
    et_outcome const o = outcome_of(r);
    switch (state) {
    case A:
        // The columns are accepted, plain, coarse and fine. One coarse discontinuity only leads to
        // B, with limiting still off; a point accepted from there, or a fine discontinuity, leads
        // to C and turns limiting on.
        state = std::array<std::uint32_t, 4>{A, A, B, C}[o];
        break;
    case B:
        state = std::array<std::uint32_t, 4>{C, A, B, C}[o];
        break;
    case C:
        state = std::array<std::uint32_t, 4>{D, C, C, C}[o];
        break;
    // Limiting stays on for countdown_start accepted points after it was needed.
    case D:
        // The old countdown is tested before apply_state lowers it. With countdown_start at 2, the
        // accepted points after C give D with 1, D with 0 and then A, which switches limiting off.
        state = std::array<std::uint32_t, 4>{countdown > 0 ? D : A, E, F, C}[o];
        break;
    case E:
        state = std::array<std::uint32_t, 4>{D, E, F, C}[o];
        break;
    case F:
        state = std::array<std::uint32_t, 4>{C, E, F, C}[o];
        break;
    default:
        // G, the state entered by start_with_uic, keeps limiting on through every kind of
        // rejection until the first point is accepted.
        state = o == evAccepted ? A : G;
        break;
    }
    apply_state();
}

void fsm_limiting::advance_from_timestep(timestep const& s) {
    if (!s.raised || state == C)
        return;
    set_state(C);
}

// C loads the countdown and D uses it up by one on each entry, also when D follows D. E and F
// leave it alone, so a rejection during the countdown pauses it, and only passing through C starts
// it afresh.
void fsm_limiting::apply_state() {
    switch (state) {
    case A:
    case B:
        active = false;
        countdown = 0;
        iteration_limit = normal_limit;
        break;
    case C:
        active = true;
        countdown = countdown_start;
        iteration_limit = limiting_limit;
        break;
    case D:
        active = true;
        if (countdown > 0)
            --countdown;
        iteration_limit = limiting_limit;
        break;
    case E:
    case F:
        active = true;
        iteration_limit = limiting_limit;
        break;
    default:
        active = true;
        countdown = 0;
        iteration_limit = limiting_limit;
        break;
    }
}

// ---- latency ----

void fsm_latency::advance_from_timepoint_result(timepoint_result const& r) {
    // A plain rejection arms the machine (B), the next accepted point leaves it half armed (C) and
    // a second one disarms it. Only from B or C can a step at the minimum lead to D, where latency
    // is off.
    switch (state) {
    case A:
        if (r.backup && !r.disc)
            state = B;
        break;
    case B:
        if (!r.backup)
            state = C;
        break;
    case C:
        state = r.backup ? B : A;
        break;
    // Latency comes back once the step has grown well clear of the minimum.
    default:
        // With tmin at 1 fs, an accepted step of 9 fs stays in D and one of 10 fs returns to A.
        if (!r.backup && r.step >= 10.0 * r.tmin)
            state = A;
        break;
    }
    apply_state();
}

void fsm_latency::advance_from_timestep(timestep const& s) {
    if (!s.at_min || (state != B && state != C))
        return;
    set_state(D);
}

void fsm_latency::apply_state() {
    latency_off = state == D;
}

// ---- recovery ----

bool fsm_recovery::has_failed() const {
    return state == I;
}

void fsm_recovery::advance_from_timepoint_result(timepoint_result const& r) {
    bool const accepted = !r.backup;
    bool const special = r.disc || r.ltef || r.search;
    // Below D a discontinuity, an error test or an event search is no reason to recover.
    auto step_down = [&](std::uint32_t keep, std::uint32_t next) { return r.disc ? keep : next; };
    switch (state) {
    case A:
        state = accepted || special ? A : B;
        break;
    case B:
    case C:
        state = accepted || special ? A : C;
        break;
    case D:
        state = accepted ? A : step_down(D, E);
        break;
    case E:
        state = accepted ? A : step_down(E, F);
        break;
    case F:
        state = accepted ? A : step_down(F, G);
        break;
    case G:
        state = accepted ? J : step_down(G, H);
        break;
    case H:
        state = accepted ? J : step_down(H, I);
        break;
    case I:
        break;
    default: // J: stay in the strongest setting until the step has grown back
        if (accepted)
            state = r.step >= static_cast<double>(resume_factor) * r.tmin ? A : J;
        else
            state = step_down(J, E);
        break;
    }
    apply_state();
}

void fsm_recovery::advance_from_timestep(timestep const& s) {
    // The comparison relies on A, B and C being the lowest states: they are the ones not yet on
    // the ladder, so a step held at the minimum does not throw the ladder back to D.
    if (!s.at_min || state > C)
        return;
    set_state(D);
}

void fsm_recovery::apply_state() {
    // Each call in C counts one more rejection, so this must run once per solved point. The first
    // plain rejection gives B with a count of 0, the second C with 1, the third C with 2; every
    // other state clears the count.
    if (state == C) {
        ++rejections;
        mode = 0;
        return;
    }
    rejections = 0;
    switch (state) {
    case E:
        mode = 1;
        break;
    case F:
        mode = 2;
        break;
    case G:
        mode = 3;
        break;
    case H:
        mode = 4;
        break;
    case J:
        mode = 100;
        break;
    default:
        mode = 0;
        break;
    }
}

// ---- the record ----

void fsm::start() {
    main.start();
    limiting.start();
    latency.start();
    recovery.start();
}

void fsm::start_with_uic() {
    main.start_with_uic();
    limiting.start_with_uic();
    latency.start_with_uic();
    recovery.start_with_uic();
}

// The fields are taken in the order in which get_save_state writes them. With fewer than four,
// at() throws std::out_of_range after the machines before the gap have already been set; further
// fields are ignored.
void fsm::start_from_restore(std::string const& text) {
    std::vector<std::string> fields;
    std::istringstream in(text);
    for (std::string f; in >> f;)
        fields.push_back(f);
    fsm_base* const machines[] = {&main, &limiting, &latency, &recovery};
    for (std::size_t i = 0; i < 4; ++i)
        machines[i]->start_from_state(fields.at(i));
}

void fsm::advance_from_timepoint_result(timepoint_result const& r) {
    main.advance_from_timepoint_result(r);
    limiting.advance_from_timepoint_result(r);
    latency.advance_from_timepoint_result(r);
    recovery.advance_from_timepoint_result(r);
}

void fsm::advance_from_timestep(timestep const& s) {
    main.advance_from_timestep(s);
    limiting.advance_from_timestep(s);
    latency.advance_from_timestep(s);
    recovery.advance_from_timestep(s);
}

// newkt is a starting value that apply_user_settings_to_newton_input replaces. dslat is on when
// latency is switched off or limiting is active.
newton::newton_input fsm::get_newton_input() const {
    newton::newton_input in;
    in.newkt = true;
    in.mxit = limiting.iteration_limit;
    in.dis = main.dis;
    in.lim = limiting.active;
    in.dslat = latency.latency_off ? true : limiting.active;
    in.dslte = main.dslte;
    in.ddslte = main.ddslte;
    in.ordp = main.ordp;
    in.ordi = main.ordi;
    in.dordp = main.dordp;
    in.dordi = main.dordi;
    return in;
}

timestep_input fsm::get_timestep_input() const {
    timestep_input in;
    in.ordp = main.ordp;
    in.ordi = main.ordi;
    in.dordp = main.dordp;
    in.dordi = main.dordi;
    in.discon = main.dis;
    in.optstp = false;
    return in;
}

// Only discon comes from the machines; solve_system adds tmin, tres and lastp before it asks for a
// backup.
backup_input fsm::get_backup_input() const {
    backup_input in;
    in.discon = main.dis;
    return in;
}

bool fsm::has_failed() const {
    return main.has_failed() || limiting.has_failed() || latency.has_failed() ||
           recovery.has_failed();
}

std::string fsm::to_string() const {
    return main.to_string() + " " + limiting.to_string() + " " + latency.to_string() + " " +
           recovery.to_string();
}

std::string fsm::get_save_state() const {
    return main.get_save_state() + " " + limiting.get_save_state() + " " +
           latency.get_save_state() + " " + recovery.get_save_state();
}

} // namespace voltaic::analysis::analysis_tran_impl
