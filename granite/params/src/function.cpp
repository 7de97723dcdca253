/*
 * Keeps a user-defined function as its textual definition together with the expression compiled
 * from its body. set_function builds both, and copying duplicates the compiled body so that no two
 * objects share one. The name queries read the compiled body and add nothing when there is none.
 */
#include "granite/params/expression_impl/function.h"

#include "granite/params/expression.h"

#include <ostream>

namespace granite {

// A function f with arguments x and y and body x+y prints as f(x,y) = #x+y#; without arguments the
// parentheses stay empty.
std::ostream& operator<<(std::ostream& os, function const& f) {
    os << f.name << "(";
    for (std::size_t i = 0; i < f.args.size(); ++i) {
        if (i != 0) {
            os << ",";
        }
        os << f.args[i];
    }
    return os << ") = #" << f.body << "#";
}

} // namespace granite

namespace granite::expression_impl {

function::function() = default;

function::function(std::string const& name) {
    definition_.name = name;
}

function::function(granite::function const& definition, et_language language) {
    set_function(definition, language);
}

function::function(function const& other) {
    clone(other);
}

function& function::operator=(function const& other) {
    if (this != &other) {
        clear();
        clone(other);
    }
    return *this;
}

function::~function() = default;

void function::clone(function const& other) {
    if (this == &other) {
        return;
    }
    definition_ = other.definition_;
    body_ = other.body_ != nullptr ? std::make_unique<granite::expression>(*other.body_) : nullptr;
    // Derived from the copied body rather than taken from other, so the flag cannot disagree with
    // the pointer.
    defined_ = body_ != nullptr;
}

// Drops only the compiled body; definition_ keeps its name, arguments and text until clone or
// set_function overwrites it.
void function::clear() {
    body_.reset();
    defined_ = false;
}

void function::set_function(granite::function const& definition, et_language language) {
    // Compiled before anything changes, so a body that does not compile leaves the entry as it was.
    auto body = std::make_unique<granite::expression>();
    body->language = language;
    body->set_expstr(definition.body);
    definition_ = definition;
    body_ = std::move(body);
    defined_ = true;
}

// Adds to the caller's set without emptying it, so names from several functions can be gathered in
// one set.
void function::get_function_names(std::set<std::string>& names) const {
    if (body_ == nullptr) {
        return;
    }
    for (auto const& name : body_->get_function_info(false)) {
        names.insert(name);
    }
}

void function::get_var_names(std::set<std::string>& names) const {
    if (body_ == nullptr) {
        return;
    }
    for (auto const& name : body_->get_param_names(false, granite::expression::param::evNormal)) {
        names.insert(name);
    }
    for (auto const& arg : definition_.args) {
        names.erase(arg);
    }
}

std::uint64_t function::get_mem_usage() const {
    // Counts string capacity rather than length, since reserved but unused characters take memory
    // as well.
    std::uint64_t bytes = 40 + definition_.name.capacity() + definition_.body.capacity();
    for (auto const& arg : definition_.args) {
        bytes += arg.capacity();
    }
    bytes += definition_.args.capacity() * sizeof(std::string) + 56;
    if (body_ != nullptr) {
        bytes += body_->get_mem_usage();
    }
    return bytes;
}

std::ostream& operator<<(std::ostream& os, function const& f) {
    return os << "function[" << f.get_definition() << "," << f.is_defined() << "]";
}

} // namespace granite::expression_impl
