// A small facility for objects that keep a fixed set of named parameters themselves,
// addressed by an index: `parameter` is the base of such an object, `parameter_table` names
// its parameters (`parameter_info` each), `parameter_table_easy_init` fills a table by
// chained calls.
//
// It stands apart from the device registry's parameter tables (granite::circuit): a table
// here is a plain map from name to description bound to one class through get_param_table,
// with two alternative defaults per parameter and a default that may come from another,
// given parameter. Descriptions live for the whole process; tables do not own them.
//
// Values come from a netlist item (voltaic::generic) through init_params; expand_params then
// reports the dependencies that stay unresolved and takes the reals of a control item's scope.
#pragma once

#include "voltaic/base/export.h"

#include <boost/any.hpp>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>

namespace voltaic {
class generic;
}

namespace voltaic::devices {

class device;

class VOLTAIC_SOLVER_API parameter_info {
public:
    // Real and integer parameters: four values (two defaults, then two kept values).
    parameter_info(std::string name, std::uint64_t index, double first, double second, double third,
                   double fourth, std::string extra, std::string other, std::string description);
    parameter_info(std::string name, std::uint64_t index, int first, int second, int third,
                   int fourth, std::string extra, std::string other, std::string description);
    // Text parameters: no extra text, no other parameter, the kept values the integer 0.
    parameter_info(std::string name, std::uint64_t index, std::string first, std::string second,
                   std::string description);
    virtual ~parameter_info();

    [[nodiscard]] std::string get_name() const { return name_; }
    [[nodiscard]] std::string get_description() const { return description_; }
    [[nodiscard]] std::string get_other() const { return other_; }
    [[nodiscard]] std::uint64_t get_index() const { return index_; }
    // The default applied with the flag true (first) or false (second).
    [[nodiscard]] boost::any const& get_default(bool first) const {
        return first ? first_ : second_;
    }
    // Replacing the first default by another type changes the parameter's type.
    void set_default(double value, bool first);
    void set_default(int value, bool first);
    void set_default(std::string const& value, bool first);

    // The type held by the first default.
    [[nodiscard]] bool is_real() const;
    [[nodiscard]] bool is_integer() const;
    [[nodiscard]] bool is_text() const;
    // "d", "i", "Ss" for the three types; the run-time name of any other.
    [[nodiscard]] std::string type_name() const;

private:
    std::string name_;
    std::string description_;
    std::string extra_;
    std::string other_;
    std::uint64_t index_;
    boost::any first_;
    boost::any second_;
    boost::any third_;
    boost::any fourth_;
};

class VOLTAIC_SOLVER_API parameter_table {
public:
    using name_map = std::map<std::string, parameter_info*>;
    using index_map = std::map<std::uint64_t, parameter_info*>;
    // Name -> (index, type name).
    using unique_name_map = std::map<std::string, std::pair<std::uint64_t, std::string>>;

    parameter_table() = default;
    virtual ~parameter_table();

    // Files the description under its name (null ignored). A name already filed keeps its
    // first description; "!ERROR! parameter exists: <name>" goes to standard output.
    void add(parameter_info* info);
    [[nodiscard]] name_map::const_iterator find(std::string const& name) const {
        return names_.find(name);
    }
    [[nodiscard]] name_map::const_iterator begin() const { return names_.begin(); }
    [[nodiscard]] name_map::const_iterator end() const { return names_.end(); }
    [[nodiscard]] name_map const& get_name_map() const { return names_; }
    [[nodiscard]] index_map const& get_index_map() const { return indices_; }
    [[nodiscard]] std::uint64_t get_entry_count() const { return entry_count_; }
    parameter_table& add_parameters();
    // One name per (index, type): aliases collapse to the alphabetically first.
    void get_unique_name_map(unique_name_map& out) const;

private:
    name_map names_;
    index_map indices_;
    std::uint64_t entry_count_ = 0;
};

class VOLTAIC_SOLVER_API parameter_table_easy_init {
public:
    explicit parameter_table_easy_init(parameter_table* table) : table_(table) {}

    // Each call creates one description from its arguments and adds it to the table (a null
    // table keeps nothing).
    parameter_table_easy_init& operator()(std::string const& name, std::uint64_t index,
                                          double first, double second, double third, double fourth,
                                          std::string const& extra, std::string const& other,
                                          std::string const& description);
    parameter_table_easy_init& operator()(std::string const& name, std::uint64_t index, int first,
                                          int second, int third, int fourth,
                                          std::string const& extra, std::string const& other,
                                          std::string const& description);
    parameter_table_easy_init& operator()(std::string const& name, std::uint64_t index,
                                          std::string const& first, std::string const& second,
                                          std::string const& description);

private:
    parameter_table* table_;
};

class VOLTAIC_SOLVER_API parameter {
public:
    // Parameter name -> names of the parameters it still waits for.
    using dependency_map = std::map<std::string, std::list<std::string>>;
    using resolution_order = std::list<std::string>;
    using parameter_map = std::map<std::string, boost::any>;

    static parameter_table const csDummyTable; // empty

    parameter() = default;
    parameter(parameter const&) = default;
    parameter& operator=(parameter const&) = default;
    virtual ~parameter();

    // Sets every parameter the item gives that the table holds, marked given, in name order:
    // a real takes a double or an int ("Error in type cast" and 0.0 for anything else); an
    // integer must be given an int and a text a text (boost::bad_any_cast otherwise); a
    // parameter of unknown type is named on standard output with the item's location.
    virtual void init_params(voltaic::generic const& item);
    // Gives every parameter not given its default: the value of its other parameter when that
    // one is given, else the default the flag selects; marked not given.
    virtual void init_defaults(bool first);
    [[nodiscard]] virtual parameter_table const& get_param_table() const;
    virtual void set_value(std::uint64_t index, double value, bool given);
    virtual void set_value(std::uint64_t index, int value, bool given);
    virtual void set_value(std::uint64_t index, std::string const& value, bool given);
    virtual double get_value(std::uint64_t index);
    virtual int get_value_int(std::uint64_t index);
    virtual std::string get_value_str(std::uint64_t index);
    virtual void reset_given_flags();
    virtual bool is_given(std::uint64_t index);
    virtual bool is_given_int(std::uint64_t index);
    virtual bool is_given_str(std::uint64_t index);
    virtual bool is_parent_xcall();
    virtual double* get_data_ptr(std::uint64_t index);
    virtual void resolve_deps_in_upper_level(dependency_map& deps, resolution_order& order,
                                             device* d);
    virtual void resolve_deps_in_same_level(dependency_map& deps, resolution_order& order);
    // A real parameter times the factor, marked not given; an unknown name prints
    // "Cannot find the parameter <name> to scale".
    virtual void param_scale(std::string const& name, double factor);

    [[nodiscard]] parameter_info const* search_parameter_info(std::string const& name) const;
    double* get_expression_value_ptr(std::string const& name);
    // Real and integer parameters (the integer converted); false for others, *value untouched.
    bool get_param_value(std::string const& name, double* value);
    bool unittest_set_parameters(std::string const& name, double value);
    // Name -> value by the unique-name map: reals, integers as reals, texts, "TYPE ERROR".
    parameter_map get_parameter_map();
    [[nodiscard]] double* get_parent_param_ptr(std::string const& name, device* d) const;
    // The name became resolved: strike it from every list, and every parameter whose list
    // empties joins the order and is resolved in turn.
    static void remove_param_deps(dependency_map& deps, std::string const& name,
                                  resolution_order& order);
    // Runs the two dependency hooks, sends "EXPRESSION-1" (first awaited name, parameter, item
    // name) on "vlt/error" for each parameter still waiting, then, for a control item, sets
    // each real parameter its own scope holds to the scope's value, marked given.
    void expand_params(voltaic::generic const& item, device* d);
};

} // namespace voltaic::devices
