/*
 * Turns one stored topology finding into the message the user sees. A result keeps the raw
 * check_result with a type, a print flag, an action flag and a priority; print() picks the class
 * that matches the type, builds it from the stored data and calls the method that matches the
 * flag. The action and the priority are only carried here: the topology check uses them to choose
 * between findings and to decide on removals. The classes below supply the packets for findings
 * that the graph library has no class for.
 */
#include "voltaic/solver/topo_result.h"

#include "voltaic/base/global_objects.h"

namespace voltaic::solver {

using granite::circuit::topology::check_result;

// The finding is built complete: the caller has already looked up the priority, and nothing here
// checks that the flags suit the type.
topo_result::topo_result(check_result const& r, et_type t, et_print_flag p, et_action_flag a,
                         std::uint64_t prio)
    : result(r), type(t), print_flag(p), action_flag(a), priority(prio) {}

namespace {

// Prints a finding of class T made from the stored copy.
template <class T> void print_as(check_result const& stored, topo_result::et_print_flag flag) {
    T const finding(stored);
    if (flag == topo_result::warning)
        finding.print_warning();
    else if (flag == topo_result::error)
        finding.print_error();
    else if (flag == topo_result::warning_no_action) {
        // The test depends on T, so a class without this method still compiles and prints nothing
        // for the flag. Adding the method to a class is enough to make it speak.
        if constexpr (requires { finding.print_warning_no_action(); })
            finding.print_warning_no_action();
    }
}

} // namespace

void topo_result::print() const {
    namespace topo = granite::circuit::topology;
    if (print_flag == silent)
        return;
    // The stored result has lost its concrete class, so the type tag is the only way back to it. A
    // new type needs a case here, or its findings are kept and acted on without a word.
    switch (type) {
    case floating_net:
        print_as<topo::topo_floating_net>(result, print_flag);
        break;
    case dangling_net:
        print_as<topo::topo_dangling_net>(result, print_flag);
        break;
    case dc_path:
        print_as<topo::topo_dc_path>(result, print_flag);
        break;
    case ground_path:
        print_as<topo::topo_ground_path>(result, print_flag);
        break;
    case isolated_net:
        print_as<topo_isolated_net>(result, print_flag);
        break;
    case dangling_net_after_prune:
        print_as<topo_dangling_net_after_prune>(result, print_flag);
        break;
    case hdl_dangling:
        print_as<topo_hdl_dangling>(result, print_flag);
        break;
    case hdl_dcpath:
        print_as<topo_hdl_dcpath>(result, print_flag);
        break;
    case shorted_device:
        print_as<topo::topo_shorted_device>(result, print_flag);
        break;
    case dangling_chain:
        print_as<topo::topo_dangling_chain>(result, print_flag);
        break;
    case pruned_device:
        print_as<topo_pruned_device>(result, print_flag);
        break;
    case isolated_device:
        print_as<topo_isolated_device>(result, print_flag);
        break;
    default:
        break; // no class for other types
    }
}

topo_hdl_dcpath::~topo_hdl_dcpath() = default;
// Warning and error share one packet number and differ only in the channel.
void topo_hdl_dcpath::print_warning() const {
    glWarning.do_named_packet("HDL-20", name_at(0));
}
void topo_hdl_dcpath::print_error() const {
    glError.do_named_packet("HDL-20", name_at(0));
}

topo_hdl_dangling::~topo_hdl_dangling() = default;
void topo_hdl_dangling::print_warning() const {
    glWarning.do_named_packet("HDL-19", name_at(0));
}
void topo_hdl_dangling::print_error() const {
    glError.do_named_packet("HDL-19", name_at(0));
}

topo_isolated_net::~topo_isolated_net() = default;
// Here the two severities have packets of their own, 52.1 and 52.2, unlike the other classes in
// this file.
void topo_isolated_net::print_warning() const {
    glWarning.do_named_packet("TOPOLOGY-52.1", name_at(0));
}
void topo_isolated_net::print_error() const {
    glError.do_named_packet("TOPOLOGY-52.2", name_at(0));
}

topo_pruned_device::~topo_pruned_device() = default;
void topo_pruned_device::print_warning() const {
    // One finding can hold a whole chain of devices, so all names are joined where the
    // single-object classes take only the first.
    glWarning.do_named_packet("TOPOLOGY-50", joined_names());
}
void topo_pruned_device::print_error() const {
    glError.do_named_packet("TOPOLOGY-50", joined_names());
}
void topo_pruned_device::print_warning_no_action() const {
    glWarning.do_named_packet("TOPOLOGY-58", joined_names());
}

topo_isolated_device::~topo_isolated_device() = default;
void topo_isolated_device::print_warning() const {
    glWarning.do_named_packet("TOPOLOGY-53", name_at(0));
}
void topo_isolated_device::print_error() const {
    glError.do_named_packet("TOPOLOGY-53", name_at(0));
}
// A different packet from the plain warning's, because in this case the device is reported but
// stays in the circuit.
void topo_isolated_device::print_warning_no_action() const {
    glWarning.do_named_packet("TOPOLOGY-57", name_at(0));
}

topo_dangling_net_after_prune::~topo_dangling_net_after_prune() = default;
void topo_dangling_net_after_prune::print_warning() const {
    glWarning.do_named_packet("TOPOLOGY-51", name_at(0));
}
void topo_dangling_net_after_prune::print_error() const {
    glError.do_named_packet("TOPOLOGY-51", name_at(0));
}

} // namespace voltaic::solver
