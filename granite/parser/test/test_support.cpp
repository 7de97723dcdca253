/*
 * Gives parser tests a simple dialect, a record of the messages sent and files to work on. After
 * the dialects are registered, each parse call ends in one routine that logs the call, builds tree
 * nodes line by line and passes includes to the base class with an empty anchor node. Tests can
 * then flatten the tree to its string values or query the messages. The record of parse calls is
 * shared by all line parsers, so registration empties it.
 */
#include "test_support.h"

#include <granite/ast/node.h>
#include <granite/parser/info_netlist.h>
#include <osprey/event/transmitter.h>
#include <osprey/output/packet.h>

#include <boost/any.hpp>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace granite::parser::testing {

message_log::message_log() {
    for (char const* channel : {"granite/parser/info", "granite/parser/warn",
                                "granite/parser/error", "granite/parser/warning", "osprey/error"}) {
        std::string const name = channel;
        connections_.push_back(osprey::event::connect(name, [this, name](boost::any& a) {
            message m;
            m.channel = name;
            // This form of any_cast gives null on a type mismatch instead of throwing, so a value
            // that is neither packet nor string still leaves a message with only its channel. Only
            // copied strings are kept, never the packet pointer.
            if (auto const* const* p = boost::any_cast<osprey::output::packet const*>(&a)) {
                m.id = (*p)->get_format_name();
                m.text = (*p)->to_string();
                if (auto const* payload = (*p)->get_payload()) {
                    for (std::size_t i = 0; i < payload->get_arg_count(); ++i) {
                        m.args.push_back(payload->arg_text(i));
                    }
                }
            } else if (auto const* s = boost::any_cast<std::string>(&a)) {
                m.text = *s;
            }
            messages_.push_back(std::move(m));
        }));
    }
}

// A plain boost connection stays connected when destroyed, and the handlers hold this object's
// address, so a later event would call into a dead log.
message_log::~message_log() {
    for (auto& c : connections_) {
        c.disconnect();
    }
}

// Returns copies in arrival order. An empty id selects unnamed packets and plain-string messages
// alike.
std::vector<message> message_log::with_id(std::string const& id) const {
    std::vector<message> out;
    for (auto const& m : messages_) {
        if (m.id == id) {
            out.push_back(m);
        }
    }
    return out;
}

std::vector<message> message_log::on_channel(std::string const& channel) const {
    std::vector<message> out;
    for (auto const& m : messages_) {
        if (m.channel == channel) {
            out.push_back(m);
        }
    }
    return out;
}

// One list for the whole process, made on first use, so entries outlive the parser that added
// them.
std::vector<read_entry>& line_parser::log() {
    static std::vector<read_entry> entries;
    return entries;
}

bool line_parser::parse_file(std::string const& path) {
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    std::stringstream text;
    // An empty file sets the fail state of this stream, as nothing is inserted, but str() still
    // gives "" and the parse runs over no lines.
    text << in.rdbuf();
    return run(text.str(), path);
}

bool line_parser::parse_string(std::string const& text) {
    return run(text, "string stream");
}

bool line_parser::parse_string(std::string const& text, std::string const& name) {
    return run(text, name);
}

bool line_parser::run(std::string const& text, std::string const& name) {
    // Logged before the checks below, so a refused or throwing call is recorded too.
    log().push_back({dialect_, name, file_is_include(), is_protected_text(), trace_lexer_enabled(),
                     trace_parser_enabled()});
    if (get_ast_node() == nullptr || get_task() == nullptr) {
        return false;
    }
    set_parsing_file(name);
    ast::node* section = nullptr;
    bool ok = true;
    std::istringstream lines(text);
    std::string line;
    std::uint64_t number = 0;
    while (std::getline(lines, line)) {
        // Counted before blank and comment lines are skipped, so number stays the line's position
        // in the text.
        ++number;
        std::istringstream words(line);
        std::string command;
        words >> command;
        std::string rest;
        // Drops blanks before the argument but keeps inner ones: "text  a  b" gives "a  b".
        // Without an argument rest stays empty.
        std::getline(words >> std::ws, rest);
        if (command.empty() || command[0] == '#') {
            continue;
        }
        info_netlist const where_written(name, number, number, 1, line.size() + 1);
        std::string const location = where_written.format_info();
        ast::node* parent = section != nullptr ? section : get_ast_node();

        // The include container holds the empty anchor the task fills, then the parameters.
        auto const make_include = [&](ast::node* holder, std::string const& path) {
            ast::node* container = holder->add_child(ast::evIncludeContainer, path);
            container->set_parser_info(where_written.copy());
            container->add_child(ast::evNetlistContainer, "");
            return container;
        };

        if (command == "text") {
            parent->add_child(ast::evStringValue, rest);
        } else if (command == "include") {
            std::string const path = resolve_path(rest);
            // The call stands left of && so that the include is registered even after an earlier
            // statement failed. Child 0 is the anchor, which make_include adds before anything
            // else.
            ok = add_include(path, dialect_, (*make_include(parent, path))[0]) && ok;
        } else if (command == "lib") {
            std::istringstream parts(rest);
            std::string file;
            std::string name_of_section;
            parts >> file >> name_of_section;
            std::string const path = resolve_path(file);
            ast::node* container = make_include(parent, path);
            container->add_named_value("section", ast::evStringValue, name_of_section);
            ok = add_include_section(path, name_of_section, dialect_, (*container)[0]) && ok;
        } else if (command == "section") {
            start_parsing_section(rest, location);
            // Added to the root, not to parent, so sections do not nest: a second "section"
            // without "endsection" simply becomes the new target.
            section = get_ast_node()->add_child(ast::evSectionContainer, rest);
        } else if (command == "endsection") {
            if (rest.empty()) {
                stop_parsing_section();
            } else {
                stop_parsing_section(rest, location);
            }
            section = nullptr;
        } else if (command == "inline") {
            ast::node* container = parent->add_child(ast::evIncludeContainer, name);
            ast::node* anchor = container->add_child(ast::evNetlistContainer, "");
            // A netlist of one statement in the same dialect: "inline a b" is parsed as "text a
            // b".
            add_include_string("text " + rest + "\n", name, number, dialect_, anchor);
        } else if (command == "discard") {
            // Error recovery drops the statement with its anchor after the include was registered.
            std::string const path = resolve_path(rest);
            // Never attached to the tree, so this pointer is the sole owner and reset() can delete
            // the statement once add_include has received the anchor's address.
            auto statement = std::make_unique<ast::node>(ast::evIncludeContainer, path);
            ast::node* anchor = statement->add_child(ast::evNetlistContainer, "");
            (void)add_include(path, dialect_, anchor);
            statement.reset();
            ok = false;
        } else if (command == "fail") {
            ok = false;
        } else if (command == "throw") {
            throw std::runtime_error("line dialect: asked to throw");
        } else {
            ok = false;
        }
    }
    return ok;
}

void register_test_dialects() {
    framework::shutdown();
    auto& registry = framework::instance();
    registry.register_parser("line", [] { return new line_parser("line"); });
    registry.register_parser("alt", [] { return new line_parser("alt"); });
    registry.register_parser("nullp", []() -> parser_base* { return nullptr; });
    registry.register_extension("ln", "line");
    registry.register_extension(".alt", "alt");
    line_parser::log().clear();
}

temp_dir::temp_dir() {
    std::string pattern = (fs::temp_directory_path() / "granite_parser_test_XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so pattern must be writable and holds the real name
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary directory");
    }
    // Canonical, so that expected paths compare equal to the task's real paths.
    path_ = fs::canonical(pattern);
    fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
}

temp_dir::~temp_dir() {
    std::error_code ec;
    // A directory is visited before its contents, so the owner rights added here let the next
    // increment enter it.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Setting permissions follows links, so it would change a link's target, possibly outside
        // this directory.
        if (!it->is_symlink()) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::remove_all(path_, ec);
}

std::string temp_dir::operator/(std::string const& relative) const {
    // The argument must not start with a slash: joining an absolute path discards path_.
    return (path_ / relative).generic_string();
}

void temp_dir::write(std::string const& relative, std::string const& content) const {
    fs::path const p = path_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p);
    out << content;
}

void copy_fixture_tree(temp_dir const& dir) {
    // Copies what is inside "tree", not the directory itself. Throws if a file to be copied
    // already exists.
    fs::copy(fs::path(OSPREY_TEST_SOURCE_DIR) / "data" / "tree", dir.path(),
             fs::copy_options::recursive);
}

namespace {

// Depth first with an explicit stack: trees of long include chains are deep.
void collect(ast::node const& tree, std::vector<std::string>& out) {
    std::vector<ast::node const*> pending{&tree};
    while (!pending.empty()) {
        ast::node const* n = pending.back();
        pending.pop_back();
        if (n->get_type() == ast::evStringValue) {
            out.push_back(n->get_value());
        }
        if (n->get_type() == ast::evReferenceContainer || !n->has_children()) {
            continue;
        }
        auto const& children = n->get_children();
        // Pushed in reverse because the last one in is popped first: children A, B go in as B, A,
        // and A is visited first.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

} // namespace

std::vector<std::string> texts_of(ast::node const& tree) {
    std::vector<std::string> out;
    collect(tree, out);
    return out;
}

// On false, f was not called. f must not throw: an exception leaving a thread's function ends the
// process.
bool run_without_read_override(std::function<void()> const& f) {
    bool dropped = false;
    // Capabilities belong to the thread: the test's other threads keep theirs.
    std::thread worker([&] {
        // Version 3 spreads the capability bits over two 32-bit words, hence the array; pid 0
        // means the calling thread.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0) {
            return;
        }
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
            // CAP_DAC_READ_SEARCH is 2, so word 0 is masked with ~(1u << 2) and its other bits
            // stay.
            auto const bit = ~(1u << (cap % 32));
            data[cap / 32].effective &= bit;
            data[cap / 32].permitted &= bit;
            data[cap / 32].inheritable &= bit;
        }
        if (::syscall(SYS_capset, &header, data) != 0) {
            return;
        }
        dropped = true;
        f();
    });
    worker.join();
    return dropped;
}

} // namespace granite::parser::testing
