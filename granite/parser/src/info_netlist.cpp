#include "granite/parser/info_netlist.h"

#include <osprey/mem_info.h>

namespace granite::parser {

info_netlist::info_netlist(std::string filename, std::uint64_t first_line, std::uint64_t last_line,
                           std::uint64_t first_column, std::uint64_t last_column)
    : filename_(std::move(filename)), first_line_(first_line), last_line_(last_line),
      first_column_(first_column), last_column_(last_column) {}

info_netlist::~info_netlist() = default;

void info_netlist::set_lines(std::uint64_t first, std::uint64_t last) {
    first_line_ = first;
    last_line_ = last;
}

void info_netlist::set_columns(std::uint64_t first, std::uint64_t last) {
    first_column_ = first;
    last_column_ = last;
}

std::string info_netlist::format_info() const {
    return filename_ + "[" + std::to_string(first_line_) + ":" + std::to_string(first_column_) +
           "-" + std::to_string(last_line_) + ":" + std::to_string(last_column_) + "]";
}

info* info_netlist::copy() const {
    return new info_netlist(*this);
}

void info_netlist::extract_mem_usage(osprey::mem_info& record) const {
    record.add_size(filename_.size() + 9 + 4 * 8);
}

} // namespace granite::parser
