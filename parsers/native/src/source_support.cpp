/*
 * Builds the nodes of independent sources and their waveforms. An instance starts with
 * source_head, its parameters are gathered in a list by append_source_parameter, and
 * source_instance joins both. Waveforms are special functions whose positional values get names
 * from the tables below, or numbered time and level names for piecewise-linear ones. Node pointers
 * passed for consumption are held by a node_ptr.
 */
#include "source_support.h"

namespace granite_parser_implementation::grammar {

namespace ast = granite::ast;

// The place in each table is the place of the value in the statement, so the order must not
// change: pulse values 0 5 1n become v1=0, v2=5 and td=1n.
std::vector<std::string_view> const gl_pulse_names{"v1", "v2", "td", "tr", "tf", "pw", "per"};
std::vector<std::string_view> const gl_sin_names{"vo",  "va",  "freq",  "td",  "theta",  "phase",
                                                 "vo2", "va2", "freq2", "td2", "theta2", "phase2"};
std::vector<std::string_view> const gl_exp_names{"v1", "v2", "td1", "tau1", "td2", "tau2", "tper"};
std::vector<std::string_view> const gl_sffm_names{"vo", "va", "fc", "mdi", "fs", "td"};
std::vector<std::string_view> const gl_am_names{"sa", "oc", "fm", "fc", "td"};
std::vector<std::string_view> const gl_pbit_names{"v0",   "v1",   "td01",    "tr01",
                                                  "td10", "tf10", "bittime", "td"};
std::vector<std::string_view> const gl_ebit_names{"v0",   "v1",    "td01",    "tau01",
                                                  "td10", "tau10", "bittime", "td"};

node* source_head(std::string* name, node* first_pin, node* second_pin, std::string const& master) {
    node_ptr result(element_base(name, first_pin, second_pin));
    result->add_child(ast::evInstanceMaster, master);
    result->add_child(ast::evInstanceMasterType, "device");
    return result.release();
}

// A named value or special function is added whole; another node counts as a mere container, whose
// children move over before it is freed. A null parameter leaves the list as it was.
node* append_source_parameter(node* list, node* parameter) {
    node_ptr owned(parameter);
    if (!owned)
        return list;
    if (owned->get_type() == ast::evNamedValue || owned->get_type() == ast::evSpecialFunction)
        list->add_child(owned.release());
    else
        list->take_children(*owned);
    return list;
}

node* source_instance(node* head, node* dc, node* acmag, node* acphase, node* parameters) {
    node_ptr result(head);
    node_ptr owned_dc(dc);
    node_ptr owned_acmag(acmag);
    node_ptr owned_acphase(acphase);
    node_ptr list(parameters);
    if (owned_dc)
        result->add_child(named("dc", owned_dc.release()));
    if (owned_acmag)
        result->add_child(named("acmag", owned_acmag.release()));
    if (owned_acphase)
        result->add_child(named("acphase", owned_acphase.release()));
    bool port = false;
    if (list && list->has_children()) {
        // The search for "num" must come before take_children, which empties the list.
        for (node const* entry : list->get_children())
            if (entry->get_type() == ast::evNamedValue && entry->get_value() == "num")
                port = true;
        result->take_children(*list);
    }
    if (port) {
        for (node* child : result->get_children()) {
            if (child->get_type() != ast::evInstanceMaster)
                continue;
            // Only a voltage source with "num" turns into a port; another master keeps its name.
            if (child->get_value() == "vsource")
                child->set_value("port");
            break;
        }
    }
    return result.release();
}

// Pairs values with names until either runs out, so missing values leave no attribute and surplus
// ones are not stored. Named parameters follow the positional ones.
node* waveform(std::string const& function, std::vector<std::string_view> const& names,
               node* values, node* parameters) {
    node_ptr owned_values(values);
    node_ptr owned_parameters(parameters);
    auto result = std::make_unique<node>(ast::evSpecialFunction, function);
    if (owned_values && owned_values->has_children()) {
        auto const& items = owned_values->get_children();
        for (std::size_t i = 0; i < items.size() && i < names.size(); ++i) {
            node* value = result->add_child(ast::evNamedValue, std::string(names[i]));
            value->add_child(items[i]->get_type(), items[i]->get_value());
        }
    }
    take_all(*result, owned_parameters.release());
    return result.release();
}

// Reads the values in pairs: 0 0 1n 5 gives t0=0, v0=0, t1=1n, v1=5 and num_points 2. A last time
// without a level still counts as a point.
void add_pwl_points(node& wave, node* values) {
    node_ptr owned(values);
    std::size_t point = 0;
    if (owned && owned->has_children()) {
        auto const& items = owned->get_children();
        std::size_t next = 0;
        while (next < items.size()) {
            node* time = wave.add_child(ast::evNamedValue, "t" + std::to_string(point));
            time->add_child(items[next]->get_type(), items[next]->get_value());
            ++next;
            if (next < items.size()) {
                node* level = wave.add_child(ast::evNamedValue, "v" + std::to_string(point));
                level->add_child(items[next]->get_type(), items[next]->get_value());
                ++next;
            }
            ++point;
        }
    }
    // Written even for null or empty values, as 0.
    wave.add_named_value("num_points", ast::evIntegerValue, std::to_string(point));
}

node* named_text(std::string const& name, std::string const& value) {
    return named(name, new node(ast::evStringValue, value));
}

} // namespace granite_parser_implementation::grammar
