// The header of Spectre S-parameter files: port count, reference resistance and data format.
#include "polefit/s_parameter_data.h"

#include "polefit/fatal_error.h"
#include "text_tokens.h"

#include <cstdlib>
#include <iostream>

namespace polefit {

bool s_parameter_data::read_specs_from_spectre_file() {
    // First pass: one non-empty line per port between the heading and the format line.
    std::string line;
    for (;;) {
        if (!next_line(line))
            return false;
        if (text::trim(line) == "reference resistance")
            break;
    }
    int count = 0;
    for (;;) {
        if (!next_line(line))
            return false;
        std::string const trimmed = text::trim(line);
        if (trimmed.rfind("format", 0) == 0 && trimmed.find("format") == 0)
            break;
        if (!trimmed.empty() && ++count > csMaxPorts)
            parse_error("more than " + std::to_string(csMaxPorts) + " ports");
    }
    if (count == 0)
        return false;

    // Second pass.
    num_ports = count;
    rewind();
    freq_scale = 1.0;
    for (;;) {
        if (read_sparams_line(line, ';') == 0) {
            std::cerr << "Error in Spectre file" << std::endl;
            return false;
        }
        if (line.compare(0, 20, "reference resistance") == 0)
            break;
    }
    while (line.find('=') == std::string::npos) {
        if (read_sparams_line(line, ';') == 0) {
            std::cerr << "Error in Spectre file" << std::endl;
            return false;
        }
    }
    ref_resistance = number_of(text::trim(line.substr(line.find('=') + 1)));
    while (line.compare(0, 6, "format") != 0)
        if (read_sparams_line(line, ';') == 0)
            return false;
    while (line.find('(') == std::string::npos)
        if (read_sparams_line(line, ';') == 0)
            return false;
    std::string const tag = line.substr(line.find('('));
    static constexpr struct {
        char const* text;
        std::int32_t format;
    } tags[] = {
        {"(real,imag)", 1}, {"(mag,deg)", 2}, {"(db,deg)", 3}, {"(mag,rad)", 4}, {"(db,rad)", 5}};
    for (auto const& t : tags)
        if (tag.compare(0, std::char_traits<char>::length(t.text), t.text) == 0) {
            data_format = t.format;
            return true;
        }
    return false;
}

} // namespace polefit
