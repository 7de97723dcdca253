// Measurement results: per-point measure values in the analysis's own points, each final
// measure result in a set of its own, and the harmonic table of a Fourier measure.
#include "voltaic/resdb/resdb_output.h"

#include "resdb_output_impl.h"

#include <voltaic/measures/measure.h>

#include <resdbapi/set.h>

#include <osprey/info.h>
#include <osprey/parameter_container.h>

#include <cmath>
#include <iterator>

namespace voltaic::plugin::output {

using namespace resdb_detail;
using voltaic::output::measure_result;
using voltaic::output::output_id;
namespace names = resdbapi::names;
namespace props = resdbapi::names::properties;
namespace members = resdbapi::names::members;

namespace {

// The texts are indexed by the numeric kind, so their order has to follow the numbering of the
// value kinds: 0 gives "evValNone" and 4 gives "complex". A kind such as -1 or 5 gives the
// question marks instead of reading outside the table.
char const* value_kind_text(std::int32_t kind) {
    static char const* const texts[] = {"evValNone", "double", "int", "string", "complex"};
    if (kind < 0 || kind > 4)
        return "?????";
    return texts[kind];
}

// The x description of a waveform from the last sweep value of its first point.
void set_measure_xunits_from_sweeppoint(voltaic::output::sweep_point const& p,
                                        resdbapi::result& r) {
    std::string name;
    std::string units;
    // The last sweep value is also the one measure_independent_result takes as x for its points,
    // so the label and the numbers describe the same axis. A point without sweep values leaves
    // both texts empty and falls through to the default below.
    if (!p.values.empty()) {
        name = p.values.back().name;
        units = p.values.back().unit;
    }
    std::string const none(names::texts::measurement_units);
    if (!name.empty())
        r.set_property(s(props::sweep_name), name);
    if (!units.empty())
        r.set_property(s(props::sweep_units), units);
    // The default goes into the sweep units only when the name is missing too; a name without a
    // unit leaves the units property unset.
    if (name.empty() && units.empty())
        r.set_property(s(props::sweep_units), none);
    // A name "time" with the unit "s" gives "time(s)", either one alone is used as it stands, and
    // neither gives the default text.
    std::string xunits;
    if (!name.empty() && !units.empty())
        xunits = name + "(" + units + ")";
    else if (!name.empty())
        xunits = name;
    else if (!units.empty())
        xunits = units;
    else
        xunits = none;
    r.set_property(s(props::xunits), xunits);
}

} // namespace

// Writes the values into the analysis's own points through store. The val_ members are positions
// within a point, and a negative one means the analysis has no such member. Both callers take
// results_lock before they call this.
void resdb_output::store_measure_values(analysis_state& a,
                                        voltaic::output::measure_results const& r) {
    auto const& v = r.values;
    // This leaves before either loop, so a record whose real values have no place stores nothing,
    // its complex values included. The check also keeps a negative position from becoming a huge
    // index in the unsigned cast below.
    if (!v.real_values.empty() && a.val_double < 0) {
        warn_once(nullptr, "measure values in " + a.set->id, "");
        return;
    }
    for (auto const& [id, x] : v.real_values) {
        auto const at = static_cast<std::uint64_t>(a.val_double);
        // The init capture gives the lambda its own copy of the value and avoids capturing a
        // structured binding by name, which C++ before C++20 does not allow.
        store(a, id, [at, x = x](auto const& st) { st.real(at, x); });
    }
    for (auto const& [id, c] : v.complex_values) {
        // Only the imaginary position is tested, so whoever sets it has to set the real position
        // as well. Both parts are written in one store call.
        if (a.val_complex_imag >= 0) {
            auto const re = static_cast<std::uint64_t>(a.val_complex_real);
            auto const im = static_cast<std::uint64_t>(a.val_complex_imag);
            store(a, id, [re, im, c = c](auto const& st) {
                st.real(re, c.real());
                st.real(im, c.imag());
            });
        } else if (a.val_double >= 0) {
            // A real analysis keeps the real part of a complex measure.
            warn_once("RESDB-6", "complex:" + a.set->id + ":" + r.name, r.name);
            auto const at = static_cast<std::uint64_t>(a.val_double);
            // A value of 3+4i is kept as 3 here. When the analysis has neither complex nor real
            // positions, the value is passed over without a message.
            store(a, id, [at, c = c](auto const& st) { st.real(at, c.real()); });
        }
    }
}

void resdb_output::measure_results(osprey::id task, output_id const& oid,
                                   voltaic::output::measure_results const& r) {
    // The lock covers both the lookup and the store, so the state that was found is still the one
    // being written.
    std::lock_guard guard(results_lock);
    analysis_state* a = find_analysis(task, oid, "measure_results");
    if (a != nullptr)
        store_measure_values(*a, r);
}

void resdb_output::measure_final_results(output_id const& oid,
                                         voltaic::output::measure_results const& r) {
    std::lock_guard guard(results_lock);
    // A final result comes without its task, so the task is looked up by output id first;
    // find_analysis needs both.
    auto const task = analysis_tasks.find(oid);
    if (task == analysis_tasks.end()) {
        warn_once(nullptr, "measure_final_results of " + oid.to_string(), "");
        return;
    }
    analysis_state* a = find_analysis(task->second, oid, "measure_final_results");
    if (a != nullptr)
        store_measure_values(*a, r);
}

// Builds a set of its own below the analysis's set. The order matters: the structures get their
// members first, then copies of them are taken as buffers, then the result is made that refers to
// the y structure by name, and the points follow before finish.
void resdb_output::measure_independent_result(osprey::id task, output_id const& oid,
                                              measure_result const& r) {
    analysis_state* a = find_analysis(task, oid, "measure_result");
    if (a == nullptr)
        return;
    std::int32_t const kind = r.value_form;
    if (kind != measure_result::evReal && kind != measure_result::evInteger &&
        kind != measure_result::evComplex) {
        // A text or a missing value has no place among the measure's points.
        warn_once("RESDB-5", "value:" + a->set->id + ":" + r.name, r.name);
        return;
    }
    auto const& info = osprey::info::instance();
    // The set is made only after the kind has been accepted, so a rejected measure leaves no empty
    // set behind.
    resdbapi::set& set = a->set->create_set(r.name + s(names::sets::measure_suffix));
    set.tool = a->set->tool;
    set.type = s(names::types::measure);
    set.set_property(s(props::run_date), info.get_date());
    set.set_property(s(props::run_time), info.get_time());
    set.set_property(s(props::netlist_path), text_option("cml::input_base"));
    set.set_property(s(props::analysis), oid.name);
    set.set_property(s(props::name), r.name);
    set.set_property(s(props::type), r.kind_text);
    set.dirty = true;

    resdbapi::structure& xs = set.create_structure(s(names::structures::xvals));
    xs.add_double_member(s(members::xval));
    set.sweep_structure = s(names::structures::xvals);
    // The copy is taken after the member has been added, so it has the position 0 that add writes
    // for each point.
    resdbapi::structure x = xs;
    resdbapi::structure& ys = set.create_structure(s(names::structures::yvals));
    bool const is_complex = kind == measure_result::evComplex;
    if (kind == measure_result::evReal) {
        ys.add_double_member(s(members::yval));
    } else if (kind == measure_result::evInteger) {
        // An integer measure keeps its values as integers.
        ys.add_int_member(s(members::yval));
    } else {
        // The order of these two calls fixes the positions used further down: the real part is 0
        // and the imaginary part is 1.
        ys.add_double_member(s(members::yval_real));
        ys.add_double_member(s(members::yval_imag));
    }
    resdbapi::structure y = ys;
    resdbapi::result& result = set.create_result(r.name, s(names::structures::yvals));
    result.set_property(s(props::value_type), std::string(value_kind_text(kind)));
    result.set_property(s(props::name), r.name);
    result.set_property(s(props::analysis), oid.name);
    result.set_property(s(props::signal_type), r.kind_text);
    result.set_property(s(props::result_name), r.name);
    // A result of another form gets no result type property, neither on the set nor on the result.
    if (r.result_form == measure_result::evWaveform || r.result_form == measure_result::evSingle) {
        std::string const type(r.result_form == measure_result::evWaveform ? names::texts::waveform
                                                                           : names::texts::list);
        set.set_property(s(props::result_type), type);
        result.set_property(s(props::result_type), type);
    }

    osprey::parameter_container const* params = r.get_params();
    // A missing container counts as a missing parameter. The value is left untouched when false is
    // returned, and the variable is shared between the calls below, so it may be read only after a
    // call that returned true.
    auto param = [&](char const* name, std::string& value) {
        if (params == nullptr || !params->has_param(name))
            return false;
        value = params->get_param_as<std::string>(name);
        return true;
    };
    std::string label;
    std::string value;
    if (param("sweep_name", value)) {
        label = value;
        result.set_property(s(props::sweep_name), value);
    }
    if (param("sweep_units", value)) {
        result.set_property(s(props::sweep_units), value);
        // The label becomes the x description if none is given outright: "freq" and "Hz" make
        // "freq(Hz)", and units without a name stand alone.
        label = label.empty() ? value : label + "(" + value + ")";
    }
    if (param("sweep_type", value))
        result.set_property(s(props::sweep_type), value);
    bool xunits_set = false;
    // An explicit x description wins over the label. The flag keeps the defaults further down from
    // overwriting either of them.
    if (param("xunits", value)) {
        result.set_property(s(props::xunits), value);
        xunits_set = true;
    } else if (!label.empty()) {
        result.set_property(s(props::xunits), label);
        xunits_set = true;
    }
    std::string yunits = "units";
    // The parameter "yunits" is preferred, then "units"; with neither, the literal text "units" is
    // stored.
    if (!param("yunits", yunits) && !param("units", yunits))
        yunits = "units";
    result.set_property(s(props::yunits), yunits);
    double tshift = 0.0;
    if (params != nullptr && params->has_param("tshift"))
        tshift = params->get_param_as<double>("tshift");
    result.set_property(s(props::tshift), tshift);

    resdbapi::result_point point;
    // Writes one point, reusing the same point and buffers for each call. The values have to be
    // cleared first because emplace keeps an entry that is already there, so the second point
    // would otherwise repeat the y of the first.
    auto add = [&](double xv, auto&& fill) {
        point.values.clear();
        x.set_value<double>(0, xv);
        point.sweep = x;
        fill(y);
        point.values.emplace(result.get_id(), y);
        set.add_result_point(point);
    };
    auto real = [&](double v) {
        // Rounding comes before the narrowing: 2.9999 is stored as 3, where a plain cast would
        // give 2. Halves go away from zero, so -2.5 becomes -3.
        if (kind == measure_result::evInteger)
            y.set_value<int>(0, static_cast<int>(std::lround(v)));
        else
            y.set_value<double>(0, v);
    };
    // Values without a waveform have no x of their own, so each is stored at x = 1.0; three values
    // give three points with the same x.
    if (r.result_form != measure_result::evWaveform) {
        if (!xunits_set) {
            result.set_property(s(props::xunits), s(names::texts::measurement_units));
            result.set_property(s(props::sweep_units), s(names::texts::measurement_units));
        }
        if (is_complex) {
            for (auto const& c : r.complex_values)
                add(1.0, [&](resdbapi::structure& st) {
                    st.set_value<double>(0, c.real());
                    st.set_value<double>(1, c.imag());
                });
        } else {
            for (double v : r.values)
                add(1.0, [&](resdbapi::structure&) { real(v); });
        }
    } else if (!is_complex) {
        // The first point describes the axis for the whole waveform. The test for an empty
        // waveform has to come before front(), and such a waveform ends as a set without points.
        if (!r.waveform.empty() && !xunits_set)
            set_measure_xunits_from_sweeppoint(r.waveform.front().first, result);
        for (auto const& [p, v] : r.waveform) {
            // A point without sweep values is placed at x = 0.
            double const xv = p.values.empty() ? 0.0 : p.values.back().value;
            add(xv, [&, v = v](resdbapi::structure&) { real(v); });
        }
    } else {
        if (!r.complex_waveform.empty() && !xunits_set)
            set_measure_xunits_from_sweeppoint(r.complex_waveform.front().first, result);
        for (auto const& [p, c] : r.complex_waveform) {
            double const xv = p.values.empty() ? 0.0 : p.values.back().value;
            add(xv, [c = c](resdbapi::structure& st) {
                st.set_value<double>(0, c.real());
                st.set_value<double>(1, c.imag());
            });
        }
    }
    set.finish();
}

void resdb_output::measure_fourier_results(osprey::id task, output_id const& oid,
                                           voltaic::output::measure_results const& r) {
    std::lock_guard guard(results_lock);
    analysis_state* a = find_analysis(task, oid, "measure_fourier_results");
    if (a == nullptr)
        return;
    auto const& v = r.values;
    // Two single values, five real vectors and one complex vector of the harmonics; a record
    // short of them is skipped rather than read past its end.
    if (v.real_values.size() < 2 || v.real_vectors.size() < 5 || v.complex_vectors.empty()) {
        warn_once(nullptr, "incomplete Fourier record " + r.name, "");
        return;
    }
    auto const& info = osprey::info::instance();
    // The set is made after the size check, so an incomplete record creates nothing.
    resdbapi::set& set = a->set->create_set(r.name + s(names::sets::fourier_suffix));
    set.tool = a->set->tool;
    set.type = s(names::types::fourier);
    set.set_property(s(props::netlist_path), text_option("cml::input_base"));
    set.set_property(s(props::run_date), info.get_date());
    set.set_property(s(props::run_time), info.get_time());
    set.dirty = true;

    // The values are told apart by position alone, in the order the container yields them: the
    // first becomes the DC component and the second the distortion. The ids are not looked at.
    std::vector<double> singles;
    for (auto const& [id, x] : v.real_values)
        singles.push_back(x);
    // These pointers refer to the vectors inside the caller's record, so no harmonics are copied;
    // they hold only as long as that record does.
    std::vector<std::vector<double> const*> vectors;
    for (auto const& [id, x] : v.real_vectors)
        vectors.push_back(&x);
    std::vector<std::complex<double>> const& coefficients = v.complex_vectors.begin()->second;
    std::size_t count = vectors[0]->size();
    // The shortest of the five vectors and the coefficients sets the number of rows. Five vectors
    // of 10 with 9 coefficients give 9 rows, so no index runs past an end. Further vectors are
    // ignored.
    for (std::size_t k = 1; k < 5; ++k)
        count = std::min(count, vectors[k]->size());
    count = std::min(count, coefficients.size());

    resdbapi::structure& fp = set.create_structure(s(names::structures::fourier_point));
    // The members are not in the order of the vectors: phase stands before the normalised
    // magnitude here, while its vector comes after it. The loop below therefore sets them by name
    // and not by position.
    for (auto m : {members::freq, members::mag, members::phase, members::norm_mag,
                   members::norm_phase, members::real, members::imag})
        fp.add_double_member(s(m));
    resdbapi::structure& hs = set.create_structure(s(names::structures::harmonic));
    hs.add_int_member(s(members::number));
    set.sweep_structure = s(names::structures::harmonic);
    resdbapi::structure point_values = fp;
    resdbapi::structure harmonic = hs;
    resdbapi::result& result =
        set.create_result(s(names::results::components), s(names::structures::fourier_point));
    result.set_property(s(props::dc_component), singles[0]);
    result.set_property(s(props::distortion), singles[1]);
    result.set_property(s(props::signal_name), r.name);
    // The fundamental is the first entry of the frequency vector, or 0 when that vector is empty;
    // in that case the table has no rows either.
    result.set_property(s(props::fund_freq), vectors[0]->empty() ? 0.0 : vectors[0]->front());
    result.set_property(s(props::freq_units), s(names::texts::hertz));
    result.set_property(s(props::phase_units), s(names::texts::degrees));
    result.set_property(s(props::num_coeffs), static_cast<std::int32_t>(count));

    resdbapi::result_point point;
    for (std::size_t i = 0; i < count; ++i) {
        point_values.set_value(s(members::freq), (*vectors[0])[i]);
        point_values.set_value(s(members::mag), (*vectors[1])[i]);
        point_values.set_value(s(members::norm_mag), (*vectors[2])[i]);
        point_values.set_value(s(members::phase), (*vectors[3])[i]);
        point_values.set_value(s(members::norm_phase), (*vectors[4])[i]);
        point_values.set_value(s(members::real), coefficients[i].real());
        point_values.set_value(s(members::imag), coefficients[i].imag());
        // The harmonic number is the row index and starts at 0.
        harmonic.set_value(s(members::number), static_cast<int>(i));
        point.values.clear();
        point.sweep = harmonic;
        point.values.emplace(result.get_id(), point_values);
        set.add_result_point(point);
    }
    set.finish();
}

} // namespace voltaic::plugin::output
