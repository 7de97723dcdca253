// The four state machines that steer the transient Newton solver point by point: `fsm_main`
// (prediction and integration orders, discontinuity handling), `fsm_limiting` (device limiting
// and the iteration limit), `fsm_latency` (latency off while the step is stuck) and
// `fsm_recovery` (recovery settings at the minimum step, and the verdict that the run failed).
// The record `fsm` holds one of each; the run loop uses it so:
//
//   m.start();                                   // or start_with_uic(), or
//   start_from_restore(text) per point:  in = m.get_newton_input();  ... solve ...
//               m.advance_from_timepoint_result(result);
//               m.advance_from_timestep(chosen_step);
//               if (m.has_failed()) the run ends;
//
// A state saves as one letter ("A" for 0, "B" for 1, ...); get_save_state joins the four.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/newton/newton_io.h"

#include <cstdint>
#include <string>

namespace voltaic::analysis::analysis_tran_impl {

class timepoint_result;
class timestep;
struct timestep_input;
struct backup_input;

class VOLTAIC_SOLVER_API fsm_base {
public:
    virtual void start() = 0;
    // Takes the state named by a save letter; any other text leaves the machine unchanged.
    virtual void start_from_state(std::string const& state) = 0;
    [[nodiscard]] virtual std::string to_string() const = 0;
    [[nodiscard]] virtual std::string get_save_state() const = 0;
    virtual void start_with_uic() { start(); }
    virtual void advance_from_timepoint_result(timepoint_result const& /*r*/) {}
    virtual void advance_from_timestep(timestep const& /*s*/) {}
    [[nodiscard]] virtual bool has_failed() const { return false; }

protected:
    // The machines are plain members, never deleted through the base.
    fsm_base() = default;
    fsm_base(fsm_base const&) = default;
    fsm_base& operator=(fsm_base const&) = default;
    ~fsm_base() = default;

    // "A" for 0, "B" for 1, ...; and back, false for a text that names no state below `count`.
    static std::string letter(std::uint32_t state);
    static bool parse_letter(std::string const& text, std::uint32_t count, std::uint32_t& state);
};

// What every machine shares: its state, saved and printed as a letter after its prefix, and
// the step that applies a new state's outputs (Machine::apply_state).
template <class Machine, std::uint32_t States>
class VOLTAIC_SOLVER_API fsm_states : public fsm_base {
public:
    static constexpr std::uint32_t csStates = States;

    void start() override { set_state(0); }
    void start_from_state(std::string const& text) override {
        std::uint32_t s = 0;
        if (parse_letter(text, States, s))
            set_state(s);
    }
    [[nodiscard]] std::string to_string() const override {
        return Machine::csPrefix + letter(state) + "]";
    }
    [[nodiscard]] std::string get_save_state() const override { return letter(state); }

    std::uint32_t state = 0;

protected:
    fsm_states() = default;
    fsm_states(fsm_states const&) = default;
    fsm_states& operator=(fsm_states const&) = default;
    ~fsm_states() = default;

    // Every transition, also one back into the same state, applies the state's outputs.
    void set_state(std::uint32_t s) {
        state = s;
        static_cast<Machine&>(*this).apply_state();
    }
};

class VOLTAIC_SOLVER_API fsm_main final : public fsm_states<fsm_main, 18> { // A to R
public:
    static constexpr char const* csPrefix = "main[";

    void advance_from_timepoint_result(timepoint_result const& r) override;
    void advance_from_timestep(timestep const& s) override;
    void apply_state();

    std::uint64_t ordp = 0;  // prediction order
    std::uint64_t ordi = 0;  // integration order
    std::uint64_t dordp = 0; // the same at discontinuous nodes
    std::uint64_t dordi = 0;
    bool dis = false; // the point is treated as a discontinuity
    bool clear_failed_nodes = true;
    bool dslte = false;
    bool ddslte = false;
};

class VOLTAIC_SOLVER_API fsm_limiting final : public fsm_states<fsm_limiting, 7> { // A to G
public:
    static constexpr char const* csPrefix = "lim[";

    // Starting from initial conditions keeps limiting on until the first accepted point.
    void start_with_uic() override;
    void advance_from_timepoint_result(timepoint_result const& r) override;
    void advance_from_timestep(timestep const& s) override;
    void apply_state();

    bool active = false; // device limiting is on
    std::uint64_t countdown = 0;
    std::uint64_t countdown_start = 10;
    std::uint64_t iteration_limit = 10;
    std::uint64_t normal_limit = 10;
    std::uint64_t limiting_limit = 40;
};

class VOLTAIC_SOLVER_API fsm_latency final : public fsm_states<fsm_latency, 4> { // A to D
public:
    static constexpr char const* csPrefix = "lat[";

    void advance_from_timepoint_result(timepoint_result const& r) override;
    void advance_from_timestep(timestep const& s) override;
    void apply_state();

    bool latency_off = false;
};

class VOLTAIC_SOLVER_API fsm_recovery final : public fsm_states<fsm_recovery, 10> { // A to J
public:
    static constexpr char const* csPrefix = "rec[";

    void advance_from_timepoint_result(timepoint_result const& r) override;
    void advance_from_timestep(timestep const& s) override;
    // State I: the step stayed stuck through every recovery setting.
    [[nodiscard]] bool has_failed() const override;
    void apply_state();

    std::uint64_t rejections = 0; // plain rejections counted in state C
    std::uint64_t mode = 0;       // the recovery setting for the Newton input (0, 1, 2, 3, 4, 100)
    std::uint64_t resume_factor = 16;
};

class VOLTAIC_SOLVER_API fsm {
public:
    void start();
    void start_with_uic();
    // The four letters of get_save_state, one per machine in order. A text of fewer than four
    // fields throws std::out_of_range when the missing field is reached (the machines before it
    // are already set).
    void start_from_restore(std::string const& text);
    void advance_from_timepoint_result(timepoint_result const& r);
    void advance_from_timestep(timestep const& s);

    [[nodiscard]] newton::newton_input get_newton_input() const;
    // Orders and the discontinuity flag; the analysis fills in the rest.
    [[nodiscard]] timestep_input get_timestep_input() const;
    [[nodiscard]] backup_input get_backup_input() const;
    [[nodiscard]] bool has_failed() const;
    // "main[A] lim[A] lat[A] rec[A]" after start.
    [[nodiscard]] std::string to_string() const;
    // "A A A A" after start.
    [[nodiscard]] std::string get_save_state() const;

    fsm_main main;
    fsm_limiting limiting;
    fsm_latency latency;
    fsm_recovery recovery;
};

} // namespace voltaic::analysis::analysis_tran_impl
