/*
 * Fires one event on the proxy's channel, with the arguments bound beforehand placed ahead of the
 * final one. The number bound selects the fire call of matching length, and each sending path
 * first asks quiet_scope whether to stay silent.
 */
#include "osprey/output/proxy.h"

#include "osprey/output/quiet_scope.h"

#include <stdexcept>

namespace osprey::output {

// The limit is checked before storing, so a refused fifth argument leaves the first four intact.
// The default branches of the switches below rely on it.
void proxy::bind(boost::any const& value) {
    if (bound_count_ >= 4)
        throw std::length_error("osprey::output::proxy: at most four bound arguments");
    bound_[static_cast<std::size_t>(bound_count_++)] = value;
}

template <class V> void proxy::fire_with(V const& last) const {
    if (quiet_scope::withhold())
        return;
    auto const& b = bound_;
    switch (bound_count_) {
    case 0:
        transmitter_->fire(channel_, last);
        break;
    case 1:
        transmitter_->fire(channel_, b[0], last);
        break;
    case 2:
        transmitter_->fire(channel_, b[0], b[1], last);
        break;
    case 3:
        transmitter_->fire(channel_, b[0], b[1], b[2], last);
        break;
    default:
        transmitter_->fire(channel_, b[0], b[1], b[2], b[3], last);
        break;
    }
}

void proxy::do_packet(packet const& p) const {
    // The packet travels as a pointer, so it must outlive every use a receiver makes of it.
    fire_with(&p);
}
void proxy::output(std::string const& text) const {
    fire_with(text);
}
void proxy::output() const {
    if (quiet_scope::withhold())
        return;
    auto const& b = bound_;
    switch (bound_count_) {
    case 0:
        transmitter_->fire(channel_);
        break;
    case 1:
        transmitter_->fire(channel_, b[0]);
        break;
    case 2:
        transmitter_->fire(channel_, b[0], b[1]);
        break;
    case 3:
        transmitter_->fire(channel_, b[0], b[1], b[2]);
        break;
    default:
        transmitter_->fire(channel_, b[0], b[1], b[2], b[3]);
        break;
    }
}

} // namespace osprey::output
