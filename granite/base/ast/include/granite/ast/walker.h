// The parse-tree walker: walks a tree depth first and calls the callbacks registered for each
// node's type.
//
//   granite::ast::walker w;
//   w.register_event_callback(granite::ast::evSubcircuit, [](boost::any& n, boost::any& dir,
//                                                             boost::any& language) { ... });
//   w.skip_set.insert(granite::ast::evSubcircuit); // do not enter subcircuit bodies
//   w.walk_hierarchy(root);
//
// Every callback gets three values: the node (granite::ast::node*), the netlist directory
// (std::string: the directory of the innermost enclosing netlist or include file) and the
// language name (std::string: the value of the innermost enclosing evLanguage node).
//
// For each node, real_walk_hierarchy
//  1. takes the directory from an evNetlistContainer or evIncludeContainer with a non-empty
//     value (the parent directory of that path; "/" and "\" both separate; empty when the path
//     has no directory part), and the language from an evLanguage node; otherwise both as given;
//  2. unless the skip flag is set, and when the restriction allows the type, fires
//     pre_callbacks[type], pre_callbacks[evAnyNode], callbacks[type], callbacks[evAnyNode];
//  3. stops there when the type is in skip_set (not tested when the skip flag is set);
//  4. for an evIncludeContainer with an evNamedValue "section" child (the last one counts),
//     walks the section that find_section gives (section_lookup.h), or sends "PARSER-13"
//     (section, file) on "granite/parser/error" when there is none; without a section child it
//     walks the first child, the anchor netlist;
//  5. for any other node, walks the children in order with the skip flag clear, passing over
//     children of type evSectionContainer (reached only through an include that names them).
// Exceptions from callbacks pass through unchanged. Callbacks run on the calling thread, in tree
// order. A callback may append children to the node it is called for; they are walked too.
// The walk keeps its own stack, so a tree may be as deep as its text is long.
#pragma once

#include "granite/ast/export.h"
#include "granite/ast/node_type.h"

#include <boost/any.hpp>
#include <boost/function.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/signals2/dummy_mutex.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/signals2/signal_type.hpp>

#include <array>
#include <bitset>
#include <cstddef>
#include <deque>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace granite::ast {

class node;

// The callbacks of one node type, called in connection order. A walk fires one of these at
// nearly every node, so it calls its callbacks directly rather than through a signal's locked
// slot iteration; each callback still has a boost::signals2 connection, and a disconnected one
// is no longer called. Single-threaded, like the walk. A callback connected while the list
// fires is called from the next firing on.
class GRANITE_AST_API callback_list {
public:
    using callback_signature = void(boost::any&, boost::any&, boost::any&);
    using callback_type = boost::function<callback_signature>;

    callback_list() = default;
    callback_list(callback_list const&) = delete;
    callback_list& operator=(callback_list const&) = delete;
    ~callback_list(); // disconnects every callback

    // Connects the callback after the others.
    boost::signals2::connection connect(callback_type const& callback);
    // Calls the connected callbacks in order; exceptions pass through.
    void operator()(boost::any& a, boost::any& b, boost::any& c) const;
    [[nodiscard]] bool empty() const;
    [[nodiscard]] std::size_t num_slots() const;

private:
    using anchor_type = boost::signals2::signal_type<
        void(), boost::signals2::keywords::mutex_type<boost::signals2::dummy_mutex>>::type;
    struct entry {
        boost::signals2::connection connection;
        callback_type callback;
    };
    anchor_type anchor_;        // owns the connections' bodies; never fired
    std::deque<entry> entries_; // a deque: connecting during a firing moves no callback
};

// A set of node types, used as a std::set<et_node_type> (insert, count, erase, size, order),
// with one bit per named type: a walk asks it at every node. Other values of the 16-bit type
// (a node may carry any) are kept in a std::set beside the bits.
class GRANITE_AST_API type_set {
public:
    type_set() = default;
    type_set(std::initializer_list<et_node_type> types);

    // True when the type was not there.
    bool insert(et_node_type type);
    // The number removed (0 or 1).
    std::size_t erase(et_node_type type);
    void clear();
    [[nodiscard]] std::size_t count(et_node_type type) const {
        return type < csNodeTypeCount ? (bits_.test(type) ? 1 : 0) : others_.count(type);
    }
    [[nodiscard]] std::size_t size() const { return bits_.count() + others_.size(); }
    // Without counting the bits: a walk asks at every node.
    [[nodiscard]] bool empty() const { return bits_.none() && others_.empty(); }
    // The members in ascending order.
    [[nodiscard]] std::set<et_node_type> members() const;

    friend bool operator==(type_set const& a, type_set const& b) {
        return a.bits_ == b.bits_ && a.others_ == b.others_;
    }
    friend bool operator==(type_set const& a, std::set<et_node_type> const& b) {
        return a.members() == b;
    }

private:
    std::bitset<csNodeTypeCount> bits_;
    std::set<et_node_type> others_;
};

// "{evIgnoreNode, evInstance}": the members' names in ascending order.
GRANITE_AST_API std::ostream& operator<<(std::ostream& os, type_set const& types);

// Node type -> signal, used as a std::unordered_map<et_node_type, std::unique_ptr<callback_list>>
// (operator[] makes an empty slot that counts as an entry; empty, size), with the named types'
// slots in place: a walk looks up two of them at every node. The signals are held by pointer so
// that a callback registering another type during a walk does not move the signal firing.
class GRANITE_AST_API callback_table {
public:
    callback_table() = default;
    callback_table(callback_table const&) = delete;
    callback_table& operator=(callback_table const&) = delete;
    ~callback_table();

    std::unique_ptr<callback_list>& operator[](et_node_type type);
    // The signal of the type, or null (no slot, or an empty one).
    [[nodiscard]] callback_list* find(et_node_type type) const {
        return type < csNodeTypeCount ? named_[type].get() : find_other(type);
    }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] std::size_t size() const { return size_; }

private:
    [[nodiscard]] callback_list* find_other(et_node_type type) const;

    std::array<std::unique_ptr<callback_list>, csNodeTypeCount> named_;
    std::bitset<csNodeTypeCount> made_; // the named slots asked for
    std::map<et_node_type, std::unique_ptr<callback_list>> others_;
    std::size_t size_ = 0;
};

class GRANITE_AST_API walker {
public:
    using callback_signature = callback_list::callback_signature;
    using callback_type = callback_list::callback_type;
    using signal_type = callback_list;
    // Node type -> signal, created on first registration.
    using table_type = callback_table;

    walker();
    walker(walker const&) = delete;
    walker& operator=(walker const&) = delete;
    ~walker(); // destroys the signals, which disconnects every callback

    // Connects the callback at the back of the signal for the type (callbacks of one type run
    // in registration order). The connection may be dropped; the callback stays connected for
    // the life of the walker.
    boost::signals2::connection register_event_callback(et_node_type const& type,
                                                        callback_type callback);

    // real_walk_hierarchy(root, "", "", skip_root); a null root walks nothing.
    void walk_hierarchy(node* root);

    // Walks the subtree of n with the directory and language in force there; skip leaves out
    // n's own callbacks and skip-set test, not its children.
    void real_walk_hierarchy(node* n, std::string const& directory, std::string const& language,
                             bool skip);

    // Fired before callbacks for the same node; filled directly by walkers that need it.
    table_type pre_callbacks;
    // Filled by register_event_callback.
    table_type callbacks;
    // Types whose children are not entered (after the node's own callbacks).
    type_set skip_set;
    // When set, only nodes whose type is in restriction_set fire callbacks.
    bool restricted = false;
    type_set restriction_set;
    // When set, a walk started by walk_hierarchy fires nothing for its start node. Nested
    // walkers set it so that they are not called again for the statement they were given.
    bool skip_root = false;
    // Statements deleted once handled: a node of one of these types that the walk stops at
    // (its type is in skip_set) and that is a statement of a netlist or an include (a child of
    // an evLanguage node) is taken out of its list, which keeps a null in its place, and
    // deleted after its callbacks; its pool is drained (node_pool::drain), so that a large
    // netlist's tree goes while the walk builds from it. For a walk whose callbacks keep no
    // pointer into those statements, over a tree that is deleted after it and in which no
    // reference container refers to statements (an include read twice).
    type_set release_set;
    // Statements deleted so (tests and reports).
    std::uint64_t released = 0;

private:
    struct walk_buffers;
    // Fires pre_callbacks[type], pre_callbacks[evAnyNode], callbacks[type], callbacks[evAnyNode].
    // The values are the walk's, set for the node before the first callback.
    void fire_all(et_node_type type, node* here, std::string const& directory,
                  std::string const& language, std::array<boost::any, 3>& values) const;
    // What an include walks in its place: the named section, or the anchor netlist; null (after
    // "PARSER-13") when the named section does not exist, or when the include is empty.
    node* include_target(node* include);
    // Deletes the statement when it is the child before `next` of an evLanguage parent.
    void release_statement(node* parent, std::size_t next, node* statement);

    std::unique_ptr<walk_buffers> spare_; // the stacks of the last walk, for the next one
};

// The parent directory of a file path as the walker computes it.
[[nodiscard]] GRANITE_AST_API std::string netlist_directory(std::string const& path);

} // namespace granite::ast
