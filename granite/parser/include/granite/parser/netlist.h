// The parse task's record of one netlist, include file or include section: where it comes
// from, which dialect reads it, where its statements go in the parse tree and how far it got.
#pragma once

#include "granite/parser/export.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace granite::ast {
class node;
}

namespace granite::parser {

class GRANITE_PARSER_API netlist {
public:
    enum et_state : int {
        evStateSeenButNotParsed = 0, // recorded; read only when something read needs it
        evStateWaitingOnParent = 1,  // a section whose file has not been read yet
        evStateToBeParsed = 2,       // read in the next sweep
        evStateParsing = 3,
        evStateParsed = 4, // for a section: its includes were scheduled
        evStateError = 5
    };
    enum et_type : int { evTypeNetlist = 0, evTypeInclude = 1 };
    enum et_source : int { evSourceFile = 0, evSourceString = 1 };

    // Empty texts, to be parsed, a netlist read from a file, no node.
    netlist();
    netlist(std::string const& path, std::string parser);
    netlist(std::string const& path, std::string parser, ast::node* node);
    netlist(netlist const&) = default;
    netlist& operator=(netlist const&) = default;
    netlist(netlist&&) noexcept = default;
    netlist& operator=(netlist&&) noexcept = default;
    ~netlist() = default;

    // The path in generic form; setting it clears the cached unique name.
    [[nodiscard]] std::string const& get_path() const { return path_; }
    void set_path(std::string const& path);
    // The real path the task's file check returned ("" for texts held in memory); setting it
    // keeps the cached unique name.
    [[nodiscard]] std::string const& get_real_path() const { return real_path_; }
    void set_real_path(std::string const& path);
    // The text parsed when the source is string.
    [[nodiscard]] std::string const& get_text() const { return text_; }
    void set_text(std::string text) { text_ = std::move(text); }
    // Overwrites the text before releasing it (decrypted netlists).
    void wipe_text();
    // The section name of a section record, else empty; setting it clears the cached unique name.
    [[nodiscard]] std::string const& get_section() const { return section_; }
    void set_section(std::string section);

    // make_unique_name(real path, section), computed on first use and cached. Records of texts
    // in memory carry an explicitly set name instead.
    [[nodiscard]] std::string const& get_unique_name() const;
    // The cache as it stands, without computing it.
    [[nodiscard]] std::string const& get_cached_unique_name() const { return unique_name_; }
    void set_unique_name(std::string name) { unique_name_ = std::move(name); }
    void clear_unique_name() { unique_name_.clear(); }

    [[nodiscard]] std::string const& get_parser() const { return parser_; }
    void set_parser(std::string parser) { parser_ = std::move(parser); }
    [[nodiscard]] et_state get_state() const { return state_; }
    void set_state(et_state s) { state_ = s; }
    [[nodiscard]] et_type get_type() const { return type_; }
    void set_type(et_type t) { type_ = t; }
    [[nodiscard]] et_source get_source() const { return source_; }
    void set_source(et_source s) { source_ = s; }
    // Not owned: the node belongs to the parse tree.
    [[nodiscard]] ast::node* get_node() const { return node_; }
    void set_node(ast::node* node) { node_ = node; }
    // The text came from an encrypted netlist: no trace may show it.
    [[nodiscard]] bool is_protected_text() const { return protected_text_; }
    void set_protected_text(bool p) { protected_text_ = p; }

    // Bytes reserved by the record's texts.
    [[nodiscard]] std::uint64_t get_text_capacity() const;

    // The enumerator names; "" for a value out of range.
    [[nodiscard]] static char const* state_name(int state);
    [[nodiscard]] static char const* type_name(int type);
    [[nodiscard]] static char const* source_name(int source);

private:
    std::string path_;
    std::string real_path_;
    std::string text_;
    std::string section_;
    mutable std::string unique_name_;
    std::string parser_;
    et_state state_ = evStateToBeParsed;
    et_type type_ = evTypeNetlist;
    et_source source_ = evSourceFile;
    ast::node* node_ = nullptr;
    bool protected_text_ = false;
};

// Writes: path; " - section(" section ")" when there is one; " - " and the cached unique name
// (not computed here); " - parser(" parser ")"; " state(" ... ")"; " type(" ... ")";
// " source(" ... ")".
GRANITE_PARSER_API std::ostream& operator<<(std::ostream& os, netlist const& record);

} // namespace granite::parser
