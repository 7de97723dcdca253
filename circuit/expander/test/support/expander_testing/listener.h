// Test helpers of the circuit expander and of its listeners: a listener that records every
// event with its key fields (and keeps copies of the items), and a recorder of the messages
// sent on the expander's channels (and the scope and packet channels it relies on).
//
//   expander ex(db);
//   expander_testing::listener events(ex);
//   expander_testing::message_capture messages;
//   ex.expand_hierarchy();
//   EXPECT_EQ(events.kinds(), (std::vector<int>{17, 0, 1, 18}));
#pragma once

#include <granite/circuit/expander/expander.h>

#include <osprey/testing/message_recorder.h>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <string>
#include <vector>

namespace expander_testing {

using granite::circuit::expander;

// One event: its kind and a line of its key fields (see key_of in the source).
struct event {
    expander::et_callback_type kind;
    std::string key;
};

class listener {
public:
    // Registers on every event kind of the expander (1 and 2 argument kinds alike).
    explicit listener(expander& ex);
    listener(listener const&) = delete;
    listener& operator=(listener const&) = delete;
    ~listener();

    [[nodiscard]] std::vector<int> kinds() const;
    // "kind key" per event, in firing order.
    [[nodiscard]] std::vector<std::string> lines() const;
    // The keys of the events of one kind.
    [[nodiscard]] std::vector<std::string> keys(expander::et_callback_type kind) const;
    // The copied device record of that name (null when none was fired).
    [[nodiscard]] granite::circuit::expansion::device const* device(std::string const& name) const;
    [[nodiscard]] granite::circuit::expansion::model const* model(std::string const& name) const;
    [[nodiscard]] granite::circuit::expansion::subcircuit const*
    subcircuit(std::string const& name) const;

    std::vector<event> events;
    std::vector<std::unique_ptr<granite::circuit::expansion::device>> devices;
    std::vector<granite::circuit::expansion::model> models;
    std::vector<granite::circuit::expansion::subcircuit> subcircuits;
    std::vector<granite::circuit::nodesets> node_sets;
    std::vector<granite::circuit::initial_conditions> initial_conditions;
    std::vector<granite::circuit::expansion::hdl_file> hdl_files; // of kind 5
    // When set, the listener answers this state for events of that kind.
    expander::et_callback_type fail_kind = expander::evMemUsage;
    std::int32_t fail_state = 0;

private:
    std::vector<boost::signals2::connection> connections_;
};

// The key fields of an item as the listener records them.
[[nodiscard]] std::string key_of(granite::circuit::expansion::device const& d);

using message = osprey::testing::message;

// Records what is sent on "granite/expander/error", "granite/expander/warn",
// "granite/packet/error" and "granite/hco/error" while it lives.
class message_capture : public osprey::testing::message_recorder {
public:
    message_capture()
        : message_recorder({"granite/expander/error", "granite/expander/warn",
                            "granite/packet/error", "granite/hco/error"}) {}

    // "id arg1 | arg2 ..." per message.
    [[nodiscard]] std::vector<std::string> lines() const {
        return message_recorder::lines(false, " | ");
    }
};

} // namespace expander_testing
