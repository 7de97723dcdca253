#include "voltaic/base/generic.h"

#include <iostream>

namespace voltaic {

generic::~generic() = default;

std::int32_t generic::get_container_type() const {
    return 0;
}

std::string generic::get_location_str() const {
    std::string text = first_line < last_line
                           ? "lines " + std::to_string(first_line) + "-" + std::to_string(last_line)
                           : "line " + std::to_string(first_line);
    return text + " in file " + file;
}

void generic::add_parameter(std::string const& parameter, boost::any const& value) {
    if (parameters.emplace(parameter, value).second)
        return;
    // The spelling is the one users and scripts know.
    std::cout << "!ERROR! parameter repeted: " << parameter << "\n"
              << "        for instance: " << name << "\n";
}

void generic::add_parameter(std::string const& parameter, double value) {
    add_parameter(parameter, boost::any(value));
}

void generic::add_parameter(std::string const& parameter, std::int32_t value) {
    add_parameter(parameter, boost::any(value));
}

void generic::add_parameter(std::string const& parameter, std::string const& value) {
    add_parameter(parameter, boost::any(value));
}

void generic::print_parameters() const {
    std::size_t n = 0;
    for (auto const& [key, value] : parameters) {
        std::cout << key << " = ";
        if (auto const* i = boost::any_cast<std::int32_t>(&value))
            std::cout << *i;
        else if (auto const* d = boost::any_cast<double>(&value))
            std::cout << *d;
        ++n;
        std::cout << (n % 4 != 0 ? ", " : "\n    ");
    }
    std::cout << "\n";
}

generic_control::~generic_control() {
    for (auto* c : analysis_commands)
        delete c;
    for (auto* c : control_commands)
        delete c;
}

std::int32_t generic_control::get_container_type() const {
    return 3;
}

generic_control* generic_control::new_anal_command(std::string const& command_name,
                                                   anal_id::et_anal kind) {
    auto* child = new generic_control(command_name, kind);
    analysis_commands.push_back(child);
    return child;
}

generic_control* generic_control::new_ctrl_command(std::string const& command_name,
                                                   control_id::et_control kind) {
    bool const in_mask = kind >= 0 && kind < 32;
    std::uint32_t const bit = in_mask ? (1U << static_cast<unsigned>(kind)) : 0U;
    if (!in_mask || (control_mask & bit) == 0 || kind == 4 || kind == 5 || kind == 6) {
        auto* child = new generic_control(command_name, kind);
        control_commands.push_back(child);
        control_mask |= bit;
        return child;
    }
    for (auto* c : control_commands)
        if (c->control_kind == kind)
            return c;
    return nullptr;
}

bool generic_control::resolve_scope(granite::scope const& parent) {
    granite::scope resolved;
    resolved.override_from(scope, &parent, 0);
    bool const ok = resolved.resolve_expressions(0);
    if (!ok)
        std::cout << "Error! Unresolved expression in " << name << "\n";
    scope = resolved;
    scope.set_parent(&parent);
    return ok;
}

} // namespace voltaic
