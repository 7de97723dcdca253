// Selectors: the instance part of an output request (one exact name, everything, everything up
// to a hierarchy depth, everything below one instance, names matching an expression, every
// instance of a subcircuit), answering for one hierarchical name whether the request asks for
// it. A selector owns exception selectors; a name an exception selects is not selected.
//
//   auto* s = new selector_regex("out");
//   s->add_exception(new selector_match("x1.out"));
//   s->check("x2.out");   // true
//   s->check("x1.out");   // false: the exception selects it
//
// Names compare ignoring letter case. get_regex_str gives the printed expression, in which each
// exception stands as a negative look-ahead; matching itself tries the exceptions one by one
// (check_except) for every kind, so an exception excludes exactly the names it selects itself.
#pragma once

#include "voltaic/base/export.h"

#include <granite/circuit/flattened/id.h>
#include <osprey/regex.h>

#include <cstdint>
#include <locale>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace granite::circuit {
class flattened;
}

namespace voltaic::output {

class VOLTAIC_SOLVER_API selector {
public:
    enum et_select_type : std::int32_t {
        evSelectDefault = 1,
    };
    // state bits
    static constexpr std::uint32_t csTried = 1;
    static constexpr std::uint32_t csSelected = 2;

    selector() = default;
    selector(selector const&) = delete;
    selector& operator=(selector const&) = delete;
    virtual ~selector();

    virtual void prepare_selector(granite::circuit::flattened const& circuit) const;
    // The selector's own test of a name, without its exceptions.
    [[nodiscard]] virtual bool check_selector(std::string const& name) const;
    // 0 base, 1 all, 2 top, 3 regex, 4 top_from, 5 subckt, 9 match.
    [[nodiscard]] virtual int get_selector_precedence() const;
    // The expression text, each exception first as "(?!(<its text>))".
    [[nodiscard]] virtual std::string get_regex_str() const;
    virtual void build_regex();
    // Whether it names one thing exactly (then it is tried on alias names and "0" too).
    [[nodiscard]] virtual bool is_specific() const;
    // The printed form, exceptions as " EXCEPT <its text>".
    [[nodiscard]] virtual std::string to_string() const;

    // Marks the selector tried; true when it selects the name and no exception does (then
    // marked as selecting).
    [[nodiscard]] bool check(std::string const& name) const;
    // Whether some exception selects the name (tried in order through their check).
    [[nodiscard]] bool check_except(std::string const& name) const;
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    // Takes ownership and rebuilds the expression.
    void add_exception(selector* exception);
    [[nodiscard]] std::vector<std::unique_ptr<selector>> const& get_exceptions() const {
        return exceptions;
    }

    // 100 * select_type + 10 * precedence + 1 with exceptions: the order in which the
    // collection tries its records (all-selectors first, exact matches last).
    [[nodiscard]] std::uint64_t order_key() const;

    std::vector<std::unique_ptr<selector>> exceptions;
    mutable std::uint32_t state = 0;
    et_select_type select_type = evSelectDefault;
    bool case_sensitive = false;

protected:
    // "(?!(<text>))" for each exception, in order.
    [[nodiscard]] std::string exception_prefix() const;
    [[nodiscard]] std::string exception_suffix() const;
};

// The order key of a record's selector; 0 without one.
[[nodiscard]] VOLTAIC_SOLVER_API std::uint64_t order_key_of(selector const* s);

class VOLTAIC_SOLVER_API selector_all : public selector {
public:
    selector_all() = default;
    ~selector_all() override;
    [[nodiscard]] bool check_selector(std::string const& name) const override;
    [[nodiscard]] int get_selector_precedence() const override;
    [[nodiscard]] std::string get_regex_str() const override;
    [[nodiscard]] std::string to_string() const override;
};

class VOLTAIC_SOLVER_API selector_match : public selector {
public:
    explicit selector_match(std::string match_name) : name(std::move(match_name)) {}
    ~selector_match() override;
    [[nodiscard]] bool check_selector(std::string const& name) const override;
    [[nodiscard]] int get_selector_precedence() const override;
    // The name unescaped.
    [[nodiscard]] std::string get_regex_str() const override;
    [[nodiscard]] bool is_specific() const override;
    [[nodiscard]] std::string to_string() const override;

    // The text as a case-blind match compares it, each letter in upper case by the letters of
    // the global locale, into out (whose storage is reused): two names match ignoring case
    // exactly when their folds are equal.
    static std::string const& fold(std::string_view text, std::string& out,
                                   std::ctype<char> const& letters);

    std::string name;
};

class VOLTAIC_SOLVER_API selector_regex : public selector {
public:
    // Compiles at once; an expression Boost.Regex refuses throws its error.
    explicit selector_regex(std::string expression);
    ~selector_regex() override;

    // A search with the compiled expression; false for every name without one.
    [[nodiscard]] bool check_selector(std::string const& name) const override;
    [[nodiscard]] int get_selector_precedence() const override;
    [[nodiscard]] std::string get_regex_str() const override;
    void build_regex() override;
    [[nodiscard]] std::string to_string() const override;
    // As the base check (the exceptions are tried one by one).
    [[nodiscard]] virtual bool check(std::string const& name) const;

    std::string pattern;
    mutable osprey::regex::pattern regex; // empty for an empty expression

protected:
    // The expression without this selector's exception prefix: what is compiled.
    [[nodiscard]] virtual std::string match_str() const;
    // Compiles match_str (the compiled form is a cache of the fields).
    void compile() const;
};

class VOLTAIC_SOLVER_API selector_top : public selector_regex {
public:
    explicit selector_top(std::uint64_t max_depth);
    ~selector_top() override;
    [[nodiscard]] int get_selector_precedence() const override;
    [[nodiscard]] std::string to_string() const override;
    [[nodiscard]] virtual std::string const& get_delimiter() const;

    std::uint64_t depth = 0;
    std::string delimiter = "\\.";

protected:
    [[nodiscard]] std::string match_str() const override;
    // Built with the pattern "^$" for the fields to be set before the real expression.
    struct deferred {};
    selector_top(deferred, std::uint64_t max_depth);
};

class VOLTAIC_SOLVER_API selector_top_from : public selector_top {
public:
    // Takes ownership of the instance selector (may be null).
    selector_top_from(selector* instance, std::uint64_t max_depth,
                      et_select_type type = evSelectDefault);
    ~selector_top_from() override;
    [[nodiscard]] int get_selector_precedence() const override;
    [[nodiscard]] std::string to_string() const override;

    std::unique_ptr<selector> from;

protected:
    [[nodiscard]] std::string match_str() const override;
};

class VOLTAIC_SOLVER_API selector_subcircuit : public selector_regex {
public:
    selector_subcircuit();
    ~selector_subcircuit() override;
    // Finds the instances (by master_name when set, else by subckt_name) and rebuilds.
    void prepare_selector(granite::circuit::flattened const& circuit) const override;
    [[nodiscard]] int get_selector_precedence() const override;
    [[nodiscard]] std::string get_regex_str() const override;
    [[nodiscard]] std::string to_string() const override;

    mutable std::vector<granite::circuit::id> instances;
    std::string subckt_name;
    std::string master_name;
    std::string instance_pattern;
    std::string delimiter = "\\.";

protected:
    [[nodiscard]] std::string match_str() const override;

private:
    [[nodiscard]] std::string body() const;
};

} // namespace voltaic::output
