#include "granite/ast/walker.h"

#include "granite/ast/node.h"
#include "granite/ast/node_pool.h"
#include "granite/ast/section_lookup.h"
#include "short_text.h"

#include <osprey/exception/signal_stack.h>
#include <osprey/output/proxy.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <utility>
#include <vector>

namespace granite::ast {

// One step of a walk: a node to enter, or a node whose children are being walked. The directory
// and language are indices into the walk's text stack: a node shares its parent's texts and
// pushes its own only where it changes them (a netlist, an include, a language), so that no node
// copies a string.
struct walker::walk_buffers {
    struct item {
        node* n;
        std::size_t directory;
        std::size_t language;
        bool skip;
        bool entered = false;
        std::size_t next = 0;
        std::size_t texts_pushed = 0; // popped with the item
    };
    std::vector<std::string> texts;
    std::array<boost::any, 3> values; // the callbacks' node, directory and language
    std::vector<item> open;
};

namespace {

void no_action() {}

} // namespace

callback_list::~callback_list() {
    anchor_.disconnect_all_slots();
}

boost::signals2::connection callback_list::connect(callback_type const& callback) {
    // The anchor's slot does nothing: it only gives the callback a connection of the usual type.
    entry made{anchor_.connect(&no_action), callback};
    entries_.push_back(std::move(made));
    return entries_.back().connection;
}

void callback_list::operator()(boost::any& a, boost::any& b, boost::any& c) const {
    // By index, to the count at the start: a callback connected meanwhile waits for the next.
    for (std::size_t i = 0, count = entries_.size(); i < count; ++i) {
        entry const& e = entries_[i];
        if (e.connection.connected()) {
            e.callback(a, b, c);
        }
    }
}

bool callback_list::empty() const {
    return num_slots() == 0;
}

std::size_t callback_list::num_slots() const {
    std::size_t connected = 0;
    for (entry const& e : entries_) {
        connected += e.connection.connected() ? 1 : 0;
    }
    return connected;
}

// ---- type_set -------------------------------------------------------------------------------

type_set::type_set(std::initializer_list<et_node_type> types) {
    for (et_node_type const type : types) {
        insert(type);
    }
}

bool type_set::insert(et_node_type type) {
    if (type < csNodeTypeCount) {
        bool const added = !bits_.test(type);
        bits_.set(type);
        return added;
    }
    return others_.insert(type).second;
}

std::size_t type_set::erase(et_node_type type) {
    if (type < csNodeTypeCount) {
        std::size_t const had = bits_.test(type) ? 1 : 0;
        bits_.reset(type);
        return had;
    }
    return others_.erase(type);
}

void type_set::clear() {
    bits_.reset();
    others_.clear();
}

std::set<et_node_type> type_set::members() const {
    std::set<et_node_type> all(others_);
    for (std::uint16_t t = 0; t < csNodeTypeCount; ++t) {
        if (bits_.test(t)) {
            all.insert(static_cast<et_node_type>(t));
        }
    }
    return all;
}

std::ostream& operator<<(std::ostream& os, type_set const& types) {
    os << '{';
    char const* separator = "";
    for (et_node_type const t : types.members()) {
        os << separator << node::type_to_string(t);
        separator = ", ";
    }
    return os << '}';
}

// ---- callback_table ---------------------------------------------------------------------------

callback_table::~callback_table() = default;

std::unique_ptr<callback_list>& callback_table::operator[](et_node_type type) {
    if (type < csNodeTypeCount) {
        if (!made_.test(type)) {
            made_.set(type);
            ++size_;
        }
        return named_[type];
    }
    auto const [where, added] = others_.try_emplace(type);
    size_ += added ? 1 : 0;
    return where->second;
}

callback_list* callback_table::find_other(et_node_type type) const {
    auto const found = others_.find(type);
    return found != others_.end() ? found->second.get() : nullptr;
}

// ---- walker -----------------------------------------------------------------------------------

walker::walker() : skip_set{evIgnoreNode} {}

walker::~walker() = default;

boost::signals2::connection walker::register_event_callback(et_node_type const& type,
                                                            callback_type callback) {
    auto& slot = callbacks[type];
    if (!slot) {
        slot = std::make_unique<signal_type>();
    }
    return slot->connect(callback);
}

void walker::walk_hierarchy(node* root) {
    if (root != nullptr) {
        real_walk_hierarchy(root, std::string(), std::string(), skip_root);
    }
}

std::string netlist_directory(std::string const& path) {
    std::size_t const last = path.find_last_of("/\\");
    if (last == std::string::npos) {
        return std::string();
    }
    std::size_t end = last;
    while (end > 0 && (path[end - 1] == '/' || path[end - 1] == '\\')) {
        --end;
    }
    return end == 0 ? path.substr(0, 1) : path.substr(0, end);
}

void walker::real_walk_hierarchy(node* n, std::string const& directory, std::string const& language,
                                 bool skip) {
    // Through an explicit stack: a tree may be as deep as its text is long. The stacks are the
    // walker's spare ones, so that the many one-statement walks of a nested walker allocate
    // nothing; a walk started from a callback of this one makes its own.
    std::unique_ptr<walk_buffers> buffers =
        spare_ ? std::move(spare_) : std::make_unique<walk_buffers>();
    struct give_back {
        std::unique_ptr<walk_buffers>& spare;
        std::unique_ptr<walk_buffers>& buffers;
        ~give_back() {
            buffers->open.clear();
            buffers->texts.resize(std::min<std::size_t>(buffers->texts.size(), 2));
            if (!spare) {
                spare = std::move(buffers);
            }
        }
    } const keep{spare_, buffers};
    std::vector<std::string>& texts = buffers->texts;
    texts.resize(2);
    texts[0] = directory;
    texts[1] = language;
    std::array<boost::any, 3>& values = buffers->values;
    std::vector<walk_buffers::item>& open = buffers->open;
    open.push_back({n, 0, 1, skip});
    auto const pop = [&]() {
        texts.resize(texts.size() - open.back().texts_pushed);
        open.pop_back();
    };
    auto const push_text = [&](std::string text) {
        texts.push_back(std::move(text));
        ++open.back().texts_pushed;
        return texts.size() - 1;
    };
    while (!open.empty()) {
        walk_buffers::item& top = open.back();
        if (top.entered) {
            // By index, re-reading the count: a callback may have appended children.
            if (top.next >= top.n->child_count()) {
                pop();
                continue;
            }
            node* child = top.n->child(top.next++);
            if (child != nullptr && child->get_type() != evSectionContainer) {
                open.push_back({child, top.directory, top.language, false});
            }
            continue;
        }
        // An interrupt ends a walk between nodes; whoever started the run ends it.
        osprey::exception::throw_if_stop_requested();
        node* const here = top.n;
        if (here == nullptr) {
            pop();
            continue;
        }
        et_node_type const type = here->get_type();
        std::size_t const here_directory =
            (type == evNetlistContainer || type == evIncludeContainer) && !here->get_value().empty()
                ? push_text(netlist_directory(here->get_value()))
                : top.directory;
        std::size_t const here_language =
            type == evLanguage ? push_text(here->get_value()) : open.back().language;
        if (!open.back().skip) {
            if (!restricted || restriction_set.count(type) != 0) {
                fire_all(type, here, texts[here_directory], texts[here_language], values);
            }
            if (skip_set.count(type) != 0) {
                if (!release_set.empty() && open.size() >= 2 && release_set.count(type) != 0) {
                    walk_buffers::item const& parent = open[open.size() - 2];
                    release_statement(parent.n, parent.next, here);
                }
                pop();
                continue;
            }
        }
        walk_buffers::item& item = open.back(); // callbacks cannot touch the stack, but stay exact
        item.directory = here_directory;
        item.language = here_language;
        if (type == evIncludeContainer) {
            // The include is walked as the node it names, in its place.
            item.n = include_target(here);
            item.skip = false;
            continue;
        }
        item.entered = true;
        item.next = 0;
    }
}

void walker::release_statement(node* parent, std::size_t next, node* statement) {
    // The statement is the child the parent's walk took last.
    if (parent == nullptr || parent->get_type() != evLanguage || next == 0 ||
        parent->child(next - 1) != statement) {
        return;
    }
    node_pool::drain(statement);
    delete parent->take_child(next - 1);
    ++released;
}

namespace {

using text_detail::same_text;

[[gnu::always_inline]] inline bool same_value(node* a, node* b) {
    return a == b;
}

[[gnu::always_inline]] inline bool same_value(std::string const& a, std::string const& b) {
    return same_text(a, b);
}

// Puts the value into the slot, in place when the slot holds one of its type already, so
// that a walk does not allocate the callback values anew at every node. Inline, as is the firing
// it serves: a walk puts three values at every node it fires.
template <class T> [[gnu::always_inline]] inline void put(boost::any& slot, T const& value) {
    if (T* held = boost::any_cast<T>(&slot)) {
        if (!same_value(*held, value)) {
            *held = value;
        }
    } else {
        slot = value;
    }
}

} // namespace

void walker::fire_all(et_node_type type, node* here, std::string const& directory,
                      std::string const& language, std::array<boost::any, 3>& values) const {
    // The values are set only for a node something listens to, and afresh for each node, as
    // a callback may have changed them for the callbacks after it.
    bool set = false;
    auto const fire_one = [&](table_type const& table, et_node_type key)
        __attribute__((always_inline)) {
        signal_type const* const found = table.find(key);
        if (found == nullptr) {
            return;
        }
        if (!set) {
            put(values[0], here);
            put(values[1], directory);
            put(values[2], language);
            set = true;
        }
        (*found)(values[0], values[1], values[2]);
    };
    if (!pre_callbacks.empty()) { // most walks fill only the main table
        fire_one(pre_callbacks, type);
        fire_one(pre_callbacks, evAnyNode);
    }
    fire_one(callbacks, type);
    fire_one(callbacks, evAnyNode);
}

node* walker::include_target(node* include) {
    std::size_t const count = include->child_count();
    if (count == 0) {
        return nullptr;
    }
    node const* section_child = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        node const* child = include->child(i);
        if (child != nullptr && child->get_type() == evNamedValue &&
            child->get_value() == "section" && child->has_children()) {
            section_child = child; // the last one written counts
        }
    }
    if (section_child == nullptr) {
        return include->child(0); // the anchor netlist
    }
    std::string const section = section_child->child(0)->get_value();
    if (node* found = find_section(*include, section)) {
        return found;
    }
    osprey::output::proxy("granite/parser/error")
        .do_named_packet("PARSER-13", section, include->get_value());
    return nullptr;
}

} // namespace granite::ast
