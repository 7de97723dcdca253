/*
 * Answers each step of the ward's interface with success and does nothing else. Arguments are
 * ignored and no state is kept, so the calls do not depend on one another or on their order.
 */
#include "granite/circuit/flattened/hdl_ward.h"

namespace granite::circuit {

hdl_ward::~hdl_ward() = default;

bool hdl_ward::initialize_interface() {
    return true;
}

bool hdl_ward::pre_expansion() {
    return true;
}

bool hdl_ward::add_hdl_search_directory(std::string const& /*directory*/) {
    return true;
}

// Accepts the same name or path repeatedly, since nothing is recorded to compare it with.
bool hdl_ward::add_hdl_file(std::string const& /*name*/, std::uint64_t /*number*/,
                            std::string const& /*path*/, std::string const& /*options*/,
                            std::string const& /*module*/, std::string const& /*alias*/,
                            bool /*first_flag*/, bool /*second_flag*/,
                            std::vector<std::string> const& /*block_path*/) {
    return true;
}

bool hdl_ward::add_hdl_instance(std::string const& /*first_name*/,
                                std::string const& /*second_name*/,
                                std::vector<std::string> const& /*first_list*/,
                                std::vector<std::string> const& /*second_list*/,
                                granite::scope const& /*parameters*/, bool /*first_flag*/,
                                bool /*second_flag*/,
                                std::vector<expansion::context> const& /*levels*/,
                                std::vector<std::string> const& /*block_path*/) {
    return true;
}

// Returns true whatever was added before, even when nothing was; a true result therefore says
// nothing about the files or instances passed in.
bool hdl_ward::elaborate() {
    return true;
}

} // namespace granite::circuit
