// The report output: one text file per published report (title, optional summary line, the
// per-instance values and the per-statement totals), and the count of each report's entries
// in the run's usage record.
#pragma once

#include <voltaic/assertions/assert_data.h>

#include <osprey/event/tracker.h>

#include <fstream>
#include <map>
#include <mutex>
#include <string>

namespace osprey {
class mem_info;
}

namespace voltaic::plugin::output {

class report_output : public osprey::event::tracker {
public:
    report_output();
    report_output(report_output const&) = delete;
    report_output& operator=(report_output const&) = delete;
    ~report_output() override;

    // Writes the report's file. A name that could reach outside the run's directory is refused
    // with OUTPUT-21; a file that cannot be made ends the run with exit code 25 (OUTPUT-20).
    void process_report_data(voltaic::output::report_data const& report);
    void mem_usage(osprey::mem_info& report) const;

    // Appends an item to a list entry "[a;b]" of the usage record "__MAIN__".
    static void modify_alf_string(std::string const& key, std::string const& item);

private:
    void open_file(std::string const& path);
    void close_file();
    void write_table(std::map<std::string, double> const& values, std::string const& value_heading,
                     std::string const& units_heading, std::string const& name_heading,
                     std::string const& units);

    std::ofstream file_;
    std::uint64_t written_ = 0;
    std::mutex lock_;
};

} // namespace voltaic::plugin::output
