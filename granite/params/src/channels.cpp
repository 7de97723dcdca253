/*
 * Hands out the output channels for parser and packet messages; each is a function-local static,
 * so the language builds it once, on the first call and thread-safely, and every later call
 * returns the same object.
 */
#include "channels.h"

#include "osprey/output/proxy.h"

namespace granite::expression_impl::channels {

osprey::output::proxy const& parser_error() {
    static osprey::output::proxy const fsChannel("granite/parser/error");
    return fsChannel;
}

osprey::output::proxy const& parser_warn() {
    static osprey::output::proxy const fsChannel("granite/parser/warn");
    return fsChannel;
}

osprey::output::proxy const& packet_error() {
    static osprey::output::proxy const fsChannel("granite/packet/error");
    return fsChannel;
}

osprey::output::proxy const& packet_warn() {
    static osprey::output::proxy const fsChannel("granite/packet/warn");
    return fsChannel;
}

} // namespace granite::expression_impl::channels
