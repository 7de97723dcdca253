// The base of every named item of the hierarchical circuit database: the netlist language
// it was written in and, optionally, where it was written.
#pragma once

#include "granite/circuit/hierarchical/export.h"

#include <granite/ast/info.h>
#include <granite/language/id.h>

#include <memory>
#include <string>

namespace granite::circuit::hierarchy {

class GRANITE_CIRCUIT_HIERARCHICAL_API object {
public:
    object() = default;
    // Default language, no location, then clone.
    object(object const& other);
    // Clears the location, then clones (nothing when other is this object).
    object& operator=(object const& other);
    virtual ~object();

    // Deletes the location.
    void clear();
    // Takes the language and, when other has one, a copy of its location (a location of this
    // object is kept when other has none).
    void clone(object const& other);

    // Takes ownership of the location (null removes it).
    void set_parser_info(granite::parser::info* info) { parser_info.reset(info); }
    // Replaces the location by a copy of info (null removes it); info stays the caller's.
    void set_parser_info_ptr(granite::parser::info const* info);
    // The location as text, or "" without one.
    [[nodiscard]] std::string get_parser_info() const;

    // The dialect of the statement; the builders set it right after creating the item.
    granite::language::et_id language = granite::language::evIdNone;
    // Where the item was written; owned, copied with the item, never shared.
    std::unique_ptr<granite::parser::info> parser_info;
};

} // namespace granite::circuit::hierarchy
