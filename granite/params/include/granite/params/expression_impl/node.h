// The syntax tree of an expression text: uniform nodes of a type, a value text and owned
// children. The grammar builds it bottom-up; the compiler walks it and never changes it.
#pragma once

#include "granite/params/export.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace osprey {
class mem_info;
}

namespace granite::expression_impl {

// What a node stands for; stored in 16 bits. The shapes built for each type are those of the
// expression grammar (operators with one or two children, leaves for numbers and names).
enum et_node_type : std::uint16_t {
    evNone = 0,            // the root given to the driver; the argument-list node
    evOperator = 1,        // unary or binary operator, text is the operator
    evOperatorTernary = 2, // "?" with two or three children
    evValRadixHex = 3,
    evValRadixDec = 4,
    evValRadixOct = 5,
    evValRadixBin = 6,
    evValDouble = 7,             // number with optional exponent and suffix letters
    evWordFuncNodeVolt = 8,      // "v", "vdb", "vi", "vm", "vp", "vr"
    evWordFuncNodeCurr = 9,      // "i", "idb", "ii", "im", "ip", "ir"
    evWordFuncNodeHierCurr = 10, // "xi" and its modifier forms
    evWordFuncNodeCharge = 11,   // "q"
    evWordFuncNodeMeasure = 12,  // "meas"
    evWordFuncNodeConst = 13,    // "const"
    evWordFuncNodeParam = 14,    // "param", two node children
    evWordFuncNodeAnalysis = 15, // "analysis"
    evWordFunc = 16,             // call of a named function, name as written
    evWordVar = 17,              // plain name
    evWordNodeVar = 18,          // prefixed node variable such as i:r1
    evWordNode = 19,             // node name, only below types 8 to 15
};

class GRANITE_PARAMS_API node {
public:
    node() = default;
    node(et_node_type type, std::string const& value);
    // Deep copy: the copy shares no node with its source.
    node(node const& other);
    node& operator=(node const&) = delete;
    ~node();

    [[nodiscard]] et_node_type get_type() const { return type_; }
    [[nodiscard]] std::string const& get_value() const { return value_; }

    // The children themselves; callers (the grammar actions) may append owned pointers.
    std::vector<node*>& get_children() { return children_; }
    [[nodiscard]] std::vector<node*> const& get_children() const { return children_; }

    // The child at index i; throws std::out_of_range ("vector::_M_range_check") past the end.
    node const& operator[](std::size_t const& i) const;

    // Appends a new leaf and returns it; this node keeps ownership.
    node* add_child(et_node_type type, std::string const& value);
    // Appends a deep copy of n and returns the copy; n stays the caller's.
    node* add_child(node const& n);
    // Moves the children of other to the end of this node's children; other is left empty.
    void take_children(node& other);
    // Forgets the children without destroying them (after their ownership moved elsewhere).
    void clear_children() { children_.clear(); }

    // The enumerator name, or the type as a signed 16-bit decimal when it has no printed name.
    [[nodiscard]] std::string type_to_string() const;

    // Adds this subtree's bytes to the members "value", "type" and "overhead" of report.
    void extract_mem_usage(osprey::mem_info& report) const;
    void real_extract_mem_usage(osprey::mem_info& overhead, osprey::mem_info& type,
                                osprey::mem_info& value) const;

private:
    et_node_type type_ = evNone;
    std::string value_;
    std::vector<node*> children_;
};

// Debug form {t:<type>,v:<value>[,c:[<child>,...]]}, without blanks or escapes.
GRANITE_PARAMS_API std::ostream& operator<<(std::ostream& os, node const& n);

} // namespace granite::expression_impl
