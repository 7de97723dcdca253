/*
 * Collects assertion results under a named report and passes them on. The constructor reads the
 * options from a parameter scope; add_data then sends a ready record to the age file if there is
 * one, else to running totals when accumulating, else to per-instance data. print_report gathers
 * totals and scope parameters into data and fires it as an event, while flush and the destructor
 * see to the age file. Failed stores are summed in lost_rows, with a warning at the first and, if
 * more were lost, another at destruction.
 */
#include "voltaic/assertions/report.h"

#include "voltaic/output/events.h"
#include "voltaic/output/exceptions.h"

#include <voltaic/base/global_objects.h>

#include <agedbapi/exceptions.h>
#include <agedbapi/file.h>
#include <osprey/exceptions.h>
#include <osprey/options.h>

#include <granite/params/expression.h>
#include <granite/params/expression_value.h>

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

// A text parameter of the scope itself (a text, a text expression, or an expression, whose
// text is the value): its value.
} // namespace

// text counts only when true is returned: an expression whose evaluation throws has already
// written its source text there. Entries of other types give false.
bool report::text_param(granite::scope const& s, std::string const& key, std::string& text) {
    using granite::scope_impl::param;
    param const* entry = s.find_entry(key);
    if (entry == nullptr) {
        return false;
    }
    try {
        if (entry->type == param::evString || entry->type == param::evStringExpression) {
            text = s.get_string(*entry);
            return true;
        }
        if (entry->type == param::evExpression) {
            // The native dialect gives a report statement's quoted values (a path, units) as
            // expressions of their text: the text is the value unless it evaluates to one.
            granite::expression const& e = s.get_expression(*entry);
            text = e.get_text();
            // Evaluated on a copy, as the scope's own expression is const here.
            granite::expression copy(e);
            granite::expression_value const* v = copy.eval(0);
            if (v != nullptr && v->is_text()) {
                text = v->get_string();
            }
            return true;
        }
    } catch (std::exception const&) {
        // an expression that does not evaluate to a text: the parameter is ignored
    }
    return false;
}

report::report(std::string report_name, granite::scope const& parameters)
    : name(std::move(report_name)), scope(parameters) {
    std::string text;
    // Exactly "yes" switches an option on; a missing or differently written value leaves it off.
    accumulate = text_param(scope, "accumulate", text) && text == "yes";
    show_asserts = text_param(scope, "show_asserts", text) && text == "yes";
    if (text_param(scope, "units", text)) {
        units = text;
    }
    if (text_param(scope, "age_file", text)) {
        age_file = std::make_unique<agedbapi::file>();
        age_file->path = text;
        try {
            age_file->open();
        } catch (agedbapi::invalid const&) {
            throw invalid_report("voltaic::output::invalid_report: Invalid report requested: " +
                                 name);
        }
        // Set only after open has succeeded; add_data and flush go by it.
        use_age_file = true;
    }
}

// The copy gets an age file object of its own. lock and lost_rows are not listed, so they start
// from their defaults and the other report's losses are not warned of twice.
report::report(report const& other)
    : name(other.name), units(other.units), scope(other.scope), totals(other.totals),
      data(other.data),
      age_file(other.age_file ? std::make_unique<agedbapi::file>(*other.age_file) : nullptr),
      accumulate(other.accumulate), show_asserts(other.show_asserts),
      use_age_file(other.use_age_file) {}

report::~report() {
    // An exception must not leave a destructor, so a failing close is counted and warned of
    // instead.
    try {
        if (age_file && age_file->is_open()) {
            age_file->close();
        }
    } catch (agedbapi::invalid const& e) {
        store_failed(age_file->get_lost_rows().size(), e.what());
    }
    // A single lost row was already covered by the warning in store_failed; the sum adds something
    // only above one.
    if (lost_rows > 1) {
        voltaic::glWarning.do_named_packet("ASSERT-28", name, age_path(),
                                           static_cast<double>(lost_rows));
    }
}

std::string report::age_path() const {
    return age_file ? age_file->path : std::string();
}

std::string report::instance_of(assert_data const& record) {
    switch (record.subject_kind) {
    case evSubjectGlobal:
        return "global";
    case evSubjectInstance:
    case evSubjectDevice:
    case evSubjectNet:
        return record.subject_name;
    default:
        return "n/a";
    }
}

void report::store_failed(std::uint64_t rows, char const* reason) {
    if (lost_rows == 0) {
        voltaic::glWarning.do_named_packet("ASSERT-27", name, age_path(), std::string(reason));
    }
    // A failure that names no rows still counts as one. Calls with 0 and then 3 make 4, with a
    // warning from the first call alone.
    lost_rows += rows == 0 ? 1 : rows;
}

bool report::add_data(assert_data const& record) {
    std::lock_guard guard(*lock);
    std::string const instance = instance_of(record);
    // A record that is not ready is skipped, which is no failure.
    if (!record.report_ready) {
        return true;
    }
    if (use_age_file) {
        try {
            if (record.integral_names.empty()) {
                age_file->add_value(instance, record.assert_name, record.report_value);
            } else {
                // One row for each integral: instance M1 with names a and b gives M1.a and M1.b,
                // all with the same value.
                for (std::string const& target : record.integral_names) {
                    age_file->add_value(instance + "." + target, record.assert_name,
                                        record.report_value);
                }
            }
        } catch (agedbapi::invalid const& e) {
            store_failed(age_file->get_lost_rows().size(), e.what());
            return false;
        }
    } else if (accumulate) {
        totals.add_contributions(record.assert_name, instance, record.report_value);
    } else {
        data.add_instance_data(instance, record.report_value);
    }
    return true;
}

bool report::flush() {
    std::lock_guard guard(*lock);
    // Without an age file there is nothing to write out, which counts as success.
    if (!use_age_file || !age_file) {
        return true;
    }
    try {
        age_file->flush();
    } catch (agedbapi::invalid const& e) {
        store_failed(age_file->get_lost_rows().size(), e.what());
        return false;
    }
    return true;
}

// Call it when adding is over: totals and data are used here without taking the lock.
void report::print_report(osprey::id const& run, output_id const& oid) {
    data.file_name = base_path() + "." + name + ".report";
    data.report_name = name;
    data.units = units;
    if (accumulate) {
        // %g keeps six significant digits in the summary, so 1234567 reads 1.23457e+06; data.total
        // keeps the full value.
        data.summary = name + " = " + (boost::format("%g") % totals.total).str() + " " + units;
        data.total = totals.total;
        totals.name = name;
        totals.units = units;
        for (auto const& [instance, sum] : totals.instance_totals) {
            data.add_instance_data(instance, sum);
        }
        if (show_asserts) {
            data.assert_totals.insert(totals.name_totals.begin(), totals.name_totals.end());
        }
    }
    // Only plain numbers and plain texts are passed on; entries held as expressions are left out.
    for (auto const& [key, entry] : scope.get_params()) {
        try {
            if (entry.type == granite::scope_impl::param::evDouble) {
                data.real_params.emplace(key, scope.get_double(entry));
            } else if (entry.type == granite::scope_impl::param::evString) {
                data.text_params.emplace(key, scope.get_string(entry));
            }
        } catch (std::exception const&) {
            // a value the scope cannot give in its own form is left out
        }
    }
    // Handlers get a pointer to this report's own data, valid no longer than the report itself.
    report_data* payload = &data;
    events::nsReportData.fire(run, oid, payload);
}

std::uint64_t report::get_mem_usage() const {
    return sizeof(report) + name.capacity() + units.capacity() + scope.get_mem_usage() +
           totals.get_mem_usage() + data.get_mem_usage();
}

} // namespace voltaic::output
