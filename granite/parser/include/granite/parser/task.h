// A parse job: the netlists a caller queues (files or texts in memory), the includes and
// library sections the dialect parsers find while reading them, the include directories and
// the include graph. The recipe:
//
//   granite::parser::task t;                          // or framework::instance().create_task()
//   t.add_include_dir("models");
//   if (!t.add_netlist("top.vlt")) ...                // "[<parser>://]<path>"
//   std::unique_ptr<granite::ast::node> root = t.parse();
//   if (!root) ...                                    // the PARSER messages say why
//
// parse reads in sweeps until nothing is left: each netlist with the dialect parser that its
// "<parser>://" prefix, its registered extension or the default dialect names, each include
// under the node of its include statement, each library section only when something read uses
// it. A sweep looks only at the records registered or changed since the last one, and the
// include graph keeps what the queued netlists reach as edges arrive, so the work of a parse
// grows with the number of records and includes, also for a long chain of nested includes. The tree
// hangs under one evRootContainer "AST_ROOT": per netlist an evNetlistContainer (its path) holding
// an evLanguage node (the parser name) with the statements; an include's statements go under an
// evLanguage node below the include statement's anchor node; a file included again turns the second
// anchor into an evReferenceContainer referring to the first.
//
// The result is null when any queued netlist failed (no parser, unreadable, a dialect parser
// reporting failure or throwing) or when the includes form a cycle ("PARSER-11" and the files
// of the cycle), or when a library section that is used does not exist in its file
// ("PARSER-33"). Includes registered while reading a netlist whose parse fails are withdrawn
// unread, so no record keeps a node that the dialect's error recovery may have deleted.
//
// One thread at a time; nothing locks.
#pragma once

#include "granite/parser/export.h"
#include "granite/parser/include_tree.h"
#include "granite/parser/netlist.h"

#include <granite/ast/node.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace granite::parser {

class GRANITE_PARSER_API task {
public:
    using netlist_table = std::unordered_map<std::string, netlist>;

    task();
    task(task const&) = delete;
    task& operator=(task const&) = delete;
    // The records' nodes belong to the parse tree and are not released.
    ~task();

    // Queues a netlist file "[<parser>://]<path>" (a relative path is taken against the
    // working directory the program started in). False, with the file check's message, when
    // the path does not lead to a readable regular file or an encrypted netlist cannot be
    // read; a netlist queued before is kept once (true).
    [[nodiscard]] bool add_netlist(std::string const& path_specification);
    // The same, read by the given parser whatever prefix, extension or default say.
    [[nodiscard]] bool add_netlist(std::string const& path_specification,
                                   std::string const& parser);
    // Queues a netlist held in memory under its name (which locations and messages show).
    // Every name is kept apart; a second text of a name already queued is refused ("PARSER-31").
    [[nodiscard]] bool add_netlist_string(std::string const& text, std::string const& name,
                                          std::string const& parser);

    // Include operations, called through the dialect parsers' base class. The node is the
    // empty anchor under which the included statements go; it must stay in the tree the
    // dialect builds. False when the path fails the file check (which reports why).
    [[nodiscard]] bool add_include(std::string const& path_specification, std::string const& parser,
                                   ast::node* node);
    [[nodiscard]] bool add_include_section(std::string const& path_specification,
                                           std::string const& section, std::string const& parser,
                                           ast::node* node);
    // Recorded, read only when the section holding the include is used or the file is
    // reachable from a queued netlist.
    [[nodiscard]] bool add_but_dont_parse_include(std::string const& path_specification,
                                                  std::string const& parser, ast::node* node);
    [[nodiscard]] bool add_but_dont_parse_include_section(std::string const& path_specification,
                                                          std::string const& section,
                                                          std::string const& parser,
                                                          ast::node* node);
    // An include whose text is given (name: the file it came from); kept under name:line.
    bool add_include_string(std::string const& text, std::string const& name, std::uint64_t line,
                            std::string const& parser, ast::node* node);

    // Appends an include search directory (relative: against the start-up directory); a
    // directory given before is kept once; a missing one warns "PARSER-29" and is not added.
    void add_include_dir(std::string const& directory);
    [[nodiscard]] std::vector<std::string> const& get_include_dirs() const { return include_dirs_; }

    // The record a path argument gives, after the file check and, for ".enl" files,
    // decryption; (false, record) when either fails (reported). `parser` is used when neither
    // a prefix nor a registered extension decides; empty means the default dialect.
    [[nodiscard]] std::pair<bool, netlist>
    get_netlist_from_path(std::string const& path_specification, std::string const& parser);

    // Reads everything there is to read; the root belongs to the caller; null on failure.
    [[nodiscard]] std::unique_ptr<ast::node> parse();

    // True when a parse of this task turned an include into a reference to a file's statements
    // read before (the same file included twice): those statements are in the tree once and
    // walked twice, so a walk may not delete them as it goes.
    [[nodiscard]] bool made_references() const { return made_references_; }

    // Removes every record and clears the include graph; the include directories stay.
    void clear();

    // The start directory dialects may try relative initial-condition files under ("" unless set).
    [[nodiscard]] std::string const& get_init_dir() const { return init_dir_; }
    void set_init_dir(std::string dir) { init_dir_ = std::move(dir); }

    [[nodiscard]] netlist_table const& get_netlists() const { return netlists_; }
    // The record of that unique name, or null.
    [[nodiscard]] netlist const* find_netlist(std::string const& unique_name) const;
    [[nodiscard]] include_tree& get_include_tree() { return tree_; }
    [[nodiscard]] include_tree const& get_include_tree() const { return tree_; }

    [[nodiscard]] std::uint64_t get_mem_usage() const;

    // Records the sweeps examined plus the include graph's reachability visits, since the
    // task was made or cleared: linear in the records and includes registered.
    [[nodiscard]] std::uint64_t get_sweep_visits() const;

private:
    std::pair<netlist_table::iterator, bool> insert_record(netlist const& record);
    // Sets a record's state, listing it for the next sweep when the state asks for one.
    void set_due(netlist_table::value_type& entry, netlist::et_state state);
    // Promotes a record that a queued netlist reaches from seen to due; true when it was seen.
    bool promote_reached(std::string const& key);
    void make_reference(ast::node* statement, ast::node* target);
    void schedule_section_includes(std::string const& path, std::string const& section,
                                   std::vector<std::string>* to_read);
    bool sweep(ast::node& root, bool& ok);
    // Reports "PARSER-33" for each library section used but not found in its file; false then.
    [[nodiscard]] bool check_sections() const;
    void read_record(std::string const& key, ast::node& root, bool& ok);
    void report_cycles() const;

    netlist_table netlists_;
    include_tree tree_;
    std::vector<std::string> include_dirs_;
    std::string init_dir_;
    bool made_references_ = false;
    // Keys of the records inserted while one record is read, withdrawn when its parse fails.
    std::vector<std::string>* registered_ = nullptr;
    // The sweeps' work lists: keys of records that may be due (to be read, waiting on their
    // file, or left in a read that never finished), and keys of records seen unread since the
    // last sweep, which are read once a queued netlist reaches them. Keys of withdrawn records
    // are skipped.
    std::vector<std::string> due_;
    std::vector<std::string> seen_;
    std::uint64_t record_visits_ = 0;
};

} // namespace granite::parser
