/*
 * Hands out the expander's error and warning channels, each built on its first call and shared by
 * later callers.
 */
#include "channels.h"

namespace granite::circuit::expansion::channels {

osprey::output::proxy const& error() {
    static osprey::output::proxy const fsChannel("granite/expander/error");
    return fsChannel;
}

osprey::output::proxy const& warn() {
    static osprey::output::proxy const fsChannel("granite/expander/warn");
    return fsChannel;
}

} // namespace granite::circuit::expansion::channels
