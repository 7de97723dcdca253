// The hardware-description events: module instances, files and search directories go to the
// HDL handler; each file is also kept in the flattened circuit; supply nets are marked as not
// dangling.
#include "granite/circuit/hco2fco/expansion_walker.h"

#include "channels.h"

#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/expansion/hdl_file.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/hdl_file.h>
#include <granite/circuit/flattened/hdl_ward.h>
#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/language/framework.h>

#include <cctype>
#include <string>
#include <vector>

namespace granite::circuit::hco2fco {

namespace {

std::string lower_case(std::string text) {
    for (char& c : text) {
        // The inner cast is needed because std::tolower is undefined for negative char values,
        // which bytes above 127 become where char is signed.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Ports match pins exactly, unless the instance's dialect folds names to lower case: then a
// port also matches a pin named as its lower-case form.
bool exact_match_for(language::et_id dialect) {
    language::framework const& languages = language::framework::instance();
    // A dialect the framework does not hold counts as exact, and get_language is then not reached.
    if (!languages.has_language(dialect)) {
        return true;
    }
    return !languages.get_language(dialect).lower_case_names;
}

// Each level's master, made unique per place: master + "___TAMS___" + the level's instance
// names from the outermost down to it, joined by "___DOT___". The levels come innermost first.
std::vector<expansion::context> uniquified_levels(std::vector<expansion::context> const& levels) {
    // The paths need their own pass: they grow from the outermost level inwards, while the result
    // keeps the innermost-first order. For levels {x2, amp}, {x1, top} the paths are
    // "x1___DOT___x2" and "x1", so the masters become "amp___TAMS___x1___DOT___x2" and
    // "top___TAMS___x1".
    std::vector<std::string> paths(levels.size());
    std::string path;
    // The index is tested before it is decremented, so the unsigned count stops after level 0 and
    // an empty list skips the loop.
    for (std::size_t i = levels.size(); i-- > 0;) {
        path = path.empty() ? levels[i].instance : path + "___DOT___" + levels[i].instance;
        paths[i] = path;
    }
    std::vector<expansion::context> result;
    result.reserve(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        result.push_back(
            {levels[i].instance, levels[i].master + "___TAMS___" + paths[i], levels[i].nets});
    }
    return result;
}

std::vector<std::string> nesting_of(std::string const& key) {
    std::vector<std::string> path;
    hierarchical::get_nested_hierarchy(key, path);
    return path;
}

} // namespace

// Resolves the instance's ports to nets by name and passes the handler everything in one call. A
// refusal (false) is reported as "EXPANDER-2" with the module and its file; an exception goes
// through guarded as "EXPANDER-64" instead. Either one fails the event.
void expansion_walker::on_hdl_module(boost::any& status_value, boost::any& item) {
    granite::status& event_status = event_status_of(status_value);
    auto const& expanded = *boost::any_cast<expansion::device const*>(item);
    guarded(event_status, expanded.name, [&] {
        bool const exact = exact_match_for(expanded.language);
        std::vector<std::string> ports;
        std::vector<std::string> nets;
        ports.reserve(expanded.ports.size());
        nets.reserve(expanded.ports.size());
        // Ports and nets stay parallel: each port adds one entry to both lists, and a port that no
        // pin matches gets an empty net name, so later ports keep their positions.
        for (std::string const& port : expanded.ports) {
            ports.push_back(port);
            std::string const folded = exact ? std::string() : lower_case(port);
            std::string net;
            for (hierarchy::pin const& p : expanded.pins) {
                // The first matching pin wins. Only the port is folded, not the pin: when matching
                // is not exact, port "OUT" takes pin "OUT" or "out", but not "Out".
                if (p.name == port || (!exact && p.name == folded)) {
                    net = p.node;
                    break;
                }
            }
            nets.push_back(net);
        }
        // A partial expansion hands out devices without parameters.
        auto const* full = dynamic_cast<expansion::full_device const*>(&expanded);
        // A named empty scope, because parameters is a reference and what it refers to must live
        // until the handler call below returns.
        granite::scope const none;
        granite::scope const& parameters = full != nullptr ? full->parameters : none;
        if (!hdl.add_hdl_instance(expanded.local_name, expanded.hdl_module, ports, nets, parameters,
                                  exact, false, uniquified_levels(expanded.contexts),
                                  nesting_of(expanded.hdl_file_key))) {
            fail(event_status);
            channels::error().do_named_packet("EXPANDER-2", expanded.name, expanded.hdl_module,
                                              expanded.hdl_file);
        }
    });
}

// Passes the file to the HDL handler only; the circuit's own record of a file is made in
// on_hdl_file.
void expansion_walker::on_hdl_all_files(boost::any& status_value, boost::any& item) {
    granite::status& event_status = event_status_of(status_value);
    auto const& file = *boost::any_cast<expansion::hdl_file const*>(item);
    guarded(event_status, file.path, [&] {
        std::vector<std::string> const nesting = nesting_of(file.key);
        // A file without an aliased module is extracted before the handler is given its path. The
        // result is dropped, so only an exception from this step fails the event.
        if (file.aliased_module.empty()) {
            static_cast<void>(file.extract());
        }
        if (!hdl.add_hdl_file("__source__", 0, file.path, file.options, file.aliased_module,
                              file.alias, false, false, nesting)) {
            fail(event_status);
        }
    });
}

void expansion_walker::on_hdl_search_directory(boost::any& status_value, boost::any& item) {
    granite::status& event_status = event_status_of(status_value);
    auto const& directory = *boost::any_cast<std::string const*>(item);
    guarded(event_status, directory, [&] {
        // A refusal fails the event without a packet of its own; only an exception is reported,
        // under the directory's name.
        if (!hdl.add_hdl_search_directory(directory)) {
            fail(event_status);
        }
    });
}

void expansion_walker::on_hdl_file(boost::any& status_value, boost::any& item) {
    granite::status& event_status = event_status_of(status_value);
    auto const& file = *boost::any_cast<expansion::hdl_file const*>(item);
    guarded(event_status, file.path, [&] {
        // The record is filled completely before it is inserted under its id. The HDL handler
        // takes no part in this event.
        circuit::hdl_file record(file.path);
        record.options = file.options;
        record.force = file.forced;
        record.module_aliases = file.module_aliases;
        record.paramset_aliases = file.paramset_aliases;
        record.connect_module_aliases = file.connect_module_aliases;
        record.connect_rules_aliases = file.connect_rules_aliases;
        record.is_digital = file.digital;
        // The macros are optional: with a null pointer the record keeps the ones it was
        // constructed with.
        if (file.macros != nullptr) {
            record.macros = *file.macros;
        }
        // The path is the file's identity: it is turned into an id in the file name map, and the
        // record is filed under that id. The result of the insertion is not examined, so it cannot
        // fail the event.
        id const file_id = fco->get_names().get_map(id::evHdlFile).add_name(file.path);
        static_cast<void>(fco->get_hdl_files().insert(file_id, record));
    });
}

void expansion_walker::on_hdl_supply(boost::any& status_value, boost::any& item) {
    granite::status& event_status = event_status_of(status_value);
    auto const& net = *boost::any_cast<std::string const*>(item);
    guarded(event_status, net, [&] {
        // The net's id comes from the same name map that on_net uses, so both events refer to a
        // net by its name there.
        fco->get_topology_graph().set_not_dangling(
            fco->get_names().get_map(id::evNet).add_name(net));
    });
}

} // namespace granite::circuit::hco2fco
