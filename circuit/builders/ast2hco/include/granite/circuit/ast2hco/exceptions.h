// Exceptions of the tree-to-hierarchy walkers: the statement faults that a walker cannot
// handle itself and the netlist and change walkers report (each carries what its report
// needs). Every text starts with the qualified class name.
#pragma once

#include "granite/circuit/ast2hco/export.h"

#include <granite/circuit/hierarchical/errors.h>
#include <granite/params/expression_impl/exceptions.h>

#include <osprey/exceptions.h>

#include <string>

namespace granite::circuit::ast2hco {

// A condition of an if/else construct that is no expression of its dialect.
class GRANITE_CIRCUIT_AST2HCO_API invalid_condition : public granite::invalid_expression {
public:
    invalid_condition(std::string const& condition, std::string const& location);
    [[nodiscard]] char const* what() const noexcept override { return message_.c_str(); }
    [[nodiscard]] std::string const& get_condition() const { return condition_; }
    [[nodiscard]] std::string const& get_location() const { return location_; }

private:
    std::string message_;
    std::string condition_;
    std::string location_; // "" when the statement has none
};

// A value that must be a number (a scale factor, an ageing time) and is not.
class GRANITE_CIRCUIT_AST2HCO_API invalid_number : public osprey::invalid {
public:
    invalid_number(std::string const& text, std::string const& location);
    [[nodiscard]] std::string const& get_text() const { return text_; }
    [[nodiscard]] std::string const& get_location() const { return location_; }

private:
    std::string text_;
    std::string location_; // "" when neither the value nor its statement has one
};

// A node named twice in one supply map of an expand statement.
class GRANITE_CIRCUIT_AST2HCO_API duplicate_supply : public granite::circuit::hierarchy::duplicate {
public:
    duplicate_supply(std::string const& node_name, std::string const& location);
    [[nodiscard]] std::string const& get_node() const { return node_; }
    [[nodiscard]] std::string const& get_location() const { return location_; }

private:
    std::string node_;
    std::string location_; // of the expand statement; "" when it has none
};

} // namespace granite::circuit::ast2hco
