// The message channels of the circuit expander, and the two ways it reports: an error, which
// also marks the expansion failed (state 2 unless it is 3), and a warning, which does not.
#pragma once

#include <granite/util/status.h>
#include <osprey/output/proxy.h>

namespace granite::circuit::expansion::channels {

osprey::output::proxy const& error(); // "granite/expander/error"
osprey::output::proxy const& warn();  // "granite/expander/warn"

template <class... A>
void send_error(granite::status* status, std::string const& id, A const&... args) {
    if (status != nullptr) {
        status->raise(granite::status::evError);
    }
    error().do_named_packet(id, args...);
}

template <class... A> void send_warning(std::string const& id, A const&... args) {
    warn().do_named_packet(id, args...);
}

} // namespace granite::circuit::expansion::channels
