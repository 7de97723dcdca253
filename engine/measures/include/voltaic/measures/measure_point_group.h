// The per-point states of a family of measures defined outside this room (the assertions),
// held side by side and advanced together in the batched evaluation of a level, as the plain
// measures' states are: at a point where a member's own evaluation would only move a few
// numbers on, the group moves them in its states; every other point the member evaluates
// itself, after the group has written its numbers back.
//
//   auto g = m->make_point_group();     // the first member of the family in the level
//   g->adopt(m); g->adopt(n); ...       // the level's measures in level order; false: not ours
//   g->evaluate(point, own, status);    // own gets, in adoption order, who evaluates itself now
//   ... each of own evaluates itself ...
//   g->take_back();                     // reads their numbers again
//   g->write_back();                    // before anything else reads the members
//
// A group gives the members' results, reports and statuses to the bit as their own
// evaluation at every point would.
#pragma once

#include "voltaic/base/export.h"

#include <granite/util/status.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace voltaic::output {

class measure;
class node_voltage_watch;
class sweep_point;

class VOLTAIC_SOLVER_API measure_point_group {
public:
    measure_point_group() = default;
    measure_point_group(measure_point_group const&) = delete;
    measure_point_group& operator=(measure_point_group const&) = delete;
    virtual ~measure_point_group();

    // Takes m, in level order, when it belongs to the family; false leaves it to the level.
    virtual bool adopt(measure* m) = 0;
    // One point: the status the states raised is merged into status; own is appended with the
    // members that evaluate themselves at this point, in adoption order.
    virtual void evaluate(sweep_point const& point, std::vector<measure*>& own,
                          granite::status& status) = 0;
    // After the members handed out by evaluate have evaluated themselves.
    virtual void take_back() = 0;
    // Writes every state's numbers back into its member.
    virtual void write_back() const = 0;
    // The store's node-voltage fill, which the group may test its node cells in (it takes
    // the watch only when nobody holds it); by default it does not.
    virtual void watch_fill(std::shared_ptr<node_voltage_watch> const& watch);
    // How many members advance from states now.
    [[nodiscard]] virtual std::size_t state_count() const = 0;
};

} // namespace voltaic::output
