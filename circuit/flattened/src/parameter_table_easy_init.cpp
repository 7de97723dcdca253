/*
 * Declares parameters in a table through chained calls, holding one parameter at a time until it
 * is complete. Calling the object with a name and an id stores the previous parameter and starts
 * the next, and the calls after it fill in default, range, texts and proxy link. Starting another
 * parameter, adding an alias or calling finish hands the pending one to the table. The destructor
 * does this too if finish was not called, but reports a failure instead of throwing it. The table
 * must therefore outlive this object.
 */
#include "granite/circuit/flattened/parameter_table_easy_init.h"

#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/parameter_table.h"

#include <iostream>
#include <limits>
#include <utility>

namespace granite::circuit {

parameter_table_easy_init::parameter_table_easy_init(parameter_table* table, std::string type_name)
    : table_(table), type_name_(std::move(type_name)) {}

parameter_table_easy_init::parameter_table_easy_init(parameter_table_easy_init&& other) noexcept
    : pending_(std::move(other.pending_)), table_(other.table_),
      type_name_(std::move(other.type_name_)), finished_(other.finished_) {
    // The new object takes over the duty to store the pending parameter, and this one's destructor
    // must do nothing.
    other.finished_ = true;
}

parameter_table_easy_init::~parameter_table_easy_init() {
    if (finished_ || !pending_) {
        return;
    }
    // A destructor must not throw (it may run while another exception unwinds), so a
    // failure here can only be reported.
    try {
        // The handlers can still read pending_->name, because finish_parameter resets pending_
        // only after the table has accepted the parameter.
        finish_parameter();
    } catch (std::exception const& failure) {
        std::cerr << "ERROR: parameter table" << (type_name_.empty() ? "" : " of ") << type_name_
                  << ": parameter \"" << pending_->name << "\" was not declared: " << failure.what()
                  << std::endl;
    } catch (...) {
        std::cerr << "ERROR: parameter table" << (type_name_.empty() ? "" : " of ") << type_name_
                  << ": parameter \"" << pending_->name << "\" was not declared" << std::endl;
    }
}

parameter& parameter_table_easy_init::pending() {
    if (!pending_) {
        throw invalid_parameter();
    }
    return *pending_;
}

parameter_table_easy_init& parameter_table_easy_init::operator()(std::string const& name,
                                                                 std::uint64_t id) {
    // The previous parameter goes first; if the table refuses it, the exception leaves it pending
    // and the new one is not started.
    finish_parameter();
    pending_ = std::make_unique<parameter>(name, id);
    // Arms the destructor again, in case finish was called before this parameter.
    finished_ = false;
    return *this;
}

// Fixes the type at the first default and refuses a different one later: def(1) followed by
// def(2.5) throws, as the type is already integer. It also throws when nothing is pending, so the
// def overloads may use pending_ directly after it.
void parameter_table_easy_init::agree_type(std::int32_t type) {
    parameter& p = pending();
    // A proxy already linked takes its target's type; otherwise the parameter's own.
    std::int32_t current = p.type;
    if (p.parent != nullptr && p.root().type != parameter::evUnset) {
        current = p.root().type;
    }
    if (current != parameter::evUnset && current != type) {
        throw invalid_parameter_default_type(p.name);
    }
    p.type = type;
}

namespace {

// A bound or default is written into the holder already there when it holds the same type: a
// range given after a default replaces the widest range the default filled in, and a new
// holder for each would make the tables of every device pack allocate twice per bound.
template <class T> void put(boost::any& slot, T value) {
    // The pointer form of any_cast gives null for an empty slot or another type, and then the slot
    // is replaced whole.
    if (T* held = boost::any_cast<T>(&slot)) {
        *held = value;
    } else {
        slot = value;
    }
}

} // namespace

// Gives a default its widest range only where a bound is missing, so range and def may come in
// either order: range(0, 10) then def(5) keeps 0 to 10.
template <class T> void parameter_table_easy_init::fill_range(T lower, T upper) {
    parameter& p = pending();
    parameter const& r = p.root();
    if (r.min.empty() || r.max.empty()) {
        put(p.min, lower);
        put(p.max, upper);
    }
}

// Overwrites whatever bounds are there and leaves the type alone, since only a default sets it.
// The bounds should therefore be given in the type of the default: range(0, 1) stores ints,
// range(0.0, 1.0) doubles.
template <class T> void parameter_table_easy_init::set_bounds(char bracket, T lower, T upper) {
    parameter& p = pending();
    p.lower_bracket = bracket;
    put(p.min, lower);
    put(p.max, upper);
    p.upper_bracket = ']';
}

parameter_table_easy_init& parameter_table_easy_init::def(double value) {
    return def(value, 0.0);
}

parameter_table_easy_init& parameter_table_easy_init::def(int value) {
    return def(value, 0);
}

parameter_table_easy_init& parameter_table_easy_init::def(std::string const& value) {
    agree_type(parameter::evText);
    pending_->default_n = value;
    pending_->default_p = std::string();
    return *this;
}

parameter_table_easy_init& parameter_table_easy_init::def(std::string const& value_n,
                                                          std::string const& value_p) {
    agree_type(parameter::evText);
    pending_->default_n = value_n;
    pending_->default_p = value_p;
    return *this;
}

parameter_table_easy_init& parameter_table_easy_init::def(double value_n, double value_p) {
    agree_type(parameter::evReal);
    pending_->default_n = value_n;
    pending_->default_p = value_p;
    fill_range(std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max());
    return *this;
}

parameter_table_easy_init& parameter_table_easy_init::def(int value_n, int value_p) {
    agree_type(parameter::evInteger);
    pending_->default_n = value_n;
    pending_->default_p = value_p;
    fill_range(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return *this;
}

// Sets the default for one dialect only and leaves default_n and default_p as they are. The type
// and the range are still shared by all dialects.
parameter_table_easy_init& parameter_table_easy_init::def(language::et_id dialect, double value) {
    agree_type(parameter::evReal);
    pending_->dialect_defaults_n[dialect] = value;
    pending_->dialect_defaults_p[dialect] = 0.0;
    fill_range(std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max());
    return *this;
}

parameter_table_easy_init& parameter_table_easy_init::range(double lower, double upper) {
    set_bounds('[', lower, upper);
    return *this;
}

parameter_table_easy_init& parameter_table_easy_init::range(int lower, int upper) {
    set_bounds('[', lower, upper);
    return *this;
}

// The bracket applies to the lower end alone: range_lower('(', 0.0) excludes 0 and admits
// everything above it, up to and including the largest double.
parameter_table_easy_init& parameter_table_easy_init::range_lower(char bracket, double lower) {
    set_bounds(bracket, lower, std::numeric_limits<double>::max());
    return *this;
}

parameter_table_easy_init& parameter_table_easy_init::range_lower(char bracket, int lower) {
    set_bounds(bracket, lower, std::numeric_limits<int>::max());
    return *this;
}

parameter_table_easy_init& parameter_table_easy_init::description(std::string const& text) {
    pending().description = text;
    return *this;
}

parameter_table_easy_init& parameter_table_easy_init::unit(std::string const& text) {
    pending().unit = text;
    return *this;
}

parameter_table_easy_init& parameter_table_easy_init::alias(std::string const& alias_name,
                                                            std::string const& name) {
    // Stores the pending parameter first, because add_alias accepts only names already in the
    // table and the alias often names the parameter just described.
    finish_parameter();
    table_->add_alias(alias_name, name);
    return *this;
}

// Records only the pair of names, and the target must already be stored. The parent pointer is set
// when the pending parameter is finished.
parameter_table_easy_init& parameter_table_easy_init::proxy(std::string const& target) {
    table_->add_proxy(pending().name, target);
    return *this;
}

parameter_table_easy_init& parameter_table_easy_init::finish_parameter() {
    if (!pending_) {
        return *this;
    }
    auto const& proxies = table_->get_proxies();
    auto const target = proxies.find(pending_->name);
    if (target != proxies.end()) {
        // The proxy keeps the address of its target, so stored parameters must not move while
        // proxies refer to them.
        pending_->parent = &table_->get_parameter(target->second);
    }
    // Comes after the link, so that the parameter enters the table with its parent already set.
    table_->add_parameter(std::move(*pending_)); // when it throws, the pending one is intact
    pending_.reset();
    return *this;
}

void parameter_table_easy_init::finish() {
    // Marked first: a failure below propagates to the caller, and the destructor must not
    // report it a second time.
    finished_ = true;
    finish_parameter();
}

} // namespace granite::circuit
