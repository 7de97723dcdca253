// Records the messages sent on the parser channels while it lives.
#pragma once

#include <boost/signals2/connection.hpp>

#include <string>
#include <vector>

namespace voltaic3_testing {

struct message {
    std::string channel;
    std::string id;
    std::vector<std::string> args;
};

class message_capture {
public:
    message_capture();
    message_capture(message_capture const&) = delete;
    message_capture& operator=(message_capture const&) = delete;
    ~message_capture();

    [[nodiscard]] std::vector<message> const& all() const { return messages_; }
    [[nodiscard]] std::vector<message> with_id(std::string const& id) const;
    // "channel id arg1 | arg2 ..." per message, for compact comparisons.
    [[nodiscard]] std::vector<std::string> lines() const;
    void clear() { messages_.clear(); }

private:
    std::vector<message> messages_;
    std::vector<boost::signals2::connection> connections_;
};

} // namespace voltaic3_testing
