// Pole-residue fitting results of an N-port: the fitted rational model, the data it was fitted
// to and the run that made it, with the binary prf stream (version 3) and a SPICE3 listing.
//
// Writing: default-construct, fill the public members, then write_result_file (or
// write_result_stream). Reading: read_result_file into a fresh record; a false result means
// the stream was of another version, truncated or corrupt (a message is printed).
#pragma once

#include "prfapi/export.h"

#include <complex>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace prfapi {

class PRF_API fitting_results {
public:
    using complex_vector = std::vector<std::complex<double>>;
    // Key r*N + c (row r, column c) to one vector of values per entry.
    using entry_map = std::map<std::uint64_t, complex_vector>;

    static constexpr std::uint64_t csVersion = 3;

    fitting_results();
    fitting_results(fitting_results const& other);
    fitting_results& operator=(fitting_results const& other) = default;
    ~fitting_results();

    // Whole records. The readers return false on a version mismatch, an unopenable file, a
    // path that is not a regular file (a FIFO, a device) or a truncated or implausible stream;
    // the writers return false when the stream failed.
    bool read_result_file(std::string const& path);
    bool write_result_file(std::string const& path) const;
    bool read_result_stream(std::istream& in);
    bool write_result_stream(std::ostream& out) const;

    // Numeric SPICE3 listing of the fitted model; false when the file could not be written.
    bool write_spice3_file(std::string const& path) const;
    // Creates or empties the file and writes nothing: Touchstone output is not offered.
    bool write_touchstone_file(std::string const& path) const;

    // Empties every vector and map; counts, texts, input kind and the two reals stay.
    void clear();
    void clone(fitting_results const& source);
    static void copy_map(entry_map const& source, entry_map& target);
    // Bytes held by the record, counted from the capacities of its members.
    std::uint64_t get_mem_usage() const;

    // The list of entry (a, b), key a*N + b. An entry the record does not hold gives an empty
    // list, and a line on standard output the first time the process asks for that entry of
    // that kind ("Requested residue not found for (a,b)", "Requested measured S data not found
    // for (a,b)", "Requested measured Y data not found for (a,b)"). Negative indices or indices
    // not below N are never found.
    complex_vector const& get_residues(std::int64_t a, std::int64_t b) const;
    complex_vector const& get_measured_s_data(std::int64_t a, std::int64_t b) const;
    complex_vector const& get_measured_y_data(std::int64_t a, std::int64_t b) const;

    // Parts of the stream, usable alone; the readers return false on a short or implausible read.
    bool read_header(std::istream& in);
    void write_header(std::ostream& out) const;
    bool read_measured_frequencies(std::istream& in);
    void write_measured_frequencies(std::ostream& out) const;
    bool read_measured_y_data(std::istream& in);
    void write_measured_y_data(std::ostream& out) const;
    bool read_measured_s_data(std::istream& in);
    void write_measured_s_data(std::ostream& out) const;
    bool read_dc(std::istream& in);
    void write_dc(std::ostream& out) const;
    bool read_s_dc(std::istream& in);
    void write_s_dc(std::ostream& out) const;
    bool read_delay(std::istream& in);
    void write_delay(std::ostream& out) const;
    bool read_poles(std::istream& in);
    void write_poles(std::ostream& out) const;
    bool read_residues_dconsts(std::istream& in);
    void write_residues_dconsts(std::ostream& out) const;
    bool read_numerators(std::istream& in);
    void write_numerators(std::ostream& out) const;
    bool read_denominators(std::istream& in);
    void write_denominators(std::ostream& out) const;

    std::uint64_t version;
    std::string run_date;
    std::string program_name;
    std::string program_version;
    std::string command_line;
    std::uint64_t input_kind; // 1: S-parameter data file, 2: expression of s
    std::string input_name;
    std::uint64_t num_ports;
    std::uint64_t num_frequencies;
    std::vector<double> frequencies;
    entry_map measured_y;
    entry_map measured_s;
    std::uint64_t num_poles;
    double rms_error;
    double reference_impedance; // ohms
    std::vector<double> numerators;
    std::vector<double> denominators;
    std::vector<double> dc;      // N*N, row-major: admittance at DC
    std::vector<double> dconsts; // N*N, row-major: constant term of each expansion
    complex_vector poles;
    entry_map residues;
    std::vector<double> delay; // N*N, row-major
    std::vector<double> s_dc;  // N*N, row-major

private:
    complex_vector const& find_entry(entry_map const& source, std::int64_t a, std::int64_t b,
                                     char const* what) const;
    bool read_measured_block(std::istream& in, entry_map& target);
    void write_measured_block(std::ostream& out, entry_map const& source) const;
};

} // namespace prfapi
