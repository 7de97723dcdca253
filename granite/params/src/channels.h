// The message channels of the expression library, built on first use and bound to the
// framework's global transmitter.
#pragma once

namespace osprey::output {
class proxy;
}

namespace granite::expression_impl::channels {

osprey::output::proxy const& parser_error(); // "granite/parser/error"
osprey::output::proxy const& parser_warn();  // "granite/parser/warn"
osprey::output::proxy const& packet_error(); // "granite/packet/error"
osprey::output::proxy const& packet_warn();  // "granite/packet/warn"

} // namespace granite::expression_impl::channels
