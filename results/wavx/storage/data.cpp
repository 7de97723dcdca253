/*
 * Carries a data block between memory, its record in the file and its entry in the XML index. A
 * block built from the index knows only its name and offset; its values load from the record when
 * read_data is called, and are freed again once written. Writing a dirty block appends a record
 * and notes its offset, which write_xml later puts in the index, so records must be written before
 * the index. During a save-as the owning file's saving flag makes blocks count as dirty, while
 * their own dirty flag and their position in the original file stay untouched.
 */
#include "wavxapi/data.h"

#include "element_io.h"
#include "record_io.h"
#include "xml_reading.h"

#include "wavxapi/context.h"
#include "wavxapi/data_single.h"
#include "wavxapi/data_table.h"
#include "wavxapi/data_vector.h"
#include "wavxapi/events.h"
#include "wavxapi/utils.h"
#include "wavxapi/wavxfile.h"
#include "wavxapi/xml_index.h"

#include <limits>
#include <ostream>
#include <sstream>
#include <utility>

namespace wavxapi {

namespace {

// The lazy block of a shape and element type, or null for codes outside the tables.
data* make_block(std::int64_t group, std::int64_t type, std::string const& name,
                 std::int64_t position) {
    // Shape and type become one two-digit code, such as 23 for shape 2 with type 3. The range
    // check keeps the codes unambiguous: without it shape 1 with type 11 would also give 21.
    if (group < 1 || group > 3 || type < 1 || type > 5) {
        return nullptr; // (and codes of any size never overflow below)
    }
    switch (group * 10 + type) {
    case 11:
        return new data_single_double(name, position);
    case 12:
        return new data_single_float(name, position);
    case 13:
        return new data_single_long(name, position);
    case 14:
        return new data_single_int(name, position);
    case 15:
        return new data_single_string(name, position);
    case 21:
        return new data_vector_double(name, position);
    case 22:
        return new data_vector_float(name, position);
    case 23:
        return new data_vector_long(name, position);
    case 24:
        return new data_vector_int(name, position);
    case 25:
        return new data_vector_string(name, position);
    case 31:
        return new data_table_double(name, position);
    case 32:
        return new data_table_float(name, position);
    case 33:
        return new data_table_long(name, position);
    case 34:
        return new data_table_int(name, position);
    case 35:
        return new data_table_string(name, position);
    default:
        return nullptr;
    }
}

} // namespace

data::data(std::string block_name, std::int64_t at, bool is_loaded)
    : loaded(is_loaded), name(std::move(block_name)), position(at), written_position(at) {}

data::~data() = default;

void data::fix_endianess() {}

// In a save-as even unchanged blocks must reach the new file, so they report dirty without the
// flag being set.
bool data::is_dirty() const {
    return (owning_file != nullptr && owning_file->saving) || dirty;
}

void data::set_dirty() {
    packed_payload_.reset(); // the values may have changed
    if (owning_file == nullptr || !owning_file->saving) {
        dirty = true;
    }
}

// The base packs nothing; write_wavx then compresses while it writes.
bool data::pack_values() {
    return false;
}

// Compresses the payload into memory ahead of the write, so that write_wavx only has to copy it
// out. False means nothing was kept, which is no error: the write takes the ordinary way.
bool data::pack_payload(char const* bytes, std::uint64_t n) {
    packed_payload_.reset();
    if (n > std::numeric_limits<std::uint32_t>::max()) {
        return false; // refused by the write, which reports it
    }
    int const level = get_compression_level();
    std::ostringstream out;
    // A stream that could not grow (no memory) holds a cut payload: none is kept then.
    if (!write_compressed(out, bytes, static_cast<std::uint32_t>(n)) || !out) {
        return false; // the write compresses again and reports the failure
    }
    packed_payload_ = std::move(out).str();
    packed_level_ = level;
    return true;
}

// A save-as into another file does not make the block clean, since its own file may still lack the
// latest values.
void data::set_clean() {
    if (owning_file == nullptr || !owning_file->saving) {
        dirty = false;
    }
}

// The base has no fields after the shape and type codes. An override must read what its
// write_data_header writes.
bool data::read_data_header(detail::record_reader&) {
    return true;
}

void data::write_data_header(std::ostream&) {}

// Loads the values from the record at position. Failure is silent: loaded stays false, so callers
// must check it, and a later call tries again.
void data::read_data() {
    if (loaded || owning_file == nullptr || !owning_file->stream.is_open()) {
        return;
    }
    wavxfile const& file = *owning_file;
    detail::position_guard guard(owning_file->stream);
    if (!guard.seek(position)) {
        return;
    }
    detail::record_reader in(owning_file->stream, position, guard.size());
    std::string tag;
    int group = 0;
    int type = 0;
    // "DATA:", one blank, then the name's bytes exactly (names may hold blanks), a blank, and
    // the shape and type codes.
    if (!in.word(tag, 16) || in.get() != ' ' || !in.expect(name) || in.peek() != ' ' ||
        !in.number(group) || group != get_group_type() || !in.number(type) ||
        type != get_data_type()) {
        return;
    }
    bool ok = read_data_header(in) && in.skip();
    if (ok && file.read_format == format_text) {
        ok = read_text_data(in);
    } else if (ok && file.read_format == format_binary) {
        ok = read_binary_data(in, file.read_compressed);
        // Byte order concerns binary values only, and they are swapped only after a complete read.
        if (ok && file.endianess != endian_little) {
            fix_endianess();
        }
    }
    // Values read before the failure are dropped so that a half-filled block is not mistaken for a
    // loaded one.
    if (!ok) {
        discard_partial_read();
        return;
    }
    loaded = true;
}

// Appends the block's record and then its properties, if it is dirty and the file accepts writes.
// The packed bytes are taken out first, so they are gone even when the method returns early.
void data::write_wavx(std::ostream& out) {
    // Bytes packed beforehand serve this write only, and only at the level they were made at.
    std::optional<std::string> packed = std::exchange(packed_payload_, std::nullopt);
    if (packed && packed_level_ != get_compression_level()) {
        packed.reset();
    }
    wavxfile* file = owning_file;
    if (!is_dirty() || file == nullptr || !file->can_write()) {
        return;
    }
    // 0 stands for no record. If a step below gives up during a save-as, write_xml sees it and
    // leaves the block out of the new index.
    written_position = 0;
    if (!loaded) {
        read_data(); // a save-as copies the values from the file being read
        if (!loaded) {
            return; // values that cannot be read are not written as zeros
        }
    }
    // Binary payload lengths are 32-bit numbers, so a larger block is refused before a byte of it
    // is written. Text has no such limit here.
    if (file->format == format_binary &&
        largest_payload() > std::numeric_limits<std::uint32_t>::max()) {
        file->report_failure(8, "ERROR: A data block of 4 GiB or more cannot be written: " +
                                    get_unique_id());
        return;
    }
    // This may write to the stream too, so the block's offset is taken only afterwards; taken
    // earlier, it could point at the structure record.
    if (owning_context != nullptr) {
        owning_context->write_wavx_structure(out);
    }
    std::int64_t const at = out.tellp();
    written_position = at;
    // In a save-as position must keep pointing into the original file, from which the values still
    // load.
    if (!file->saving) {
        position = at;
    }
    // A float vector named "a b" gives "DATA: a b 2 2", followed by the fields of its shape.
    // read_data expects exactly these blanks.
    std::string header = "DATA: " + name + ' ' + std::to_string(get_group_type()) + ' ' +
                         std::to_string(get_data_type());
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    write_data_header(out);
    out.put('\n');
    if (file->format == format_text) {
        write_text_data(out);
    } else if (file->format == format_binary && file->compress && packed) {
        out.write("1 ", 2); // a block: its marker, the payload and a line feed
        out.write(packed->data(), static_cast<std::streamsize>(packed->size()));
        out.put('\n');
    } else if (file->format == format_binary && !write_binary_data(out, file->compress)) {
        file->report_failure(7, "ERROR: Compressing a data block failed: " + get_unique_id());
    }
    // Tells the file that its index is out of date and has to be written again on closing.
    file->changed = true;
    if (!out) {
        file->report_failure(7, "");
    }
    // A save-as keeps the values that this file has no record of yet; otherwise the values
    // load again from the record just written (or, in a save-as, from the file read).
    if (!(file->saving && dirty)) {
        free_data();
    }
    set_clean();
    write_wavx_props(out);
}

// Writes the index entry, with the properties nested inside it. The offset is the one in the file
// being written: the new record in a save-as, otherwise the current position.
void data::write_xml(std::ostream& out) {
    wavxfile* file = owning_file;
    if (file == nullptr) {
        return;
    }
    std::int64_t const offset = file->saving ? written_position : position;
    if (offset == 0) {
        return; // no record to point at
    }
    // Such a name would make the whole index unreadable, so only this block is left out and status
    // 9 is reported.
    if (!is_xml_text(name)) {
        file->report_failure(9, "ERROR: A data block name cannot be stored in the index; the "
                                "block was left out.");
        return;
    }
    std::string const text = "<data " + get_xml_attribute("id", name) + ' ' +
                             get_xml_attribute("grp", get_group_type()) + ' ' +
                             get_xml_attribute("typ", get_data_type()) + ' ' +
                             get_xml_attribute("off", offset) + ">\n";
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    write_xml_prop(out);
    out.write("</data>\n", 8);
}

// Builds an unloaded block from its index entry and gives it to owner. Returns 0, 2 for a missing
// attribute, 6 for an unknown shape or type, or the error of its property list.
int data::parse_xml(xmlNode* element, context* owner) {
    auto const id = detail::attribute(element, "id");
    if (!id) {
        return 2;
    }
    auto const grp = detail::attribute(element, "grp");
    auto const typ = detail::attribute(element, "typ");
    auto const off = detail::attribute(element, "off");
    if (!grp || !typ || !off) {
        return 2;
    }
    data* block = make_block(detail::leading_integer(*grp), detail::leading_integer(*typ), *id,
                             detail::leading_integer(*off));
    if (block == nullptr) {
        return 6;
    }
    for (xmlNode* child = element->children; child != nullptr; child = child->next) {
        if (detail::is_element(child, "proplist")) {
            // The block has not been handed to owner yet, so it must be deleted here. Adding it
            // only after its properties are read keeps half-built blocks out of the tree.
            if (int const rc = proplist::parse_xml(child, block); rc != 0) {
                delete block;
                return rc;
            }
        }
    }
    owner->add_data(block);
    return 0;
}

// The properties are walked between the two events, so a listener can tell which block they belong
// to.
void data::walk_full_hierarchy(std::any argument) {
    fire_event("data:begin", std::any(this), argument);
    proplist::walk_full_hierarchy(argument);
    fire_event("data:end", std::any(this), argument);
}

// Escaping keeps a slash in the name apart from the joining one: block "a/b" under the identifier
// "run" gives "run/a\/b".
std::string data::get_unique_id() {
    std::string const own = escape_slash(name);
    return owning_context != nullptr ? owning_context->get_unique_id() + "/" + own : own;
}

std::string data::get_units() {
    return get_prop_string("Units");
}

// Units are kept as an ordinary string property, the one get_units reads, and so travel with the
// block's other properties.
void data::set_units(std::string const& units) {
    prop_set_val<std::string, prop::prop_string>("Units", units, 0);
}

void data::set_scale(std::string const& scale) {
    prop_set_val<std::string, prop::prop_string>("Scale", scale, 0);
}

// Makes the offsets of a finished save-as the current ones, once the written file has taken the
// place of the old. A block that got no record there has position 0 and keeps its dirty flag, so
// unsaved values still count as pending.
void data::adopt_written_positions() {
    proplist::adopt_written_positions();
    if (written_position != 0) {
        dirty = false;
    }
    position = written_position;
}

namespace detail {

// Strings share the default branch with unknown codes, so the result is never null.
char const* element_tag(int data_type) {
    switch (data_type) {
    case data::data_double:
        return "d";
    case data::data_float:
        return "f";
    case data::data_long:
        return "l";
    case data::data_int:
        return "i";
    default:
        return "Ss";
    }
}

} // namespace detail

} // namespace wavxapi
