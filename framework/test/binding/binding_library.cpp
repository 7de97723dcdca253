/*
 * Hands out addresses, objects and exceptions made inside the library, for a program to compare
 * with its own.
 */
#include "binding_library.h"

namespace osprey::test_binding {

int glBindingValue = 7;

shape::~shape() = default;
std::string shape::name() const {
    return "shape";
}

binding_error::~binding_error() = default;

int* library_count() {
    return &shared_count();
}
int* library_value() {
    return &glBindingValue;
}
// The caller owns the object and deletes it through shape's virtual destructor.
shape* make_tagged() {
    return new tagged<int>;
}
void throw_binding_error() {
    throw binding_error("from the library");
}
void throw_tagged_error() {
    throw tagged_error<int>("tagged, from the library");
}
bool is_tagged(shape const& s) {
    return dynamic_cast<tagged<long> const*>(&s) != nullptr;
}

} // namespace osprey::test_binding
