// Parameter objects set from netlist items, and the expansion of their dependencies.
#include "voltaic/devices/parameter.h"

#include "voltaic/base/generic.h"
#include "voltaic/base/global_objects.h"

#include <iostream>

namespace voltaic::devices {

// Values are set as given, which makes a later init_defaults() leave them alone. Names that the
// table lacks are skipped without a message.
void parameter::init_params(voltaic::generic const& item) {
    for (auto const& [name, value] : item.parameters) {
        parameter_info const* info = search_parameter_info(name);
        if (info == nullptr)
            continue;
        if (info->is_real()) {
            // A real parameter also accepts an int from the netlist: 5 is stored as 5.0. The
            // pointer form of any_cast answers null on a mismatch, so both types can be tried in
            // turn.
            double v = 0.0;
            if (auto const* d = boost::any_cast<double>(&value))
                v = *d;
            else if (auto const* i = boost::any_cast<int>(&value))
                v = *i;
            else
                std::cout << "Error in type cast\n";
            set_value(info->get_index(), v, true);
        } else if (info->is_integer()) {
            // The value form of any_cast throws on a mismatch, so an integer parameter needs an
            // item value that holds an int.
            set_value(info->get_index(), boost::any_cast<int>(value), true);
        } else if (info->is_text()) {
            set_value(info->get_index(), boost::any_cast<std::string const&>(value), true);
        } else {
            std::cout << "Parameter " << name << " of unknown type " << item.name
                      << item.get_location_str() << "\n";
        }
    }
}

// The upper level is resolved first, then names of the same level. A list still filled afterwards
// marks an unresolved parameter, reported with the first name it waits for.
void parameter::expand_params(voltaic::generic const& item, device* d) {
    dependency_map deps;
    resolution_order order;
    resolve_deps_in_upper_level(deps, order, d);
    resolve_deps_in_same_level(deps, order);
    for (auto const& [name, waiting] : deps)
        if (!waiting.empty())
            glError.do_named_packet("EXPRESSION-1", waiting.front(), name, item.name);

    // The static_cast below is valid only for this container type. Real values found in the item's
    // scope then replace those set earlier.
    if (item.get_container_type() != 3)
        return;
    auto const& own = static_cast<voltaic::generic_control const&>(item).scope;
    for (auto const& [name, info] : get_param_table().get_name_map())
        if (info != nullptr && info->is_real() && own.find_entry(name) != nullptr)
            set_value(info->get_index(), own.get_double(name), true);
}

} // namespace voltaic::devices
