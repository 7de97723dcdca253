// Helpers of the hierarchical database's tests: a netlist location, a recorder of the
// database's messages and a guard for one environment variable.
#pragma once

#include <granite/ast/info.h>

#include <osprey/testing/message_recorder.h>

#include <optional>
#include <string>
#include <vector>

namespace hco_testing {

// A location that prints a fixed text; counts live objects so tests see leaks and sharing.
class test_info : public granite::parser::info {
public:
    explicit test_info(std::string text) : text_(std::move(text)) { ++csLive; }
    test_info(test_info const& other) : granite::parser::info(other), text_(other.text_) {
        ++csLive;
    }
    test_info& operator=(test_info const&) = delete;
    ~test_info() override { --csLive; }

    [[nodiscard]] std::string format_info() const override { return text_; }
    [[nodiscard]] info* copy() const override { return new test_info(*this); }

    static inline int csLive = 0;

private:
    std::string text_;
};

using message = osprey::testing::message;

// Records what is sent on "granite/hco/..." and "granite/packet/error" while it lives.
class message_capture : public osprey::testing::message_recorder {
public:
    message_capture()
        : message_recorder({"granite/hco/info", "granite/hco/warn", "granite/hco/error",
                            "granite/packet/error"}) {}

    [[nodiscard]] std::vector<message> const& all() const { return seen; }
    // "id arg1 | arg2 ..." per message.
    [[nodiscard]] std::vector<std::string> lines() const {
        return message_recorder::lines(false, " | ");
    }
};

// Sets (a value) or unsets (nullopt) a variable and restores it on destruction.
class env_guard {
public:
    env_guard(std::string name, std::optional<std::string> const& value);
    env_guard(env_guard const&) = delete;
    env_guard& operator=(env_guard const&) = delete;
    ~env_guard();

private:
    std::string name_;
    std::optional<std::string> old_;
};

} // namespace hco_testing
