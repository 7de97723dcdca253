// The device's source function: created through the function table from the statement's
// function-type name, checked for the device's dialect and handed to the device.
#include "voltaic/devices/device.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/sources/function.h"

#include <granite/circuit/flattened/expansion/device.h>

#include <exception>
#include <memory>

namespace voltaic::devices {

bool device::set_functions(granite::circuit::expansion::device const& expanded,
                           granite::circuit::flattened& circuit) {
    if (!expanded.has_function) {
        return true;
    }
    auto const& table = function::get_func_table();
    auto const row = table.find(expanded.function.name);
    if (row == table.end()) {
        glError.do_named_packet("DEVICE-18", expanded.function.name, get_name());
        return false;
    }
    // A function that throws while it reads its parameters or files (a missing waveform file,
    // an expression that does not evaluate) fails the device like any other bad function.
    std::unique_ptr<function> made;
    bool unusable = true;
    try {
        made.reset(row->second(expanded.function, circuit));
        unusable = !made || (made->status & function::evCreateFailed) != 0 ||
                   made->check_error(std::string(get_name()), get_language());
    } catch (std::exception const&) {
        unusable = true;
    }
    if (unusable) {
        glError.do_named_packet("DEVICE-29", get_name());
        return false;
    }
    set_function_ptr(made.release());
    return true;
}

} // namespace voltaic::devices
