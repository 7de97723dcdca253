#include "channels.h"

namespace granite::circuit::hierarchy::channels {

osprey::output::proxy const& error() {
    static osprey::output::proxy const fsChannel("granite/hco/error");
    return fsChannel;
}

osprey::output::proxy const& warn() {
    static osprey::output::proxy const fsChannel("granite/hco/warn");
    return fsChannel;
}

} // namespace granite::circuit::hierarchy::channels
