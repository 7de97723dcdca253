// Records the messages the library sends on its four channels while an instance lives.
#pragma once

#include "osprey/event/tracker.h"
#include "osprey/event/transmitter.h"
#include "osprey/output/packet.h"

#include <boost/any.hpp>

#include <string>
#include <vector>

namespace granite_test {

struct message {
    std::string channel;
    std::string id;
    std::vector<std::string> args;
};

class message_capture : public osprey::event::tracker {
public:
    message_capture()
    {
        for (char const* channel : {"granite/parser/error", "granite/parser/warn",
                                    "granite/packet/error", "granite/packet/warn"}) {
            std::string const name = channel;
            track(osprey::event::nsTransmitter.connect(name, [this, name](boost::any& a) {
                record(name, a);
            }));
        }
    }

    std::vector<message> messages;

private:
    void record(std::string const& channel, boost::any& a)
    {
        message m{channel, "", {}};
        if (auto const* const* p = boost::any_cast<osprey::output::packet const*>(&a)) {
            m.id = (*p)->get_format_name();
            if (auto const* payload = (*p)->get_payload()) {
                for (std::size_t i = 0; i < payload->get_arg_count(); ++i) {
                    m.args.push_back(payload->arg_text(i));
                }
            }
        } else if (auto const* s = boost::any_cast<std::string>(&a)) {
            m.args.push_back(*s);
        }
        messages.push_back(m);
    }
};

} // namespace granite_test
