// The sweeps of a parse task: reading every record that is due, with the dialect parser its
// name selects, until a sweep changes nothing; then the include-cycle check.
#include "granite/parser/task.h"

#include "file_check.h"
#include "granite/parser/channels.h"
#include "granite/parser/framework.h"
#include "granite/parser/parser_base.h"
#include "messages.h"

#include <granite/ast/node.h>
#include <granite/ast/node_pool.h>
#include <osprey/exception/signal_stack.h>
#include <osprey/output/packet.h>
#include <osprey/output/proxy.h>

#include <exception>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace fs = std::filesystem;

namespace granite::parser {

namespace {

// Restores the task's registration list when a read ends, however it ends.
class registration_scope {
public:
    registration_scope(std::vector<std::string>*& slot, std::vector<std::string>* list)
        : slot_(slot), saved_(slot) {
        slot_ = list;
    }
    registration_scope(registration_scope const&) = delete;
    registration_scope& operator=(registration_scope const&) = delete;
    ~registration_scope() { slot_ = saved_; }

private:
    std::vector<std::string>*& slot_;
    std::vector<std::string>* saved_;
};

// Whether a file record can still be read: the reason is reported when it cannot.
bool file_still_readable(std::string const& path) {
    std::error_code ec;
    fs::file_status const status = fs::status(path, ec);
    if (ec || status.type() == fs::file_type::not_found) {
        detail::send(nsErrorChannel, "PARSER-15", path);
        return false;
    }
    if (fs::is_directory(status)) {
        detail::send(nsErrorChannel, "PARSER-16", path);
        return false;
    }
    if (!fs::is_regular_file(status)) {
        detail::send(nsErrorChannel, "PARSER-19", path);
        return false;
    }
    if (!detail::can_read(path)) {
        detail::send(nsErrorChannel, "PARSER-23", path);
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<ast::node> task::parse() {
    // The tree's nodes, locations and texts come from one pool, which goes with the tree.
    ast::node_pool::scope const pool;
    auto root = std::make_unique<ast::node>(ast::evRootContainer, "AST_ROOT");
    bool ok = true;
    while (sweep(*root, ok)) {
    }

    if (ok) {
        ok = check_sections();
    }
    bool const cycles = ok && !tree_.get_cycles().empty();
    if (ok && !cycles) {
        return root;
    }
    root.reset();
    // The records' nodes went with the tree.
    for (auto& entry : netlists_) {
        entry.second.set_node(nullptr);
    }
    if (cycles) {
        report_cycles();
    }
    return nullptr;
}

bool task::sweep(ast::node& root, bool& ok) {
    bool changed = false;
    std::vector<std::string> to_read;

    // Only records listed since the last sweep can be due; a section still waiting on its file
    // stays listed, unless the file failed (then it waits for ever).
    std::vector<std::string> listed;
    listed.swap(due_);
    for (auto const& key : listed) {
        ++record_visits_;
        auto entry = netlists_.find(key);
        if (entry == netlists_.end()) {
            continue; // withdrawn
        }
        netlist& record = entry->second;
        switch (record.get_state()) {
        case netlist::evStateToBeParsed:
            to_read.push_back(key);
            changed = true;
            break;
        case netlist::evStateParsing:
            // Only a read that never finished leaves this state; it counts as failed, so that
            // a later parse ends.
            record.set_state(netlist::evStateError);
            ok = false;
            break;
        case netlist::evStateWaitingOnParent: {
            netlist file;
            file.set_path(record.get_path());
            file.set_real_path(record.get_real_path());
            auto parent = netlists_.find(file.get_unique_name());
            if (parent == netlists_.end()) {
                due_.push_back(key);
                break;
            }
            if (parent->second.get_state() == netlist::evStateSeenButNotParsed) {
                set_due(*parent, netlist::evStateToBeParsed);
                to_read.push_back(parent->first);
                due_.push_back(key);
                changed = true;
            } else if (parent->second.get_state() == netlist::evStateParsed) {
                schedule_section_includes(record.get_path(), record.get_section(), &to_read);
                record.set_state(netlist::evStateParsed);
                changed = true;
            } else if (parent->second.get_state() != netlist::evStateError) {
                due_.push_back(key);
            }
            break;
        }
        default:
            break;
        }
    }

    for (auto const& key : to_read) {
        read_record(key, root, ok);
    }

    // What a queued netlist reaches through the graph is read, also when it was first seen
    // inside a section: the includes newly reached, and the records first seen since the last
    // sweep whose include was reached before.
    for (include const& inc : tree_.take_newly_reached()) {
        changed = promote_reached(inc.get_unique_name()) || changed;
    }
    std::vector<std::string> seen;
    seen.swap(seen_);
    for (auto const& key : seen) {
        ++record_visits_;
        if (tree_.is_reached(key)) {
            changed = promote_reached(key) || changed;
        }
    }
    return changed;
}

bool task::promote_reached(std::string const& key) {
    ++record_visits_;
    auto found = netlists_.find(key);
    if (found == netlists_.end() || found->second.get_state() != netlist::evStateSeenButNotParsed) {
        return false;
    }
    set_due(*found, found->second.get_section().empty() ? netlist::evStateToBeParsed
                                                        : netlist::evStateWaitingOnParent);
    return true;
}

bool task::check_sections() const {
    // A section that its file, once read, never opened would otherwise pass as an empty one.
    bool ok = true;
    for (auto const& [key, record] : netlists_) {
        if (record.get_section().empty() || record.get_state() != netlist::evStateParsed) {
            continue;
        }
        netlist file;
        file.set_path(record.get_path());
        file.set_real_path(record.get_real_path());
        auto const parent = netlists_.find(file.get_unique_name());
        if (parent == netlists_.end() || parent->second.get_state() != netlist::evStateParsed) {
            continue;
        }
        include const whole(record.get_path());
        if (!tree_.has_dependency(whole, include(record.get_path(), record.get_section()))) {
            detail::send(nsErrorChannel, "PARSER-33", record.get_section(), record.get_path());
            ok = false;
        }
    }
    return ok;
}

void task::read_record(std::string const& key, ast::node& root, bool& ok) {
    auto found = netlists_.find(key);
    // A record listed twice in one sweep is read once.
    if (found == netlists_.end() || found->second.get_state() != netlist::evStateToBeParsed) {
        return;
    }
    // Stays valid while the parser inserts records: the table's elements never move.
    netlist& record = found->second;
    bool const queued = record.get_type() == netlist::evTypeNetlist;

    std::unique_ptr<parser_base> parser;
    auto const* make = framework::instance().load_factory(record.get_parser());
    if (make == nullptr) {
        std::cout << "ERROR: Parser " << record.get_parser() << " not registered!!!" << std::endl;
    } else {
        try {
            parser.reset((*make)());
        } catch (std::exception const& e) {
            detail::send(nsErrorChannel, "PARSER-30", record.get_parser(), record.get_path(),
                         e.what());
        }
    }
    if (!parser) {
        detail::send(nsErrorChannel, "PARSER-10", record.get_parser(), record.get_path());
        record.set_state(netlist::evStateError);
        if (queued) {
            ok = false; // a netlist the user asked for is missing from the result
        }
        return;
    }

    ast::node* language = nullptr;
    ast::node* anchor = record.get_node();
    if (anchor == nullptr || anchor->get_type() == ast::evReferenceContainer) {
        ast::node* container = root.add_child(ast::evNetlistContainer, record.get_path());
        language = container->add_child(ast::evLanguage, record.get_parser());
        record.set_node(language);
    } else {
        language = anchor->add_child(ast::evLanguage, record.get_parser());
    }
    parser->set_ast_node(language);
    parser->set_task(this);
    if (record.get_type() == netlist::evTypeInclude) {
        parser->set_file_is_include(true);
    }
    parser->set_protected_text(record.is_protected_text());
    // Listed, so that a read that never finishes is found by the next sweep.
    set_due(*found, netlist::evStateParsing);

    bool result = false;
    std::vector<std::string> registered;
    {
        registration_scope const scope(registered_, &registered);
        try {
            if (record.get_source() == netlist::evSourceFile) {
                if (!file_still_readable(record.get_path())) {
                    record.set_state(netlist::evStateError);
                    ok = false;
                    return;
                }
                result = parser->parse_file(record.get_path());
            } else {
                result = parser->parse_string(record.get_text(), record.get_path());
            }
        } catch (osprey::exception::os_signal const&) {
            // An interrupt: the parse of every file ends here, and the run with it.
            throw;
        } catch (std::exception const& e) {
            // The text of a decrypted netlist may be quoted in the exception: keep it out.
            std::string const why = record.is_protected_text()
                                        ? std::string("(withheld: encrypted netlist)")
                                        : e.what();
            detail::send(nsErrorChannel, "PARSER-30", record.get_parser(), record.get_path(), why);
            result = false;
        } catch (...) {
            detail::send(nsErrorChannel, "PARSER-30", record.get_parser(), record.get_path(),
                         std::string("unknown exception"));
            result = false;
        }
    }
    parser.reset();

    if (record.is_protected_text()) {
        record.wipe_text();
    }
    if (result) {
        record.set_state(netlist::evStateParsed);
        return;
    }
    record.set_state(netlist::evStateError);
    ok = false;
    // The failed parse may have deleted statements whose anchors it registered (error
    // recovery): withdraw what it added, unread, before anything touches those nodes.
    for (auto const& added : registered) {
        netlists_.erase(added);
    }
}

void task::report_cycles() const {
    osprey::output::proxy const errors(nsErrorChannel);
    for (auto const& [including, included] : tree_.get_cycles()) {
        errors.do_named_packet("PARSER-11");
        for (include const& inc : tree_.get_shortest_path(included, including)) {
            errors.do_packet(osprey::output::packet("  %1%", inc));
        }
        errors.do_packet(osprey::output::packet("  %1%", included));
    }
}

} // namespace granite::parser
