#include "voltaic/base/sim_interface_server.h"

namespace voltaic::simulation_impl {

std::map<std::string, sim_interface_server::factory> sim_interface_server::csClientConstructors;

void sim_interface_server::register_client(std::string const& name, factory f) {
    csClientConstructors[name] = std::move(f);
}

sim_interface_server::~sim_interface_server() = default;

void sim_interface_server::allocate_clients() {
    for (auto const& [name, make] : csClientConstructors) {
        auto [it, added] = clients.try_emplace(name);
        if (added) {
            try {
                it->second.reset(make());
            } catch (...) {
                // No entry may stay without a client.
                clients.erase(it);
                throw;
            }
        }
        if (!it->second)
            clients.erase(it);
    }
}

void sim_interface_server::free_clients() {
    clients.clear();
}

template <class F> void sim_interface_server::each(F&& f) {
    for (auto& [name, c] : clients)
        f(*c);
}
template <class F> bool sim_interface_server::all(F&& f) {
    bool ok = true;
    for (auto& [name, c] : clients)
        ok = f(*c) && ok;
    return ok;
}
template <class F> bool sim_interface_server::any(F&& f) {
    bool yes = false;
    for (auto& [name, c] : clients)
        yes = f(*c) || yes;
    return yes;
}

void sim_interface_server::preprocess() {
    each([](auto& c) { c.preprocess(); });
}
void sim_interface_server::create_internal_nodes() {
    each([](auto& c) { c.create_internal_nodes(); });
}
void sim_interface_server::get_stamp(solver::stamps& s) {
    each([&](auto& c) { c.get_stamp(s); });
}
void sim_interface_server::load_pre(devices::device_input const& in) {
    each([&](auto& c) { c.load_pre(in); });
}
void sim_interface_server::load_post(devices::device_input const& in) {
    each([&](auto& c) { c.load_post(in); });
}
void sim_interface_server::pre_accept_timepoint() {
    each([](auto& c) { c.pre_accept_timepoint(); });
}
void sim_interface_server::post_accept(devices::device_output& out) {
    each([&](auto& c) { c.post_accept(out); });
}
void sim_interface_server::post_expansion(boost::any const& a, boost::any const& b) {
    each([&](auto& c) { c.post_expansion(a, b); });
}
void sim_interface_server::init_output(osprey::id const& sim) {
    each([&](auto& c) { c.init_output(sim); });
}
void sim_interface_server::save_final_output(osprey::id const& sim) {
    each([&](auto& c) { c.save_final_output(sim); });
}
void sim_interface_server::fix_state_var_node_indexes() {
    each([](auto& c) { c.fix_state_var_node_indexes(); });
}
void sim_interface_server::set_converged() {
    each([](auto& c) { c.set_converged(); });
}
void sim_interface_server::set_status_input(devices::device_input const& in) {
    each([&](auto& c) { c.set_status_input(in); });
}
void sim_interface_server::set_dc_results(solver::results const& r) {
    each([&](auto& c) { c.set_dc_results(r); });
}
void sim_interface_server::set_ac_results(solver::results const& r) {
    each([&](auto& c) { c.set_ac_results(r); });
}

bool sim_interface_server::is_ams() {
    return any([](auto& c) { return c.is_ams(); });
}
bool sim_interface_server::synch_ams_op(std::int32_t mode) {
    return any([&](auto& c) { return c.synch_ams_op(mode); });
}
bool sim_interface_server::synch_ams_tran(double time) {
    return any([&](auto& c) { return c.synch_ams_tran(time); });
}

bool sim_interface_server::initialize_interface(granite::circuit::hierarchical* h,
                                                granite::circuit::flattened* f) {
    return all([&](auto& c) { return c.initialize_interface(h, f); });
}
bool sim_interface_server::pre_expansion() {
    return all([](auto& c) { return c.pre_expansion(); });
}
bool sim_interface_server::add_hdl_search_directory(std::string const& dir) {
    return all([&](auto& c) { return c.add_hdl_search_directory(dir); });
}
bool sim_interface_server::add_hdl_file(std::string const& kind, std::uint64_t key,
                                        std::string const& path, std::string const& options,
                                        std::string const& module, std::string const& alias,
                                        bool digital, bool forced,
                                        std::vector<std::string> const& nesting) {
    return all([&](auto& c) {
        return c.add_hdl_file(kind, key, path, options, module, alias, digital, forced, nesting);
    });
}
bool sim_interface_server::add_hdl_instance(std::string const& instance, std::string const& module,
                                            std::vector<std::string> const& port_names,
                                            std::vector<std::string> const& port_nets,
                                            granite::scope const& parameters, bool exact_match,
                                            bool second_flag, std::vector<hdl_level> const& levels,
                                            std::vector<std::string> const& nesting) {
    return all([&](auto& c) {
        return c.add_hdl_instance(instance, module, port_names, port_nets, parameters, exact_match,
                                  second_flag, levels, nesting);
    });
}
bool sim_interface_server::elaborate() {
    return all([](auto& c) { return c.elaborate(); });
}
bool sim_interface_server::post_setup() {
    return all([](auto& c) { return c.post_setup(); });
}

void sim_interface_server::set_tempk(double kelvin) {
    for (auto& [name, c] : clients)
        c->temperature = kelvin;
}
void sim_interface_server::set_tempc(double celsius) {
    set_tempk(celsius + 273.15);
}

std::uint64_t sim_interface_server::get_mem_usage() const {
    std::uint64_t n = sizeof(*this);
    for (auto const& [name, c] : clients)
        n += c->get_mem_usage() + name.capacity() + sizeof(void*);
    return n;
}

} // namespace voltaic::simulation_impl
