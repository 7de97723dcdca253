// The entry points of a plug-in whose whole work is one object made when it is loaded and
// deleted when it is unloaded (an output writer subscribes to the run's events in its
// constructor and leaves them in its destructor):
//
//   #include <osprey/plugin_instance.h>
//   OSPREY_PLUGIN_INSTANCE(csdf_writer, voltaic::plugin::output::csdf_writer);
//   OSPREY_PLUGIN_EMPTY_MAIN(csdf_writer);
//
// declares init and exit of the plug-in "csdf_writer" (and a main that does nothing), each
// under the name the plug-in manager looks up ("_osprey_plugin_init_csdf_writer") and under the
// plain one ("osprey_plugin_init_csdf_writer"). No exception crosses them: an object whose
// constructor throws is reported and its init answers 0; one that throws an exit request (its
// failure reported by itself) hands the code to the plug-in manager, which ends the program.
#pragma once

#include "osprey/exceptions.h"
#include "osprey/export.h"
#include "osprey/output/proxy.h"
#include "osprey/plugin.h"
#include "osprey/plugin_manager.h"

#include <exception>

namespace osprey {

// The one object of type T a plug-in holds between its init and its exit. A plain pointer, so
// that the holder needs no static constructor or destructor: an object whose plug-in is never
// unloaded is left to the end of the process, as the framework's own objects are.
template <class T> class OSPREY_API plugin_instance {
public:
    // Makes the object (a second init replaces it): 1. A constructor that throws is reported as
    // "OSPREY-11" (the plug-in's name, the exception's text) on "osprey/error", and answered 0.
    int init(char const* plugin) noexcept {
        try {
            T* made = new T();
            delete object_;
            object_ = made;
            return 1;
        } catch (exit_request const& e) {
            plugin_manager::defer_exit(e.exit_code());
        } catch (std::exception const& e) {
            report(plugin, e.what());
        } catch (...) {
            report(plugin, "an exception of unknown type");
        }
        return 0;
    }

    // Deletes the object; after a failed init or a first exit, it does nothing.
    void exit() noexcept {
        delete object_;
        object_ = nullptr;
    }

    [[nodiscard]] T* get() const noexcept { return object_; }

private:
    static void report(char const* plugin, char const* what) noexcept {
        try {
            output::proxy("osprey/error").do_named_packet("OSPREY-11", plugin, what);
        } catch (...) {
            // Nothing left to tell it with; the answer 0 still refuses the plug-in.
        }
    }

    T* object_ = nullptr;
};

} // namespace osprey

// init and exit of the plug-in `name` around one object of `type`, both names of each.
#define OSPREY_PLUGIN_INSTANCE(name, type)                                                         \
    namespace {                                                                                    \
    constinit ::osprey::plugin_instance<type> osprey_plugin_instance_##name;                       \
    }                                                                                              \
    OSPREY_PLUGIN_EXPORT int osprey_plugin_init_##name() {                                         \
        return osprey_plugin_instance_##name.init(#name);                                          \
    }                                                                                              \
    OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_##name() {                                        \
        return osprey_plugin_init_##name();                                                        \
    }                                                                                              \
    OSPREY_PLUGIN_EXPORT void osprey_plugin_exit_##name() {                                        \
        osprey_plugin_instance_##name.exit();                                                      \
    }                                                                                              \
    OSPREY_PLUGIN_EXPORT void _osprey_plugin_exit_##name() {                                       \
        osprey_plugin_exit_##name();                                                               \
    }                                                                                              \
    static_assert(true)

// A main of the plug-in `name` that does nothing, both names.
#define OSPREY_PLUGIN_EMPTY_MAIN(name)                                                             \
    OSPREY_PLUGIN_EXPORT void osprey_plugin_main_##name() {}                                       \
    OSPREY_PLUGIN_EXPORT void _osprey_plugin_main_##name() {}                                      \
    static_assert(true)
