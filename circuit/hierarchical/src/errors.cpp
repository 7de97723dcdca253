#include "granite/circuit/hierarchical/errors.h"

namespace granite::circuit::hierarchy {

namespace {

constexpr char const* csPrefix = "granite::circuit::hierarchy::";

std::string text(char const* class_name, char const* phrase, std::string const& argument) {
    return std::string(csPrefix) + class_name + ": " + phrase + argument;
}

std::string in_file(char const* class_name, char const* phrase, std::string const& name,
                    std::string const& file) {
    return text(class_name, phrase, name) + " in " + file;
}

} // namespace

hierarchy_error::~hierarchy_error() = default;
invalid::~invalid() = default;
duplicate::~duplicate() = default;
illegal::~illegal() = default;

invalid_instance::invalid_instance(std::string const& name)
    : invalid(text("invalid_instance", "Invalid instance requested: ", name)) {}

invalid_subcircuit::invalid_subcircuit(std::string const& name)
    : invalid(text("invalid_subcircuit", "Invalid subcircuit requested: ", name)) {}

invalid_model::invalid_model(std::string const& name)
    : invalid(text("invalid_model", "Invalid model requested: ", name)) {}

invalid_paramset::invalid_paramset(std::string const& name)
    : invalid(text("invalid_paramset", "Invalid paramset requested: ", name)) {}

invalid_parameter::invalid_parameter(std::string const& name)
    : invalid(text("invalid_parameter", "Invalid parameter requested: ", name)) {}

invalid_change::invalid_change()
    : invalid(text("invalid_change", "Invalid change requested", "")) {}

invalid_age_model::invalid_age_model(std::string const& name)
    : invalid(text("invalid_age_model", "Invalid age_model requested: ", name)) {}

invalid_hdl_file::invalid_hdl_file(std::string const& name)
    : invalid(text("invalid_hdl_file", "Invalid HDL file requested: ", name)) {}

invalid_hdl_file_path::invalid_hdl_file_path(std::string const& path)
    : invalid(text("invalid_hdl_file_path", "Invalid HDL file path requested: ", path)) {}

invalid_hdl_file_extension::invalid_hdl_file_extension(std::string const& path)
    : invalid(text("invalid_hdl_file_extension", "Invalid HDL file extension requested: ", path)) {}

invalid_hdl_module::invalid_hdl_module(std::string const& name)
    : invalid(text("invalid_hdl_module", "Invalid HDL module requested: ", name)) {}

invalid_hdl_module_in_file::invalid_hdl_module_in_file(std::string const& name,
                                                       std::string const& file)
    : invalid(in_file("invalid_hdl_module_in_file", "Invalid HDL module: ", name, file)),
      name_(name) {}

invalid_hdl_pin::invalid_hdl_pin(std::string const& name)
    : invalid(text("invalid_hdl_pin", "Invalid HDL pin requested: ", name)) {}

invalid_hdl_parameter::invalid_hdl_parameter(std::string const& name)
    : invalid(text("invalid_hdl_parameter", "Invalid HDL parameter requested: ", name)) {}

invalid_hdl_paramset::invalid_hdl_paramset(std::string const& name)
    : invalid(text("invalid_hdl_paramset", "Invalid HDL paramset requested: ", name)) {}

invalid_hdl_connect_rules::invalid_hdl_connect_rules(std::string const& name)
    : invalid(text("invalid_hdl_connect_rules", "Invalid HDL connect_rules requested: ", name)) {}

duplicate_instance::duplicate_instance(std::string const& name)
    : duplicate(text("duplicate_instance", "Duplicate instance found: ", name)) {}

duplicate_subcircuit::duplicate_subcircuit(std::string const& name)
    : duplicate(text("duplicate_subcircuit", "Duplicate subcircuit found: ", name)) {}

duplicate_model::duplicate_model(std::string const& name)
    : duplicate(text("duplicate_model", "Duplicate model found: ", name)) {}

duplicate_paramset::duplicate_paramset(std::string const& name)
    : duplicate(text("duplicate_paramset", "Duplicate paramset found: ", name)) {}

duplicate_global_net::duplicate_global_net(std::string const& name)
    : duplicate(text("duplicate_global_net", "Duplicate global net found: ", name)) {}

duplicate_hdl_file::duplicate_hdl_file(std::string const& name)
    : duplicate(text("duplicate_hdl_file", "Duplicate HDL file found: ", name)) {}

duplicate_hdl_module::duplicate_hdl_module(std::string const& name)
    : duplicate(text("duplicate_hdl_module", "Duplicate HDL module found: ", name)) {}

duplicate_hdl_paramset::duplicate_hdl_paramset(std::string const& name)
    : duplicate(text("duplicate_hdl_paramset", "Duplicate HDL paramset found: ", name)) {}

duplicate_hdl_connect_rules::duplicate_hdl_connect_rules(std::string const& name)
    : duplicate(text("duplicate_hdl_connect_rules", "Duplicate HDL connect_rules found: ", name)) {}

duplicate_hdl_module_in_file::duplicate_hdl_module_in_file(std::string const& name,
                                                           std::string const& file)
    : duplicate(in_file("duplicate_hdl_module_in_file",
                        "Duplicate HDL module found in the same file: ", name, file)),
      name_(name) {}

duplicate_hdl_discipline_in_file::duplicate_hdl_discipline_in_file(std::string const& name,
                                                                   std::string const& file)
    : duplicate(in_file("duplicate_hdl_discipline_in_file",
                        "Duplicate HDL discipline found in the same file: ", name, file)),
      name_(name) {}

duplicate_hdl_connect_rules_in_file::duplicate_hdl_connect_rules_in_file(std::string const& name,
                                                                         std::string const& file)
    : duplicate(in_file("duplicate_hdl_connect_rules_in_file",
                        "Duplicate HDL connectrules found in the same file: ", name, file)),
      name_(name) {}

illegal_change_root::illegal_change_root()
    : illegal(text("illegal_change_root",
                   "It is illegal to ask for the root subcircuit on an change.", "")) {}

illegal_operation::illegal_operation(std::string const& method)
    : illegal(text("illegal_operation", "It is illegal call the method \"",
                   method + "\" on the requested object.")) {}

} // namespace granite::circuit::hierarchy
