// Reading Touchstone files and the parts of reading that the Spectre reader shares.
#include "polefit/s_parameter_data.h"

#include "polefit/fatal_error.h"
#include "text_tokens.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace polefit {

namespace {

constexpr double csTwoPi = 6.28318530717958;
// pi / 180 with pi rounded to 3.14159265358979.
constexpr double csDegree = 0.017453292519943278;
// A point holds at most 2 * 20^2 pairs and the frequency.
constexpr std::size_t csMaxPointValues =
    2 * s_parameter_data::csMaxPorts * s_parameter_data::csMaxPorts + 1;

bool begins_with_digit(std::string const& token) {
    return !token.empty() && token[0] >= '0' && token[0] <= '9';
}

} // namespace

s_parameter_data::s_parameter_data()
    : freqs(1, 1), s_dc_real(1, 1), s_dc_imag(1, 1), s_real(1, 1), s_imag(1, 1), group_delays(1, 1),
      s_dc_smith(1, 1) {}

s_parameter_data::~s_parameter_data() = default;

bool s_parameter_data::next_line(std::string& line) {
    if (!std::getline(data_file, line))
        return false;
    ++line_number;
    return true;
}

void s_parameter_data::rewind() {
    data_file.clear();
    data_file.seekg(0);
    line_number = 0;
}

void s_parameter_data::parse_error(std::string const& why) const {
    fail(evParseInput, "Error parsing s-parameter file. " + file_name + ", line " +
                           std::to_string(line_number) + ": " + why);
}

bool s_parameter_data::next_nonempty_trimmed(std::string& line) {
    while (next_line(line)) {
        line = text::trim(line);
        if (!line.empty())
            return true;
    }
    return false;
}

double s_parameter_data::number_of(std::string const& token) const {
    char* end = nullptr;
    double const v = std::strtod(token.c_str(), &end);
    if (end == token.c_str())
        return 0.0; // no leading number
    if (!std::isfinite(v))
        parse_error("the number \"" + token + "\" is not finite");
    return v;
}

void s_parameter_data::open_file() {
    data_file.open(file_name, std::ios::in);
    if (!data_file.good())
        fail(evOpenInput, "Could not open file: " + file_name);
}

void s_parameter_data::close_file() {
    data_file.close();
}

bool s_parameter_data::read_file() {
    open_file();
    if (!read_specs_from_file()) {
        std::cerr << "Error reading specs from the S-parameter file: " << file_name << std::endl;
        return false;
    }
    int const n = num_ports;
    s_dc_real.resize(n, n);
    s_dc_imag.resize(n, n);
    int capacity = 50;
    s_real.resize(n, capacity * n);
    s_imag.resize(n, capacity * n);
    std::vector<double> stored_freqs;
    stored_freqs.reserve(static_cast<std::size_t>(capacity));

    std::vector<double> point_values(static_cast<std::size_t>(2 * n * n + 1), 0.0);
    voltaic::matrix::dmp_matrix re(n, n), im(n, n);
    bool dc_taken = false;
    double last_f = 0.0;
    while (read_sparams_from_file(n, point_values)) {
        double const f = point_values[0];
        if (dc_taken && !(f > last_f))
            parse_error("the frequencies do not ascend strictly");
        last_f = f;
        if (!dc_taken) {
            convert_sparams_data_to_matrix(point_values, s_dc_real, s_dc_imag);
            dc_taken = true;
            if (f <= 1.0)
                continue;
        }
        convert_sparams_data_to_matrix(point_values, re, im);
        ++num_freqs;
        if (num_freqs > capacity) {
            // Grow by 50 points, keeping what is stored.
            int const grown = capacity + 50;
            voltaic::matrix::dmp_matrix r2(n, grown * n), i2(n, grown * n);
            for (int c = 0; c < capacity * n; ++c)
                for (int r = 0; r < n; ++r) {
                    r2.set(r, c, s_real.get(r, c));
                    i2.set(r, c, s_imag.get(r, c));
                }
            s_real.resize(n, grown * n);
            s_imag.resize(n, grown * n);
            s_real.copy_from(r2);
            s_imag.copy_from(i2);
            capacity = grown;
        }
        int const base = (num_freqs - 1) * n;
        for (int c = 0; c < n; ++c)
            for (int r = 0; r < n; ++r) {
                s_real.set(r, base + c, re.get(r, c));
                s_imag.set(r, base + c, im.get(r, c));
            }
        stored_freqs.push_back(f * csTwoPi);
    }
    if (num_freqs < 1)
        std::cerr << "Number of ports on S-element " << file_name
                  << " is not consistent with data file!";
    close_file();

    // Trim to the points read.
    int const cols = n * num_freqs;
    voltaic::matrix::dmp_matrix r2(n, cols), i2(n, cols);
    r2.copy_from(s_real);
    i2.copy_from(s_imag);
    s_real.resize(n, cols);
    s_imag.resize(n, cols);
    s_real.copy_from(r2);
    s_imag.copy_from(i2);
    freqs.resize(num_freqs);
    for (int k = 0; k < num_freqs; ++k)
        freqs.data[k] = stored_freqs[static_cast<std::size_t>(k)];
    return true;
}

bool s_parameter_data::read_specs_from_file() {
    if (file_type == 0) {
        std::string first;
        std::getline(data_file, first);
        if (!data_file.good()) {
            std::cerr << " getline returned NULL" << std::endl;
            return false;
        }
        file_type = (!first.empty() && first[0] == ';') ? 2 : 1;
        rewind();
    }
    if (file_type == 1)
        return read_specs_from_touchstone_file();
    if (file_type == 2)
        return read_specs_from_spectre_file();
    return false;
}

namespace {

// A version 2 keyword line ("[Version] 2.0", "[Network Data]"): its keyword, else empty.
std::string keyword_of(std::string const& trimmed) {
    if (trimmed.empty() || trimmed[0] != '[')
        return {};
    std::size_t const close = trimmed.find(']');
    return close == std::string::npos ? trimmed : trimmed.substr(0, close + 1);
}

} // namespace

bool s_parameter_data::read_specs_from_touchstone_file() {
    auto refuse_keyword = [this](std::string const& trimmed) {
        std::string const keyword = keyword_of(trimmed);
        if (!keyword.empty())
            fail(evParseInput, "Error parsing s-parameter file. " + file_name + ", line " +
                                   std::to_string(line_number) + ": keyword " + keyword +
                                   ": Touchstone version 2 files are not read");
    };
    // First pass: the port count from the token counts of the first point.
    std::string line;
    for (;;) {
        if (!next_line(line))
            return false;
        line = text::trim(line);
        if (line.empty() || line[0] == '!' || line[0] == '#')
            continue;
        refuse_keyword(line);
        break;
    }
    std::size_t const k = text::split(line, " \t").size();
    if (k > csMaxPointValues)
        parse_error("more than " + std::to_string(csMaxPorts) + " ports");
    std::size_t t = k - 1;
    for (;;) {
        if (!next_nonempty_trimmed(line))
            parse_error("a single frequency point: the port count cannot be settled");
        refuse_keyword(line);
        std::size_t const c = text::split(line, " \t").size();
        if (c == k)
            break;
        t += c;
        if (t + 1 > csMaxPointValues)
            parse_error("more than " + std::to_string(csMaxPorts) + " ports");
    }
    std::size_t const p = t / 2;
    auto const n = static_cast<std::size_t>(std::lround(std::sqrt(static_cast<double>(p))));
    if (n * n != p || n == 0) {
        std::cerr << "bad number of data pairs..." << std::endl;
        return false;
    }
    num_ports = static_cast<std::int32_t>(n);

    // Second pass: the option line.
    rewind();
    for (;;) {
        if (read_sparams_line(line, '!') == 0)
            parse_error("no option line");
        if (line[0] == '#')
            break;
    }
    std::vector<std::string> const tokens = text::split(line, " \t\n");
    if (tokens.size() < 6) {
        std::cerr << "Error in S parameter file" << std::endl;
        return false;
    }
    if (text::same_text(tokens[1], "GHz"))
        freq_scale = 1e9;
    else if (text::same_text(tokens[1], "MHz"))
        freq_scale = 1e6;
    else if (text::same_text(tokens[1], "KHz"))
        freq_scale = 1e3;
    else if (text::same_text(tokens[1], "Hz"))
        freq_scale = 1.0;
    if (tokens[2] != "S") {
        std::cerr << "Error in S parameter file" << std::endl;
        return false;
    }
    if (text::same_text(tokens[3], "RI"))
        data_format = 1;
    else if (text::same_text(tokens[3], "MA"))
        data_format = 2;
    else if (text::same_text(tokens[3], "DB"))
        data_format = 3;
    ref_resistance = number_of(tokens[5]);
    return true;
}

int s_parameter_data::read_sparams_line(std::string& line, char c) {
    for (;;) {
        if (!next_line(line))
            return 0;
        bool blank = true;
        for (char ch : line)
            if (static_cast<signed char>(ch) > 32) {
                blank = false;
                break;
            }
        if (blank)
            continue;
        std::size_t const at = line.find(c);
        if (at != std::string::npos) {
            remove_leading_spaces(line);
            if (line[0] == c)
                continue;
            line.erase(line.find(c));
        }
        for (char& ch : line)
            if (static_cast<signed char>(ch) <= 31)
                ch = ' ';
        // What is left of a line cut at its comment may be blank ("\t! note"): a comment too.
        if (line.find_first_not_of(' ') == std::string::npos)
            continue;
        if (file_type == 1) {
            std::string const keyword = keyword_of(text::trim(line));
            if (!keyword.empty())
                fail(evParseInput, "Error parsing s-parameter file. " + file_name + ", line " +
                                       std::to_string(line_number) + ": keyword " + keyword +
                                       ": Touchstone version 2 files are not read");
        }
        return static_cast<int>(line.size());
    }
}

bool s_parameter_data::read_sparams_from_file(int n, std::vector<double>& point_values) {
    std::size_t const m = static_cast<std::size_t>(2 * n * n + 1);
    point_values.assign(m, 0.0);
    std::string line;
    std::vector<std::string> tokens;
    std::size_t next = 0;
    if (file_type == 2) {
        // Spectre: "<frequency in Hz>: pairs ..." on a line that begins with a digit.
        for (;;) {
            if (read_sparams_line(line, ';') == 0)
                return false;
            std::size_t const colon = line.find(':');
            if (colon != std::string::npos && line[0] >= '0' && line[0] <= '9') {
                point_values[0] = number_of(line.substr(0, colon)) * freq_scale;
                tokens = text::split(std::string_view(line).substr(colon + 1), " ,\n\t");
                break;
            }
        }
        for (;;) {
            for (std::string const& token : tokens) {
                if (next + 1 >= m)
                    break;
                point_values[++next] = number_of(token);
            }
            if (next + 1 >= m)
                break;
            if (read_sparams_line(line, ';') == 0)
                parse_error("a frequency point cut short");
            tokens = text::split(line, " ,\n\t");
        }
        return true;
    }
    for (;;) {
        if (read_sparams_line(line, '!') == 0)
            return false;
        tokens = text::split(line, " \n\t");
        if (tokens.empty())
            return false;
        if (begins_with_digit(tokens[0]))
            break;
    }
    point_values[0] = number_of(tokens[0]) * freq_scale;
    tokens.erase(tokens.begin());
    for (;;) {
        for (std::string const& token : tokens) {
            if (next + 1 >= m)
                break;
            point_values[++next] = number_of(token);
        }
        if (next + 1 >= m)
            break;
        if (read_sparams_line(line, '!') == 0)
            parse_error("a frequency point cut short");
        tokens = text::split(line, " \n\t");
    }
    if (n == 2) {
        // Two-port files list S11 S21 S12 S22: back to row order.
        std::swap(point_values[3], point_values[5]);
        std::swap(point_values[4], point_values[6]);
    }
    return true;
}

void s_parameter_data::convert_sparams_data_to_matrix(std::vector<double> const& point_values,
                                                      voltaic::matrix::dmp_matrix& re,
                                                      voltaic::matrix::dmp_matrix& im) const {
    int const n = num_ports;
    for (int k = 0; k < n * n; ++k) {
        double a = point_values[static_cast<std::size_t>(2 * k + 1)];
        double b = point_values[static_cast<std::size_t>(2 * k + 2)];
        convert_sparams_data_to_real_imag(a, b);
        re.set(k / n, k % n, a);
        im.set(k / n, k % n, b);
    }
}

void s_parameter_data::convert_sparams_data_to_real_imag(double& a, double& b) const {
    double mag = a;
    double angle = b;
    switch (data_format) {
    case 1:
        return;
    case 2:
        angle *= csDegree;
        break;
    case 3:
        mag = std::pow(10.0, 0.05 * a);
        angle *= csDegree;
        break;
    case 4:
        break;
    case 5:
        mag = std::pow(10.0, 0.05 * a);
        break;
    default:
        fail(evParseInput,
             "Invalid input format " + std::to_string(data_format) + " in converting S-data");
    }
    a = mag * std::cos(angle);
    b = mag * std::sin(angle);
}

void s_parameter_data::remove_leading_spaces(std::string& text) {
    std::size_t const first = text.find_first_not_of(' ');
    text.erase(0, first == std::string::npos ? text.size() : first);
}

} // namespace polefit
