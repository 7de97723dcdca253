/*
 * Keeps a tree of named, typed properties whose values lie in records of the data file and are
 * read when first needed. parse_xml builds the tree from the index, which gives a scalar's type
 * and record offset; prop_get_val then calls load to fetch the value. Writing runs the other way:
 * write_wavx_props puts out the records and notes their offsets, and write_xml_prop must follow
 * it, because it stores those offsets. While the file is saving, new offsets are kept in
 * written_position so that the old records stay readable, until adopt_written_positions makes them
 * current.
 */
#include "wavxapi/proplist.h"

#include "record_io.h"
#include "xml_reading.h"

#include "wavxapi/events.h"
#include "wavxapi/utils.h"
#include "wavxapi/wavxfile.h"
#include "wavxapi/xml_index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iostream>
#include <vector>

namespace wavxapi {

static_assert(std::endian::native == std::endian::little,
              "binary records are written as this machine's bytes, which must be little-endian");

namespace {

// Calls f with a value of the C++ type that holds a scalar property of that type (0 or "").
template <class F> decltype(auto) with_value_type(prop::et_prop_type type, F&& f) {
    // f is instantiated for each of these C++ types and must return the same type for all of them.
    // A proplist would fall through to the double case, so callers deal with nested lists before
    // they come here.
    switch (type) {
    case prop::prop_string:
        return f(std::string());
    case prop::prop_int:
    case prop::prop_long:
        return f(std::int32_t{0});
    case prop::prop_float:
        return f(0.0f);
    case prop::prop_uint:
    case prop::prop_ulong:
        return f(std::uint32_t{0});
    case prop::prop_double:
    case prop::prop_proplist:
        break;
    }
    return f(0.0);
}

// std::any_cast needs the exact type, so the default must hold the same C++ type that later reads
// ask for: a float property needs 0.0f, not 0. A list starts as a null proplist pointer.
std::any default_value(prop::et_prop_type type) {
    if (type == prop::prop_proplist) {
        return static_cast<proplist*>(nullptr);
    }
    return with_value_type(type, [](auto zero) { return std::any(zero); });
}

// Throws std::bad_any_cast when the property holds anything but a list pointer, so callers check
// the type first.
proplist* nested_list(prop const& p) {
    return std::any_cast<proplist*>(p.value);
}

} // namespace

// The value starts as an int whatever t is. The code that creates a property has to store a value
// of the matching type before it is read, as obtain_prop and prop_set_val do.
prop::prop(et_prop_type t) : type(t), value(0) {}

// Replaces the value alone: type, loaded, dirty and position stay as they were.
void prop::set_value(std::any const& v) {
    value = v;
}

// The handler receives a prop pointer in its first argument, not a copy, so it can change the
// property in place.
void prop::walk_full_hierarchy(std::any argument) {
    fire_event("prop", std::any(this), std::move(argument));
}

proplist::proplist() = default;

// A list owns its nested lists, so deleting one frees the whole subtree, and pointers handed out
// by obtain_proplist end with their parent. The pointer form of any_cast gives null on a mismatch
// instead of throwing out of a destructor.
proplist::~proplist() {
    for (auto& [name, p] : properties) {
        if (p.type == prop::prop_proplist) {
            if (auto const* held = std::any_cast<proplist*>(&p.value)) {
                delete *held;
            }
        }
    }
}

// Finds the property or creates it with a default value. A name already in use with another type
// gives null and is left unchanged.
prop* proplist::obtain_prop(std::string const& name, prop::et_prop_type type) {
    auto it = properties.find(name);
    if (it != properties.end()) {
        return it->second.type == type ? &it->second : nullptr;
    }
    prop& p = properties.emplace(name, prop(type)).first->second;
    p.value = default_value(type);
    return &p;
}

proplist* proplist::obtain_proplist(std::string const& name) {
    auto it = properties.find(name);
    if (it != properties.end()) {
        return it->second.type == prop::prop_proplist ? nested_list(it->second) : nullptr;
    }
    auto* list = new proplist;
    // The file link lets the new list load and write its own records; the parent and name are what
    // write_wavx_prop_structure follows to build the path line.
    list->owning_file = get_wavxfile();
    list->list_parent = this;
    list->list_name = name;
    prop p(prop::prop_proplist);
    p.value = list;
    properties.emplace(name, std::move(p));
    return list;
}

// Reads one value in the layout that write_wavx_prop produces. Strings are length-prefixed in both
// formats; a binary number is its width in decimal, one separator byte and the raw bytes, so a
// double is "8 " and 8 bytes. Needs an owning file.
template <class T> bool proplist::read_value(detail::record_reader& in, T& out) {
    wavxfile const& file = *get_wavxfile();
    if constexpr (std::is_same_v<T, std::string>) {
        return in.counted_string(out);
    } else {
        if (file.read_format == format_binary) {
            std::uint64_t width = 0;
            // The width must be the value's: a longer one would store past it.
            if (!in.length(width, sizeof(T)) || width != sizeof(T) || !in.skip() ||
                !in.bytes(&out, sizeof(T))) {
                return false;
            }
            // This machine is little-endian, as asserted above, so bytes from any other file are
            // turned round: 00 00 00 05 becomes 05 00 00 00, which reads as 5.
            if (file.endianess != endian_little) {
                auto* bytes = reinterpret_cast<unsigned char*>(&out);
                std::reverse(bytes, bytes + sizeof(T));
            }
            return true;
        }
        if (file.read_format == format_text) {
            return in.number(out);
        }
        // A format that is neither binary nor text yields zero and still counts as a successful
        // read.
        out = T{};
        return true;
    }
}

// Checks that the record at p.position carries the expected type code and name before taking its
// value, so an offset that points at some other property is refused. On failure p.value keeps what
// it held. The caller must make sure that there is an owning file.
bool proplist::load(std::string const& name, prop& p) {
    wavxfile* file = get_wavxfile();
    if (!file->stream.is_open()) {
        return false;
    }
    detail::position_guard guard(file->stream);
    if (!guard.seek(p.position)) {
        return false;
    }
    // The reader takes bytes straight from the stream's buffer and counts from the position it is
    // given, so that position must be the one just sought.
    detail::record_reader in(file->stream, p.position, guard.size());
    std::string tag;
    int code = 0;
    std::uint64_t length = 0;
    // "PROP:", the type code, then the name as a length-prefixed string and the line feed.
    if (!in.word(tag, 16) || !in.number(code) || code != p.type ||
        !in.length(length, name.size()) || length != name.size() || !in.skip() ||
        !in.expect(name) || !in.skip()) {
        return false;
    }
    // The value is read into a local first and stored only when complete, so a truncated record
    // never leaves half a value behind.
    bool const ok = p.type != prop::prop_proplist && with_value_type(p.type, [&](auto value) {
                        if (!read_value(in, value)) {
                            return false;
                        }
                        p.value = value;
                        return true;
                    });
    p.loaded = ok;
    return ok;
}

// Returns zero or an empty string when the name is missing, has another type, or its record cannot
// be read; the caller cannot tell these from a stored zero. Code must match exactly: a prop_long
// asked for as prop_int gives 0 although both hold an int32. A failed load leaves the property
// unloaded, so the next call tries again. Without an owning file the held value is returned as it
// is.
template <class T, prop::et_prop_type Code> T proplist::prop_get_val(std::string const& name) {
    auto it = properties.find(name);
    if (it == properties.end() || it->second.type != Code) {
        return T{};
    }
    prop& p = it->second;
    if (!p.loaded && get_wavxfile() != nullptr && !load(name, p)) {
        return T{};
    }
    return std::any_cast<T>(p.value);
}

std::string proplist::get_prop_string(std::string const& name) {
    return prop_get_val<std::string, prop::prop_string>(name);
}

// A non-zero position says that the value already lies in the file there: the property is marked
// unloaded, and the next read replaces the value passed in. Position 0 means a new value that
// exists only in memory, so it counts as loaded and dirty. A name held with another type is left
// untouched.
template <class T, prop::et_prop_type Code>
void proplist::prop_set_val(std::string const& name, T const& value, std::int64_t position) {
    auto it = properties.find(name);
    if (it != properties.end() && it->second.type != Code) {
        return;
    }
    prop& p =
        it != properties.end() ? it->second : properties.emplace(name, prop(Code)).first->second;
    p.value = value;
    p.position = position;
    if (position != 0) {
        p.loaded = false;
    } else {
        p.loaded = true;
        p.dirty = true;
    }
}

// The template bodies are in this source file, so code elsewhere can link only to the combinations
// instantiated here. A new property type needs its lines here and a case in with_value_type.
template WAVX_API std::int32_t
proplist::prop_get_val<std::int32_t, prop::prop_int>(std::string const&);
template WAVX_API std::int32_t
proplist::prop_get_val<std::int32_t, prop::prop_long>(std::string const&);
template WAVX_API float proplist::prop_get_val<float, prop::prop_float>(std::string const&);
template WAVX_API double proplist::prop_get_val<double, prop::prop_double>(std::string const&);
template WAVX_API std::uint32_t
proplist::prop_get_val<std::uint32_t, prop::prop_uint>(std::string const&);
template WAVX_API std::uint32_t
proplist::prop_get_val<std::uint32_t, prop::prop_ulong>(std::string const&);
template WAVX_API std::string
proplist::prop_get_val<std::string, prop::prop_string>(std::string const&);
template WAVX_API void proplist::prop_set_val<std::string, prop::prop_string>(std::string const&,
                                                                              std::string const&,
                                                                              std::int64_t);
template WAVX_API void proplist::prop_set_val<std::int32_t, prop::prop_int>(std::string const&,
                                                                            std::int32_t const&,
                                                                            std::int64_t);
template WAVX_API void proplist::prop_set_val<std::int32_t, prop::prop_long>(std::string const&,
                                                                             std::int32_t const&,
                                                                             std::int64_t);
template WAVX_API void proplist::prop_set_val<float, prop::prop_float>(std::string const&,
                                                                       float const&, std::int64_t);
template WAVX_API void
proplist::prop_set_val<double, prop::prop_double>(std::string const&, double const&, std::int64_t);
template WAVX_API void proplist::prop_set_val<std::uint32_t, prop::prop_uint>(std::string const&,
                                                                              std::uint32_t const&,
                                                                              std::int64_t);
template WAVX_API void proplist::prop_set_val<std::uint32_t, prop::prop_ulong>(std::string const&,
                                                                               std::uint32_t const&,
                                                                               std::int64_t);

// During a save each property counts as dirty, since the file being written needs a record for
// unchanged values too.
bool proplist::is_prop_dirty(prop const& p) const {
    wavxfile const* file = owning_file;
    return (file != nullptr && file->saving) || p.dirty;
}

// The flags are frozen while saving; adopt_written_positions clears them afterwards for the
// records that were written.
void proplist::set_prop_dirty(prop& p) {
    if (owning_file == nullptr || !owning_file->saving) {
        p.dirty = true;
    }
}

void proplist::set_prop_clean(prop& p) {
    if (owning_file == nullptr || !owning_file->saving) {
        p.dirty = false;
    }
}

// Both writers skip a property that is not writable, and with it everything inside a nested list.
// An unknown name is ignored.
void proplist::set_prop_writable(std::string const& name, bool writable) {
    auto it = properties.find(name);
    if (it != properties.end()) {
        it->second.writable = writable;
    }
}

// Answers with the format used for reading, which is kept apart from the one write_wavx_prop
// writes in. Needs an owning file.
int proplist::get_wavxfile_format() {
    return get_wavxfile()->read_format;
}

int proplist::get_wavxfile_endianess() {
    return get_wavxfile()->endianess;
}

// Writes nothing here; write_wavx_prop_structure calls it on the topmost list before each path
// line.
void proplist::write_wavx_structure(std::ostream&) {}

// Writes the line that says which list the next record belongs to. Names are gathered from this
// list upwards and put out in reverse, leaving out the topmost list unless it is this one. For a
// list "bc" inside "a" inside the top list the line is "PLIST: 2 1 a 2 bc": the number of names,
// then each name after its length.
void proplist::write_wavx_prop_structure(std::ostream& out) {
    std::vector<std::string const*> names{&list_name};
    proplist* top = this;
    while (top->list_parent != nullptr) {
        top = top->list_parent;
        if (top->list_parent != nullptr) {
            names.push_back(&top->list_name);
        }
    }
    top->write_wavx_structure(out);
    std::string line = "PLIST: " + std::to_string(names.size());
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        line += ' ';
        line += std::to_string((*it)->size());
        line += ' ';
        line += **it;
    }
    line += '\n';
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

// Writes the path line and one record, and returns the record's offset, or 0 when the file cannot
// be written; 0 stands for "no record" elsewhere too. In text form an integer 12 named "gain"
// becomes "PROP: ", the type code, " 4 gain", a line feed, "12" and a line feed, which load and
// read_value take apart in that order.
template <class T>
std::int64_t proplist::write_wavx_prop(std::ostream& out, std::string const& name,
                                       prop::et_prop_type type, T const& value) {
    wavxfile* file = get_wavxfile();
    if (file == nullptr || !file->can_write()) {
        return 0;
    }
    write_wavx_prop_structure(out);
    // Taken after the path line, because load expects the offset to point at "PROP:" itself.
    std::int64_t const at = out.tellp();
    std::string record = "PROP: " + std::to_string(static_cast<int>(type)) + ' ' +
                         std::to_string(name.size()) + ' ' + name + '\n';
    if constexpr (std::is_same_v<T, std::string>) {
        record += std::to_string(value.size());
        record += ' ';
        record += value;
    } else if (file->format == format_binary) {
        record += std::to_string(sizeof(T));
        record += ' ';
        // The bytes go out in this machine's order without swapping, which is why the
        // little-endian assertion above matters.
        record.append(reinterpret_cast<char const*>(&value), sizeof(T));
    } else if constexpr (std::is_floating_point_v<T>) {
        // append_double takes only the upper-case flag from the stream; the stream itself is left
        // in the normal format afterwards.
        set_text_format_double(out);
        detail::append_double(record, static_cast<double>(value),
                              (out.flags() & std::ios_base::uppercase) != 0);
        set_text_format_normal(out);
    } else {
        detail::append_integer(record, static_cast<std::int64_t>(value));
    }
    record += '\n';
    out.write(record.data(), static_cast<std::streamsize>(record.size()));
    if (!out) {
        file->report_failure(7, "");
    }
    return at;
}

// Writes records for all writable scalars during a save, and otherwise only for dirty ones.
void proplist::write_wavx_props(std::ostream& out) {
    wavxfile* file = get_wavxfile();
    if (properties.empty() || file == nullptr || !file->can_write()) {
        return;
    }
    for (auto& entry : properties) {
        // Named, not bound: the lambdas below capture them.
        std::string const& name = entry.first;
        prop& p = entry.second;
        if (!p.writable) {
            continue;
        }
        if (file->saving || p.dirty) {
            if (p.type != prop::prop_proplist) {
                // Cleared first, so that a value that cannot be read has no offset when saving,
                // and write_xml_prop leaves it out of the index.
                p.written_position = 0;
                // A value whose record cannot be read is not copied as a default.
                if (p.loaded || load(name, p)) {
                    p.written_position = with_value_type(p.type, [&](auto sample) {
                        using T = decltype(sample);
                        return write_wavx_prop(out, name, p.type, std::any_cast<T>(p.value));
                    });
                    // Outside a save the new record is in the current file and can be used at
                    // once. During a save position must keep pointing into the old file, from
                    // which values may still have to be loaded.
                    if (!file->saving) {
                        p.position = p.written_position;
                        p.dirty = false;
                    }
                }
            }
            file->changed = true;
        }
        // Visited whatever the entry's own dirty flag says, since a property deeper down may be
        // dirty when the list entry is not.
        if (p.type == prop::prop_proplist) {
            nested_list(p)->write_wavx_props(out);
        }
    }
}

// Writes the index entries for this list, recursing into nested ones. An empty list writes nothing
// at all, so its enclosing prop element stays empty.
void proplist::write_xml_prop(std::ostream& out) {
    if (properties.empty()) {
        return;
    }
    wavxfile* file = get_wavxfile();
    std::string text = "<proplist>\n";
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    for (auto& [name, p] : properties) {
        if (!p.writable) {
            continue;
        }
        // A name that fails the check is reported and skipped, together with its nested list if it
        // has one, and the rest of the index is still written.
        if (!is_xml_text(name)) {
            if (file != nullptr) {
                file->report_failure(9, "ERROR: A property name cannot be stored in the index; the "
                                        "property was left out.");
            }
            continue;
        }
        text = "<prop " + get_xml_attribute("key", name) + ' ' +
               get_xml_attribute("typ", static_cast<int>(p.type));
        if (p.type == prop::prop_proplist) {
            text += ">\n";
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            nested_list(p)->write_xml_prop(out);
            // The count is the length of the literal with its line feed and has to change along
            // with the text.
            out.write("</prop>\n", 8);
            continue;
        }
        // A save has just put the records in the new file, so the index needs their offsets there;
        // position still refers to the old file.
        std::int64_t const offset =
            file != nullptr && file->saving ? p.written_position : p.position;
        if (offset == 0) {
            continue; // no record to point at
        }
        text += ' ' + get_xml_attribute("off", offset) + "/>\n";
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    out.write("</proplist>\n", 12);
}

// Looks only at direct children named prop. The first non-zero code ends the parse, and entries
// added before it stay in the list.
int proplist::parse_xml(xmlNode* node, proplist* list) {
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (detail::is_element(child, "prop")) {
            if (int const rc = parse_xml_prop(child, list); rc != 0) {
                return rc;
            }
        }
    }
    return 0;
}

// Returns 2 when a required attribute is missing, which stops the parse, and 0 otherwise, also for
// an entry that is passed over because its type is unknown or clashes with an existing property.
int proplist::parse_xml_prop(xmlNode* element, proplist* list) {
    auto const key = detail::attribute(element, "key");
    auto const typ = detail::attribute(element, "typ");
    if (!key || !typ) {
        return 2;
    }
    std::int64_t const code = detail::leading_integer(*typ);
    if (code == prop::prop_proplist) {
        proplist* nested = list->obtain_proplist(*key);
        if (nested == nullptr) {
            return 0; // the key holds a scalar: the nested entries are skipped
        }
        // Without an inner proplist element the nested list still exists, but empty, which matches
        // what write_xml_prop writes for an empty list.
        if (xmlNode* inner = detail::first_child_element(element, "proplist")) {
            return parse_xml(inner, nested);
        }
        return 0;
    }
    auto const off = detail::attribute(element, "off");
    if (!off) {
        return 2;
    }
    if (code < prop::prop_string || code > prop::prop_ulong) {
        return 0;
    }
    std::int64_t const offset = detail::leading_integer(*off);
    prop* p = list->obtain_prop(*key, static_cast<prop::et_prop_type>(code));
    if (p == nullptr) {
        return 0;
    }
    // An existing property may hold an earlier value; the default replaces it until the record is
    // read.
    p->value = default_value(p->type);
    p->position = offset;
    if (offset != 0) {
        // What the file holds is current, also over a value a kind's constructor set.
        p->loaded = false;
        p->dirty = false;
    } else {
        p->dirty = true;
    }
    return 0;
}

// Each event gets its own copy of argument. A nested list is announced as a prop like any scalar,
// and its entries are not visited from here.
void proplist::walk_full_hierarchy(std::any argument) {
    fire_event("proplist:begin", std::any(this), argument);
    for (auto& [name, p] : properties) {
        p.walk_full_hierarchy(argument);
    }
    fire_event("proplist:end", std::any(this), argument);
}

void proplist::debug(std::string const& indent) {
    std::cout << indent << "  Proplist:" << std::endl;
    for (auto& entry : properties) {
        // Named, not bound: the lambdas below capture them.
        std::string const& name = entry.first;
        prop& p = entry.second;
        std::cout << indent << "    " << name << " => ";
        if (p.type == prop::prop_proplist) {
            std::cout << "--proplist--" << std::endl;
            nested_list(p)->debug(indent + "  ");
            continue;
        }
        // Printing loads values that were not read yet and so marks them as loaded; one that
        // cannot be read is shown as zero or empty text.
        if (p.loaded || get_wavxfile() == nullptr || load(name, p)) {
            with_value_type(p.type, [&](auto sample) {
                std::cout << std::any_cast<decltype(sample)>(p.value);
            });
        } else {
            with_value_type(p.type, [](auto zero) { std::cout << zero; });
        }
        std::cout << std::endl;
    }
}

// Nested lists reach the file through their own pointer, so the change has to go down the whole
// tree.
void proplist::attach_to(wavxfile* file) {
    owning_file = file;
    for (auto& [name, p] : properties) {
        if (p.type == prop::prop_proplist) {
            nested_list(p)->attach_to(file);
        }
    }
}

// Run after a save, once the written file is the one being read: a value at 120 in the old file
// and 96 in the new one is then loaded from 96. A property without a new record gets position 0
// and keeps its dirty flag.
void proplist::adopt_written_positions() {
    for (auto& [name, p] : properties) {
        if (p.type == prop::prop_proplist) {
            nested_list(p)->adopt_written_positions();
        } else {
            if (p.written_position != 0) {
                p.dirty = false;
            }
            p.position = p.written_position;
        }
    }
}

} // namespace wavxapi
