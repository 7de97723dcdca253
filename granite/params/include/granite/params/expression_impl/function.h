// A user function as an expression keeps it in its function table: the definition, whether it
// is known yet, and the body as an expression object of its own (which registered every name
// the body uses). An entry created from a name alone records that the expression calls it.
#pragma once

#include "granite/params/export.h"
#include "granite/params/expression_tables.h"
#include "granite/params/function.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>

namespace granite {
class expression;
}

namespace granite::expression_impl {

class GRANITE_PARAMS_API function {
public:
    using et_language = granite::expression_tables::et_language;

    function();
    // Undefined, with that name and the default definition.
    explicit function(std::string const& name);
    // Defined: the body is compiled from definition.body in the given dialect, which registers
    // its names. A body that does not compile throws granite::invalid_expression.
    explicit function(granite::function const& definition,
                      et_language language = granite::expression_tables::evLangVoltaic4);
    function(function const& other);
    function& operator=(function const& other);
    ~function();

    // Becomes a copy of other (a separate body expression); call clear() first.
    void clone(function const& other);
    // Drops the body: undefined again, the definition stays.
    void clear();
    // Takes a new definition and compiles its body (replacing the previous one); defined.
    void set_function(granite::function const& definition,
                      et_language language = granite::expression_tables::evLangVoltaic4);

    // Adds the user functions the body calls that it does not define itself.
    void get_function_names(std::set<std::string>& names) const;
    // Adds the body's free plain names (those the body takes from its caller), then removes
    // every argument name from the set.
    void get_var_names(std::set<std::string>& names) const;

    [[nodiscard]] std::uint64_t get_mem_usage() const;

    [[nodiscard]] bool is_defined() const { return defined_; }
    [[nodiscard]] granite::function const& get_definition() const { return definition_; }
    // The body expression of a defined function, else null.
    [[nodiscard]] granite::expression const* get_body() const { return body_.get(); }

private:
    granite::function definition_;
    bool defined_ = false;
    std::unique_ptr<granite::expression> body_;
};

// "function[" definition "," defined "]".
GRANITE_PARAMS_API std::ostream& operator<<(std::ostream& os, function const& f);

} // namespace granite::expression_impl
