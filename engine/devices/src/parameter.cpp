// The index-addressed parameter facility: descriptions, tables, the chaining builder and the
// base operations of objects that keep their own parameter values.
#include "voltaic/devices/parameter.h"

#include <granite/util/string.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

namespace voltaic::devices {

// ---- parameter_info ---------------------------------------------------------------------------

parameter_info::parameter_info(std::string name, std::uint64_t index, double first, double second,
                               double third, double fourth, std::string extra, std::string other,
                               std::string description)
    : name_(std::move(name)), description_(std::move(description)), extra_(std::move(extra)),
      other_(std::move(other)), index_(index), first_(first), second_(second), third_(third),
      fourth_(fourth) {}

// The int overload makes an integer description: first_ then holds an int, and is_integer() tests
// exactly that. The type of the arguments at the call therefore fixes the parameter's kind.
parameter_info::parameter_info(std::string name, std::uint64_t index, int first, int second,
                               int third, int fourth, std::string extra, std::string other,
                               std::string description)
    : name_(std::move(name)), description_(std::move(description)), extra_(std::move(extra)),
      other_(std::move(other)), index_(index), first_(first), second_(second), third_(third),
      fourth_(fourth) {}

// Text descriptions carry two defaults only. third_ and fourth_ are filled with an int 0, which
// does not affect the kind, since the type tests look at first_ alone.
parameter_info::parameter_info(std::string name, std::uint64_t index, std::string first,
                               std::string second, std::string description)
    : name_(std::move(name)), description_(std::move(description)), index_(index),
      first_(std::move(first)), second_(std::move(second)), third_(0), fourth_(0) {}

parameter_info::~parameter_info() = default;

// Assigning replaces the held type together with the value. A set_default(1, true) on a real
// description leaves an int in first_, so is_integer() holds from then on; with first false the
// kind stays as it was.
void parameter_info::set_default(double value, bool first) {
    (first ? first_ : second_) = value;
}

void parameter_info::set_default(int value, bool first) {
    (first ? first_ : second_) = value;
}

void parameter_info::set_default(std::string const& value, bool first) {
    (first ? first_ : second_) = value;
}

bool parameter_info::is_real() const {
    return first_.type() == typeid(double);
}

bool parameter_info::is_integer() const {
    return first_.type() == typeid(int);
}

bool parameter_info::is_text() const {
    return first_.type() == typeid(std::string);
}

// The tags "d", "i" and "Ss" are a contract with parameter::get_parameter_map(), which compares
// against these exact strings to pick the getter. Another held type falls back to the
// implementation's own type name and matches none of them.
std::string parameter_info::type_name() const {
    if (is_real()) {
        return "d";
    }
    if (is_integer()) {
        return "i";
    }
    if (is_text()) {
        return "Ss";
    }
    return first_.type().name();
}

// ---- parameter_table ----------------------------------------------------------------------------

parameter_table::~parameter_table() = default;

// The table stores the bare pointer, so the description has to outlive it. A null description is
// ignored.
void parameter_table::add(parameter_info* info) {
    if (info == nullptr) {
        return;
    }
    // emplace does not overwrite: on a repeated name the first description stays in force and the
    // new one is only reported.
    if (!names_.emplace(info->get_name(), info).second) {
        std::cout << "!ERROR! parameter exists: " << info->get_name() << "\n";
    }
}

// Counts calls and leaves names_ alone, so entry_count_ is not the number of descriptions.
// Returning the table allows chaining.
parameter_table& parameter_table::add_parameters() {
    ++entry_count_;
    return *this;
}

// Reduces aliases to one name for each pair of index and type. With "a" and "b" real and "c"
// integer, all of index 4, the sort keeps them in the order a, b, c; "a" opens the index, "b" is
// dropped because its type was seen, and "c" is kept. Entries already in out under the same name
// are not replaced.
void parameter_table::get_unique_name_map(unique_name_map& out) const {
    std::vector<parameter_info const*> by_index;
    by_index.reserve(names_.size());
    for (auto const& [name, info] : names_) {
        if (info != nullptr) {
            by_index.push_back(info);
        }
    }
    // Stable: descriptions of one index keep their name order.
    std::stable_sort(by_index.begin(), by_index.end(),
                     [](parameter_info const* a, parameter_info const* b) {
                         return a->get_index() < b->get_index();
                     });
    // Holds the types met so far for the current index only; it is restarted whenever the index
    // changes, which works because equal indices are adjacent after the sort.
    std::vector<std::string> seen_types;
    bool first = true;
    std::uint64_t last_index = 0;
    for (parameter_info const* info : by_index) {
        std::string const type = info->type_name();
        // The flag is needed because last_index starts at 0, which is also a possible index:
        // without it a first description of index 0 would be compared with an empty seen_types as
        // if it continued a group.
        if (first || info->get_index() != last_index) {
            seen_types.assign(1, type);
            out.emplace(info->get_name(), std::make_pair(info->get_index(), type));
        } else if (std::find(seen_types.begin(), seen_types.end(), type) == seen_types.end()) {
            seen_types.push_back(type);
            out.emplace(info->get_name(), std::make_pair(info->get_index(), type));
        }
        first = false;
        last_index = info->get_index();
    }
}

// ---- parameter_table_easy_init ------------------------------------------------------------------

namespace {

// Descriptions outlive every table (tables do not own them): the builder's live here until the
// process ends.
template <typename... Args> parameter_info* keep(Args&&... args) {
    // These statics exist once for each instantiation, so the real, integer and text forms each
    // have their own store and lock. The lock covers the append and the read of back(), which must
    // refer to the same element.
    static std::mutex lock;
    static std::deque<std::unique_ptr<parameter_info>> store;
    std::lock_guard<std::mutex> const hold(lock);
    // The unique_ptr keeps each description at a fixed address, so pointers handed to tables stay
    // valid as the store grows.
    store.push_back(std::make_unique<parameter_info>(std::forward<Args>(args)...));
    return store.back().get();
}

} // namespace

// The description is created and kept before the table is looked at, so a builder without a table
// still stores it, and so does a name the table then refuses as a duplicate. Returning the builder
// lets calls be chained.
parameter_table_easy_init&
parameter_table_easy_init::operator()(std::string const& name, std::uint64_t index, double first,
                                      double second, double third, double fourth,
                                      std::string const& extra, std::string const& other,
                                      std::string const& description) {
    auto* info = keep(name, index, first, second, third, fourth, extra, other, description);
    if (table_ != nullptr) {
        table_->add(info);
    }
    return *this;
}

// Chosen when the four values are ints: writing 1 instead of 1.0 throughout declares an integer
// parameter, which is later read and set through the int calls.
parameter_table_easy_init&
parameter_table_easy_init::operator()(std::string const& name, std::uint64_t index, int first,
                                      int second, int third, int fourth, std::string const& extra,
                                      std::string const& other, std::string const& description) {
    auto* info = keep(name, index, first, second, third, fourth, extra, other, description);
    if (table_ != nullptr) {
        table_->add(info);
    }
    return *this;
}

// Text parameters take no extra or other argument here, so the description starts without a link
// to another parameter.
parameter_table_easy_init& parameter_table_easy_init::operator()(std::string const& name,
                                                                 std::uint64_t index,
                                                                 std::string const& first,
                                                                 std::string const& second,
                                                                 std::string const& description) {
    auto* info = keep(name, index, first, second, description);
    if (table_ != nullptr) {
        table_->add(info);
    }
    return *this;
}

// ---- parameter
// ------------------------------------------------------------------------------------

parameter_table const parameter::csDummyTable;

parameter::~parameter() = default;

// Fills in each parameter that was not given: from its linked other parameter if that one was
// given, else from the default that first selects. Values are set with the given flag false, so
// that a filled-in value does not pass for one the user supplied. Run it after the given values
// are set, since those decide what is skipped and what is copied.
void parameter::init_defaults(bool first) {
    parameter_table const& table = get_param_table();
    // The other parameter, when the table holds it and it is given, read by this type's calls.
    auto given_other = [&](parameter_info const& info, bool (parameter::*given)(std::uint64_t),
                           std::uint64_t& index) {
        if (info.get_other().empty()) {
            return false;
        }
        auto const found = table.find(info.get_other());
        if (found == table.end() || found->second == nullptr) {
            return false;
        }
        // Only the index is taken from the other description; its kind is not compared. The caller
        // reads index only after a true answer, so writing it before the given test does no harm.
        index = found->second->get_index();
        return (this->*given)(index);
    };
    for (auto const& [name, info] : table) {
        if (info == nullptr) {
            continue;
        }
        std::uint64_t const own = info->get_index();
        std::uint64_t other = 0;
        if (info->is_real()) {
            if (is_given(own)) {
                continue;
            }
            // The condition runs first and fills other, which the get_value(other) branch then
            // uses. For example, a parameter with default 1.0 whose other was given as 3.0 becomes
            // 3.0; if neither was given it becomes 1.0.
            double const v = given_other(*info, &parameter::is_given, other)
                                 ? get_value(other)
                                 : boost::any_cast<double>(info->get_default(first));
            set_value(own, v, false);
        } else if (info->is_integer()) {
            if (is_given_int(own)) {
                continue;
            }
            // is_integer() examined first_ alone, while this cast needs an int in whichever
            // default was selected; boost::any_cast throws bad_any_cast on another type. Both
            // defaults of a description must therefore share one type. The real and text branches
            // have the same need.
            int const v = given_other(*info, &parameter::is_given_int, other)
                              ? get_value_int(other)
                              : boost::any_cast<int>(info->get_default(first));
            set_value(own, v, false);
        } else if (info->is_text()) {
            if (is_given_str(own)) {
                continue;
            }
            std::string const v = given_other(*info, &parameter::is_given_str, other)
                                      ? get_value_str(other)
                                      : boost::any_cast<std::string>(info->get_default(first));
            set_value(own, v, false);
        }
    }
}

// With this shared table no name is found, so the lookups by name answer null or false and
// init_defaults() has nothing to do.
parameter_table const& parameter::get_param_table() const {
    return csDummyTable;
}

// The base has no storage: these setters drop the value, and the getters below answer zero or
// empty text whatever was set.
void parameter::set_value(std::uint64_t /*index*/, double /*value*/, bool /*given*/) {}
void parameter::set_value(std::uint64_t /*index*/, int /*value*/, bool /*given*/) {}
void parameter::set_value(std::uint64_t /*index*/, std::string const& /*value*/, bool /*given*/) {}

double parameter::get_value(std::uint64_t /*index*/) {
    return 0.0;
}

int parameter::get_value_int(std::uint64_t /*index*/) {
    return 0;
}

std::string parameter::get_value_str(std::uint64_t /*index*/) {
    return {};
}

void parameter::reset_given_flags() {}

bool parameter::is_given(std::uint64_t /*index*/) {
    return false;
}

bool parameter::is_given_int(std::uint64_t /*index*/) {
    return false;
}

bool parameter::is_given_str(std::uint64_t /*index*/) {
    return false;
}

bool parameter::is_parent_xcall() {
    return false;
}

// Null here also makes get_expression_value_ptr() answer null for a name that the table does hold.
double* parameter::get_data_ptr(std::uint64_t /*index*/) {
    return nullptr;
}

void parameter::resolve_deps_in_upper_level(dependency_map& /*deps*/, resolution_order& /*order*/,
                                            device* /*d*/) {}

void parameter::resolve_deps_in_same_level(dependency_map& /*deps*/, resolution_order& /*order*/) {}

// Scales the current value, so repeated calls compound: 2.0 scaled twice by 1.5 gives 3.0 and then
// 4.5. Integer and text parameters are left unchanged without a message. The result is set with
// the given flag false.
void parameter::param_scale(std::string const& name, double factor) {
    parameter_info const* info = search_parameter_info(name);
    if (info == nullptr) {
        std::cout << "Cannot find the parameter " << name << " to scale\n";
        return;
    }
    if (info->is_real()) {
        set_value(info->get_index(), get_value(info->get_index()) * factor, false);
    }
}

// Null covers both an absent name and a name stored with a null description, so callers need a
// single test.
parameter_info const* parameter::search_parameter_info(std::string const& name) const {
    parameter_table const& table = get_param_table();
    auto const found = table.find(name);
    return found == table.end() ? nullptr : found->second;
}

double* parameter::get_expression_value_ptr(std::string const& name) {
    parameter_info const* info = search_parameter_info(name);
    return info == nullptr ? nullptr : get_data_ptr(info->get_index());
}

// Integers are widened to double. For an unknown name or a text parameter the answer is false and
// *value is left untouched, so the caller must test the answer before reading it.
bool parameter::get_param_value(std::string const& name, double* value) {
    parameter_info const* info = search_parameter_info(name);
    if (info == nullptr) {
        return false;
    }
    if (info->is_real()) {
        *value = get_value(info->get_index());
        return true;
    }
    if (info->is_integer()) {
        *value = static_cast<double>(get_value_int(info->get_index()));
        return true;
    }
    return false;
}

bool parameter::unittest_set_parameters(std::string const& name, double value) {
    parameter_info const* info = search_parameter_info(name);
    if (info == nullptr) {
        std::cout << "Invalid parameter " << name << "\n";
        return false;
    }
    if (info->is_real()) {
        set_value(info->get_index(), value, true);
        return true;
    }
    if (info->is_integer()) {
        // Out of int's range (or NaN) the conversion would be undefined: no value is stored.
        double const truncated = std::trunc(value);
        // Truncating before the test lets 2147483647.9 through as 2147483647, while 2147483648.0
        // is refused. The negated form matters: both comparisons are false for NaN, so it is
        // refused too, which a plain "below or above" test would miss.
        if (!(truncated >= -2147483648.0 && truncated <= 2147483647.0)) {
            std::cout << "Invalid parameter value for " << name << "\n";
            return false;
        }
        set_value(info->get_index(), static_cast<int>(truncated), true);
        return true;
    }
    std::cout << "Invalid parameter type for " << name << "\n";
    return false;
}

// Goes through the unique name map, so aliases of one index and type appear once, under the name
// that sorts first. Integers are reported as doubles; a tag outside the three known ones yields
// the text "TYPE ERROR" in place of a value.
parameter::parameter_map parameter::get_parameter_map() {
    parameter_table::unique_name_map names;
    get_param_table().get_unique_name_map(names);
    parameter_map out;
    for (auto const& [name, entry] : names) {
        auto const& [index, type] = entry;
        if (type == "d") {
            out.emplace(name, get_value(index));
        } else if (type == "i") {
            out.emplace(name, static_cast<double>(get_value_int(index)));
        } else if (type == "Ss") {
            out.emplace(name, get_value_str(index));
        } else {
            out.emplace(name, std::string("TYPE ERROR"));
        }
    }
    return out;
}

double* parameter::get_parent_param_ptr(std::string const& /*name*/, device* /*d*/) const {
    return nullptr;
}

// Strikes a resolved name from the waiting lists and follows the consequences depth first. With a
// waiting for b and b waiting for c, removing c empties b's list, so b is appended; the recursion
// then removes b, empties a's list and appends a, giving the order b, a. Names that wait for each
// other never empty their lists and so stay in deps.
void parameter::remove_param_deps(dependency_map& deps, std::string const& name,
                                  resolution_order& order) {
    for (auto& [waiting, list] : deps) {
        // An empty list means its name waits for nothing; skipping it keeps that name from being
        // appended to order again.
        if (list.empty()) {
            continue;
        }
        if (granite::util::string::remove_string_element(list, name) && list.empty()) {
            // Appended before the recursion, so a name precedes those that were waiting for it.
            // The recursion changes lists but no map entries, which keeps this loop's iterator
            // valid.
            order.push_back(waiting);
            remove_param_deps(deps, waiting, order);
        }
    }
}

} // namespace voltaic::devices
