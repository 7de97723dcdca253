// One analysis of a probe data file in memory: its text headers, its signals and its sweep
// values, with the reader and writer that move it to and from the file.
//
// Writing (on an analysis from file::create_analysis): add_signal the sweep variable, then each
// signal once; set the headers, AnaCols to its final value first so that the header container
// keeps its length; write_headers(); per point write_sweep_value and then write_value once per
// column (real then imaginary part when Complex is 2); close().
// Reading: the file reads every analysis; signal values are read from the file on first use.
#pragma once

#include "psdatapi/exceptions.h"
#include "psdatapi/export.h"
#include "psdatapi/helpers.h"
#include "psdatapi/io.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace psdatapi {

class analysis;

class PSDAT_API signal {
public:
    signal();
    explicit signal(std::string name);
    signal(std::string name, std::uint64_t index);
    signal(signal const& other);
    signal& operator=(signal const& other);
    ~signal();
    void clone(signal const& other);
    void clear();

    // The owner's sweep values; nullptr when they were not read.
    std::vector<double> const* get_sweep_values() const;
    // Values read on first use; nullptr when they cannot be read (the next call tries again).
    std::vector<double> const* get_y_values();
    std::vector<double> const* get_real_values();
    std::vector<double> const* get_imag_values();

    psdatapi::analysis* owner = nullptr;
    psdatapi::reader* source = nullptr;
    std::string name;
    // Position in the analysis's signals when written, value column when read.
    std::uint64_t index = 0;
    std::optional<std::vector<double>> values;
    std::optional<std::vector<double>> imag_values;

private:
    std::vector<double> const* read_values(std::optional<std::vector<double>>& target,
                                           std::uint64_t part);
};

class PSDAT_API analysis {
public:
    using header_map = std::map<std::string, std::string, str_iless>;

    analysis();
    explicit analysis(bitstream* s);
    analysis(analysis const& other);
    analysis(analysis&& other) noexcept;
    analysis& operator=(analysis const& other);
    ~analysis();
    void clone(analysis const& other);

    // Headers. The getters throw invalid_param naming an absent header; the numeric ones throw
    // boost::bad_lexical_cast for a text that is not a number.
    std::string const& get_header(std::string const& name) const;
    std::string const& get_header_analysis() const;
    std::string const& get_header_circuit_name() const;
    std::string const& get_header_circuit_subtitle() const;
    std::string const& get_header_run_date() const;
    std::string const& get_header_run_time() const;
    std::string const& get_header_sweep_param() const;
    std::string const& get_header_tool_name() const;
    std::string const& get_header_tool_version() const;
    std::uint64_t get_header_num_points() const;
    // Number of value columns: AnaCols less the sweep signal.
    std::uint64_t get_header_num_signals() const;
    std::uint64_t get_header_data_size() const;
    std::uint64_t get_header_sweep_mode() const;
    double get_header_start_sweep() const;
    double get_header_end_sweep() const;
    double get_header_curr_time() const;
    double get_header_temperature() const;

    void set_header_analysis(std::string const& text);
    void set_header_circuit_name(std::string const& text);
    void set_header_circuit_subtitle(std::string const& text);
    void set_header_run_date(std::string const& text);
    void set_header_run_time(std::string const& text);
    void set_header_sweep_param(std::string const& text);
    void set_header_tool_name(std::string const& text);
    void set_header_tool_version(std::string const& text);
    void set_header_sweep_mode(std::uint64_t n);
    void set_header_data_size(std::uint64_t n);
    void set_header_start_sweep(double x);
    void set_header_curr_time(double x);
    void set_header_temperature(double x);
    // Sets EndSweep and CurTime to the fixed 48-character form.
    void set_header_end_sweep(double x);
    void init_headers();

    // The signal of that name, added (with the next index) when absent.
    psdatapi::signal& add_signal(std::string const& name);

    // Writing. write_headers throws invalid_signal without any signal and invalid_param for a
    // value size or column count the format cannot hold; close throws invalid_header when the
    // final header container would be longer than the first (the block is closed all the same).
    // Once the file's stream has failed the write calls return false and write nothing, and
    // close throws invalid_file with the system's reason instead.
    bool write_headers();
    bool write_sweep_value(double x);
    bool write_value(double y);
    void close();

    // Reading: headers, names and sweep values; false for an unreadable block.
    bool read();
    bool read_headers();
    bool read_signals();
    bool read_sweep_values();
    void clear();
    void clear_sweep_values();

    psdatapi::reader reader;
    psdatapi::writer writer;
    header_map headers;
    std::vector<psdatapi::signal> signals;
    std::map<std::string, std::uint64_t> signal_index;
    std::optional<std::vector<double>> sweep_values;
    std::uint64_t points = 0;

private:
    std::string const& named(char const* name) const;
    void rebind();
};

} // namespace psdatapi
