// The netlist tool's report files ("output", "ast", "dumpreducergraph"): never one of the
// netlists the run reads, and written whole or reported.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace granite::parser {
class task;
}

namespace granite {

// The files a run reads, against which the report options are checked.
class report_guard {
public:
    // An "input" value: "[<parser>://]<path>".
    void add_input(std::string const& input);
    // Every file the task read (the netlists and what they include).
    void add_files_read(parser::task const& task);
    // Ends the run with exit code 20 and "ERROR: Report file <value> is an input netlist." when
    // a report option names one of the files (the same file after links are followed), so that
    // opening the report never truncates a netlist.
    void refuse_inputs_as_reports() const;

private:
    std::vector<std::filesystem::path> inputs_;
};

// Opens the file for writing (truncated) and hands the stream to write. A file that cannot be
// opened, or not written whole, gives one warning line naming it; the run goes on.
void write_report(std::string const& path, std::function<void(std::ostream&)> const& write);

} // namespace granite
