// The records the assertions and ageing reports publish: one assertion violation
// ("output::assert_data"), the ageing accumulator and the data of one report
// ("output::report_data"). Subscribers receive them by pointer, valid only during the event.
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace voltaic::output {

enum et_assert_level : std::int32_t {
    evAssertInfo = 0,
    evAssertWarn = 1,
    evAssertError = 2,
    evAssertExit = 3,
    evAssertFatal = 4,
};

// Who an assertion watches.
enum et_assert_subject : std::int32_t {
    evSubjectGlobal = 0,
    evSubjectInstance = 1,
    evSubjectDevice = 2, // an instance too
    evSubjectNet = 3,
    evSubjectNone = 4,
};

// One assertion report: a single static violation, a violation interval or an integral
// report, as the assertion that owns it fills it.
class VOLTAIC_SOLVER_API assert_data {
public:
    assert_data() = default;
    assert_data(assert_data const&) = default;
    assert_data& operator=(assert_data const&) = default;
    virtual ~assert_data();

    void set_assert_setting(std::string const& name, double v) { settings[name] = v; }
    void set_assert_result(std::string const& name, double v) { results[name] = v; }

    bool dynamic = false;        // a violation interval or an integral report; else one point
    bool integral = false;       // an integral check failed
    bool has_sweep_value = true; // a static report's point had a swept quantity
    bool report_ready = false;   // report_value is for an ageing report
    std::int32_t level = evAssertInfo;
    std::int32_t integral_level = evAssertInfo;
    std::string subject_name;  // the measure scope's name
    std::string subject_extra; // the measure scope's second text
    std::int32_t subject_kind = evSubjectNone;
    std::string assert_name; // as given in the netlist
    std::string trigger_message;
    std::string settings_text; // the first part of the settings line ("param=...")
    std::string integral_message;
    std::string integrate_check;
    std::string integrate_final;
    std::string units;
    double sweep_value = 0.0; // where (when) the report was made
    double report_value = -9e-99;
    std::map<std::string, double> settings;
    // An interval violation sets "entry_time", "exit_time" and "duration".
    std::map<std::string, double> results;
    std::map<std::string, std::string> integrals; // integrand name -> expression text
    std::set<std::string> integral_names;         // targets of the ageing measures
};

// An assertion's record, made at its first use: most assertions never report, and a record
// is large. A copy copies the record when there is one.
class VOLTAIC_SOLVER_API assert_record_slot {
public:
    assert_record_slot() = default;
    assert_record_slot(assert_record_slot const& other)
        : record_(other.record_ ? std::make_unique<assert_data>(*other.record_) : nullptr) {}
    assert_record_slot& operator=(assert_record_slot const& other) {
        if (this != &other) {
            record_ = other.record_ ? std::make_unique<assert_data>(*other.record_) : nullptr;
        }
        return *this;
    }
    ~assert_record_slot() = default;

    // The record, an empty one made first if there is none yet.
    assert_data& get() {
        if (!record_) {
            record_ = std::make_unique<assert_data>();
        }
        return *record_;
    }
    // Null until get() made the record.
    [[nodiscard]] assert_data const* find() const { return record_.get(); }

private:
    std::unique_ptr<assert_data> record_;
};

// The sums of an accumulating report.
class VOLTAIC_SOLVER_API accumulator {
public:
    accumulator() = default;
    accumulator(accumulator const&) = default;
    accumulator& operator=(accumulator const&) = default;
    virtual ~accumulator();

    // Adds the value to the instance, to every instance that encloses it (x1.x2.m1 also counts
    // for x1.x2 and x1), and at the top to the total and the assertion's sum.
    void add_contributions(std::string const& assert_name, std::string const& instance,
                           double value);
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::string name;
    std::string units;
    double total = 0.0;
    std::map<std::string, double> instance_totals; // per instance and enclosing instance
    std::map<std::string, double> name_totals;     // per assertion name
};

// The data of one report as published with "output::report_data".
class VOLTAIC_SOLVER_API report_data {
public:
    report_data() = default;
    report_data(report_data const&) = default;
    report_data& operator=(report_data const&) = default;
    virtual ~report_data();

    // Files the instance's value; an instance already there keeps its first value.
    void add_instance_data(std::string const& instance, double value) {
        instance_values.emplace(instance, value);
    }
    // The object and its texts and map entries, estimated.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::string file_name; // "<cml::id_basepath>.<name>.report"
    std::string report_name;
    std::string units;
    std::string summary; // "<name> = <total> <units>" when accumulating; else empty
    double total = 0.0;
    std::map<std::string, double> instance_values;
    std::map<std::string, double> assert_totals; // accumulating with "show_asserts"
    std::map<std::string, std::string> text_params;
    std::map<std::string, double> real_params;
};

} // namespace voltaic::output
