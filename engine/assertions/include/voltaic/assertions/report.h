// A report statement: a named report of one analysis, or the collection's ageing report. It
// takes one number per instance from the integral assertions and ageing measures that name it
// (add_data) in one of three modes:
//   store      ("age_file"): each number is a row (instance, parameter, value) of the ageing
//              data store at once, through the store's one prepared insert;
//   accumulate ("accumulate" exactly "yes"): sums per instance, per enclosing instance, per
//              assertion and in total;
//   plain      (neither): the first number of each instance stays.
// print_report fills `data` and fires "output::report_data"; the report output plug-in writes
// the file. add_data may be called from several device extractors at once: one lock per report
// object serialises it.
//
//   granite::scope s;
//   s.set_param("accumulate", "yes", false);
//   report r("r1", s);
//   r.add_data(record);            // a record whose report_ready is set
//   r.print_report(run, oid);      // summary "r1 = <total> <units>"
#pragma once

#include "voltaic/assertions/assert_data.h"
#include "voltaic/base/export.h"
#include "voltaic/output/output_id.h"

#include <granite/params/scope.h>
#include <osprey/id.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace agedbapi {
class file;
}

namespace voltaic::output {

class VOLTAIC_SOLVER_API report {
public:
    // Reads the modes from the scope; an ageing data file that cannot be opened throws
    // invalid_report with the name.
    report(std::string report_name, granite::scope const& parameters);
    // A copy sums on its own; an open store gets a connection of its own to the same file.
    report(report const& other);
    report& operator=(report const&) = delete;
    virtual ~report();

    // Takes the record's number when the record is marked for a report. False when a store row
    // could not be written: the first such failure of a report is a warning naming the file,
    // later ones are counted (lost_rows).
    virtual bool add_data(assert_data const& record);
    // Fills `data` (file "<cml::id_basepath>.<name>.report", name, units, the summary line,
    // the totals and the statement's real and text parameters) and fires
    // "output::report_data" with it.
    virtual void print_report(osprey::id const& run, output_id const& oid);
    // Commits the store's pending rows; false (with the same warning) when they are lost.
    bool flush();
    // The store's file, empty outside store mode.
    [[nodiscard]] std::string age_path() const;
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    // A text parameter of the scope itself: a text, a text expression, or an expression (the
    // native dialect gives a report statement's quoted values, a path or units, as expressions
    // of their text), whose text is the value unless it evaluates to a text.
    static bool text_param(granite::scope const& s, std::string const& key, std::string& text);
    // The instance a record's number belongs to: "global" at the top level, the scope's name
    // for a subcircuit, device or net, "n/a" otherwise.
    [[nodiscard]] static std::string instance_of(assert_data const& record);

    std::string name;
    std::string units;
    granite::scope scope;
    accumulator totals;
    report_data data;
    std::unique_ptr<agedbapi::file> age_file; // store mode only
    bool accumulate = false;   // sums values: the summary line and the total are written
    bool show_asserts = false; // the assertion totals are written too (accumulating only)
    bool use_age_file = false; // store mode: age_file is open
    std::uint64_t lost_rows = 0;

private:
    // A store failure: the warning once per report, every lost row counted.
    void store_failed(std::uint64_t rows, char const* reason);

    std::unique_ptr<std::mutex> lock = std::make_unique<std::mutex>();
};

} // namespace voltaic::output
