// One if/else construct of a subcircuit body: its condition and the two branch blocks, made
// when first asked for. The expander picks a branch by evaluating the condition in the
// parameters of the instance being expanded.
#pragma once

#include "granite/circuit/hierarchical/export.h"

#include <granite/params/expression.h>

#include <cstdint>
#include <memory>
#include <string>

namespace granite {
class scope;
}

namespace granite::circuit::hierarchy {

class block;

class GRANITE_CIRCUIT_HIERARCHICAL_API conditional {
public:
    conditional();
    explicit conditional(granite::expression const& condition_value);
    conditional(granite::expression const& condition_value, block* parent_block);
    // Default construction, then clone: the branch blocks are deep copies.
    conditional(conditional const& other);
    conditional& operator=(conditional const& other);
    virtual ~conditional();

    // Takes the condition, the parent, the name and deep copies of the branches (branches held
    // before are released).
    void clone(conditional const& other);
    // Deletes both branches; condition, name and parent stay.
    void clear();

    // The branch as it stands, possibly null.
    [[nodiscard]] block const* get_block(bool branch) const;
    // The branch, created empty on first request; with a parent its map name is the parent's
    // map name, this conditional's name and "(true)" or "(false)".
    block& get_block(bool branch);
    // The branch the condition chooses in parameters (possibly null; nothing is created). The
    // condition holds for a real other than 0 and NaN, a complex value of non-zero magnitude
    // or a non-empty text. Names that neither the scope nor its parents define read 0, and
    // the first time that happens this conditional warns "HCO-29" on "granite/hco/warn".
    [[nodiscard]] block const* get_block(granite::scope const& parameters) const;

    // The condition's count, own size, the name's capacity and the existing branches' counts.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    // Bound and evaluated afresh in every scope it is decided in, hence mutable.
    mutable granite::expression condition;
    std::string name;        // "cond" and the block's counter value
    block* parent = nullptr; // the block that holds this conditional; not owned

private:
    std::unique_ptr<block> true_block_;
    std::unique_ptr<block> false_block_;
    // Whether "HCO-29" has been sent for this conditional.
    mutable bool unbound_reported_ = false;
};

} // namespace granite::circuit::hierarchy
