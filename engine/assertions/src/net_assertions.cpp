#include "voltaic/output/net_assertions.h"

namespace voltaic::output {

net_assertions::~net_assertions() = default;

net_assertions::creator& net_assertions::the_creator()
{
    static creator make;
    return make;
}

void net_assertions::set_creator(creator make) { the_creator() = std::move(make); }

void net_assertions::clear()
{
    rules.clear();
    has_rules = false;
}

measure* net_assertions::create_assert(std::string const& net_name) const
{
    creator const& make = the_creator();
    return make ? make(*this, net_name) : nullptr;
}

std::uint64_t net_assertions::get_mem_usage() const
{
    std::uint64_t bytes = sizeof(net_assertions);
    for (auto const& [pattern, rule] : rules) {
        bytes += pattern.capacity() + rule.capacity() + 48;
    }
    return bytes;
}

} // namespace voltaic::output
