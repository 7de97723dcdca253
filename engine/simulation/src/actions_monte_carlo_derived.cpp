// The derived-variables file: a header of column names, then one line per run (the run
// number, then one value per column), read into the runs' derived values.
#include "voltaic/simulation/actions/monte_carlo.h"

#include "voltaic/base/global_objects.h"

#include "voltaic/base/input_file.h"

#include <charconv>
#include <sstream>
#include <vector>

namespace voltaic::actions {

namespace {

// The line trimmed and split at runs of blanks and tabs (a carriage return is trimmed too).
std::vector<std::string> fields(std::string const& line) {
    std::vector<std::string> out;
    std::istringstream is(line);
    std::string field;
    while (is >> field)
        out.push_back(field);
    return out;
}

// A whole field as a plain number: no scale suffixes, nothing left over.
template <class T> bool plain_number(std::string const& field, T& value) {
    auto const* end = field.data() + field.size();
    auto const [ptr, ec] = std::from_chars(field.data(), end, value);
    return ec == std::errc() && ptr == end;
}

} // namespace

bool monte_carlo::read_derived_vars_file() {
    if (derived_vars_file.empty())
        return true;
    std::string content;
    if (!read_input_file(derived_vars_file, content, glError, "MC-5", "MC-13")) {
        return false;
    }
    std::istringstream is(std::move(content));
    std::string line;
    std::vector<std::string> columns;
    std::uint64_t line_number = 0;
    if (std::getline(is, line)) {
        ++line_number;
        columns = fields(line);
    }
    std::uint64_t n = 1;
    // Runs beyond num_runs are not read, so a job of 0 runs reads no data line.
    while (n <= num_runs && std::getline(is, line)) {
        ++line_number;
        auto const values = fields(line);
        if (values.empty())
            break;
        if (values.size() != columns.size()) {
            glError.do_named_packet("MC-2", derived_vars_file);
            return false;
        }
        std::uint64_t run = 0;
        if (!plain_number(values[0], run)) {
            glError.do_named_packet("MC-11", derived_vars_file, line_number);
            return false;
        }
        if (run != n) {
            glError.do_named_packet("MC-3", derived_vars_file);
            return false;
        }
        std::vector<double> numbers(columns.size(), 0.0);
        for (std::size_t c = 1; c < columns.size(); ++c)
            if (!plain_number(values[c], numbers[c])) {
                glError.do_named_packet("MC-11", derived_vars_file, line_number);
                return false;
            }
        auto& record = runs[n];
        for (std::size_t c = 1; c < columns.size(); ++c)
            record.derived[columns[c]] = numbers[c];
        ++n;
    }
    if (n == num_runs + 1)
        return true;
    glError.do_named_packet("MC-4", n - 1, num_runs, derived_vars_file);
    return false;
}

} // namespace voltaic::actions
