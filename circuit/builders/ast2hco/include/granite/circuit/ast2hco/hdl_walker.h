// Hardware-description statements: the walker that reads the named values of HDL file,
// control, connect-module, search-map and macro statements into their records, and the
// functions that record search directories and create, refresh and register HDL file records.
//
//   extract_hdl_file(node, directory, "voltaic3", database, nullptr); // a top-level .HDL file
//   extract_hdl_file(path, nullptr, "", "voltaic3", database, nullptr, false); // without node
//
// HDL sources are never read here: extracting a record only reports "HCO-7" for the kinds it
// would read, so registration finds entries only in records filled otherwise.
#pragma once

#include "granite/circuit/ast2hco/export.h"

#include <boost/any.hpp>

#include <string>

namespace granite::ast {
class node;
class walker;
} // namespace granite::ast

namespace granite::circuit {
class hierarchical;
}

namespace granite::language {
class base;
}

namespace granite::circuit::hierarchy {
class block;
class hdl_connect_module;
class hdl_control;
class hdl_file;
class hdl_macros;
class hdl_search_map;
} // namespace granite::circuit::hierarchy

namespace granite::circuit::ast2hco {

// One form per target record; the named values a form does not know are ignored.
class GRANITE_CIRCUIT_AST2HCO_API hdl_walker {
public:
    // Control statement: "inst", "name", supplies and the digital wrapper.
    hdl_walker(ast::walker& tree, granite::circuit::hierarchical& database,
               granite::circuit::hierarchy::hdl_control& control);
    // File statement: "file", "options", "force", "is_digital"; "alias" and "orig" collected.
    hdl_walker(ast::walker& tree, granite::circuit::hierarchical& database,
               granite::circuit::hierarchy::hdl_file& file);
    // Connect-module statement: "type", every other name a parameter (no expressions).
    hdl_walker(ast::walker& tree, granite::circuit::hierarchical& database,
               granite::circuit::hierarchy::hdl_connect_module& connect_module);
    // Search-map statement: "type", "alias" and "orig" collected.
    hdl_walker(ast::walker& tree, granite::circuit::hierarchical& database,
               granite::circuit::hierarchy::hdl_search_map& search_map);
    // Macro statement: every named value defines a macro.
    hdl_walker(ast::walker& tree, granite::circuit::hierarchical& database,
               granite::circuit::hierarchy::hdl_macros& macros);
    hdl_walker(hdl_walker const&) = delete;
    hdl_walker& operator=(hdl_walker const&) = delete;
    virtual ~hdl_walker();

    void on_named_value_control(boost::any& node, boost::any& directory, boost::any& language);
    void on_hdl_supplies_control(boost::any& node, boost::any& directory, boost::any& language);
    void on_hdl_digital_wrapper(boost::any& node, boost::any& directory, boost::any& language);
    void on_named_value_file(boost::any& node, boost::any& directory, boost::any& language);
    void on_named_value_cm(boost::any& node, boost::any& directory, boost::any& language);
    void on_named_value_searchmap(boost::any& node, boost::any& directory, boost::any& language);
    void on_named_value_macros(boost::any& node, boost::any& directory, boost::any& language);

    [[nodiscard]] std::string const& get_alias() const { return alias_; }
    [[nodiscard]] std::string const& get_aliased_name() const { return aliased_name_; }
    [[nodiscard]] std::string const& get_type() const { return type_; }

private:
    explicit hdl_walker(granite::circuit::hierarchical& database);
    void prepare(ast::walker& tree);

    std::string alias_;
    std::string aliased_name_;
    std::string type_;
    granite::circuit::hierarchy::hdl_control* control_ = nullptr;
    granite::circuit::hierarchy::hdl_file* file_ = nullptr;
    granite::circuit::hierarchy::hdl_connect_module* connect_module_ = nullptr;
    granite::circuit::hierarchy::hdl_search_map* search_map_ = nullptr;
    granite::circuit::hierarchy::hdl_macros* macros_ = nullptr;
    granite::circuit::hierarchical* database_;
};

// The statement's path: environment references expanded, a relative path put under the
// netlist directory (when there is one), in generic form.
[[nodiscard]] GRANITE_CIRCUIT_AST2HCO_API std::string
resolve_hdl_path(std::string const& text, std::string const& directory);

// Records the statement's directory among the database's HDL search directories; a path that
// is no directory sends "HCO-23" (path, location) and marks the database failed. The language
// and the block are not used.
GRANITE_CIRCUIT_AST2HCO_API void
extract_hdl_search(ast::node* node, std::string const& directory, std::string const& language_name,
                   granite::circuit::hierarchical& database,
                   granite::circuit::hierarchy::block* block = nullptr);

// The file statement's path, then the text form with the builder flag false.
GRANITE_CIRCUIT_AST2HCO_API void extract_hdl_file(ast::node* node, std::string const& directory,
                                                  std::string const& language_name,
                                                  granite::circuit::hierarchical& database,
                                                  granite::circuit::hierarchy::block* block);

// Creates the file record (in the block, or at the top level without one) or, when this
// database holds it already, refreshes its settings from the statement. A new record takes
// the statement's settings, alias and location, the macros and include directories of the
// database chain, is extracted and has its contents registered. Failures of the new record
// are reported ("HCO-9", "HCO-10", "HCO-11", "HCO-17", "HCO-18", "HCO-25.2", "HCO-26", or a
// line on standard output for anything else) and mark the database failed; the record stays.
// An unknown language name throws granite::language::invalid_language.
GRANITE_CIRCUIT_AST2HCO_API void
extract_hdl_file(std::string const& path, ast::node* node, std::string const& directory,
                 std::string const& language_name, granite::circuit::hierarchical& database,
                 granite::circuit::hierarchy::block* block, bool builder_flag);

// Registers the record's modules, parameter sets, connect modules and connect rules in the
// database (in the block when one is given), with lower-case aliases when the language's
// name-case flag is set (in the record's alias tables too), and applies the search map to the
// modules and parameter sets.
GRANITE_CIRCUIT_AST2HCO_API void
register_hdl_file_contents(granite::circuit::hierarchy::hdl_file& record, std::string const& path,
                           granite::language::base const& language,
                           granite::circuit::hierarchical& database,
                           granite::circuit::hierarchy::block* block);

} // namespace granite::circuit::ast2hco
