/*
 * Turns each published report into one text file. process_report_data holds the lock from the name
 * check to the close, because all reports share one stream: it opens the file, adds the report to
 * the usage list, writes the tables that have values and lets close_file add up the bytes
 * mem_usage later reports. A refused name is logged and skipped, while a file that cannot be
 * opened ends in an exit exception.
 */
#include "report_output.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/output/events.h>
#include <voltaic/output/exit_exception.h>

#include <osprey/alf.h>
#include <osprey/mem_info.h>

#include <boost/format.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace voltaic::plugin::output {

namespace vo = voltaic::output;

namespace {

// The exit code of a run whose output cannot be written.
constexpr std::int32_t csFileExitCode = 25;

// Three significant digits, at least eight wide: 12345 gives "1.23e+04" and 0.5 gives five blanks
// and "0.5".
std::string value_text(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%8.3g", v);
    return buf;
}

} // namespace

report_output::report_output() {
    namespace ev = vo::events;
    track(ev::nsReportData.connect(
        [this](osprey::id, vo::output_id const&, vo::report_data* r) { process_report_data(*r); }));
    track(ev::nsReportMemUsage.connect([this](osprey::mem_info* m) { mem_usage(*m); }));
}

report_output::~report_output() {
    // The handlers use this object, so they go first; the base class would only run after the
    // stream and the lock are destroyed.
    disconnect_all();
    if (file_.is_open())
        file_.close();
}

void report_output::modify_alf_string(std::string const& key, std::string const& item) {
    auto& record = osprey::alf::instance("__MAIN__");
    auto const it = record.entries.find(key);
    std::string value = it != record.entries.end() ? it->second : std::string("0");
    // A missing entry counts as "0", and anything shorter than two characters starts a new list.
    // Otherwise the closing bracket makes way for the next item: "[a=3entries]" becomes
    // "[a=3entries;b=0entries]".
    if (value.size() < 2)
        value = "[" + item + "]";
    else
        value = value.substr(0, value.size() - 1) + ";" + item + "]";
    record.set_entry(key, value);
}

void report_output::open_file(std::string const& path) {
    namespace fs = std::filesystem;
    // Only a regular file (an earlier run's report) is replaced; anything else stays and the
    // open below fails on it.
    if (fs::is_regular_file(path)) {
        voltaic::glStdoutStr.output("Removing existing report file: " + path + "\n");
        fs::remove(path);
    }
    file_.clear();
    file_.open(path, std::ios::out | std::ios::trunc);
    if (!file_.is_open()) {
        // Leaves the stream usable for a further report if the caller catches the exception.
        file_.clear();
        voltaic::glError.do_named_packet("OUTPUT-20", path);
        throw voltaic::exit_exception(csFileExitCode);
    }
}

void report_output::close_file() {
    file_.flush();
    // tellp gives -1 on a failed stream; the lower bound of 0 keeps that from becoming a huge
    // unsigned count.
    written_ += static_cast<std::uint64_t>(std::max<std::streamoff>(file_.tellp(), 0));
    file_.close();
}

void report_output::write_table(std::map<std::string, double> const& values,
                                std::string const& value_heading, std::string const& units_heading,
                                std::string const& name_heading, std::string const& units) {
    file_ << boost::format("  %1$8s  %2$12s    %3%\n") % value_heading % units_heading %
                 name_heading;
    file_ << boost::format("  %1$8s  %2$12s    %3%\n") % std::string(8, '-') %
                 std::string(12, '-') % std::string(40, '-')
          << '\n';
    for (auto const& [name, value] : values)
        file_ << "  " << value_text(value) << boost::format("  %1$12s    %2%\n") % units % name;
    file_ << "\n\n";
}

void report_output::process_report_data(vo::report_data const& report) {
    std::lock_guard guard(lock_);
    if (report.report_name.find('/') != std::string::npos ||
        report.report_name.find("..") != std::string::npos) {
        voltaic::glError.do_named_packet("OUTPUT-21", report.report_name);
        return;
    }
    open_file(report.file_name);
    std::string const rule(15, '=');
    file_ << rule << ' ' << report.report_name << " Report " << rule << "\n\n";
    if (!report.summary.empty())
        file_ << report.summary << "\n\n";
    // Only instance values are counted, so a report with nothing but totals is listed with
    // 0entries. A failed open never gets this far.
    modify_alf_string("reports", report.report_name + "=" +
                                     std::to_string(report.instance_values.size()) + "entries");
    if (!report.instance_values.empty())
        write_table(report.instance_values, "Result", "Units", "Instance", report.units);
    if (!report.assert_totals.empty())
        write_table(report.assert_totals, "Total", "Units", "assert statement", report.units);
    file_ << "\n\n";
    close_file();
}

void report_output::mem_usage(osprey::mem_info& report) const {
    report.add_size(sizeof(*this) + written_);
}

} // namespace voltaic::plugin::output
