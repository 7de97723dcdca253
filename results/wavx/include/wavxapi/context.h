// The context tree of a visualisation file: each context has a name unique among its
// siblings, a title, a kind (its context type), child contexts, data blocks and, as a property
// list, its settings. The file object is the root.
//
//   auto* run = file.obtain_context("set", "run 1", "");   // creates or finds the child
//   run->set_data("Values", new data_vector_double(n, y, data::method_borrow));
//   run->commit();                                          // writes and frees its values now
//
// A context owns its children and blocks; one added or set under a name held before replaces
// (and destroys) the earlier one. Names are byte strings in byte order; writing, walks and
// prints follow that order.
#pragma once

#include "wavxapi/export.h"
#include "wavxapi/proplist.h"

#include <any>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace wavxapi {

class data;
class context_acs_experiment;
template <class T> class data_vector;
template <class Shape, int Code> class data_leaf;
using data_vector_string = data_leaf<data_vector<std::string>, 5>;

class WAVX_API context : public proplist {
public:
    // Name and title "none", type "set".
    context();
    // Name and title both name.
    explicit context(std::string const& name);
    context(std::string const& name, std::string const& title);
    ~context() override;

    // The creation function of the plain context ("set").
    static context* create_context(std::string const& name, std::string const& title);

    virtual std::string const& get_context_type() const { return context_type; }
    // Releases the values of the blocks the kind manages (nothing for a plain context).
    virtual void free_data();
    // Fires "context" and "context:" + type; a plain context then walks its children.
    virtual void walk_hierarchy(std::any argument);
    // Fires "context:begin", "context:begin:" + type, walks the property list, the children and
    // the blocks, then fires "context:end:" + type and "context:end".
    void walk_full_hierarchy(std::any argument) override;

    // The child of that name when it has that type; null when it has another type; otherwise a
    // new child made through the kind registry (a plain "set" context for a kind the registry
    // does not hold).
    context* obtain_context(std::string const& type, std::string const& name,
                            std::string const& title);
    // Adds the child under its name (replacing and destroying a child held there before); the
    // child and everything below it now belong to this context's file.
    void add_context(context* child);
    void add_wavxfile(wavxfile* file);
    // Opens or creates the file at path and adds it as a child.
    void add_wavxfile(std::string const& name, std::string const& title, std::string const& path);
    // Destroys the child of that name, if any (a file object writes and closes its file).
    void remove_context(std::string const& name);
    void remove_wavxfile(std::string const& name);

    // Adds the block under its name (replacing and destroying a block held there before).
    void add_data(data* block);
    void set_data(std::string const& name, data* block);
    void remove_data(std::string const& name);
    // Drops the values of the named block; they load again on next use.
    void free_data_item(std::string const& name);
    void debug_data_item(std::string const& name, std::string const& indent);
    void debug_context(std::string const& name, std::string const& indent);
    void context_debug(context* other);

    // The names from just below the file object down to this context (the caller owns it).
    data_vector_string* get_hierarchy_position();
    // Those names escaped and joined with "/".
    std::string get_unique_id();
    // prefix followed by the first number no child uses ("wavx" counts on from a counter of
    // the library, the others from 0).
    std::string create_unique_id(std::string const& prefix);

    // Advances the tree generation of this context's file and of every file holding that one:
    // pointers cached into the tree (a reference's target) are looked up again once a context
    // may have been destroyed. remove_context, a replacing add_context and free_data call it.
    void advance_tree_generation();
    // The owning file's tree generation (0 for a context outside a file).
    std::uint64_t get_tree_generation();

    // Writes the context's records now into its file (when open for writing).
    void commit();
    // In a compressed binary file, compresses the values of the blocks commit will write (this
    // context's and its children's) and keeps the bytes, so that commit only copies them; the
    // file is the same. It touches only this subtree: threads that share one file pack their
    // own contexts side by side and take their common lock for commit alone.
    void pack_data();
    // Its properties, its blocks and its children's records.
    virtual void write_wavx(std::ostream& out);
    void write_wavx_data(std::ostream& out);
    void write_wavx_contexts(std::ostream& out);
    // The "STRUC: " line naming this context, unless it is the last one written to the file.
    void write_wavx_structure(std::ostream& out) override;

    // The context's "<context>" element of the index.
    virtual void start_xml(std::ostream& out);
    virtual void end_xml(std::ostream& out);
    virtual void write_xml(std::ostream& out);
    void write_xml_contexts(std::ostream& out);
    void write_xml_data(std::ostream& out);
    // Rebuilds a context and everything below it from its index element: 0 or 2.
    static int parse_xml(xmlNode* element, context* parent);

    void debug(std::string const& indent) override;
    void attach_to(wavxfile* file) override;
    void adopt_written_positions() override;

    std::string name;
    std::string title;
    std::string context_type;
    std::map<std::string, context*> contexts; // owned
    std::map<std::string, data*> data_items;  // owned
    context* parent = nullptr;
    context_acs_experiment* experiment = nullptr; // the experiment that built this view

protected:
    // The names from this context up to the file object, outermost first.
    std::vector<std::string> hierarchy_names();
};

// Returned by accessors that have no map to give.
extern WAVX_API std::map<std::string, context*> const nsEmptyContextMap;
extern WAVX_API std::map<std::string, data*> const nsEmptyDataMap;

} // namespace wavxapi
