/*
 * Turns the results met while walking a result database into charts of an sgdf file, driven by
 * events. The begin event of an analysis set creates a chart and makes it current, and the result
 * events that follow add one wave each to it, so a set's begin must arrive before its results. For
 * a file the object creates itself, init comes before the walk and finish after it, because finish
 * does the writing; a file passed in by the caller is filled but neither closed nor deleted here.
 * The current chart and the wave names already used in it are shared between handlers under
 * analysis_lock.
 */
#include "resdb2xxx/resdb2sgdf.h"

#include "output_path.h"
#include "result_values.h"

#include <resdbapi/names.h>
#include <resdbapi/result.h>
#include <resdbapi/set.h>

#include <osprey/event/transmitter.h>
#include <osprey/output/proxy.h>

#include <sgdfapi/file.h>

#include <cstdint>

namespace resdb2xxx {

namespace names = resdbapi::names;
namespace props = resdbapi::names::properties;
namespace members = resdbapi::names::members;

namespace {

std::string prop(resdbapi::property_container const& c, std::string_view name) {
    return c.get_property_as<std::string>(std::string(name));
}

// Passes the same array through after checking the highest index to be read, so it can wrap an
// expression in place. For n of 0 the check is skipped, as n - 1 would wrap around.
template <class T> osprey::array<T> const& checked(osprey::array<T> const& a, std::size_t n) {
    if (n > 0)
        a.range_check(n - 1);
    return a;
}

} // namespace

resdb2sgdf::resdb2sgdf() : output_path("resdb.sdf") {
    register_events(false);
}

// The file stays the caller's: with owns_file false, the destructor and finish leave it alone, and
// init returns at once because a file is already set.
resdb2sgdf::resdb2sgdf(sgdfapi::file* caller_file) : file(caller_file), owns_file(false) {
    register_events(false);
}

resdb2sgdf::resdb2sgdf(std::string const& path, bool flag) : output_path(path) {
    register_events(flag);
}

resdb2sgdf::~resdb2sgdf() {
    // Comes first because the registered handlers hold a pointer to this object, and the file they
    // write to is about to go.
    disconnect_all();
    // An owned file that was never finished (the walk failed) is dropped unwritten, and the
    // empty file that init's check left is removed with it.
    if (owns_file && file != nullptr) {
        file->mode = sgdfapi::file::em_none;
        delete file;
        file = nullptr;
        detail::remove_empty_probe(output_path);
    }
}

void resdb2sgdf::register_events(bool) {
    using names::events::with_tool_type;
    std::string const tool(names::tools::voltaic);
    // Binds a member function to an event name. The lambda captures this, so the connection must
    // not outlive the object.
    auto on = [this](std::string const& name, void (resdb2sgdf::*handler)(boost::any&)) {
        track(
            osprey::event::connect(name, [this, handler](boost::any& e) { (this->*handler)(e); }));
    };
    namespace types = names::types;
    auto const begin = names::events::set_begin;
    auto const end = names::events::set_end;
    auto const result = names::events::result;
    on(with_tool_type(begin, tool, types::change_task), &resdb2sgdf::resdbapi_set_begin_voltaic);
    on(with_tool_type(end, tool, types::change_task), &resdb2sgdf::resdbapi_set_end_voltaic);
    on(with_tool_type(begin, tool, types::ac), &resdb2sgdf::resdbapi_set_begin_voltaic_ac);
    on(with_tool_type(result, tool, types::ac), &resdb2sgdf::resdbapi_result_voltaic_ac);
    on(with_tool_type(begin, tool, types::dc), &resdb2sgdf::resdbapi_set_begin_voltaic_dc);
    on(with_tool_type(result, tool, types::dc), &resdb2sgdf::resdbapi_result_voltaic_dc);
    on(with_tool_type(begin, tool, types::op), &resdb2sgdf::resdbapi_set_begin_voltaic_op);
    on(with_tool_type(result, tool, types::op), &resdb2sgdf::resdbapi_result_voltaic_op);
    on(with_tool_type(begin, tool, types::transient), &resdb2sgdf::resdbapi_set_begin_voltaic_tran);
    on(with_tool_type(result, tool, types::transient), &resdb2sgdf::resdbapi_result_voltaic_tran);
}

void resdb2sgdf::init() {
    // A file is already in place, either the caller's or one from an earlier init, and is kept.
    if (file != nullptr)
        return;
    // The old output has to be out of the way before the check below, which tests whether the same
    // path can be created.
    old_file = detail::remove_old_output_held(output_path, "Unable to remove old sdf file: ");
    // The library opens the file only when it writes it, and then says nothing of a failure:
    // find out now whether it can be created.
    if (!detail::can_create(output_path))
        throw write_error("Unable to open sdf file for write: " + output_path);
    file = new sgdfapi::file(output_path, sgdfapi::file::em_write);
    owns_file = true;
    claimed_.clear();
}

void resdb2sgdf::finish() {
    // The wait stands before the ownership test, so finish does not return with the removal of the
    // old output still pending, even when there is no file to write.
    if (old_file.valid())
        old_file.wait();
    if (!owns_file || file == nullptr)
        return;
    // The member is cleared before closing so that the destructor finds null and does not delete
    // the file a second time, also when the close fails and an exception leaves this function.
    sgdfapi::file* f = file;
    file = nullptr;
    current_analysis = nullptr;
    try {
        f->close();
    } catch (std::exception const&) {
        // The mode is set to none before the delete, as in the destructor, so that a file whose
        // close failed is not written again on its way out.
        f->mode = sgdfapi::file::em_none;
        delete f;
        throw write_error("Unable to write sdf file: " + output_path);
    }
    delete f;
}

void resdb2sgdf::resdbapi_set_begin_voltaic(boost::any& event) {
    auto* s = boost::any_cast<resdbapi::set*>(event);
    // The name labels the charts made until the matching end event, with the id standing in when
    // the name is empty.
    change_title = s->name.empty() ? s->id : s->name;
}

void resdb2sgdf::resdbapi_set_end_voltaic(boost::any& event) {
    (void)boost::any_cast<resdbapi::set*>(event);
    // Without this, charts begun after the task has ended would still carry its title.
    change_title.clear();
}

void resdb2sgdf::begin_chart(boost::any& event, et_kind kind) {
    auto* s = boost::any_cast<resdbapi::set*>(event);
    // Starts the title, which then gains the task and the point when present. With a tool name of
    // T, a DC sweep in task hot at point 1n is titled "T: DC Sweep: hot @ 1n".
    char const* suffix = kind == et_kind::op   ? ": Operating Point"
                         : kind == et_kind::dc ? ": DC Sweep"
                         : kind == et_kind::ac ? ": AC Analysis"
                                               : ": Transient Analysis";
    std::string title = tool_name + suffix;
    if (!change_title.empty())
        title += ": " + change_title;
    if (s->has_property(std::string(props::tpunch_point_str)))
        title += " @ " + prop(*s, props::tpunch_point_str);
    // Held to the end of the function, so the new chart, its cleared name list and its axis
    // settings are in place before fill can look up a wave in it.
    std::lock_guard guard(analysis_lock);
    if (file == nullptr)
        throw write_error("No sdf file open for " + title);
    sgdfapi::analysis& a = file->create_analysis();
    current_analysis = &a;
    // Wave names need to be unique within one chart only, so each new chart starts with none
    // taken.
    claimed_.clear();
    a.name = title;
    switch (kind) {
    case et_kind::op:
        a.set_anal_type(sgdfapi::analysis::ea_op);
        // An operating point has no sweep, so it leaves before the sweep properties are read.
        return;
    case et_kind::dc:
        a.set_anal_type(sgdfapi::analysis::ea_dc);
        break;
    case et_kind::ac:
        a.set_anal_type(sgdfapi::analysis::ea_ac);
        break;
    case et_kind::tran:
        a.set_anal_type(sgdfapi::analysis::ea_transient);
        break;
    }
    a.x_unit = prop(*s, props::sweep_units);
    a.x_label = prop(*s, props::sweep_name);
    // Time is taken as linear without consulting the sweep type property. For the other kinds, a
    // text that matches none of the three below leaves the chart's sweep type as it was created.
    if (kind == et_kind::tran) {
        a.set_sweep_type(sgdfapi::analysis::es_linear);
        return;
    }
    std::string const sweep = prop(*s, props::sweep_type);
    if (sweep == "linear")
        a.set_sweep_type(sgdfapi::analysis::es_linear);
    else if (sweep == "decade")
        a.set_sweep_type(sgdfapi::analysis::es_decade);
    else if (sweep == "octave")
        a.set_sweep_type(sgdfapi::analysis::es_octave);
}

void resdb2sgdf::fill(boost::any& event, et_kind kind) {
    auto* r = boost::any_cast<resdbapi::result*>(event);
    std::string const value_type = prop(*r, props::value_type);
    // A result without values is treated as one of zero points, and values must not be
    // dereferenced while n is 0.
    resdbapi::data* values = detail::holds_values(*r) ? &r->get_data() : nullptr;
    std::size_t const n = values != nullptr ? values->num_points : 0;
    // An operating point without a value has no wave to show.
    if (kind == et_kind::op && n == 0)
        return;
    // The alternative name replaces the result's own when there is one, and the uniqueness check
    // below works on whichever was chosen.
    std::string name = r->get_name();
    if (r->has_property(std::string(props::alt_name)))
        name = prop(*r, props::alt_name);

    sgdfapi::signal* wave = nullptr;
    {
        // The lock covers choosing the name and finding the wave. The values are copied after it
        // is released, which works because each result claims a name, and so a wave, of its own.
        std::lock_guard guard(analysis_lock);
        if (current_analysis == nullptr)
            return;
        // A second result called out would land in the first one's wave, so it gets the first free
        // numbered name: out_2, then out_3 for the next. If out_2 is itself taken by a real
        // signal, the loop moves on to out_3. A warning reports both names.
        if (!claimed_.insert(name).second) {
            std::string unique;
            for (std::uint64_t k = 2;; ++k) {
                unique = name + "_" + std::to_string(k);
                if (claimed_.insert(unique).second)
                    break;
            }
            resdbapi::set const* s = r->get_set();
            osprey::output::proxy("osprey/warn")
                .do_named_packet("RESDB2XXX-1", s != nullptr ? s->get_unique_name() : std::string(),
                                 name, unique);
            name = unique;
        }
        wave = &current_analysis->get_signal(name);
    }
    sgdfapi::signal& w = *wave;
    w.name = name;
    w.y_unit = prop(*r, props::units);
    // The wave already exists with its name and unit, so a swept result without values still shows
    // up in the chart, but with no points.
    if (n == 0)
        return;
    resdbapi::data& d = *values;

    // Stores x and widens the wave's range with it. The comparison uses the value after narrowing
    // to float, so the limits equal numbers that are really in the array.
    auto add_x = [&w](double x) {
        float const f = static_cast<float>(x);
        w.x_values.push_back(f);
        if (f < w.x_min)
            w.x_min = f;
        if (f > w.x_max)
            w.x_max = f;
    };
    bool const is_double = value_type == "double";
    bool const is_int = value_type == "int";
    // An operating point becomes a wave of one point at x = 0, taken from the first stored value.
    if (kind == et_kind::op) {
        if (is_double) {
            add_x(0.0);
            w.add_real_value(static_cast<float>(
                checked(d.get_y_values<double>(std::string(members::val_double)), 1)[0]));
        } else if (is_int) {
            add_x(0.0);
            w.add_real_value(static_cast<float>(
                checked(d.get_y_values<int>(std::string(members::val_int)), 1)[0]));
        }
        return;
    }
    // Complex values are written for AC alone; in another kind of chart they reach the type test
    // further down and leave the wave empty. A real-valued AC result takes the general path.
    if (kind == et_kind::ac && value_type == "complex") {
        auto const& x = checked(d.get_x_values<double>(std::string(members::sweep_point)), n);
        auto const& re = checked(d.get_y_values<double>(std::string(members::val_complex_real)), n);
        auto const& im = checked(d.get_y_values<double>(std::string(members::val_complex_imag)), n);
        w.is_complex = true;
        w.x_values.reserve(w.x_values.size() + n);
        w.y_values.reserve(w.y_values.size() + n);
        w.y_imag_values.reserve(w.y_imag_values.size() + n);
        for (std::size_t i = 0; i < n; ++i) {
            // The three arrays grow together, one entry each per point, so the same index belongs
            // to the same sweep value.
            add_x(x[i]);
            w.add_real_value(static_cast<float>(re[i]));
            w.y_imag_values.push_back(static_cast<float>(im[i]));
        }
        return;
    }
    if (!is_double && !is_int)
        return;
    auto const& x = checked(d.get_x_values<double>(std::string(members::sweep_point)), n);
    w.x_values.reserve(w.x_values.size() + n);
    w.y_values.reserve(w.y_values.size() + n);
    if (is_double) {
        auto const& y = checked(d.get_y_values<double>(std::string(members::val_double)), n);
        for (std::size_t i = 0; i < n; ++i) {
            add_x(x[i]);
            w.add_real_value(static_cast<float>(y[i]));
        }
    } else {
        auto const& y = checked(d.get_y_values<int>(std::string(members::val_int)), n);
        for (std::size_t i = 0; i < n; ++i) {
            add_x(x[i]);
            w.add_real_value(static_cast<float>(y[i]));
        }
    }
    // Filtering works on the finished wave, so it comes after all points have been added, and it
    // applies to transient results when an owner has it switched on.
    if (kind != et_kind::tran || owner == nullptr || !owner->filter)
        return;
    resdb2xxx const& o = *owner;
    std::string const signal_type = prop(*r, props::signal_type);
    // The tolerance follows the signal type, with power signals using the one for pin currents and
    // other types the general one.
    double abstol = o.filter_abstol;
    if (signal_type == "Node_Voltage")
        abstol = o.filter_vabstol;
    else if (signal_type == "Device_PinCurrent" || signal_type == "Hier_PinCurrent" ||
             signal_type == "Device_Power" || signal_type == "Hier_Power")
        abstol = o.filter_iabstol;
    else if (signal_type == "Node_Charge")
        abstol = o.filter_qabstol;
    // The deviation algorithm has a single tolerance of its own, which replaces whatever the
    // signal type selected above.
    if (o.filter_alg == "deviation")
        abstol = o.filter_tol;
    w.filter_data(o.filter_alg, abstol, o.filter_reltol);
}

void resdb2sgdf::resdbapi_set_begin_voltaic_ac(boost::any& event) {
    begin_chart(event, et_kind::ac);
}
void resdb2sgdf::resdbapi_set_begin_voltaic_dc(boost::any& event) {
    begin_chart(event, et_kind::dc);
}
void resdb2sgdf::resdbapi_set_begin_voltaic_op(boost::any& event) {
    begin_chart(event, et_kind::op);
}
void resdb2sgdf::resdbapi_set_begin_voltaic_tran(boost::any& event) {
    begin_chart(event, et_kind::tran);
}
void resdb2sgdf::resdbapi_result_voltaic_ac(boost::any& event) {
    fill(event, et_kind::ac);
}
void resdb2sgdf::resdbapi_result_voltaic_dc(boost::any& event) {
    fill(event, et_kind::dc);
}
void resdb2sgdf::resdbapi_result_voltaic_op(boost::any& event) {
    fill(event, et_kind::op);
}
void resdb2sgdf::resdbapi_result_voltaic_tran(boost::any& event) {
    fill(event, et_kind::tran);
}

} // namespace resdb2xxx
