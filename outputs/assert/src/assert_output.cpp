/*
 * Turns assertion violations into numbered messages and counts them by severity. The constructor
 * subscribes to the simulator's output events, and the work then happens in the handlers. A
 * violation passes through the text helpers, gets a message id and argument list that suit its
 * form, and goes out on the channel of its level while the matching counter is published. Report
 * data is kept by name until the analysis ends.
 */
#include "assert_output.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/output/events.h>

#include <osprey/alf.h>
#include <osprey/mem_info.h>
#include <osprey/options.h>

#include <boost/format.hpp>

#include <filesystem>

namespace voltaic::plugin::output {

namespace vo = voltaic::output;

// The handlers capture this, so the object must stay at its address while they are connected. Each
// connection is handed to track, and the destructor disconnects them before any member is
// destroyed.
assert_output::assert_output() {
    namespace ev = vo::events;
    track(ev::nsAssertData.connect(
        [this](osprey::id run, vo::output_id const& oid, vo::assert_data* data) {
            write_assert_message(run, oid, *data);
        }));
    track(ev::nsReportData.connect(
        [this](osprey::id, vo::output_id const&, vo::report_data* r) { process_report_data(*r); }));
    track(ev::nsAnalysisEnd.connect(
        [this](osprey::id, vo::output_id const&) { finish_analysis_output(); }));
    track(ev::nsSimEnd.connect([this](osprey::id) { finish_assert_output(); }));
    track(ev::nsAssertMemUsage.connect([this](osprey::mem_info* m) { mem_usage(*m); }));

    db_path_ = osprey::options::instance().get_option_as<std::string>("cml::sqlite_path");
    // Only a regular file is a database of an earlier run; anything else at the path is kept.
    if (!db_path_.empty() && std::filesystem::is_regular_file(db_path_)) {
        voltaic::glStdoutStr.output(
            (boost::format("Removing existing file: %1%\n") % db_path_).str());
        std::filesystem::remove(db_path_);
    }
}

assert_output::~assert_output() {
    disconnect_all();
}

// The %g form keeps six significant digits and drops trailing zeros: 0.5 stays 0.5 and 1234567
// becomes 1.23457e+06.
std::string assert_output::get_double_str(double value) {
    return (boost::format("%g") % value).str();
}

// Continues settings_text, so each item brings its own leading separator: the text min=1 with a
// setting max of 2.5 gives min=1, max=2.5. The integration limits are added only when they are
// set.
std::string assert_output::get_settings_str(vo::assert_data const& data) {
    std::string text = data.settings_text;
    for (auto const& [name, value] : data.settings)
        text += ", " + name + "=" + get_double_str(value);
    if (!data.integrate_final.empty())
        text += ", integrate_final=" + data.integrate_final;
    if (!data.integrate_check.empty())
        text += ", integrate_check=" + data.integrate_check;
    return text;
}

// Puts the separator only between items, so no results give an empty string.
std::string assert_output::get_results_str(vo::assert_data const& data) {
    std::string text;
    for (auto const& [name, value] : data.results) {
        if (!text.empty())
            text += ", ";
        text += name + "=" + get_double_str(value);
    }
    return text;
}

// The values are already text and are copied as they are, without get_double_str.
std::string assert_output::get_integrals_str(vo::assert_data const& data) {
    std::string text;
    for (auto const& [name, value] : data.integrals) {
        if (!text.empty())
            text += ", ";
        text += name + "=" + value;
    }
    return text;
}

std::string assert_output::get_level_string(std::int32_t level) {
    switch (level) {
    case vo::evAssertInfo:
        return "INFO";
    case vo::evAssertWarn:
        return "WARNING";
    case vo::evAssertError:
        return "ERROR";
    case vo::evAssertFatal:
        return "FATAL";
    default:
        return {};
    }
}

namespace {

// An interval result the violation lacks prints as "n/a".
std::string result_text(vo::assert_data const& data, char const* name) {
    auto const it = data.results.find(name);
    return it != data.results.end() ? assert_output::get_double_str(it->second) : "n/a";
}

} // namespace

// Makes three choices in turn: how to name the subject, which message id and arguments fit the
// violation, and which counter and channel belong to its level. The order of args must match the
// placeholders of the message with that id.
void assert_output::write_assert_message(osprey::id, vo::output_id const&,
                                         vo::assert_data const& data) {
    std::string word = "subject";
    std::string subject = "n/a";
    switch (data.subject_kind) {
    case vo::evSubjectGlobal:
        subject = "global";
        break;
    case vo::evSubjectInstance:
    case vo::evSubjectDevice:
        word = "instance";
        subject = data.subject_name;
        break;
    case vo::evSubjectNet:
        word = "net";
        subject = data.subject_name;
        break;
    default:
        break;
    }

    std::string id;
    std::int32_t level = data.level;
    std::vector<std::string> args;
    auto const settings = get_settings_str(data);
    auto const results = get_results_str(data);
    // A static check has no duration. With a sweep value it uses ASSERT-3 and seven arguments,
    // without one ASSERT-9 and six.
    if (!data.dynamic) {
        if (data.has_sweep_value) {
            id = "ASSERT-3";
            args = {data.assert_name,
                    data.trigger_message,
                    word,
                    subject,
                    get_double_str(data.sweep_value),
                    settings,
                    results};
        } else {
            id = "ASSERT-9";
            args = {data.assert_name, data.trigger_message, word, subject, settings, results};
        }
    } else if (data.integral) {
        // An integral check has its own level and message text, which replace the general ones. A
        // final-value check (ASSERT-6) leaves out the sweep value that ASSERT-5 reports.
        level = data.integral_level;
        auto const integrals = get_integrals_str(data);
        if (!data.integrate_final.empty()) {
            id = "ASSERT-6";
            args = {data.assert_name, data.integral_message, word, subject, settings, integrals,
                    results};
        } else {
            id = "ASSERT-5";
            args = {data.assert_name,
                    data.integral_message,
                    word,
                    subject,
                    get_double_str(data.sweep_value),
                    settings,
                    integrals,
                    results};
        }
    } else {
        id = "ASSERT-4";
        args = {data.assert_name,
                data.trigger_message,
                word,
                subject,
                result_text(data, "entry_time"),
                result_text(data, "duration"),
                settings,
                results};
    }

    // Starts out as an info, so evAssertInfo and unknown levels both end up in the info counter
    // and on the plain message channel.
    std::uint64_t* counter = &infos_;
    char const* entry = "assert_infos";
    osprey::output::proxy const* channel = &voltaic::glMessage;
    switch (level) {
    case vo::evAssertError:
        counter = &errors_;
        entry = "assert_errors";
        channel = &voltaic::glError;
        break;
    case vo::evAssertFatal:
        counter = &fatals_;
        entry = "assert_fatals";
        channel = &voltaic::glFatal;
        break;
    case vo::evAssertWarn:
        counter = &warnings_;
        entry = "assert_warnings";
        channel = &voltaic::glWarning;
        break;
    default:
        break;
    }

    // One lock covers the count, the published entry and the sending, so entries never go
    // backwards when violations arrive from several threads. The formatting above uses only local
    // data and stays outside it.
    std::lock_guard guard(message_lock_);
    ++*counter;
    osprey::alf::instance("__MAIN__").set_entry<unsigned long long>(entry, *counter);
    // The packet call takes its arguments one by one, so the vector is spread out by size. The
    // default branch reads eight, so a new message form with another count needs its own case.
    switch (args.size()) {
    case 6:
        channel->do_named_packet(id, args[0], args[1], args[2], args[3], args[4], args[5]);
        break;
    case 7:
        channel->do_named_packet(id, args[0], args[1], args[2], args[3], args[4], args[5], args[6]);
        break;
    default:
        channel->do_named_packet(id, args[0], args[1], args[2], args[3], args[4], args[5], args[6],
                                 args[7]);
        break;
    }
}

void assert_output::process_report_data(vo::report_data const& data) {
    std::lock_guard guard(report_lock_);
    reports_.try_emplace(data.report_name, data); // the first copy stays
}

// Since the first copy of a name wins, the map has to be emptied here, or the next analysis would
// keep the old data for a report of the same name.
void assert_output::finish_analysis_output() {
    reports_.clear();
}

void assert_output::finish_assert_output() {
    db_buffer_.reset();
}

// Adds up allocated capacity rather than text length, so the figure covers reserved but unused
// space too.
void assert_output::mem_usage(osprey::mem_info& report) const {
    std::uint64_t bytes = sizeof(*this) + db_path_.capacity();
    for (auto const& [key, r] : reports_)
        bytes += key.capacity() + r.get_mem_usage() + 8;
    report.add_size(bytes);
}

void assert_output::initialize_assert_db_file() {
    std::lock_guard guard(db_lock_);
    db_initialized_ = true;
}

void assert_output::write_db_entry(osprey::id, vo::output_id const&, vo::assert_data const&) {}
void assert_output::initialize_message_template(std::string const&, std::string const&,
                                                vo::assert_data const&) {}
void assert_output::write_accumulator_db_entries(osprey::id, vo::output_id const&) {}

} // namespace voltaic::plugin::output
