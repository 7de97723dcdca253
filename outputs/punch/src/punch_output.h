// The node-voltage files: the operating-point node voltages of an analysis written as an init
// file (".IN" lines, also for final results) or a force file (".FORCE"), named by the result
// block's begin event and placed in the run's init directory ("cml::init_dir").
#pragma once

#include <voltaic/output/header.h>
#include <voltaic/output/output_id.h>
#include <voltaic/output/result_records.h>
#include <voltaic/output/sweep_point.h>

#include <osprey/event/tracker.h>
#include <osprey/id.h>
#include <osprey/platform/output_file.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace osprey {
class mem_info;
}

namespace voltaic::plugin::output {

class punch_output : public osprey::event::tracker {
public:
    enum et_kind : std::int32_t {
        evForceFile = 0,
        evInitFile = 1,
    };

    struct init_state {
        // Node name and whether it is left out (a branch-current node).
        std::map<voltaic::output::result_id, std::pair<std::string, bool>> names;
        std::string file_name;
        std::int32_t kind = evInitFile;
        double temperature = 27.0; // of the analysis, from its header
        std::unique_ptr<osprey::platform::output_file> stream;
        std::uint64_t written = 0;
    };

    // Reads "cml::init_dir" and makes that directory when nothing is there. An entry there that
    // is no directory is kept and reported (OUTPUT-22); no node file is written then. A
    // directory that cannot be made is reported (OUTPUT-23) and ends set-up with exit code 29.
    punch_output();
    punch_output(punch_output const&) = delete;
    punch_output& operator=(punch_output const&) = delete;
    ~punch_output() override;

    void header_info(osprey::id run, voltaic::output::output_id const& oid,
                     voltaic::output::header const& h);
    void results_begin(osprey::id run, voltaic::output::output_id const& oid,
                       std::string const& file, std::int32_t kind);
    // Writes the block's file whole, beside its name, and renames it over the name once
    // complete (a failed write keeps the earlier file; a link at the name is replaced, never
    // followed); a file that cannot be made (OUTPUT-20) or written (FILE-4) ends the run with
    // code 25.
    void node_results(osprey::id run, voltaic::output::output_id const& oid,
                      voltaic::output::sweep_point const& point,
                      voltaic::output::node_results const& results);
    void close_results(osprey::id run, voltaic::output::output_id const& oid);
    void close_anal(osprey::id run, voltaic::output::output_id const& oid);
    void task_end(osprey::id run);
    void mem_usage(osprey::mem_info& report) const;

    [[nodiscard]] std::string const& get_directory() const { return directory_; }
    [[nodiscard]] std::size_t state_count(osprey::id run) const;

private:
    init_state& state(osprey::id run, voltaic::output::output_id const& oid);
    [[nodiscard]] std::string path_of(init_state const& s) const;
    void open(init_state& s);

    std::map<osprey::id, std::map<voltaic::output::output_id, init_state>> states_;
    std::string directory_ = ".";
    bool directory_usable_ = true;
};

} // namespace voltaic::plugin::output
