#include "support/test_support.h"

#include <osprey/event/transmitter.h>
#include <osprey/output/packet.h>

#include <boost/any.hpp>

#include <cstdlib>

namespace hco_testing {

message_capture::message_capture() {
    for (char const* channel :
         {"granite/hco/info", "granite/hco/warn", "granite/hco/error", "granite/packet/error"}) {
        std::string const name = channel;
        connections_.push_back(osprey::event::connect(name, [this, name](boost::any& a) {
            message m;
            m.channel = name;
            if (auto const* const* p = boost::any_cast<osprey::output::packet const*>(&a)) {
                m.id = (*p)->get_format_name();
                if (auto const* payload = (*p)->get_payload()) {
                    for (std::size_t i = 0; i < payload->get_arg_count(); ++i) {
                        m.args.push_back(payload->arg_text(i));
                    }
                }
            }
            messages_.push_back(std::move(m));
        }));
    }
}

message_capture::~message_capture() {
    for (auto& c : connections_) {
        c.disconnect();
    }
}

std::vector<std::string> message_capture::ids() const {
    std::vector<std::string> out;
    for (auto const& m : messages_) {
        out.push_back(m.id);
    }
    return out;
}

std::vector<std::string> message_capture::lines() const {
    std::vector<std::string> out;
    for (auto const& m : messages_) {
        std::string line = m.id;
        for (std::size_t i = 0; i < m.args.size(); ++i) {
            line += (i == 0 ? " " : " | ") + m.args[i];
        }
        out.push_back(line);
    }
    return out;
}

env_guard::env_guard(std::string name, std::optional<std::string> const& value)
    : name_(std::move(name)) {
    if (char const* old = std::getenv(name_.c_str())) {
        old_ = old;
    }
    if (value) {
        ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

env_guard::~env_guard() {
    if (old_) {
        ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

} // namespace hco_testing
