// The piecewise-linear waveform of the PSpice dialect, whose points may be grouped into blocks
// repeated a number of times or without end. The dialect's parser flattens the blocks into the
// function's scope: "<block>_t<k>" and "<block>_v<k>" per point, "<block>" with the repeat count
// of a repeated block; block names are paths from the root "r0b0" joined by "_", each step
// "r<repeat>b<block>" numbered in the order written. The function rebuilds the tree, gives each
// block its start time (children follow each other in the order written, after their parent's
// own repetitions) and evaluates it against time. Points and blocks are ordered by their
// numbers, not by their names' bytes (r0b0_t1000 comes after r0b0_t999, r0b0_r10b10 after
// r0b0_r9b9).
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/sources/breakpoints.h"
#include "voltaic/sources/function.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace voltaic::devices {

class pwl_block;
using pwl_block_map = std::map<std::string, pwl_block>;

// Block names in the order their blocks were written: step by step, by the repeat and block
// numbers of "r<repeat>b<block>" (a name that is a prefix of another first; a step of another
// form by its text).
struct VOLTAIC_SOLVER_API pwl_name_order {
    [[nodiscard]] bool operator()(std::string const& a, std::string const& b) const;
};
using pwl_name_set = std::set<std::string, pwl_name_order>;

// The corners of a repeated block come back one duration later while its repetitions last
// (to the end of the run for a block without end).
class VOLTAIC_SOLVER_API pwl_repeat_scheduler : public analysis::breakpoint_scheduler_periodic {
public:
    bool reschedule(analysis::breakpoints& list, analysis::breakpoint& passed) override;

    double end = 0.0; // s of analysis time: the end of the last repetition
};

class VOLTAIC_SOLVER_API pwl_block {
public:
    // (value, valid): a block without points asks its children in the order written, each
    // only before the next child that plays has begun.
    [[nodiscard]] std::optional<double> eval(double x, pwl_block_map& blocks);
    // The start time of the first child from `from` on that plays (repeated or without end).
    [[nodiscard]] std::optional<double> next_start(pwl_name_set::const_iterator from,
                                                   pwl_block_map const& blocks) const;
    // Whether the block answers at x; sets `active` while a counted repetition runs.
    bool is_timein(double x);
    // The time into the running repetition (x itself outside one).
    [[nodiscard]] double get_local_time(double x) const;
    [[nodiscard]] double eval_pwl_data(double x);
    // Sets the start time and passes the running time on to the children.
    void set_tstart(double& t, pwl_block_map& blocks);
    void get_breakpoints(analysis::breakpoints& list, device_input const& in,
                         granite::circuit::id const& owner, pwl_block_map& blocks) const;
    void print() const;
    [[nodiscard]] double duration() const;

    double tstart = 0.0;     // s
    std::int32_t repeat = 1; // n > 0 repetitions, -1 without end, 0 never active
    std::uint64_t segment_hint = 0;
    // The breakpoints of the repetitions after the first; set when the run asks for them.
    mutable pwl_repeat_scheduler repeats;
    std::vector<std::pair<double, double>> points; // (s, value), local times
    pwl_name_set children;
    bool active = false;
};

class VOLTAIC_SOLVER_API function_pspice_pwl : public function {
public:
    static function* create_function(granite::circuit::expansion::function const& record,
                                     granite::circuit::flattened& circuit);
    explicit function_pspice_pwl(granite::circuit::expansion::function const& record);

    // Builds the blocks. A time key without its value key fails the function (evCreateFailed);
    // two points of one block at one time send PWLFUN-33 (block, time) and fail it too.
    void init(granite::scope const& scope);
    pwl_block& init_block(std::string const& name);
    // Adds the point with its number in the block (the digits after "_t"); init puts each
    // block's points in the order of their numbers.
    void add_block_data(std::string const& name, std::uint64_t number, double t, double v);
    pwl_block& add_block_repeat(std::string const& name, double count);

    void get_breakpoints(analysis::breakpoints& list, device_input const& input,
                         granite::circuit::id const& owner) override;
    // No block answering prints "PSPICE PWL evaluation error!" and gives 0.
    [[nodiscard]] double eval(double time) override;
    using function::eval;
    [[nodiscard]] std::size_t get_self_size() const override;
    [[nodiscard]] std::size_t get_func_mem_size() const override;
    void print() const;

    pwl_block_map blocks;

private:
    // The points of each block with their numbers, while init reads them.
    std::map<std::string, std::vector<std::pair<std::uint64_t, std::pair<double, double>>>>
        numbered_;
};

} // namespace voltaic::devices
