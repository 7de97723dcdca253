#include "voltaic/assertions/assert_factory.h"

#include "voltaic/measures/measure.h"

namespace voltaic::output {

assert_factory::creator& assert_factory::the_creator() {
    static creator make;
    return make;
}

void assert_factory::set_creator(creator make) {
    the_creator() = std::move(make);
}

measure* assert_factory::create_assert(assertion const& record, measure_scope const& where,
                                       granite::scope const& context,
                                       report_table const& reports) const {
    context_scope = context;
    creator const& make = the_creator();
    return make ? make(*this, record, where, context, reports) : nullptr;
}

std::uint64_t assert_factory::get_mem_usage() const {
    return sizeof(assert_factory) + name.capacity() + statement_scope.get_mem_usage() +
           context_scope.get_mem_usage();
}

age_measure_factory::creator& age_measure_factory::the_creator() {
    static creator make;
    return make;
}

void age_measure_factory::set_creator(creator make) {
    the_creator() = std::move(make);
}

measure* age_measure_factory::create_age_measure(measure_scope const& where,
                                                 granite::scope const& context,
                                                 report* age_report) const {
    context_scope = context;
    creator const& make = the_creator();
    return make ? make(*this, where, context, age_report) : nullptr;
}

std::uint64_t age_measure_factory::get_mem_usage() const {
    std::uint64_t bytes = sizeof(age_measure_factory) + name.capacity() +
                          statement_scope.get_mem_usage() + context_scope.get_mem_usage();
    for (std::string const& t : targets) {
        bytes += t.capacity() + 32;
    }
    return bytes;
}

} // namespace voltaic::output
