/*
 * Implements a node of a named tree: it owns its child contexts and data blocks in two maps keyed
 * by name and deletes them with itself. Nodes reach their file through get_wavxfile; changes to
 * the tree mark that file as changed, raise its generation and that of the files around it, or do
 * both. Writing runs depth first from commit through write_wavx to properties, blocks and
 * children, and skips what has write_flag cleared. The two walks report the nodes as events.
 */
#include "wavxapi/context.h"

#include "wavxapi/context_registry.h"
#include "wavxapi/data.h"
#include "wavxapi/data_vector.h"
#include "wavxapi/events.h"
#include "wavxapi/utils.h"
#include "wavxapi/wavxfile.h"

#include <algorithm>
#include <atomic>
#include <iostream>

namespace wavxapi {

std::map<std::string, context*> const nsEmptyContextMap;
std::map<std::string, data*> const nsEmptyDataMap;

namespace {

// The counter of create_unique_id("wavx"), shared by every context of the process.
std::atomic<int> nsUniqueId{0};

// Destroys the entry of that name, if any; whether there was one.
template <class Map> bool destroy_entry(Map& entries, std::string const& key) {
    auto it = entries.find(key);
    if (it == entries.end()) {
        return false;
    }
    // The entry leaves the map before the object is destroyed, so the map holds no dangling
    // pointer while the destructor runs.
    auto* held = it->second;
    entries.erase(it);
    delete held;
    return true;
}

} // namespace

context::context() : context("none", "none") {}

context::context(std::string const& context_name) : context(context_name, context_name) {}

// The type starts as "set", the one walk_hierarchy descends into; a derived constructor overwrites
// context_type afterwards, as context_ac does.
context::context(std::string const& context_name, std::string const& context_title)
    : name(context_name), title(context_title), context_type("set") {}

// Deletes the whole subtree, since each child's destructor does the same. The parent's map is not
// told, so a child still listed there has to go through remove_context, or the parent would delete
// it a second time.
context::~context() {
    for (auto& [key, child] : contexts) {
        delete child;
    }
    for (auto& [key, block] : data_items) {
        delete block;
    }
}

context* context::create_context(std::string const& context_name,
                                 std::string const& context_title) {
    return new context(context_name, context_title);
}

void context::free_data() {
    advance_tree_generation();
}

void context::advance_tree_generation() {
    // Climbs from file to file, not node to node: after the own file comes the one that holds that
    // file's parent. With file B hung below a context of file A, a change in B raises both
    // counters.
    for (wavxfile* file = get_wavxfile(); file != nullptr;
         file = file->parent != nullptr ? file->parent->get_wavxfile() : nullptr) {
        ++file->tree_generation;
    }
}

std::uint64_t context::get_tree_generation() {
    wavxfile* file = get_wavxfile();
    return file != nullptr ? file->tree_generation : 0;
}

// Parents are reported before children, and only a "set" passes the walk on. For a set S with an
// "ac" child A the events are context and context:set for S, then context and context:ac for A;
// what lies below A is not visited.
void context::walk_hierarchy(std::any argument) {
    fire_event("context", std::any(this), argument);
    fire_event("context:" + get_context_type(), std::any(this), argument);
    if (get_context_type() == "set") {
        for (auto& [key, child] : contexts) {
            child->walk_hierarchy(argument);
        }
    }
}

// Unlike walk_hierarchy this enters children of every type. The end events come in the reverse
// order of the begin events, so the pairs nest.
void context::walk_full_hierarchy(std::any argument) {
    fire_event("context:begin", std::any(this), argument);
    fire_event("context:begin:" + get_context_type(), std::any(this), argument);
    proplist::walk_full_hierarchy(argument);
    for (auto& [key, child] : contexts) {
        child->walk_full_hierarchy(argument);
    }
    for (auto& [key, block] : data_items) {
        block->walk_full_hierarchy(argument);
    }
    fire_event("context:end:" + get_context_type(), std::any(this), argument);
    fire_event("context:end", std::any(this), argument);
}

// An existing child is returned only when its type matches, and child_title is then ignored; under
// another type the name counts as taken and null comes back. A type without a registered function
// gets a plain context. The child stays owned by this context.
context* context::obtain_context(std::string const& type, std::string const& child_name,
                                 std::string const& child_title) {
    auto it = contexts.find(child_name);
    if (it != contexts.end()) {
        return it->second->get_context_type() == type ? it->second : nullptr;
    }
    context* child = nullptr;
    if (context_functor const* make = find_context_function(type)) {
        child = (*make)(child_name, child_title);
        if (child == nullptr) {
            return nullptr;
        }
    } else {
        child = new context(child_name, child_title);
    }
    add_context(child);
    return child;
}

// Takes ownership of child and deletes a different one of the same name. Adding the same pointer
// again does not destroy it, because the slot is compared first. attach_to then hands the file,
// possibly null, down the child's subtree.
void context::add_context(context* child) {
    if (child == nullptr) {
        return;
    }
    context*& slot = contexts[child->name];
    if (slot != nullptr && slot != child) {
        delete slot;
        advance_tree_generation();
    }
    slot = child;
    child->parent = this;
    wavxfile* file = get_wavxfile();
    child->attach_to(file);
    if (file != nullptr) {
        file->changed = true; // the index must list it, even without records of its own
    }
}

void context::add_wavxfile(wavxfile* file) {
    if (file == nullptr) {
        return;
    }
    add_context(file);
    if (wavxfile* mine = get_wavxfile()) {
        mine->changed = true;
    }
}

void context::add_wavxfile(std::string const& file_name, std::string const& file_title,
                           std::string const& file_path) {
    add_wavxfile(new wavxfile(file_name, file_title, file_path));
}

void context::remove_context(std::string const& child_name) {
    if (!destroy_entry(contexts, child_name)) {
        return;
    }
    advance_tree_generation();
    // The index still lists it: it must be written again.
    if (get_wavxfile() != nullptr) {
        get_wavxfile()->changed = true;
    }
}

void context::remove_wavxfile(std::string const& child_name) {
    remove_context(child_name);
}

void context::add_data(data* block) {
    if (block == nullptr) {
        return;
    }
    auto it = data_items.find(block->name);
    data* earlier = it != data_items.end() ? it->second : nullptr;
    // The new block is in the map and attached before the earlier one of that name is deleted, so
    // the map never points to a destroyed block.
    block->owning_context = this;
    data_items[block->name] = block;
    block->attach_to(get_wavxfile());
    if (earlier != nullptr && earlier != block) {
        delete earlier;
    }
}

// The name is the map key, so it is set before add_data reads it. A block already held under
// another name must not be passed: two entries would then own it and the destructor would delete
// it twice.
void context::set_data(std::string const& block_name, data* block) {
    if (block == nullptr) {
        return;
    }
    block->name = block_name;
    add_data(block);
}

void context::remove_data(std::string const& block_name) {
    if (destroy_entry(data_items, block_name) && get_wavxfile() != nullptr) {
        get_wavxfile()->changed = true;
    }
}

void context::free_data_item(std::string const& block_name) {
    auto it = data_items.find(block_name);
    if (it != data_items.end()) {
        it->second->free_data();
    }
}

void context::debug_data_item(std::string const& block_name, std::string const& indent) {
    auto it = data_items.find(block_name);
    if (it != data_items.end()) {
        it->second->debug(indent);
    } else {
        std::cout << indent << "No data: " << block_name << std::endl;
    }
}

void context::debug_context(std::string const& child_name, std::string const& indent) {
    auto it = contexts.find(child_name);
    if (it != contexts.end()) {
        it->second->debug(indent);
    } else {
        std::cout << indent << "No context: " << child_name << std::endl;
    }
}

void context::context_debug(context* other) {
    if (other != nullptr) {
        other->debug("");
    }
}

std::vector<std::string> context::hierarchy_names() {
    std::vector<std::string> names;
    wavxfile* const file = get_wavxfile();
    for (context* c = this; c != nullptr; c = c->parent) {
        // The file ends the climb and is left out, unless the call is on the file itself, whose
        // name is then the first taken. In a file F with set A and its child B, B gives {A, B}.
        // Without a file the climb goes to the root.
        if (c != this && c == file) {
            break;
        }
        names.push_back(c->name);
    }
    std::reverse(names.begin(), names.end());
    return names;
}

data_vector_string* context::get_hierarchy_position() {
    std::vector<std::string> names = hierarchy_names();
    return new data_vector_string(static_cast<std::uint32_t>(names.size()), names.data(),
                                  data::method_copy);
}

std::string context::get_unique_id() {
    std::string id;
    // A flag and not id.empty(): an empty first name must still be followed by its separator.
    bool first = true;
    for (std::string const& part : hierarchy_names()) {
        if (!first) {
            id += '/';
        }
        id += escape_slash(part);
        first = false;
    }
    return id;
}

// The name is free among this context's children but not reserved. With "corr matrix0" present,
// the prefix "corr matrix" gives "corr matrix1". For "wavx" the search starts at the shared
// counter, which then moves past the number given.
std::string context::create_unique_id(std::string const& prefix) {
    bool const shared = prefix == "wavx";
    int n = shared ? nsUniqueId.load() : 0;
    while (contexts.count(prefix + std::to_string(n)) != 0) {
        ++n;
    }
    if (shared) {
        nsUniqueId.store(n + 1);
    }
    return prefix + std::to_string(n);
}

// During a save the records go to save_stream, otherwise to the file's own stream; without an
// owning file that can be written, nothing happens.
void context::commit() {
    wavxfile* file = owning_file;
    if (file == nullptr || !file->can_write()) {
        return;
    }
    write_wavx(file->saving ? file->save_stream : file->stream);
}

namespace {

// The blocks write_wavx_data and write_wavx_contexts write.
void pack_subtree(context& c) {
    for (auto& [key, block] : c.data_items) {
        if (block->write_flag && block->dirty) {
            block->pack_values();
        }
    }
    for (auto& [key, child] : c.contexts) {
        if (child->write_flag) {
            pack_subtree(*child);
        }
    }
}

} // namespace

void context::pack_data() {
    wavxfile const* file = owning_file;
    if (file == nullptr || file->format != format_binary || !file->compress) {
        return;
    }
    pack_subtree(*this);
}

void context::write_wavx(std::ostream& out) {
    write_wavx_props(out);
    write_wavx_data(out);
    write_wavx_contexts(out);
}

void context::write_wavx_data(std::ostream& out) {
    for (auto& [key, block] : data_items) {
        if (block->write_flag) {
            block->write_wavx(out);
        }
    }
}

void context::write_wavx_contexts(std::ostream& out) {
    for (auto& [key, child] : contexts) {
        if (child->write_flag) {
            child->write_wavx(out);
        }
    }
}

void context::write_wavx_structure(std::ostream& out) {
    wavxfile* file = get_wavxfile();
    if (file == nullptr) {
        return;
    }
    // Each name is preceded by its length, so names may hold spaces: {A, BC} gives "STRUC: 2 1 A 2
    // BC".
    std::vector<std::string> const names = hierarchy_names();
    std::string text = "STRUC: " + std::to_string(names.size());
    for (std::string const& part : names) {
        text += ' ';
        text += std::to_string(part.size());
        text += ' ';
        text += part;
    }
    text += '\n';
    // last_structure is kept per file: consecutive records from one context share a single line,
    // and a change of context writes a new one.
    if (text != file->last_structure) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        file->last_structure = std::move(text);
    }
}

void context::debug(std::string const& indent) {
    std::cout << indent << "Context(" << name << ") - " << title << '\n';
    std::cout << indent << "obContextType[" << get_context_type() << "]" << '\n';
    proplist::debug(indent);
    for (auto& [key, block] : data_items) {
        block->debug(indent);
    }
    for (auto& [key, child] : contexts) {
        child->debug(indent + "    ");
    }
}

void context::attach_to(wavxfile* file) {
    proplist::attach_to(file);
    for (auto& [key, block] : data_items) {
        block->attach_to(file);
    }
    for (auto& [key, child] : contexts) {
        child->attach_to(file);
    }
}

void context::adopt_written_positions() {
    proplist::adopt_written_positions();
    for (auto& [key, block] : data_items) {
        block->adopt_written_positions();
    }
    for (auto& [key, child] : contexts) {
        child->adopt_written_positions();
    }
}

} // namespace wavxapi
