/*
 * Keeps the run's usage record: configure_alf allows the keys at init, set_usage_entry fills in
 * values, and write_usage_record copies the record to a file on request. They share one record,
 * found by its name "__MAIN__".
 */
#include "usage_record.h"

#include <osprey/alf.h>

#include <cstdlib>

namespace voltaic {

std::vector<std::string> const& usage_record_keys() {
    static std::vector<std::string> const keys = {
        "exitcode",        "mode",          "out_format",    "changes",
        "mcruns",          "rjf",           "errors",        "warnings",
        "devices",         "analysis",      "reports",       "assertions",
        "total_dev",       "total_nets",    "total_conns",   "total_nodes",
        "assert_warnings", "assert_errors", "assert_fatals", "assert_infos"};
    return keys;
}

void configure_alf() {
    auto& record = osprey::alf::instance("__MAIN__");
    // No log host: the record stays on this machine unless written to a file.
    record.log_host.clear();
    record.log_port = 5125;
    for (auto const& key : usage_record_keys())
        osprey::alf::allow(key);
}

void write_usage_record() {
    char const* file = std::getenv("VOLTAIC4_ALF_WRITE_RECORD");
    // Only a missing variable skips the copy; one that is set but empty still reaches
    // print_packet, with an empty file name.
    if (file == nullptr)
        return;
    (void)osprey::alf::instance("__MAIN__").print_packet(file);
}

void set_usage_entry(std::string const& key, std::string const& value) {
    osprey::alf::instance("__MAIN__").set_entry(key, value);
}

} // namespace voltaic
