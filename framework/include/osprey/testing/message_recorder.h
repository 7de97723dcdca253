// Test helper: records the messages fired on a set of channels while it lives, so a test can
// check which identifiers a component sent, on which channel and with which arguments.
// Header-only on purpose: test programs of every component use it without linking anything
// beyond the framework.
#pragma once

#include "osprey/event/tracker.h"
#include "osprey/event/transmitter.h"
#include "osprey/export.h"
#include "osprey/output/packet.h"

#include <boost/any.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace osprey::testing {

// One message as a subscriber saw it: a packet gives its format name and argument texts, a
// plain string fired on the channel gives one argument and no identifier.
struct OSPREY_API message {
    std::string channel;
    std::string id;
    std::vector<std::string> args;

    // "[channel ]id arg1<sep>arg2..." for compact comparisons.
    [[nodiscard]] std::string text(bool with_channel, std::string_view sep) const {
        std::string s = with_channel ? channel + " " + id : id;
        for (std::size_t i = 0; i < args.size(); ++i) {
            s += i == 0 ? std::string(" ") : std::string(sep);
            s += args[i];
        }
        return s;
    }
    // The compact form "channel id arg1|arg2".
    [[nodiscard]] std::string str() const { return text(true, "|"); }
};

class OSPREY_API message_recorder : public osprey::event::tracker {
public:
    explicit message_recorder(std::vector<std::string> const& channels) {
        for (auto const& channel : channels) {
            track(osprey::event::connect(channel, [this, channel](boost::any& value) {
                seen.push_back(decode(channel, value));
            }));
        }
    }

    // Every message in the order fired.
    std::vector<message> seen;

    [[nodiscard]] std::vector<message> with_id(std::string const& id) const {
        std::vector<message> out;
        for (auto const& m : seen) {
            if (m.id == id)
                out.push_back(m);
        }
        return out;
    }
    [[nodiscard]] std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (auto const& m : seen)
            out.push_back(m.id);
        return out;
    }
    [[nodiscard]] std::size_t count(std::string const& id) const {
        std::size_t n = 0;
        for (auto const& m : seen)
            n += m.id == id ? 1 : 0;
        return n;
    }
    [[nodiscard]] std::vector<std::string> lines(bool with_channel, std::string_view sep) const {
        std::vector<std::string> out;
        for (auto const& m : seen)
            out.push_back(m.text(with_channel, sep));
        return out;
    }
    void clear() { seen.clear(); }

    static message decode(std::string const& channel, boost::any const& value) {
        message m{channel, {}, {}};
        if (auto const* const* p = boost::any_cast<osprey::output::packet const*>(&value)) {
            m.id = (*p)->get_format_name();
            if (auto const* payload = (*p)->get_payload()) {
                for (std::size_t i = 0; i < payload->get_arg_count(); ++i) {
                    m.args.push_back(payload->arg_text(i));
                }
            }
        } else if (auto const* s = boost::any_cast<std::string>(&value)) {
            m.args.push_back(*s);
        }
        return m;
    }
};

} // namespace osprey::testing
