/*
 * A table of text cells with optional sort keys, hover texts, headers and per-cell contexts.
 * "Display" fixes the size, and "Sort" and "Hover" are created at that size when first written, so
 * set_dimensions has to come before them. Cell text goes through store and cell, which load a
 * table before touching it. Headers are property lists filed by index, while cell contexts and
 * their references sit in nested sets apart from the text tables.
 */
#include "wavxapi/context_table.h"

#include "context_kinds.h"
#include "wavxapi/context_reference.h"
#include "wavxapi/utils.h"

#include <iostream>

namespace wavxapi {

namespace {

// The string table of that name with its values loaded; null when absent or of another kind.
data_table_string* loaded_table(context& owner, char const* block_name) {
    auto* table = dynamic_cast<data_table_string*>(detail::find_block(owner, block_name));
    if (table != nullptr && !table->loaded) {
        table->read_data();
    }
    return table;
}

} // namespace

context_table::context_table(std::string const& context_name, std::string const& context_title)
    : context(context_name, context_title) {
    context_type = "table";
}

context_table::~context_table() = default;

context* context_table::create_context(std::string const& context_name,
                                       std::string const& context_title) {
    return new context_table(context_name, context_title);
}

void context_table::set_dimensions(std::uint32_t rows, std::uint32_t columns) {
    // The first size wins, which protects cells already filled: after a call with 3 by 4, a call
    // with 5 by 6 changes nothing.
    if (data_items.count("Display") != 0) {
        return;
    }
    set_data("Display", new data_table_string(rows, columns, nullptr, data::method_copy));
}

std::uint32_t context_table::get_num_rows() {
    data_table_string* display = loaded_table(*this, "Display");
    // Without a "Display" table both sizes read as 0, and the side tables take their size from
    // here.
    return display != nullptr ? display->rows : 0;
}

std::uint32_t context_table::get_num_cols() {
    data_table_string* display = loaded_table(*this, "Display");
    return display != nullptr ? display->columns : 0;
}

void context_table::store(char const* block_name, std::uint32_t row, std::uint32_t column,
                          std::string const& text) {
    data_table_string* table = loaded_table(*this, block_name);
    // Text for a table that is absent or has no cells is dropped silently.
    if (table == nullptr || table->rows == 0 || table->columns == 0) {
        return;
    }
    // Loads the other cells of a table already written before changing one.
    table->set_value(row, column, text);
}

std::string context_table::cell(char const* block_name, std::uint32_t row, std::uint32_t column) {
    data_table_string* table = loaded_table(*this, block_name);
    // The column is checked here because get_row returns a bare pointer to the row's strings. In a
    // table 4 columns wide, column 4 gives an empty string; a null row pointer does the same
    // below.
    if (table == nullptr || column >= table->columns) {
        return "";
    }
    std::string const* cells = table->get_row(row);
    return cells != nullptr ? cells[column] : std::string();
}

void context_table::set_display_value(std::uint32_t row, std::uint32_t column,
                                      std::string const& text) {
    store("Display", row, column, text);
}

std::string context_table::get_display_value(std::uint32_t row, std::uint32_t column) {
    return cell("Display", row, column);
}

void context_table::set_sort_value(std::uint32_t row, std::uint32_t column,
                                   std::string const& text) {
    // If this runs before set_dimensions, the new table is 0 by 0 and store discards the text. The
    // table then exists, so a later set_dimensions does not enlarge it.
    if (data_items.count("Sort") == 0) {
        set_data("Sort",
                 new data_table_string(get_num_rows(), get_num_cols(), nullptr, data::method_copy));
    }
    store("Sort", row, column, text);
}

void context_table::set_hover_value(std::uint32_t row, std::uint32_t column,
                                    std::string const& text) {
    // Sized from "Display" at the first write, under the same ordering rule as the sort table.
    if (data_items.count("Hover") == 0) {
        set_data("Hover",
                 new data_table_string(get_num_rows(), get_num_cols(), nullptr, data::method_copy));
    }
    store("Hover", row, column, text);
}

std::string context_table::get_sort_value(std::uint32_t row, std::uint32_t column) {
    std::string key = cell("Sort", row, column);
    // A cell without a key sorts by its shown text, so keys are needed only where the two differ,
    // say "1200" behind "1.2k". An empty key cannot be told from a missing one.
    return key.empty() ? get_display_value(row, column) : key;
}

std::string context_table::get_hover_value(std::uint32_t row, std::uint32_t column) {
    // No fallback to the shown text here, unlike the sort keys.
    return cell("Hover", row, column);
}

proplist* context_table::header(char const* headers_name, std::uint32_t index) {
    // Column 2 is filed as "ColHeaders", then "2". The setters rely on obtain_proplist to make
    // lists that are not there yet, and the getters take the same route, so reading a header can
    // also create an empty entry.
    proplist* headers = obtain_proplist(headers_name);
    return headers != nullptr ? headers->obtain_proplist(int2string(index)) : nullptr;
}

void context_table::set_col_header(std::uint32_t column, std::string const& text) {
    if (proplist* entry = header("ColHeaders", column)) {
        entry->prop_set_val<std::string, prop::prop_string>("Name", text);
    }
}

void context_table::set_row_header(std::uint32_t row, std::string const& text) {
    if (proplist* entry = header("RowHeaders", row)) {
        entry->prop_set_val<std::string, prop::prop_string>("Name", text);
    }
}

std::string context_table::get_col_header(std::uint32_t column) {
    proplist* entry = header("ColHeaders", column);
    return entry != nullptr ? entry->get_prop_string("Name") : std::string();
}

std::string context_table::get_row_header(std::uint32_t row) {
    proplist* entry = header("RowHeaders", row);
    return entry != nullptr ? entry->get_prop_string("Name") : std::string();
}

proplist* context_table::get_col_header_proplist(std::uint32_t column) {
    // Gives access to properties other than the name and hover text. The list still belongs to the
    // table, and it can be null.
    return header("ColHeaders", column);
}

void context_table::set_col_header_hover_value(std::uint32_t column, std::string const& text) {
    if (proplist* entry = header("ColHeaders", column)) {
        entry->prop_set_val<std::string, prop::prop_string>("Hover", text);
    }
    prop_set_val<std::string, prop::prop_string>("ColHeaderHovers", "Y");
}

void context_table::set_row_header_hover_value(std::uint32_t row, std::string const& text) {
    proplist* entry = header("RowHeaders", row);
    if (entry == nullptr) {
        return;
    }
    entry->prop_set_val<std::string, prop::prop_string>("Hover", text);
    // Reached only after a hover text has been stored, and set on the table itself, not on the
    // header entry.
    prop_set_val<std::string, prop::prop_string>("RowHeaderHovers", "Y");
}

context* context_table::get_cell(std::uint32_t row, std::uint32_t column) {
    // Cell (2, 5) is the set "5" inside the set "2" inside "Cells". Indices are not compared with
    // the size of "Display", so this works on a table without dimensions.
    context* cells = obtain_context("set", "Cells", "");
    context* row_context =
        cells != nullptr ? cells->obtain_context("set", int2string(row), "") : nullptr;
    return row_context != nullptr ? row_context->obtain_context("set", int2string(column), "")
                                  : nullptr;
}

void context_table::add_reference(std::uint32_t row, std::uint32_t column,
                                  std::string const& reference_title, data_vector_string* path) {
    context* at = get_cell(row, column);
    context* refs = at != nullptr ? at->obtain_context("set", "References", "") : nullptr;
    context* ref =
        refs != nullptr
            ? refs->obtain_context("reference", refs->create_unique_id("wavx"), reference_title)
            : nullptr;
    // A failure at any step above leaves ref null, and the cast keeps it null, so the one check
    // below covers them all.
    auto* reference = dynamic_cast<context_reference*>(ref);
    if (reference == nullptr) {
        // This method takes over path in every case: it is deleted here on failure and handed to
        // the reference otherwise, so the caller must not use or delete it after the call.
        delete path;
        return;
    }
    reference->set_hierarchy(path);
    prop_set_val<std::string, prop::prop_string>("HasReferences", "Y");
}

void context_table::debug(std::string const& indent) {
    std::cout << indent << "Context table [" << name << "] - " << title << std::endl;
    proplist::debug(indent);
    debug_data_item("Display", indent);
    debug_data_item("Hover", indent);
    debug_data_item("Sort", indent);
    context::debug(indent + "    ");
}

void context_table::free_data() {
    // Only the three text tables are released here; headers and cell contexts are not touched.
    free_data_item("Display");
    free_data_item("Hover");
    free_data_item("Sort");
}

} // namespace wavxapi
