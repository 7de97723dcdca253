/*
 * Builds the shared error proxy on first call, then returns that same object.
 */
#include "channels.h"

namespace granite::circuit::hco2fco::channels {

osprey::output::proxy const& error() {
    static osprey::output::proxy const fsChannel("granite/expander/error");
    return fsChannel;
}

} // namespace granite::circuit::hco2fco::channels
