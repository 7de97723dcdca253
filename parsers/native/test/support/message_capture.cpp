/*
 * Listens on the three parser channels and keeps what arrives as plain text, in order of arrival.
 * The constructor connects one handler per channel, with_id and lines read the collected list, and
 * the destructor disconnects.
 */
#include "support/message_capture.h"

#include <osprey/event/transmitter.h>
#include <osprey/output/packet.h>

#include <boost/any.hpp>

namespace voltaic3_testing {

message_capture::message_capture() {
    for (char const* channel :
         {"granite/parser/info", "granite/parser/warn", "granite/parser/error"}) {
        std::string const name = channel;
        // The handler holds a pointer to this object, so the object must not move while connected.
        // A packet gives its id and arguments, a plain string becomes a sole argument with an
        // empty id, and other content leaves just the channel.
        connections_.push_back(osprey::event::connect(name, [this, name](boost::any& a) {
            message m;
            m.channel = name;
            if (auto const* const* p = boost::any_cast<osprey::output::packet const*>(&a)) {
                m.id = (*p)->get_format_name();
                if (auto const* payload = (*p)->get_payload())
                    for (std::size_t i = 0; i < payload->get_arg_count(); ++i)
                        m.args.push_back(payload->arg_text(i));
            } else if (auto const* s = boost::any_cast<std::string>(&a)) {
                m.args.push_back(*s);
            }
            messages_.push_back(std::move(m));
        }));
    }
}

message_capture::~message_capture() {
    // Dropping a signals2 connection does not disconnect it; without this loop a later message
    // would call into a destroyed object.
    for (auto& c : connections_)
        c.disconnect();
}

std::vector<message> message_capture::with_id(std::string const& id) const {
    std::vector<message> out;
    for (auto const& m : messages_)
        if (m.id == id)
            out.push_back(m);
    return out;
}

std::vector<std::string> message_capture::lines() const {
    std::vector<std::string> out;
    for (auto const& m : messages_) {
        std::string line = m.channel + " " + m.id;
        for (std::size_t i = 0; i < m.args.size(); ++i)
            line += (i == 0 ? " " : " | ") + m.args[i];
        out.push_back(line);
    }
    return out;
}

} // namespace voltaic3_testing
