// The per-point work of one evaluation level split in two: the plain measures, whose points
// between the window's edges need nothing but their signal's cell and a few numbers, advance
// together from small states held side by side, one loop per kind; the other measures of the
// level are evaluated one by one as before. At every point of a long analysis the measure
// objects, their result cells and their tables lie apart in memory, and reading them one after
// another cost more than the measures' arithmetic; the states hold what a plain point reads.
//
//   measure_batch b;
//   b.build(level);        // after the first point: which measures are plain now
//   b.evaluate(point);     // each later point, then the measures of b.rest one by one
//   b.write_back();        // before anything else reads the measures (results, restart data)
//
// The states write the result cells that a point record reads (timeavg's and integ's running
// values) at every point, so records are filled from the measures as before, after the whole
// level has been evaluated and in level order; publishers names the measures whose records
// may hold values.
//
// A measure whose kind makes a point group (the assertions) goes to its family's group, which
// hands out, in level order, the members that evaluate themselves at a point.
//
// A plain measure is one of min, max, absmax, timeavg, avg, rms, integ or area whose window
// is open to the last point with its begin phase run, not finished, and whose signal is one
// real cell (squared for rms). A state computes exactly what the kind's own evaluation would,
// in the same order of operations, so the results are the same to the bit. A point at which a
// state's cell holds no real number is handed to the measure's own evaluation.
#pragma once

#include "voltaic/measures/measure_point_group.h"

#include <granite/util/status.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace granite {
class expression_value;
}

namespace voltaic::output {

class measure;
class measure_eval;
class measure_extremum;
class measure_func;
class measure_integ;
class measure_timeavg;
class measure_trigger;
class node_voltage_watch;
class sweep_point;

class measure_batch {
public:
    // Splits the level: the plain measures into states, the others into rest (in level
    // order). Finished measures of the kinds that do nothing once finished (eval, duration,
    // sweep_val, slope and the plain kinds) are left out altogether.
    // A group made for the level may watch the store's node-voltage fill (see
    // node_voltage_watch).
    void build(std::vector<measure*> const& level,
               std::shared_ptr<node_voltage_watch> const& watch = nullptr);
    // Advances every state at the point. A state whose cell holds no real number now is left
    // as it is and its measure put in handed_over: the caller evaluates those measures itself,
    // then calls take_back. The groups' members that evaluate themselves follow, and the
    // status their states raised is merged into status.
    void evaluate(sweep_point const& point, granite::status& status);
    // Reads the numbers of the measures handed over back into their states.
    void take_back();
    // After the point: drops from rest the measures that finished at it and do nothing from
    // now on, and adds the edges that stopped waiting at it. At most points of a level its
    // states advance whole there is nothing to look at, and no call is made.
    void retire_finished() {
        if (!rest.empty() || !rechecked_.empty() || !leaving_.empty())
            retire_rest();
    }
    // Writes every state's numbers back into its measure.
    void write_back() const;
    // How many measures advance from states now.
    [[nodiscard]] std::size_t state_count() const {
        std::size_t n = extrema_[0].size() + extrema_[1].size() + extrema_[2].size() +
                        averages_.size() + integrals_.size() + waiting_.size() + timed_.size();
        for (auto const& g : groups_)
            n += g->state_count();
        return n;
    }
    [[nodiscard]] bool has_states() const {
        return !extrema_[0].empty() || !extrema_[1].empty() || !extrema_[2].empty() ||
               !averages_.empty() || !integrals_.empty() || !waiting_.empty() || !timed_.empty() ||
               !groups_.empty();
    }

    std::vector<measure*> rest;
    std::vector<measure*> handed_over;
    // The measures of the level, in level order, but for the kinds whose point records never
    // hold a value (min, max, absmax, avg, rms, area, eval, duration, sweep_val, slope).
    std::vector<measure*> publishers;

private:
    void retire_rest();
    // Where a handed-over measure's state is: the kind's list (0-2 extrema, 3 averages,
    // 4 integrals, 5 waiting edges, 6 timed evals) and the index in it.
    struct position {
        int list;
        std::size_t index;
    };

    struct extremum_state {
        granite::expression_value const* source;
        granite::expression_value* result;
        measure_extremum* owner;
        double previous_time;
        double previous_value;
        double held; // the extremum so far, as the result cell holds it
        bool square;
    };
    struct average_state {
        granite::expression_value const* source;
        granite::expression_value* result;
        measure_timeavg* owner;
        double previous_time;
        double previous_value;
        double running_average;
        double window_length;
        double window_start;
        bool square;
    };
    struct integral_state {
        granite::expression_value const* source;
        granite::expression_value* result;
        measure_integ* owner;
        double previous_time;
        double previous_value;
        double sum; // the integral so far, as the result cell holds it
        bool square;
    };

    // A duration or sweep_val whose start trigger waits for its signal to cross a fixed level
    // (a constant "_val", or the thresholds): at a point where the signal stays on its side
    // the trigger only moves its previous point on. A point where it reaches the level goes
    // through the measure's own evaluation.
    struct waiting_state {
        granite::expression_value const* source;
        measure_trigger* trigger;
        measure* owner;
        double level;
        double previous_sig;
        double previous_x;
        bool rising;
        bool moved; // a point passed here: the trigger's time cell reads -1
    };
    // Whether the measure is such an edge now; fills the state.
    static bool waiting_edge(measure* m, waiting_state& s);
    // An eval whose start trigger is a fixed sweep value not reached yet.
    struct timed_state {
        granite::expression_value const* source;
        measure_trigger* trigger;
        measure_eval* owner;
        double at;
        double value; // the signal at the last point
        double previous_x;
        bool time_sweep;
        bool moved;
    };
    static bool timed_eval(measure* m, timed_state& s);
    // To the group of m's family (made when m is its first member met); false: none takes it.
    bool adopt_in_group(measure* m, std::shared_ptr<node_voltage_watch> const& watch);
    void evaluate_timed(double x);
    static void write_back_state(timed_state const& s);
    // A measure that left the waiting edges, looked at again for points_left more points.
    struct recheck {
        measure* owner;
        int points_left;
    };
    void evaluate_waiting(double x);
    static void write_back_state(waiting_state const& s);
    static void write_back_state(extremum_state const& s);
    static void write_back_state(average_state const& s);
    static void write_back_state(integral_state const& s);
    // One loop per extremum kind (min, max, absmax).
    template <int kind>
    void evaluate_extrema(std::vector<extremum_state>& states, sweep_point const& point, double x);
    void evaluate_averages(sweep_point const& point, double x);
    void evaluate_integrals(sweep_point const& point, double x);
    // The point of every kind's list that is not empty.
    void evaluate_lists(sweep_point const& point);
    // Whether any kind's list holds a state, after the lists changed.
    void note_lists();

    std::vector<extremum_state> extrema_[3];
    std::vector<average_state> averages_;
    std::vector<integral_state> integrals_;
    std::vector<waiting_state> waiting_;
    std::vector<timed_state> timed_;
    std::vector<recheck> rechecked_;
    std::vector<position> handed_positions_;
    // For each measure of rest: itself when its kind does nothing once finished, else null.
    std::vector<measure_func*> rest_idle_;
    // Edges that stopped waiting at this point, which join rest after it.
    std::vector<measure*> leaving_;
    // One per family met in the level, in the order first met.
    std::vector<std::unique_ptr<measure_point_group>> groups_;
    bool has_lists_ = false; // some kind's list holds a state
};

} // namespace voltaic::output
