// Pole-zero results: the analysis settings and ports on the analysis set, and one set of roots
// per non-empty list of poles, zeros, cancelled poles and cancelled zeros.
#include "voltaic/resdb/resdb_output.h"

#include "resdb_output_impl.h"

#include <voltaic/smallsignal/pz_results.h>

#include <resdbapi/set.h>

#include <osprey/info.h>

namespace voltaic::plugin::output {

using namespace resdb_detail;
using voltaic::output::output_id;
namespace names = resdbapi::names;
namespace props = resdbapi::names::properties;
namespace members = resdbapi::names::members;

namespace {

// Writes one list of roots as a child set, one point per root. An empty list creates no set at
// all, so a reader has to expect any of the four to be absent.
void create_pzroots_set(resdbapi::set& parent, std::string const& id,
                        std::vector<voltaic::output::pz_results::entry> const& roots) {
    if (roots.empty())
        return;
    resdbapi::set& set = parent.create_set(id);
    resdbapi::structure& root = set.create_structure(s(names::structures::pzroot));
    // The order of these three calls fixes the positions the loop writes: 0 for the real part, 1
    // for the imaginary part and 2 for the quality value.
    root.add_double_member(s(members::real));
    root.add_double_member(s(members::imag));
    root.add_double_member(s(members::qual));
    set.create_structure(s(names::structures::pzindex)).add_int_member(s(members::index));
    set.sweep_structure = s(names::structures::pzindex);
    set.dirty = true;
    // The buffers are requested after the structures have received their members, since the loop
    // writes to those members by position.
    resdbapi::structure value = set.create_structure_container(s(names::structures::pzroot));
    resdbapi::structure index = set.create_structure_container(s(names::structures::pzindex));
    resdbapi::result& result =
        set.create_result(s(names::results::roots), s(names::structures::pzroot));
    result.set_property(s(props::units), s(names::texts::rad_per_sec));
    resdbapi::result_point point;
    for (auto const& [rid, r] : roots) {
        value.set_value<double>(0, r.first.real());
        value.set_value<double>(1, r.first.imag());
        value.set_value<double>(2, r.second);
        // The index comes from the root's own id and not from a running count, so ids 1 and 3 are
        // stored as 1 and 3.
        index.set_value<int>(0, static_cast<int>(rid.sub));
        // Without this, emplace would keep the entry of the previous root, because the result id
        // is the same for each point.
        point.values.clear();
        point.sweep = index;
        point.values.emplace(result.get_id(), value);
        set.add_result_point(point);
    }
    set.finish();
}

} // namespace

// The settings and ports become properties of the analysis's existing set, which is not finished
// here; only the child sets with roots are finished, each by its own call.
void resdb_output::pole_zero_results(osprey::id task, output_id const& oid,
                                     voltaic::output::pz_results const& r) {
    analysis_state* a = find_analysis(task, oid, "pole_zero_results");
    if (a == nullptr)
        return;
    resdbapi::set& set = *a->set;
    auto const& info = osprey::info::instance();
    set.set_property(s(props::netlist_path), text_option("cml::input_base"));
    set.set_property(s(props::run_date), info.get_date());
    set.set_property(s(props::run_time), info.get_time());
    set.set_property(s(props::pzsort), std::to_string(r.pzsort));
    set.set_property(s(props::analysis_temp), r.temperature);
    set.set_property(s(props::reltol), r.reltol);
    // The general name "abstol" holds the current tolerance; the voltage tolerance has a property
    // of its own.
    set.set_property(s(props::abstol), r.iabstol);
    set.set_property(s(props::vabstol), r.vabstol);
    set.set_property(s(props::input_port_plus), r.input_pos);
    set.set_property(s(props::input_port_minus), r.input_neg);
    set.set_property(s(props::output_port_plus), r.output_pos);
    set.set_property(s(props::output_port_minus), r.output_neg);
    // Only the value 1 is stored as a voltage gain; any other value is stored as an impedance.
    set.set_property(s(props::function_type), s(r.function_type == 1 ? names::texts::voltage_gain
                                                                     : names::texts::impedance));
    set.set_property(s(props::scale_factor), r.scale_factor);
    // With two poles and the other lists empty, this call makes the only child set and the next
    // three return at once.
    create_pzroots_set(set, s(names::sets::poles), r.poles);
    create_pzroots_set(set, s(names::sets::zeros), r.zeros);
    create_pzroots_set(set, s(names::sets::cancelled_poles), r.cancelled_poles);
    create_pzroots_set(set, s(names::sets::cancelled_zeros), r.cancelled_zeros);
}

} // namespace voltaic::plugin::output
