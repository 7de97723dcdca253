// The simulator's text listings: element, subcircuit and model parameters, the element node
// table, the node capacitance and equivalent node resistance tables, the DC node voltages of
// operating points and initial transient points, and the device operating-point listing. Each
// event's block is appended to the file "<cml::misc_base>.<suffix>" of its kind.
#pragma once

#include <voltaic/output/header.h>
#include <voltaic/output/listing_records.h>
#include <voltaic/output/output_id.h>
#include <voltaic/output/result_records.h>
#include <voltaic/output/sweep_point.h>

#include <osprey/event/tracker.h>
#include <osprey/id.h>

#include <boost/any.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <ostream>
#include <string>

namespace osprey {
class mem_info;
}

namespace voltaic::plugin::output {

class parameter_output : public osprey::event::tracker {
public:
    // What the listings keep of one result header.
    struct header_entry {
        std::string name;
        std::string device_type;
        std::string device;
        std::string label;
        bool skip = false; // a branch-current node: no voltage
    };

    // Reads "cml::misc_base" (missing: osprey::invalid_option) and removes the old listings.
    parameter_output();
    parameter_output(parameter_output const&) = delete;
    parameter_output& operator=(parameter_output const&) = delete;
    ~parameter_output() override;

    // One parameter listing (element, subcircuit or model) appended to the file of that index.
    void output_parameters(int file, voltaic::output::parameter_listing const& p, bool is_change,
                           std::uint64_t change, char const* summary, char const* group_suffix,
                           char const* item_format);
    void output_node_table(voltaic::output::node_table_listing const& t, bool is_change,
                           std::uint64_t change);
    void output_node_resistance_table(voltaic::output::td_node_resist_struct const& r);
    void output_node_capacitance_table(voltaic::output::capacitance_listing const& c,
                                       std::string const& label, double capmax);
    void op_point_header_info(osprey::id run, voltaic::output::output_id const& oid,
                              voltaic::output::header const& h);
    void init_begin(osprey::id run, voltaic::output::output_id const& oid,
                    voltaic::output::sweep_point const& point);
    void op_init_node_results(osprey::id run, voltaic::output::output_id const& oid,
                              voltaic::output::sweep_point const& point,
                              voltaic::output::node_results const& r);
    void op_init_device_results(osprey::id run, voltaic::output::output_id const& oid,
                                voltaic::output::device_results const& r);
    void init_end(osprey::id run, voltaic::output::output_id const& oid);
    void init_cut(osprey::id run, voltaic::output::output_id const& oid);
    void analysis_begin(voltaic::output::output_id const& oid);
    void analysis_end(osprey::id run, voltaic::output::output_id const& oid);
    void task_end(osprey::id run);
    void mem_usage(osprey::mem_info& report) const;

    // "numdgt", read once per process.
    static int get_numdgt();
    // Right-aligned in digits + 7 with digits - 1 decimals; scientific when 0 < |v| and
    // (|v| > 99.9 or |v| < 0.01).
    static void print_double(double value, std::ostream& os, int digits);
    static void print_any(boost::any const& value, std::ostream& os, int digits);
    static void output_parameter_lines(std::map<std::string, boost::any> const& values,
                                       std::ostream& os, int digits);
    static void print_header(std::ostream& os, std::string const& title, int width = 60,
                             char fill = '*');
    static void print_change_header(std::ostream& os, std::uint64_t change);

    [[nodiscard]] std::string const& file_name(int which) const { return files_[which]; }

private:
    header_entry& entry(osprey::id run, voltaic::output::output_id const& oid,
                        voltaic::output::result_id const& id);

    std::string files_[8];
    bool op_ = false;
    bool transient_ = false;
    bool suppress_ = false;
    std::map<osprey::id, std::map<voltaic::output::output_id,
                                  std::map<voltaic::output::result_id, header_entry>>>
        headers_;
    std::map<
        osprey::id,
        std::map<voltaic::output::output_id,
                 std::map<std::string, std::map<std::string, std::map<std::string, boost::any>>>>>
        device_values_;
    std::map<osprey::id, std::map<voltaic::output::output_id, std::string>> titles_;
    std::mutex lock_;
};

} // namespace voltaic::plugin::output
