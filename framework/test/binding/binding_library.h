// A library whose objects, data and exceptions a test program shares with it: the linker binds
// the library's functions, vtables and type information inside it, and its data at run time.
#pragma once

#include <stdexcept>
#include <string>

// What the library exports, as a delivered library marks its public API.
#define OSPREY_TEST_BINDING_API __attribute__((visibility("default")))

namespace osprey::test_binding {

// A static of an inline function: one object in the whole process, whoever calls the function.
inline OSPREY_TEST_BINDING_API int& shared_count() {
    static int count = 0;
    return count;
}

// A global of the library that the program also uses directly.
OSPREY_TEST_BINDING_API extern int glBindingValue;

struct OSPREY_TEST_BINDING_API shape {
    virtual ~shape();
    virtual std::string name() const;
};

// A template: its vtable and type information are made in the library and in the program alike.
template <class T> struct OSPREY_TEST_BINDING_API tagged : shape {
    std::string name() const override { return "tagged"; }
    T tag{};
};

// Thrown by the library, caught by the program.
struct OSPREY_TEST_BINDING_API binding_error : std::runtime_error {
    using std::runtime_error::runtime_error;
    ~binding_error() override;
};

template <class T> struct OSPREY_TEST_BINDING_API tagged_error : binding_error {
    using binding_error::binding_error;
};

OSPREY_TEST_BINDING_API int* library_count();
OSPREY_TEST_BINDING_API int* library_value();
OSPREY_TEST_BINDING_API shape* make_tagged();
OSPREY_TEST_BINDING_API void throw_binding_error();
OSPREY_TEST_BINDING_API void throw_tagged_error();
OSPREY_TEST_BINDING_API bool is_tagged(shape const& s);

} // namespace osprey::test_binding
