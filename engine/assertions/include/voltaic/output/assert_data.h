// The records the assertions and ageing reports publish: one assertion violation
// ("output::assert_data"), the ageing accumulator and the data of one report
// ("output::report_data"). Subscribers receive them by pointer, valid only during the event.
#pragma once

#include <cstdint>
#include <map>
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

// One violation.
class assert_data {
public:
    assert_data() = default;
    assert_data(assert_data const&) = default;
    assert_data& operator=(assert_data const&) = default;
    virtual ~assert_data();

    void set_assert_setting(std::string const& name, double v) { settings[name] = v; }
    void set_assert_result(std::string const& name, double v) { results[name] = v; }

    bool is_interval = false; // clear for a check at a single point
    bool is_integral = false;
    bool has_value = false;   // a single-point check reports a measured value
    et_assert_level level = evAssertInfo;
    et_assert_level integral_level = evAssertInfo;
    std::string subject_name;
    std::int32_t subject_kind = evSubjectNone;
    std::string assert_name;  // as given in the netlist
    std::string message;      // the trigger message
    std::string settings_prefix;
    std::string integral_message;
    std::string integrate_check;
    std::string integrate_final;
    double value = 0.0;
    std::map<std::string, double> settings;
    // An interval violation sets "entry_time", "exit_time" and "duration".
    std::map<std::string, double> results;
    std::map<std::string, std::string> integrals;
};

// The ageing accumulator.
class accumulator {
public:
    accumulator() = default;
    accumulator(accumulator const&) = default;
    accumulator& operator=(accumulator const&) = default;
    virtual ~accumulator();

    std::string name;
    std::string text;
    std::uint64_t count = 0;
    std::map<std::string, double> values;
    std::map<std::string, double> totals;
};

// The data of one report as published.
class report_data {
public:
    report_data() = default;
    report_data(report_data const&) = default;
    report_data& operator=(report_data const&) = default;
    virtual ~report_data();

    // The object and its texts and map entries, estimated.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::string path;    // "<cml::id_basepath>.<name>.report"
    std::string name;
    std::string units;
    std::string summary; // "<name> = <value %g> <units>" when the report accumulates; else empty
    double value = 0.0;
    std::map<std::string, double> instances; // instance name -> value
    std::map<std::string, double> totals;    // assert-statement name -> total
    std::map<std::string, double> values;
    std::map<std::string, std::string> texts;
};

} // namespace voltaic::output
