/*
 * Turns the inputs that a caller or a parser names into records in netlists_ and lists those that
 * sweep() must look at. File inputs get their path and parser from get_netlist_from_path(); the
 * add functions then set type, node and state and call insert_record(), which keeps one record per
 * unique name. due_ lists records to read or waiting on their file, seen_ those only noted so far.
 * A repeated file include becomes a reference to the first one's node. Queued netlists are the
 * starting points in tree_, from which sweep() finds noted includes to promote.
 */
#include "granite/parser/task.h"

#include "file_check.h"
#include "granite/parser/channels.h"
#include "granite/parser/framework.h"
#include "granite/parser/paths.h"
#include "messages.h"

#include <granite/ast/node.h>
#include <osprey/utils/string.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace granite::parser {

namespace {

// Joins only; links and ".." stay as written. With start directory "/work", "a/../b.sp" becomes
// "/work/a/../b.sp".
std::string absolute_from_start(std::string const& path) {
    fs::path p(path);
    if (p.root_directory() != "/") {
        p = fs::path(initial_working_directory()) / p;
    }
    return p.generic_string();
}

} // namespace

task::task() = default;

task::~task() = default;

std::pair<bool, netlist> task::get_netlist_from_path(std::string const& path_specification,
                                                     std::string const& parser) {
    netlist record;
    std::string parser_name = parser;
    std::string path = path_specification;
    auto const marker = path_specification.find("://");
    bool const prefixed = marker != std::string::npos;
    if (prefixed) {
        parser_name = path_specification.substr(0, marker);
        path = path_specification.substr(marker + 3);
    }
    record.set_path(absolute_from_start(path));

    auto const [readable, real_path] = detail::check_file(record.get_path());
    if (!readable) {
        return {false, record};
    }
    record.set_real_path(real_path);

    auto& registry = framework::instance();
    if (!prefixed) {
        parser_name = parser.empty() ? registry.get_parser_name("") : parser;
    }
    record.set_parser(parser_name);

    // The whole path argument is searched, so a "." in a directory name counts when the file
    // name has none (such an extension is never registered).
    std::string extension;
    auto const dot = path_specification.rfind('.');
    if (dot != std::string::npos) {
        extension = path_specification.substr(dot);
    }
    if (extension == ".enl") {
        if (!detail::read_encrypted(record)) {
            detail::send(nsErrorChannel, "PARSER-25", path_specification);
            return {false, record};
        }
        record.set_source(netlist::evSourceString);
        // The extension in front of ".enl" picks the parser: in "top.spi.enl" the dots are at 3
        // and 7, which gives ".spi". Without a second dot, ".enl" itself is looked up.
        if (!prefixed && dot > 0) {
            auto const inner = path_specification.rfind('.', dot - 1);
            if (inner != std::string::npos) {
                extension = path_specification.substr(inner, dot - inner);
            }
        }
    }
    if (!prefixed && !extension.empty() && registry.is_extension_registered(extension)) {
        record.set_parser(registry.get_parser_name(extension));
    }
    return {true, record};
}

std::pair<task::netlist_table::iterator, bool> task::insert_record(netlist const& record) {
    std::string const& key = record.get_unique_name();
    auto result = netlists_.try_emplace(key, record);
    if (!result.second) {
        return result;
    }
    // During a read, registered_ points at that read's list. Only new keys go in, so a failed read
    // withdraws what it added and leaves earlier records alone.
    if (registered_ != nullptr) {
        registered_->push_back(key);
    }
    switch (record.get_state()) {
    case netlist::evStateToBeParsed:
    case netlist::evStateWaitingOnParent:
        due_.push_back(key);
        break;
    case netlist::evStateSeenButNotParsed:
        seen_.push_back(key);
        break;
    default:
        break;
    }
    if (record.get_type() == netlist::evTypeNetlist) {
        tree_.add_start(include(record.get_path()));
    }
    return result;
}

// State and listing change together, because sweep() would not notice a new state by itself. A key
// may get listed twice; read_record() skips a record that is no longer evStateToBeParsed.
void task::set_due(netlist_table::value_type& entry, netlist::et_state state) {
    entry.second.set_state(state);
    due_.push_back(entry.first);
}

void task::make_reference(ast::node* statement, ast::node* target) {
    // A statement node that is its own target would make the tree refer to itself.
    if (statement == nullptr || statement == target) {
        return;
    }
    made_references_ = true;
    // Set even when there is no target: read_record() gives a record anchored at such a node its
    // own container under the root, and add_include_section() tests the type to avoid referring
    // twice.
    statement->set_type(ast::evReferenceContainer);
    if (target == nullptr) {
        return; // the first inclusion's record has no node yet: nothing to refer to
    }
    // A reference container's list holds the nodes it refers to without owning them; pushing
    // directly never deletes the target, even when the list cannot grow.
    statement->create_meta_children(1).push_back(target);
}

bool task::add_netlist(std::string const& path_specification) {
    auto [ok, record] = get_netlist_from_path(path_specification, "");
    if (!ok) {
        return false;
    }
    insert_record(record);
    return true;
}

bool task::add_netlist(std::string const& path_specification, std::string const& parser) {
    auto [ok, record] = get_netlist_from_path(path_specification, "");
    if (!ok) {
        return false;
    }
    // Set after detection, so it overrides both prefix and extension. The parser is no part of the
    // unique name: if the file is already registered, the first record's parser stays.
    record.set_parser(parser);
    insert_record(record);
    return true;
}

// Unlike a repeated file, a repeated name is an error here: insert_record() keeps the first
// record, so this text would be dropped.
bool task::add_netlist_string(std::string const& text, std::string const& name,
                              std::string const& parser) {
    netlist record(name, parser);
    record.set_text(text);
    record.set_source(netlist::evSourceString);
    // Texts have no real path: each is known by its own name.
    record.set_unique_name("string(" + osprey::utils::string::escape_string(record.get_path()) +
                           ")");
    if (!insert_record(record).second) {
        detail::send(nsErrorChannel, "PARSER-31", name);
        return false;
    }
    return true;
}

// A new record keeps node as the place where read_record() adds the parsed content; for a known
// file, node becomes a reference to the first inclusion's node.
bool task::add_include(std::string const& path_specification, std::string const& parser,
                       ast::node* node) {
    auto [ok, record] = get_netlist_from_path(path_specification, parser);
    if (!ok) {
        return false;
    }
    record.set_type(netlist::evTypeInclude);
    record.set_node(node);
    auto [existing, inserted] = insert_record(record);
    if (!inserted) {
        make_reference(node, existing->second.get_node());
        if (existing->second.get_state() == netlist::evStateSeenButNotParsed) {
            set_due(*existing, netlist::evStateToBeParsed);
        }
    }
    return true;
}

// A new record stays on seen_ until sweep() finds that a queued netlist reaches it through the
// graph, or until another include asks for it.
bool task::add_but_dont_parse_include(std::string const& path_specification,
                                      std::string const& parser, ast::node* node) {
    auto [ok, record] = get_netlist_from_path(path_specification, parser);
    if (!ok) {
        return false;
    }
    record.set_type(netlist::evTypeInclude);
    record.set_node(node);
    record.set_state(netlist::evStateSeenButNotParsed);
    auto [existing, inserted] = insert_record(record);
    if (!inserted) {
        make_reference(node, existing->second.get_node());
        if (existing->second.get_state() == netlist::evStateSeenButNotParsed) {
            set_due(*existing, netlist::evStateToBeParsed);
        }
    }
    return true;
}

bool task::add_include_section(std::string const& path_specification, std::string const& section,
                               std::string const& parser, ast::node* node) {
    auto [ok, record] = get_netlist_from_path(path_specification, parser);
    if (!ok) {
        return false;
    }
    netlist file = record;
    file.set_type(netlist::evTypeInclude);
    file.set_node(node);
    file.set_state(netlist::evStateToBeParsed);
    file.set_section("");
    netlist part = file;
    // File and section share the real path and differ only in the section, which gives them
    // separate keys.
    part.set_section(section);
    part.set_state(netlist::evStateParsed);

    {
        auto [existing, inserted] = insert_record(file);
        if (inserted) {
            // First inclusion of the file: sweep() holds the section back until the file is
            // parsed, as only then does the graph know the includes inside that section.
            part.set_state(netlist::evStateWaitingOnParent);
        } else {
            // The file is read (or was read) under its first include; this one refers to it.
            make_reference(node, existing->second.get_node());
            part.set_node(existing->second.get_node());
        }
    }
    auto [existing, inserted] = insert_record(part);
    if (!inserted) {
        // The file step above may already have made node a reference; a second call would push a
        // second target.
        if (node != nullptr && node->get_type() != ast::evReferenceContainer) {
            make_reference(node, existing->second.get_node());
        }
        if (existing->second.get_state() == netlist::evStateSeenButNotParsed) {
            set_due(*existing, netlist::evStateWaitingOnParent);
        }
        schedule_section_includes(record.get_path(), section, nullptr);
    }
    return true;
}

// Both records are only noted when new. Once the graph reaches the section, promote_reached()
// makes it wait on its file, and sweep() then makes a file that is still only noted due.
bool task::add_but_dont_parse_include_section(std::string const& path_specification,
                                              std::string const& section, std::string const& parser,
                                              ast::node* node) {
    auto [ok, record] = get_netlist_from_path(path_specification, parser);
    if (!ok) {
        return false;
    }
    netlist file = record;
    file.set_type(netlist::evTypeInclude);
    file.set_node(node);
    file.set_state(netlist::evStateSeenButNotParsed);
    file.set_section("");
    netlist part = file;
    part.set_section(section);

    {
        auto [existing, inserted] = insert_record(file);
        if (!inserted) {
            make_reference(node, existing->second.get_node());
            part.set_node(existing->second.get_node());
        }
    }
    auto [existing, inserted] = insert_record(part);
    if (!inserted && node != nullptr && node->get_type() != ast::evReferenceContainer) {
        make_reference(node, existing->second.get_node());
    }
    return true;
}

bool task::add_include_string(std::string const& text, std::string const& name, std::uint64_t line,
                              std::string const& parser, ast::node* node) {
    netlist record(name, parser, node);
    record.set_text(text);
    record.set_type(netlist::evTypeInclude);
    record.set_source(netlist::evSourceString);
    record.set_unique_name(name + ":" + std::to_string(line));
    insert_record(record);
    return true;
}

// Touches only includes that are still just noted, so one already due or read is not scheduled
// again. With to_read the running sweep reads them as well; without it they wait in due_ for a
// later one.
void task::schedule_section_includes(std::string const& path, std::string const& section,
                                     std::vector<std::string>* to_read) {
    for (include const& inc : tree_.get_dependencies(path, section)) {
        auto found = netlists_.find(inc.get_unique_name());
        if (found != netlists_.end() &&
            found->second.get_state() == netlist::evStateSeenButNotParsed) {
            set_due(*found, netlist::evStateToBeParsed);
            if (to_read != nullptr) {
                to_read->push_back(found->first);
            }
        }
    }
}

void task::add_include_dir(std::string const& directory) {
    // With start directory "/work", "a/../inc/" becomes "/work/inc/" here and "/work/inc" below;
    // the size test keeps a lone "/" whole.
    std::string dir = fs::path(absolute_from_start(directory)).lexically_normal().generic_string();
    if (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back(); // "inc/" and "inc" are one directory
    }
    for (auto const& known : include_dirs_) {
        if (known == dir) {
            return;
        }
    }
    std::error_code ec;
    if (!fs::exists(dir, ec) || ec) {
        detail::send(nsWarnChannel, "PARSER-29", dir);
        return;
    }
    // Appended, so directories keep the order in which they were given; a lookup takes the first
    // one that has the file.
    include_dirs_.push_back(dir);
}

// The pointer stays valid while records are added, but not once the record is withdrawn after a
// failed read or removed by clear().
netlist const* task::find_netlist(std::string const& unique_name) const {
    auto found = netlists_.find(unique_name);
    return found == netlists_.end() ? nullptr : &found->second;
}

// The include directories and the init directory stay, so netlists added afterwards are looked up
// as before.
void task::clear() {
    netlists_.clear();
    tree_.clear();
    due_.clear();
    seen_.clear();
    record_visits_ = 0;
    made_references_ = false;
}

std::uint64_t task::get_sweep_visits() const {
    return record_visits_ + tree_.get_search_visits();
}

// An estimate: it leaves out the table's own overhead and the syntax-tree nodes that the records
// point to.
std::uint64_t task::get_mem_usage() const {
    std::uint64_t bytes = sizeof(task);
    for (auto const& [key, record] : netlists_) {
        bytes += sizeof(netlist_table::value_type) + key.capacity() + record.get_text_capacity();
    }
    for (auto const* list : {&due_, &seen_}) {
        // Unused slots count as well, while the loop below adds the characters of the keys
        // actually listed.
        bytes += list->capacity() * sizeof(std::string);
        for (auto const& key : *list) {
            bytes += key.capacity();
        }
    }
    bytes += tree_.get_mem_usage();
    for (auto const& dir : include_dirs_) {
        bytes += sizeof(std::string) + dir.capacity();
    }
    return bytes + init_dir_.capacity();
}

} // namespace granite::parser
