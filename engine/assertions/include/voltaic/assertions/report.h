// A report statement: a named report of one analysis, with its parameter scope (compared when
// a second statement of the same name arrives), the accumulator that assertions and ageing
// measures add into, and the data it publishes. print_report fills the data and fires
// "output::report_data"; the report output plug-in writes the file.
#pragma once

#include "voltaic/assertions/assert_data.h"
#include "voltaic/base/export.h"
#include "voltaic/output/output_id.h"

#include <granite/params/scope.h>
#include <osprey/id.h>

#include <cstdint>
#include <string>

namespace voltaic::output {

class VOLTAIC_SOLVER_API report {
public:
    report(std::string report_name, granite::scope const& parameters)
        : name(std::move(report_name)), scope(parameters) {}
    report(report const&) = default;
    report& operator=(report const&) = default;
    virtual ~report();

    // Fills `data` (file "<cml::id_basepath>.<name>.report", name, units, the summary line
    // and the totals) and fires "output::report_data" with it.
    void print_report(osprey::id const& run, output_id const& oid);
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::string name;
    std::string units;
    granite::scope scope;
    accumulator totals;
    report_data data;
    bool accumulates = false;  // sums values: the summary line and the total are written
    bool show_asserts = false; // the assertion totals are written too
};

} // namespace voltaic::output
