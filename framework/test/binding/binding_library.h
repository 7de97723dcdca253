// A library whose objects, data and exceptions a test program shares with it: the linker binds
// the library's functions, vtables and type information inside it, and its data at run time.
#pragma once

#include <stdexcept>
#include <string>

namespace osprey::test_binding {

// A static of an inline function: one object in the whole process, whoever calls the function.
inline int& shared_count() {
    static int count = 0;
    return count;
}

// A global of the library that the program also uses directly.
extern int glBindingValue;

struct shape {
    virtual ~shape();
    virtual std::string name() const;
};

// A template: its vtable and type information are made in the library and in the program alike.
template <class T>
struct tagged : shape {
    std::string name() const override { return "tagged"; }
    T tag{};
};

// Thrown by the library, caught by the program.
struct binding_error : std::runtime_error {
    using std::runtime_error::runtime_error;
    ~binding_error() override;
};

template <class T>
struct tagged_error : binding_error {
    using binding_error::binding_error;
};

int* library_count();
int* library_value();
shape* make_tagged();
void throw_binding_error();
void throw_tagged_error();
bool is_tagged(shape const& s);

} // namespace osprey::test_binding
