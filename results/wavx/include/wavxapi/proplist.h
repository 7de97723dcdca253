// Property lists: named, typed settings of a context or data block, and nested lists.
//
//   set    prop_set_val<double, prop::prop_double>("Units scale", 2.0);   // loaded and dirty
//   get    prop_get_val<double, prop::prop_double>("Units scale");        // read lazily
//   nest   obtain_proplist("Variables")->prop_set_val<...>(...)
//   save   write_wavx_props(stream) appends one "PROP:" record per dirty property; the index
//          (write_xml_prop) records each property's type and record offset
//
// A name keeps the type it was first given: setting it with another type changes nothing, and
// a getter of another type gives 0 or "". A property rebuilt from the index is read from its
// record on first use; a record that does not match (type or name) gives the default and the
// file stays usable.
#pragma once

#include "wavxapi/export.h"
#include "wavxapi/object.h"

#include <any>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

using xmlNode = struct _xmlNode;

namespace wavxapi {

namespace detail {
class record_reader;
}

class WAVX_API prop {
public:
    // Stored in records and in the index as these codes. long and unsigned long are 32-bit.
    enum et_prop_type {
        prop_string = 1,
        prop_int = 2,
        prop_long = 3,
        prop_float = 4,
        prop_double = 5,
        prop_proplist = 6, // a nested list, owned; no record of its own
        prop_uint = 7,
        prop_ulong = 8,
    };

    // Holds the int 0 until a value is assigned, whatever its type.
    explicit prop(et_prop_type type);

    void set_value(std::any const& value);
    // Fires "prop" with this property and the argument.
    void walk_full_hierarchy(std::any argument);

    et_prop_type type;
    std::any value;
    std::int64_t position = 0;         // offset of its "PROP:" record in the file read; 0: none
    std::int64_t written_position = 0; // offset of the record the latest write made
    bool loaded = true;                // the value in memory is current
    bool dirty = false;                // to be written at the next save
    bool writable = true;              // false: left out of records and index
};

class WAVX_API proplist : public object {
public:
    proplist();
    ~proplist() override;

    // The property of that name when it has that type (null when it has another); otherwise a
    // new one of that type holding its default, entered under the name.
    prop* obtain_prop(std::string const& name, prop::et_prop_type type);
    // The nested list of that name, created when absent; null when the name holds a scalar.
    proplist* obtain_proplist(std::string const& name);

    // Typed getters: 0 (or "") for an absent name, another type, or a record that does not
    // match; a value still in the file is read and kept.
    template <class T, prop::et_prop_type Code> T prop_get_val(std::string const& name);
    std::string get_prop_string(std::string const& name);
    // Typed setter; position 0 for a value set by the program (loaded and dirty), else the
    // offset of a record the value is still to be read from. A name holding another type
    // stays as it is.
    template <class T, prop::et_prop_type Code>
    void prop_set_val(std::string const& name, T const& value, std::int64_t position = 0);

    // Dirty while the owning file runs a save-as; setting and clearing do nothing then.
    bool is_prop_dirty(prop const& p) const;
    void set_prop_dirty(prop& p);
    void set_prop_clean(prop& p);
    bool is_prop_writable(prop const& p) const { return p.writable; }
    // Ignored for a name not held.
    void set_prop_writable(std::string const& name, bool writable);

    // How the owning file's records being read are stored (it must belong to a file).
    int get_wavxfile_format();
    int get_wavxfile_endianess();

    // Writes what precedes each property record: the top-level list's position line
    // (write_wavx_structure) and a "PLIST: " line naming the nested lists down to this one.
    void write_wavx_prop_structure(std::ostream& out);
    // Appends a record for every writable property that is dirty (every one during a save-as),
    // nested lists included; only into a file open for writing.
    void write_wavx_props(std::ostream& out);
    // The "<proplist>" element of the index; nothing for an empty list.
    void write_xml_prop(std::ostream& out);
    // Rebuilds a list from its "<proplist>" element: 0, or 2 for an entry without its key, type
    // or offset (the entries before it stay).
    static int parse_xml(xmlNode* node, proplist* list);
    static int parse_xml_prop(xmlNode* element, proplist* list);

    // Fires "proplist:begin", one "prop" per property in name order, then "proplist:end".
    virtual void walk_full_hierarchy(std::any argument);
    // A context writes its "STRUC: " line here; a list or block writes nothing.
    virtual void write_wavx_structure(std::ostream& out);
    void debug(std::string const& indent) override;

    // Makes file the owner of this list and of every list nested in it.
    virtual void attach_to(wavxfile* file);
    // After a save onto the file being read, the records just written are the ones to read:
    // positions take the written positions and nothing is dirty.
    virtual void adopt_written_positions();

    proplist* list_parent = nullptr; // the list holding this one as a nested list
    std::string list_name;           // its key there; empty for a top-level list
    std::map<std::string, prop> properties;

private:
    // Reads a lazily loaded value; false (and nothing kept) when its record does not match.
    bool load(std::string const& name, prop& p);
    template <class T> bool read_value(detail::record_reader& in, T& out);
    template <class T>
    std::int64_t write_wavx_prop(std::ostream& out, std::string const& name,
                                 prop::et_prop_type type, T const& value);
};

} // namespace wavxapi
