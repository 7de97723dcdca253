/*
 * Keeps the analysis requests of a job and turns each into an analysis object for a task. Adding a
 * request copies it into the list and makes sure that it has a label; creating looks its kind up
 * in a table of constructors and calls the one found. The table is static, so all instances share
 * it, and whichever instance or registration comes first fills it.
 */
#include "voltaic/simulation/actions/analyses.h"

#include "voltaic/simulation/transmitter.h"

#include <utility>

namespace voltaic::actions {

std::map<anal_id::et_anal, analyses::constructor> analyses::csAnalConstructors;

void analyses::init_analysis_constructor_table() {
    if (!csAnalConstructors.empty())
        return;
    // The kinds without their analysis yet get "ANAL-8".
    fill_built_rows();
}

void analyses::register_analysis_constructor(anal_id::et_anal kind, constructor factory) {
    // The built rows go in first: a registration into an empty table would make the emptiness test
    // skip them from then on.
    init_analysis_constructor_table();
    if (factory)
        csAnalConstructors[kind] = std::move(factory);
    else
        csAnalConstructors.erase(kind);
}

analyses::analyses() {
    init_analysis_constructor_table();
}

analyses::~analyses() = default;

void analyses::clear() {
    records.clear();
    identifiers.clear();
    counters.clear();
}

void analyses::add_analysis(simulation_impl::analysis const& record) {
    records.push_back(record);
    auto& copy = records.back();
    // Numbers start at 0 for each kind: two unlabelled dc requests become dc0 and dc1. A request
    // with its own label uses up no number.
    if (copy.label.empty())
        copy.label = copy.name + std::to_string(get_counter(copy.kind));
    identifiers.push_back(copy.label);
}

std::uint64_t analyses::get_counter(anal_id::et_anal kind) {
    return counters[kind]++;
}

void analyses::connect_ac_and_noise() {
    simulation_impl::analysis const* ac = nullptr;
    simulation_impl::analysis* noise = nullptr;
    // The last request of each name wins. A noise request with sweeps of its own keeps them.
    for (auto& r : records) {
        if (r.name == "ac")
            ac = &r;
        if (r.name == "noise")
            noise = &r;
    }
    if (ac == nullptr || noise == nullptr || !noise->sweeps.empty())
        return;
    noise->sweeps = ac->sweeps;
}

analyses::constructor analyses::find_analysis_constructor(anal_id::et_anal kind) {
    auto it = csAnalConstructors.find(kind);
    return it == csAnalConstructors.end() ? constructor() : it->second;
}

voltaic::analysis::analysis* analyses::create_analysis(simulation_impl::analysis const& record,
                                                       simulation_impl::task& t,
                                                       output::transmitter& transmitter) const {
    // A kind without a row yields an empty constructor, which tests false; the caller then gets
    // null after the message.
    if (auto factory = find_analysis_constructor(record.kind))
        return factory(record, t);
    transmitter.error.do_named_packet("ANAL-8", record.name);
    return nullptr;
}

std::uint64_t analyses::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this) + records.capacity() * sizeof(simulation_impl::analysis);
    for (auto const& r : records)
        bytes += r.get_mem_usage();
    bytes += identifiers.capacity() * sizeof(std::string);
    for (auto const& id : identifiers)
        bytes += id.capacity();
    bytes += counters.size() * (sizeof(anal_id::et_anal) + sizeof(std::uint64_t));
    return bytes;
}

} // namespace voltaic::actions
