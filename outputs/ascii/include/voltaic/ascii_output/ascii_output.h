// The ASCII result files: one text file per analysis output, "<base>.ascii.<analysis>", read
// by the result-file tools. Each file holds a header ("Analysis = ...", the program, the run
// date and host), the analysis header block with its signal list, an optional operating-point
// block, then per point an "Xvalue" line and one line per value:
//
//   (12.1) Vout = 7.500000000000000e+00 (node voltage)
//
// A name a run has used already for a file gets ".<serial>" appended, so no analysis
// replaces the file of an earlier one.
//
// The files are read only after the run: each is written under a temporary name beside its own
// and renamed over it when its analysis ends; a write that fails ends the run (OUTPUT-25, exit
// code 25) and leaves an earlier file of that name as it was.
#pragma once

#include <voltaic/measures/measure.h>
#include <voltaic/output/events.h>
#include <voltaic/output/header.h>
#include <voltaic/output/result_records.h>
#include <voltaic/output/sweep_point.h>

#include <osprey/event/tracker.h>
#include <osprey/platform/output_file.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace osprey {
class mem_info;
}

namespace voltaic::plugin::output {

class ascii_output : public osprey::event::tracker {
public:
    using name_table = std::map<voltaic::output::result_id, std::string>;

    ascii_output();
    ~ascii_output() override;

    // The name an entry is listed under.
    [[nodiscard]] static std::string display_name(voltaic::output::result_header const& entry);
    // The fully qualified name of this computer, or "unknown".
    [[nodiscard]] static std::string host_name();
    // The path of an analysis' file (before the serial of a repeated name): the path the run
    // asks for ("cml::ascii_path", "<base>.ascii" by default) and the analysis name; a device
    // or FIFO asked for is written as it is.
    [[nodiscard]] static std::string file_path(voltaic::output::output_id const& oid);

private:
    void register_events();
    void analysis_begin(voltaic::output::output_id const& oid);
    void headers(voltaic::output::output_id const& oid, voltaic::output::header const& h,
                 bool op_point);
    void sweep_point_begin(voltaic::output::output_id const& oid,
                           voltaic::output::sweep_point const& p);
    void init_begin(voltaic::output::output_id const& oid);
    void init_end(voltaic::output::output_id const& oid);
    // An operating point an interrupt cut short: its lines are dropped, not written.
    void init_cut(voltaic::output::output_id const& oid);
    void node_results(voltaic::output::output_id const& oid,
                      voltaic::output::node_results const& r);
    void analysis_results(voltaic::output::output_id const& oid,
                          voltaic::output::analysis_results const& r);
    void device_results(voltaic::output::output_id const& oid,
                        voltaic::output::device_results const& r);
    void measure_results(voltaic::output::output_id const& oid,
                         voltaic::output::measure_results const& r);
    void analysis_end(voltaic::output::output_id const& oid);
    void mem_usage(osprey::mem_info& report) const;

    // Device and measure lines arrive in the order the threads extracting them finish. They
    // wait here, one text per event under its lowest identifier, until the next line of
    // another kind, and are then written in identifier order (the signal list's order), so
    // one netlist always gives the same file. Kinds of one group: devices, measures.
    enum class et_line_group { evDevice, evMeasure };
    struct pending_event {
        voltaic::output::result_id lowest;
        std::string text;
    };
    struct pending_lines {
        et_line_group group = et_line_group::evDevice;
        std::vector<pending_event> events;
    };
    // Keeps an event's lines; the lines of the other group waiting are written first.
    void hold(voltaic::output::output_id const& oid, osprey::platform::output_file& os,
              et_line_group group, pending_event&& event);
    // Writes the lines waiting for the analysis in identifier order; the caller holds lock_.
    void write_held(voltaic::output::output_id const& oid, osprey::platform::output_file* os);
    // The lines waiting, in identifier order, taken out; the caller holds lock_.
    std::string take_held(voltaic::output::output_id const& oid);
    // The same, taking the lock: every writer of another kind of line calls it first.
    void write_held_locked(voltaic::output::output_id const& oid,
                           osprey::platform::output_file* os);

    // Ends the run when a write to the file failed.
    static void check(osprey::platform::output_file const& os);
    // The open file of the analysis, or null (a value after its end writes nothing).
    osprey::platform::output_file* file(voltaic::output::output_id const& oid);
    // The names the values of the analysis are written with: the operating point's own list
    // between the start and end of its results, the analysis header's list otherwise.
    [[nodiscard]] name_table const& names_of(voltaic::output::output_id const& oid) const;

    std::map<voltaic::output::output_id, std::unique_ptr<osprey::platform::output_file>> files_;
    std::map<voltaic::output::output_id, name_table> names_;
    std::map<voltaic::output::output_id, name_table> op_names_;
    std::set<voltaic::output::output_id> in_op_point_;
    // The operating point's section, from its "Begin" line on, kept until its end writes it
    // whole (or its cut drops it), so that the file never shows a part of it as the whole.
    std::map<voltaic::output::output_id, std::string> op_sections_;
    std::set<std::string> used_paths_;
    std::map<voltaic::output::output_id, pending_lines> held_;
    std::uint64_t sweep_index_ = 0;
    std::string sweep_name_;
    std::string sweep_units_;
    std::string sweep_type_;
    std::mutex lock_;
};

} // namespace voltaic::plugin::output
