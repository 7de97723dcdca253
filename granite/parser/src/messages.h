// Sending PARSER messages: a named packet of the identifier and its text arguments on a channel.
#pragma once

#include <osprey/output/proxy.h>

#include <string>

namespace granite::parser::detail {

template <class... A> void send(char const* channel, std::string const& id, A const&... args) {
    osprey::output::proxy(channel).do_named_packet(id, args...);
}

} // namespace granite::parser::detail
