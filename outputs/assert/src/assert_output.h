// The assertion output: every assertion violation the engine publishes becomes one catalogue
// message on the engine's error, fatal, warning or message channel by its level, counted per
// level in the run's usage record. Report data of the current analysis is kept until its end.
#pragma once

#include <voltaic/assertions/assert_data.h>
#include <voltaic/output/output_id.h>

#include <osprey/event/tracker.h>
#include <osprey/id.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace osprey {
class mem_info;
}

namespace voltaic::plugin::output {

class assert_output : public osprey::event::tracker {
public:
    // Reads "cml::sqlite_path" (missing: osprey::invalid_option) and removes an old file there.
    assert_output();
    assert_output(assert_output const&) = delete;
    assert_output& operator=(assert_output const&) = delete;
    ~assert_output() override;

    void write_assert_message(osprey::id run, voltaic::output::output_id const& oid,
                              voltaic::output::assert_data const& data);
    void process_report_data(voltaic::output::report_data const& data);
    void finish_analysis_output();
    void finish_assert_output();
    void mem_usage(osprey::mem_info& report) const;

    [[nodiscard]] static std::string get_double_str(double value);
    [[nodiscard]] static std::string get_settings_str(voltaic::output::assert_data const& data);
    [[nodiscard]] static std::string get_results_str(voltaic::output::assert_data const& data);
    [[nodiscard]] static std::string get_integrals_str(voltaic::output::assert_data const& data);
    [[nodiscard]] static std::string get_level_string(std::int32_t level);

    // The database output is prepared but writes nothing.
    void initialize_assert_db_file();
    void write_db_entry(osprey::id run, voltaic::output::output_id const& oid,
                        voltaic::output::assert_data const& data);
    void initialize_message_template(std::string const& a, std::string const& b,
                                     voltaic::output::assert_data const& data);
    void write_accumulator_db_entries(osprey::id run, voltaic::output::output_id const& oid);

    [[nodiscard]] std::string const& get_db_path() const { return db_path_; }
    [[nodiscard]] std::map<std::string, voltaic::output::report_data> const& get_reports() const {
        return reports_;
    }
    [[nodiscard]] bool is_db_initialized() const { return db_initialized_; }

private:
    std::string db_path_;
    std::map<std::string, voltaic::output::report_data> reports_;
    std::unique_ptr<std::vector<char>> db_buffer_;
    std::uint64_t warnings_ = 0;
    std::uint64_t errors_ = 0;
    std::uint64_t fatals_ = 0;
    std::uint64_t infos_ = 0;
    bool db_initialized_ = false;
    std::mutex message_lock_;
    std::mutex db_lock_;
    std::mutex report_lock_;
};

} // namespace voltaic::plugin::output
