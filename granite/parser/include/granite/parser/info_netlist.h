// The netlist location of a parse-tree node: file name, first and last line, first and last
// column, printed as file[first line:first column-last line:last column].
//
// The file name is stored once per process for every location of that file (names are few and
// live as long as the process); lines and columns are kept in 32 bits (the scanners count in
// int), larger values as the largest. Locations come from the parse-tree pools (node_pool.h).
#pragma once

#include "granite/ast/info.h"
#include "granite/parser/export.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace osprey {
class mem_info;
}

namespace granite::parser {

class GRANITE_PARSER_API info_netlist : public info {
public:
    info_netlist();
    info_netlist(std::string const& filename, std::uint64_t first_line, std::uint64_t last_line,
                 std::uint64_t first_column, std::uint64_t last_column);
    info_netlist(info_netlist const&) = default;
    info_netlist& operator=(info_netlist const&) = default;
    ~info_netlist() override;

    void set_filename(std::string const& filename);
    void set_lines(std::uint64_t first, std::uint64_t last);
    void set_columns(std::uint64_t first, std::uint64_t last);

    [[nodiscard]] std::string const& get_filename() const { return *filename_; }
    [[nodiscard]] std::uint64_t get_first_line() const { return first_line_; }
    [[nodiscard]] std::uint64_t get_last_line() const { return last_line_; }
    [[nodiscard]] std::uint64_t get_first_column() const { return first_column_; }
    [[nodiscard]] std::uint64_t get_last_column() const { return last_column_; }

    // e.g. "a.vlt[12:1-12:30]"
    [[nodiscard]] std::string format_info() const override;
    [[nodiscard]] info* copy() const override;
    // Adds the bytes of the object (the shared file name is not its own).
    void extract_mem_usage(osprey::mem_info& record) const;

    // The one copy of a file name that every location of that file refers to.
    [[nodiscard]] static std::string const* shared_filename(std::string const& filename);

    [[nodiscard]] static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

private:
    std::string const* filename_;
    std::uint32_t first_line_ = 0;
    std::uint32_t last_line_ = 0;
    std::uint32_t first_column_ = 0;
    std::uint32_t last_column_ = 0;
};

} // namespace granite::parser
