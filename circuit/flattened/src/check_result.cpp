/*
 * Stores the findings of topology checks as a list of ids plus a text, and sends each as a named
 * packet on the warning or error channel. The base check_result holds the data and its print
 * methods do nothing; the derived types choose the packet name and its arguments. They read ids by
 * position, so the order in which ids were added decides which name lands in which place. Because
 * check_results keeps plain check_result objects, a finding must be given its own type again
 * before it can print.
 */
#include "granite/circuit/flattened/topology/check_result.h"

#include <cctype>
#include <utility>

#include "topology_channels.h"

namespace granite::circuit::topology {

// ---- check_result ---------------------------------------------------------------------------

check_result& check_result::operator=(check_result const& other) {
    if (&other != this) {
        ids_ = other.ids_;
        text_ = other.text_;
    }
    return *this;
}

check_result& check_result::operator=(check_result&& other) noexcept {
    // Without this test a self-move would move each member onto itself and could leave ids_ and
    // text_ with unspecified contents.
    if (&other != this) {
        ids_ = std::move(other.ids_);
        text_ = std::move(other.text_);
    }
    return *this;
}

check_result::~check_result() = default;

// The base has no message of its own, so printing a plain stored result sends nothing.
void check_result::print_warning() const {}

void check_result::print_error() const {}

void check_result::add_id(circuit::id const& value) {
    ids_.push_back(value);
}

// Counts capacity, not size, so reserved but unused room is included. sizeof(*this) is the size of
// check_result here, so members added by a derived type are not counted.
std::uint64_t check_result::get_mem_usage() const {
    return text_.capacity() + sizeof(circuit::id) * ids_.capacity() + sizeof(*this);
}

// at() throws when the position is past the end, so a finding without the id its message needs
// throws before any packet is sent. The returned view does not own the characters.
std::string_view check_result::name_at(std::size_t position) const {
    return ids_.at(position).get_name();
}

// Puts a space after each name, the last included: names A and B give "A B ". With no ids the
// result is empty and nothing throws, unlike name_at.
std::string check_result::joined_names() const {
    std::string joined;
    for (circuit::id const& value : ids_) {
        joined += value.get_name();
        joined += ' ';
    }
    return joined;
}

// ---- single-net findings --------------------------------------------------------------------

topo_floating_net::topo_floating_net(circuit::id const& net_id) {
    ids_.push_back(net_id);
}

void topo_floating_net::print_warning() const {
    channels::warn().do_named_packet("TOPOLOGY-1", name_at(0));
}

topo_dangling_net::topo_dangling_net(circuit::id const& net_id) {
    ids_.push_back(net_id);
}

void topo_dangling_net::print_warning() const {
    channels::warn().do_named_packet("TOPOLOGY-2", name_at(0));
}

void topo_dangling_net::print_error() const {
    channels::error().do_named_packet("TOPOLOGY-3", name_at(0));
}

// Passes no name and reads no id, so it also works on a finding whose id list is empty.
void topo_onamed_net::print_warning() const {
    channels::warn().do_named_packet("TOPOLOGY-11");
}

void topo_shorted_device::print_warning() const {
    // The net is the second id; a finding with the device alone names it twice.
    std::string_view const device_name = name_at(0);
    channels::warn().do_named_packet("TOPOLOGY-4", device_name,
                                     ids_.size() > 1 ? name_at(1) : device_name);
}

void topo_dc_path::print_warning() const {
    channels::warn().do_named_packet("TOPOLOGY-6", name_at(0));
}

void topo_dc_path::print_error() const {
    channels::error().do_named_packet("TOPOLOGY-7", name_at(0));
}

// Both severities use the same packet name here and differ by channel alone, whereas topo_dc_path
// has a separate name for each.
void topo_ground_path::print_warning() const {
    channels::warn().do_named_packet("TOPOLOGY-17", name_at(0));
}

void topo_ground_path::print_error() const {
    channels::error().do_named_packet("TOPOLOGY-17", name_at(0));
}

// Needs two ids; there is no fallback to the first name as in topo_shorted_device.
void topo_shorted_branch::print_error() const {
    channels::error().do_named_packet("TOPOLOGY-60", name_at(0), name_at(1));
}

// ---- findings over several ids --------------------------------------------------------------

topo_short_loop::topo_short_loop(check_result const& stored) : check_result(stored) {
    // The base copy has already filled ids_; seeding the set from it lets add_id recognise ids
    // that came with the stored result.
    unique_ids_.insert(ids_.begin(), ids_.end());
}

void topo_short_loop::print_error() const {
    channels::error().do_named_packet("TOPOLOGY-8", joined_names());
}

// An id already in the set changes nothing. A new one rewrites ids_ from the set, so the order
// becomes the set's and repeats vanish: stored B, A, B stays as it is until C arrives, then ids_
// holds A, B and C once each.
void topo_short_loop::add_id(circuit::id const& value) {
    if (unique_ids_.insert(value).second) {
        ids_.assign(unique_ids_.begin(), unique_ids_.end());
    }
}

void topo_dangling_chain::print_warning() const {
    channels::warn().do_named_packet("TOPOLOGY-18", joined_names());
}

void topo_dangling_chain::print_error() const {
    channels::error().do_named_packet("TOPOLOGY-18", joined_names());
}

void topo_digital_net::print_warning() const {
    std::string_view const net_name = name_at(0);
    // text_ acts as a switch here and is not printed: csUndriven selects one packet name, and
    // other texts fall through to the second.
    if (text_ == csUndriven) {
        channels::warn().do_named_packet("TOPOLOGY-21", net_name,
                                         ids_.size() > 1 ? name_at(1) : net_name);
        return;
    }
    channels::warn().do_named_packet("TOPOLOGY-19", net_name,
                                     ids_.size() > 1 ? name_at(1) : net_name);
}

void topo_digital_net::print_error() const {
    std::string_view const net_name = name_at(0);
    if (text_ == csUndriven) {
        channels::error().do_named_packet("TOPOLOGY-21", net_name,
                                          ids_.size() > 1 ? name_at(1) : net_name);
        return;
    }
    channels::error().do_named_packet("TOPOLOGY-19", net_name,
                                      ids_.size() > 1 ? name_at(1) : net_name);
}

void topo_dangling_branch::print_warning() const {
    channels::warn().do_named_packet("TOPOLOGY-20", name_at(0), text_);
}

void topo_dangling_branch::print_error() const {
    channels::error().do_named_packet("TOPOLOGY-20", name_at(0), text_);
}

// The kind is kept exactly as given; lower-casing is done on a copy when printing.
topo_forward_bias::topo_forward_bias(circuit::id const& device_id, std::string kind) {
    add_id(device_id);
    text_ = std::move(kind);
}

void topo_forward_bias::print_warning() const {
    // Kinds compare without regard to case, as device type names are written either way.
    std::string kind = text_;
    // tolower is undefined for negative values other than EOF, which a plain char may hold, hence
    // the cast to unsigned char.
    for (char& c : kind)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Stands for kinds that match none of the names below. A kind of "Diode" compares as "diode",
    // selects TOPOLOGY-5 and is still printed as "Diode".
    char const* message = "TOPOLOGY-16";
    if (kind == "diode")
        message = "TOPOLOGY-5";
    else if (kind == "bjt")
        message = "TOPOLOGY-13";
    else if (kind == "mosfet")
        message = "TOPOLOGY-14";
    else if (kind == "jfet")
        message = "TOPOLOGY-15";
    channels::warn().do_named_packet(message, name_at(0), text_);
}

} // namespace granite::circuit::topology
