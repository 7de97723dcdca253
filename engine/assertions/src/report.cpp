#include "voltaic/assertions/report.h"

#include "voltaic/output/events.h"

#include <osprey/exceptions.h>
#include <osprey/options.h>

#include <boost/format.hpp>

namespace voltaic::output {

namespace {

std::string base_path() {
    try {
        return osprey::options::instance().get_option_as<std::string>("cml::id_basepath");
    } catch (osprey::invalid_option const&) {
        return std::string(); // run settings not registered (a library use without the simulator)
    }
}

std::uint64_t map_bytes(std::map<std::string, double> const& m) {
    std::uint64_t bytes = 0;
    for (auto const& [key, value] : m) {
        bytes += key.capacity() + sizeof(value) + 48;
    }
    return bytes;
}

} // namespace

report::~report() = default;

void report::print_report(osprey::id const& run, output_id const& oid) {
    data.file_name = base_path() + "." + name + ".report";
    data.report_name = name;
    data.units = units;
    data.total = totals.total;
    data.summary = accumulates
                       ? name + " = " + (boost::format("%g") % totals.total).str() + " " + units
                       : std::string();
    data.instance_values = totals.instance_totals;
    data.assert_totals.clear();
    if (accumulates && show_asserts) {
        data.assert_totals = totals.name_totals;
    }
    report_data* payload = &data;
    events::nsReportData.fire(run, oid, payload);
}

std::uint64_t report::get_mem_usage() const {
    return sizeof(report) + name.capacity() + units.capacity() + scope.get_mem_usage() +
           totals.name.capacity() + totals.units.capacity() + map_bytes(totals.instance_totals) +
           map_bytes(totals.name_totals) + data.get_mem_usage();
}

} // namespace voltaic::output
