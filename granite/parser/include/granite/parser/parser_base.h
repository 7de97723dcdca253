// The base of every dialect's parser object. A parse task makes one per netlist record through
// the registry's factory, gives it the node under which the statements go and the task, marks
// whether it reads an include file, and calls one parse operation:
//
//   parse_file(path) / parse_string(text, name)        implemented by the dialect
//     set_parsing_file(name)                           before its grammar runs
//     start_parsing_section / stop_parsing_section     around library sections
//     resolve_path(spec), then add_include(...)        for every include statement
//
// Include statements go on to the task (which checks the file and records it) and into the
// task's include graph; includes inside a section are recorded but read only when the section
// is used.
#pragma once

#include "granite/parser/export.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace granite::ast {
class node;
}

namespace granite::parser {

class task;

class GRANITE_PARSER_API parser_base {
public:
    parser_base();
    parser_base(parser_base const&) = delete;
    parser_base& operator=(parser_base const&) = delete;
    virtual ~parser_base();

    // The file being read: includes are resolved against it and recorded as its includes.
    virtual void set_parsing_file(std::string const& file);
    // Opens a section (location: the statement's location text, for messages). A section
    // already open is closed with "PARSER-27"; sections do not nest.
    virtual void start_parsing_section(std::string const& section, std::string const& location);
    virtual void stop_parsing_section();
    // Closes the section; "PARSER-26" when the name differs from the open one (names compare
    // without regard to case) or none is open.
    virtual void stop_parsing_section(std::string const& section, std::string const& location);

    // Registers an include with the task and its graph edge. False when there is no task or
    // the task refuses the path.
    [[nodiscard]] virtual bool add_include(std::string const& path_specification,
                                           std::string const& parser, ast::node* node);
    [[nodiscard]] virtual bool add_include_section(std::string const& path_specification,
                                                   std::string const& section,
                                                   std::string const& parser, ast::node* node);
    virtual bool add_include_string(std::string const& text, std::string const& name,
                                    std::uint64_t line, std::string const& parser, ast::node* node);

    [[nodiscard]] virtual bool parse_file(std::string const& path) = 0;
    [[nodiscard]] virtual bool parse_string(std::string const& text) = 0;
    [[nodiscard]] virtual bool parse_string(std::string const& text, std::string const& name) = 0;

    [[nodiscard]] ast::node* get_ast_node() const { return node_; }
    void set_ast_node(ast::node* node) { node_ = node; }
    [[nodiscard]] task* get_task() const { return task_; }
    void set_task(task* t) { task_ = t; }
    [[nodiscard]] bool file_is_include() const { return include_; }
    void set_file_is_include(bool include) { include_ = include; }
    [[nodiscard]] std::string const& get_parsing_file() const { return current_file_; }
    [[nodiscard]] std::string const& get_parsing_section() const { return current_section_; }

    // The task's start directory, "" without a task.
    [[nodiscard]] std::string get_init_dir() const;

    // Resolves an include path as written: a "<parser>://" prefix is kept in front; a relative
    // path is looked for next to the current file, then under the task's include directories
    // in their order, and otherwise joined to the current file's directory. Reports nothing:
    // the task's file check reports a path that leads nowhere.
    [[nodiscard]] std::string resolve_path(std::string const& path_specification) const;
    // A file a statement names for the run to read: resolve_path's answer when that file
    // exists, the name as written otherwise. A netlist may name one file on thousands of lines
    // (a ladder of n-ports reading one data file), and each look-up asks the file system
    // twice: the last answer is kept for the same name, file and include directories,
    // the file system taken as it stood at the first look-up.
    [[nodiscard]] std::string find_existing_file(std::string const& name) const;

    // The text being read was decrypted: it must not appear in any trace.
    [[nodiscard]] bool is_protected_text() const { return protected_text_; }
    void set_protected_text(bool p) { protected_text_ = p; }
    // Whether a dialect may switch on its scanner ("GRANITE_TRACE_LEXER") or parser
    // ("GRANITE_TRACE_PARSER") trace: the variable reads as true and the text is not protected.
    // Dialect drivers ask these instead of the environment.
    [[nodiscard]] bool trace_lexer_enabled() const;
    [[nodiscard]] bool trace_parser_enabled() const;

private:
    ast::node* node_ = nullptr;
    task* task_ = nullptr;
    std::string current_file_;
    std::string current_section_;
    bool include_ = false;
    bool protected_text_ = false;
    // find_existing_file's last look-up: the name, the file and the include directories' count
    // it was made for, and its answer.
    struct found_file {
        std::string name;
        std::string file;
        std::size_t include_dirs = 0;
        std::string path;
        bool valid = false;
    };
    mutable found_file last_found_;
};

} // namespace granite::parser
