#include "voltaic/output/header.h"

#include "voltaic/base/global_objects.h"

#include <algorithm>
#include <cstdio>

namespace voltaic::output {

namespace {
// A map entry beyond its key: links, colour and the type-erased holder.
constexpr std::uint64_t csAttributeEntry = 48;

std::uint64_t attributes_size(std::map<std::string, boost::any> const& m) {
    std::uint64_t bytes = 0;
    for (auto const& [k, v] : m)
        bytes += csAttributeEntry + sizeof(k) + k.capacity();
    return bytes;
}

// The banner is printed for every analysis and its values are formatted as it is filled: with
// the C library's conversions straight into a buffer rather than a format object a value.
template <class T> std::string printed(char const* format, T value) {
    char buffer[64];
    int const n = std::snprintf(buffer, sizeof buffer, format, value);
    return std::string(
        buffer, n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
}

// text, then spaces up to width (a longer text is kept whole).
void append_padded(std::string& out, std::string const& text, std::uint64_t width) {
    out += text;
    if (text.size() < width)
        out.append(width - text.size(), ' ');
}
} // namespace

std::uint64_t result_header::get_mem_usage() const {
    return sizeof(*this) + name.capacity() + label.capacity() + instance.capacity() +
           device_type.capacity() + units.capacity() + attributes_size(attributes);
}

std::uint64_t header::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this) + id.name.capacity() + id.title.capacity();
    for (auto const* texts : {&sweep_names, &sweep_types, &sweep_units}) {
        bytes += texts->capacity() * sizeof(std::string);
        for (auto const& t : *texts)
            bytes += t.capacity();
    }
    bytes += sweep_sizes.capacity() * sizeof(std::uint64_t);
    bytes += attributes_size(attributes);
    bytes += (results.capacity() - results.size()) * sizeof(result_header);
    for (auto const& r : results)
        bytes += r.get_mem_usage();
    return bytes;
}

analysis_header& analysis_header::option(std::string const& name, std::string const& value) {
    options.emplace_back(name, value);
    name_width = std::max<std::uint64_t>(name_width, name.size());
    value_width = std::max<std::uint64_t>(value_width, value.size());
    return *this;
}

analysis_header& analysis_header::option(std::string const& name, double value) {
    options.emplace_back(name, printed("%-8.4g", value));
    name_width = std::max<std::uint64_t>(name_width, name.size());
    return *this;
}

analysis_header& analysis_header::option(std::string const& name, int value) {
    options.emplace_back(name, printed("%-8d", value));
    name_width = std::max<std::uint64_t>(name_width, name.size());
    return *this;
}

void analysis_header::print() const {
    auto& out = voltaic::glStdoutStr;
    std::string const rule = "+" + std::string(76, '-') + "+\n";
    out.output("\n");
    out.output(rule);
    // Titles are at most 65 characters; a longer one gets no padding.
    auto const room = title.size() < 65 ? 65 - title.size() : 0;
    std::string line = "| ";
    line.append(room / 2, ' ');
    line += title;
    line += " Analysis";
    line.append(room - room / 2, ' ');
    line += " |\n";
    out.output(line);
    out.output(rule);
    auto const per_line = std::max<std::uint64_t>(1, 76 / (name_width + value_width + 3));
    std::uint64_t on_line = 0;
    for (auto const& [name, value] : options) {
        if (on_line != 0)
            out.output(" ");
        line.clear();
        append_padded(line, name, name_width);
        line += " = ";
        append_padded(line, value, value_width);
        out.output(line);
        if (++on_line == per_line) {
            out.output("\n");
            on_line = 0;
        }
    }
    if (on_line != 0)
        out.output("\n");
    out.output("\n");
}

} // namespace voltaic::output
