#include "voltaic/output/header.h"

#include "voltaic/global_objects.h"

#include <boost/format.hpp>

#include <algorithm>

namespace voltaic::output {

namespace {
// A map entry beyond its key: links, colour and the type-erased holder.
constexpr std::uint64_t csAttributeEntry = 48;

std::uint64_t attributes_size(std::map<std::string, boost::any> const& m)
{
    std::uint64_t bytes = 0;
    for (auto const& [k, v] : m) bytes += csAttributeEntry + sizeof(k) + k.capacity();
    return bytes;
}
} // namespace

std::uint64_t result_header::get_mem_usage() const
{
    return sizeof(*this) + name.capacity() + label.capacity() + instance.capacity() +
           device_type.capacity() + units.capacity() + attributes_size(attributes);
}

std::uint64_t header::get_mem_usage() const
{
    std::uint64_t bytes = sizeof(*this) + id.name.capacity() + id.title.capacity();
    for (auto const* texts : {&sweep_names, &sweep_types, &sweep_units}) {
        bytes += texts->capacity() * sizeof(std::string);
        for (auto const& t : *texts) bytes += t.capacity();
    }
    bytes += sweep_sizes.capacity() * sizeof(std::uint64_t);
    bytes += attributes_size(attributes);
    bytes += (results.capacity() - results.size()) * sizeof(result_header);
    for (auto const& r : results) bytes += r.get_mem_usage();
    return bytes;
}

analysis_header& analysis_header::option(std::string const& name, std::string const& value)
{
    options.emplace_back(name, value);
    name_width = std::max<std::uint64_t>(name_width, name.size());
    value_width = std::max<std::uint64_t>(value_width, value.size());
    return *this;
}

analysis_header& analysis_header::option(std::string const& name, double value)
{
    options.emplace_back(name, (boost::format("%|-8.4g|") % value).str());
    name_width = std::max<std::uint64_t>(name_width, name.size());
    return *this;
}

analysis_header& analysis_header::option(std::string const& name, int value)
{
    options.emplace_back(name, (boost::format("%|-8d|") % value).str());
    name_width = std::max<std::uint64_t>(name_width, name.size());
    return *this;
}

void analysis_header::print() const
{
    auto& out = voltaic::glStdoutStr;
    std::string const rule = "+" + std::string(76, '-') + "+\n";
    out.output("\n");
    out.output(rule);
    // Titles are at most 65 characters; a longer one gets no padding.
    auto const room = title.size() < 65 ? 65 - title.size() : 0;
    out.output((boost::format("| %1%%2% Analysis%3% |\n") % std::string(room / 2, ' ') % title %
                std::string(room - room / 2, ' '))
                   .str());
    out.output(rule);
    std::string const row_format = "%|-" + std::to_string(name_width) + "| = %|-" +
                                   std::to_string(value_width) + "|";
    auto const per_line = std::max<std::uint64_t>(1, 76 / (name_width + value_width + 3));
    std::uint64_t on_line = 0;
    for (auto const& [name, value] : options) {
        if (on_line != 0) out.output(" ");
        out.output((boost::format(row_format) % name % value).str());
        if (++on_line == per_line) {
            out.output("\n");
            on_line = 0;
        }
    }
    if (on_line != 0) out.output("\n");
    out.output("\n");
}

} // namespace voltaic::output
