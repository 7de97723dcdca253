// The data block: a named array of one element type (a single value, a vector or a table of
// double, float, long, int or string) held by a context, with its own property list.
//
// A block written into a file open for writing appends a record ("DATA: name shape type
// dimensions", the values, then its property records) and, for vectors and tables, drops its
// values; a block rebuilt from the index reads them from its record on first use (read_data).
// A record that does not match the block (another name, shape or type, or values that do not
// fit what the record claims) loads nothing: the block stays not loaded and reads as absent.
#pragma once

#include "wavxapi/export.h"
#include "wavxapi/proplist.h"

#include <any>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace wavxapi {

class context;

class WAVX_API data : public proplist {
public:
    // How a vector or table constructor treats the caller's array.
    enum et_method_type {
        method_copy = 0,   // the block copies the values; the caller keeps its array
        method_own = 1,    // the block takes the array over (allocated with new[]) and frees it
        method_borrow = 2, // the block uses the array until it drops its values; never frees it
    };
    // The kind of a statistical experiment's variable values.
    enum et_value_type { value_double = 0, value_string = 1 };

    // Shape codes (get_group_type) and element type codes (get_data_type) of records and index.
    enum et_group { group_single = 1, group_vector = 2, group_table = 3 };
    enum et_data { data_double = 1, data_float = 2, data_long = 3, data_int = 4, data_string = 5 };

    data(std::string name, std::int64_t position, bool loaded);
    ~data() override;

    virtual int get_group_type() const = 0;
    virtual int get_data_type() const = 0;
    // Drops the values held in memory (they load again from the record on next use).
    virtual void free_data() = 0;
    // Reverses the bytes of every numeric value (values read from a big-endian file).
    virtual void fix_endianess();
    // Dirty while the owning file runs a save-as; setting and clearing do nothing then.
    virtual bool is_dirty() const;
    virtual void set_dirty();
    virtual void set_clean();

    // Loads the values when they are not loaded; on any mismatch nothing is loaded and the
    // stream's position and state are as before.
    void read_data();
    // Appends the block's record when it is dirty and its file is open for writing.
    void write_wavx(std::ostream& out);
    // Compresses the values as a compressed binary record holds them and keeps the bytes for
    // the next write, which then only copies them (the record is the same): numeric vectors
    // and tables with values in memory; false (nothing kept) for other blocks. Touches only
    // the block, so blocks of different contexts can be packed side by side while another
    // thread writes. Changing the values or the compression level drops the bytes.
    virtual bool pack_values();
    // The block's "<data>" element of the index.
    void write_xml(std::ostream& out);
    // Builds the block an index element describes and adds it to the context: 0, 2 for a
    // missing attribute, 6 for an unknown shape or type, or the property list's code.
    static int parse_xml(xmlNode* element, context* owner);

    // Fires "data:begin", walks the property list, then fires "data:end".
    void walk_full_hierarchy(std::any argument) override;
    // The owning context's unique identifier, "/", and the escaped name.
    std::string get_unique_id();
    // The string property "Units" ("" when absent).
    std::string get_units();
    void set_units(std::string const& units);
    // The string property "Scale" (for example how a sweep's values are spaced).
    void set_scale(std::string const& scale);
    void adopt_written_positions() override;

    context* owning_context = nullptr;
    bool loaded;
    bool dirty = false;
    std::string name;
    std::int64_t position;         // offset of the record in the file read; 0: none
    std::int64_t written_position; // offset of the record the latest write made

    // The record layer of the shapes (reader and writer of their dimensions and values).
    virtual bool read_data_header(detail::record_reader& in);
    virtual bool read_text_data(detail::record_reader& in) = 0;
    virtual bool read_binary_data(detail::record_reader& in, bool compressed) = 0;
    virtual void write_data_header(std::ostream& out);
    virtual void write_text_data(std::ostream& out) = 0;
    // False when compression failed.
    virtual bool write_binary_data(std::ostream& out, bool compress) = 0;
    // The size of the largest byte count a binary record of the block states (a payload of 4
    // GiB or more cannot be written).
    virtual std::uint64_t largest_payload() const = 0;
    // What read_data discards of a failed read, so that the block holds no partial values.
    virtual void discard_partial_read() = 0;

protected:
    // Keeps the compressed payload of n bytes of values (pack_values of the shapes).
    bool pack_payload(char const* bytes, std::uint64_t n);

private:
    // The payload pack_values made and the zlib level it was made at.
    std::optional<std::string> packed_payload_;
    int packed_level_ = 0;
};

// The block class of one shape and element type code (data_vector_double and the others):
// the shape's class template with the code its records and index entries carry.
template <class Shape, int Code> class WAVX_API data_leaf : public Shape {
public:
    using Shape::Shape;
    int get_data_type() const override { return Code; }
};

} // namespace wavxapi
