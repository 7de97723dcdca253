/*
 * Creates the channel proxy on the first call, then returns that same object.
 */
#include "channels.h"

namespace granite::circuit::channels {

osprey::output::proxy const& expander_warn() {
    static osprey::output::proxy const fsChannel("granite/expander/warn");
    return fsChannel;
}

} // namespace granite::circuit::channels
