// A table of text cells for display: per cell a display text ("Display"), an optional sort key
// ("Sort") and hover text ("Hover"), all string tables of one size; row and column headers with
// hover texts in the nested property lists "RowHeaders" and "ColHeaders"; and per cell
// references to other contexts of the file (child "Cells", then row, then column, then
// "References").
//
//   table->set_dimensions(rows, cols);        // first: the size never changes afterwards
//   table->set_display_value(r, c, "1.5k");
//   table->set_col_header(c, "Gain");
//   table->add_reference(r, c, "run 3", run->get_hierarchy_position());
//
// Cells outside the table are ignored by the setters and read as "".
#pragma once

#include "wavxapi/context.h"
#include "wavxapi/export.h"

#include <cstdint>
#include <string>

namespace wavxapi {

class WAVX_API context_table : public context {
public:
    context_table(std::string const& name, std::string const& title);
    ~context_table() override;

    static context* create_context(std::string const& name, std::string const& title);

    // Creates "Display" of that size; a table that has one keeps it.
    void set_dimensions(std::uint32_t rows, std::uint32_t columns);
    std::uint32_t get_num_rows();
    std::uint32_t get_num_cols();

    void set_display_value(std::uint32_t row, std::uint32_t column, std::string const& text);
    std::string get_display_value(std::uint32_t row, std::uint32_t column);
    // "Sort" and "Hover" are made at the size of "Display" on first use.
    void set_sort_value(std::uint32_t row, std::uint32_t column, std::string const& text);
    void set_hover_value(std::uint32_t row, std::uint32_t column, std::string const& text);
    // The sort key, or the display text when the cell has none.
    std::string get_sort_value(std::uint32_t row, std::uint32_t column);
    std::string get_hover_value(std::uint32_t row, std::uint32_t column);

    void set_col_header(std::uint32_t column, std::string const& text);
    void set_row_header(std::uint32_t row, std::string const& text);
    std::string get_col_header(std::uint32_t column);
    std::string get_row_header(std::uint32_t row);
    // The nested list of that column's header; null when "ColHeaders" is held as a scalar.
    proplist* get_col_header_proplist(std::uint32_t column);
    void set_col_header_hover_value(std::uint32_t column, std::string const& text);
    void set_row_header_hover_value(std::uint32_t row, std::string const& text);

    // The cell's context (made when absent); null when a level is held with another kind.
    context* get_cell(std::uint32_t row, std::uint32_t column);
    // A reference from the cell to the context the path names (the table owns the path).
    void add_reference(std::uint32_t row, std::uint32_t column, std::string const& title,
                       data_vector_string* path);

    void debug(std::string const& indent) override;
    // Drops the loaded cells of "Display", "Hover" and "Sort".
    void free_data() override;

private:
    void store(char const* block_name, std::uint32_t row, std::uint32_t column,
               std::string const& text);
    std::string cell(char const* block_name, std::uint32_t row, std::uint32_t column);
    proplist* header(char const* headers_name, std::uint32_t index);
};

} // namespace wavxapi
