/*
 * Makes the error channel at its first use and keeps it.
 */
#include "channels.h"

namespace granite::circuit::ast2hco::channels {

osprey::output::proxy const& error() {
    static osprey::output::proxy const fsChannel("granite/hco/error");
    return fsChannel;
}

} // namespace granite::circuit::ast2hco::channels
