// The punch converter's result handlers: analysis results, measurements, Fourier tables and
// pole-zero blocks.
#include "resdb2xxx/resdb2pch.h"

#include "kept_signals.h"
#include "pch_records.h"
#include "result_values.h"

#include <resdbapi/names.h>
#include <resdbapi/result.h>
#include <resdbapi/set.h>

#include <wavxapi/signal.h>

#include <boost/lexical_cast.hpp>

#include <pch/punchAPI.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace resdb2xxx {

namespace names = resdbapi::names;
namespace props = resdbapi::names::properties;
namespace members = resdbapi::names::members;

namespace {

std::string prop(resdbapi::property_container const& c, std::string_view name) {
    return c.get_property_as<std::string>(std::string(name));
}

bool has(resdbapi::property_container const& c, std::string_view name) {
    return c.has_property(std::string(name));
}

// Each character goes through unsigned char because std::toupper is undefined for a negative char,
// which a byte above 127 can be.
std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string replaced(std::string s, char from, char to) {
    std::replace(s.begin(), s.end(), from, to);
    return s;
}

// The array of a member, holding at least n values.
template <class T, class Get> T* values(Get const& get, std::size_t n) {
    // The reference matters: the returned pointer leads into the array held by the result's data,
    // not into a copy that would die here. It can be used only while that data keeps the array.
    auto& a = get();
    // The highest index the caller will read is checked once, so the loops that follow can use the
    // bare pointer. With n at 0, n - 1 would wrap to the largest size_t, so the check is skipped.
    if (n > 0)
        a.range_check(n - 1);
    return a.begin();
}

double* x_values(resdbapi::data& d, std::string_view member, std::size_t n) {
    return values<double>(
        [&]() -> auto& { return d.get_x_values<double>(std::string(member)); }, n);
}

template <class T = double> T* y_values(resdbapi::data& d, std::string_view member, std::size_t n) {
    return values<T>(
        [&]() -> auto& { return d.get_y_values<T>(std::string(member)); }, n);
}

// A result without a set, or a set without the property, means no shift, so callers can pass the
// pointer from get_set() unchecked.
double set_delay(resdbapi::set const* s) {
    if (s == nullptr || !has(*s, props::tshift))
        return 0.0;
    return s->get_property_as<double>(std::string(props::tshift));
}

// The order of the tests carries the meaning: a null set ends the expression first, and the
// property is read only once it is known to exist. Either absence gives false.
bool set_desert(resdbapi::set const* s) {
    return s != nullptr && has(*s, props::desert_mode) &&
           s->get_property_as<bool>(std::string(props::desert_mode));
}

// 20 log10 of each value; an exact 0 gives -400.
std::vector<double> decibels(double const* v, std::size_t n) {
    std::vector<double> db(n);
    // Zero is tested first because log10(0) is minus infinity. A value of 10 gives 20, 0.1 gives
    // -20, and the -400 used for zero is what 1e-20 would give.
    for (std::size_t i = 0; i < n; ++i)
        db[i] = v[i] == 0.0 ? -400.0 : 20.0 * std::log10(v[i]);
    return db;
}

// Keeps the points that differ from the last kept one (and the point before each of those),
// the first and the last; returns how many, written in order to x_out and y_out (which may be
// x and y).
std::size_t thin_abstol(double const* x, double const* y, std::size_t n, double reltol,
                        double abstol, double* x_out, double* y_out) {
    // An empty or single-point signal is copied as it is. The code below sets kept[0] and kept[n -
    // 1], which do not exist when n is 0.
    if (n <= 1) {
        std::copy(x, x + n, x_out);
        std::copy(y, y + n, y_out);
        return n;
    }
    auto differ = [&](double p, double q) {
        // The limit scales with the smaller of the two magnitudes, and abstol keeps it above zero
        // near a zero crossing. With reltol 0.001 and abstol 1e-6, 1.0 and 1.002 differ, since
        // 0.002 exceeds 0.001001.
        return std::fabs(p - q) > reltol * std::min(std::fabs(p), std::fabs(q)) + abstol;
    };
    std::vector<char> kept(n, 0);
    kept[0] = 1;
    // Index of the last point that moved far enough, not of the previous neighbour. Comparing with
    // it lets a slow drift add up until it passes the limit, where neighbour-to-neighbour steps
    // might each stay below it.
    std::size_t reference = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (differ(y[i], y[reference])) {
            // Keeping the point before the change preserves the end of the flat stretch, so a step
            // is not drawn as a long ramp. For y = 0, 0, 0, 5, 5 with small tolerances, the change
            // at index 3 keeps 2 and 3, and the ends add 0 and 4, so four points are returned.
            kept[i - 1] = 1;
            kept[i] = 1;
            reference = i;
        }
    }
    kept[n - 1] = 1;
    std::size_t out = 0;
    // The write index never runs ahead of the read index, so a value is read before its place can
    // be overwritten. This is what allows the outputs to be the inputs themselves.
    for (std::size_t i = 0; i < n; ++i) {
        if (kept[i]) {
            x_out[out] = x[i];
            y_out[out] = y[i];
            ++out;
        }
    }
    return out;
}

// The position is the contract: the complex branches below build names by this index and then pair
// index 0 with the real part, 1 with the imaginary part, 2 with magnitude, 3 with phase and 4 with
// decibels. Reordering the list means reordering those writes.
constexpr std::array<char const*, 5> csParts = {"R", "I", "M", "P", "DB"};

} // namespace

void resdb2pch::resdbapi_result_voltaic(boost::any& event, std::string const&, int code,
                                        bool thin) {
    auto* r = boost::any_cast<resdbapi::result*>(event);
    // The values come from the rows of a data file held in memory that the walk left unloaded,
    // otherwise from the result's arrays.
    detail::kept_signals::lease const lease(*kept_rows, *r);
    // A null view means the values must come from the result's own data. The lease is a local of
    // the whole function, so it is still in scope at the last write that uses pointers taken from
    // the view.
    detail::kept_signals::view const* rows = lease.get();
    if (!detail::holds_values(*r))
        return;
    // Exactly one of rows and d is non-null from here on. Each later read has to choose by rows,
    // because d must not be dereferenced when the view is in use.
    resdbapi::data* d = rows != nullptr ? nullptr : &r->get_data();
    std::size_t const n = rows != nullptr ? rows->points : d->num_points;
    if (n == 0)
        return;
    resdbapi::set const* s = r->get_set();
    std::string const signal_type = prop(*r, props::signal_type);
    std::string const value_type = prop(*r, props::value_type);
    std::string units = replaced(prop(*r, props::units), ' ', '_');
    std::string const prefix = prop(*r, props::signame_prefix);
    double const delay = set_delay(s);
    // Keeps waves of the same signal at different points apart in the punch file: a point string
    // of 1n gives the suffix _tp1n.
    std::string const suffix = s != nullptr && has(*s, props::tpunch_point_str)
                                   ? "_tp" + prop(*s, props::tpunch_point_str)
                                   : std::string();
    bool const desert = set_desert(s);
    if (desert)
        units = upper(units);

    // A result with both properties is named by the pair, so device M1 and name id give "M1,id".
    // With one of them missing, the other stands alone.
    std::string base;
    if (!has(*r, props::device))
        base = prop(*r, props::name);
    else if (!has(*r, props::name))
        base = prop(*r, props::device);
    else
        base = prop(*r, props::device) + "," + prop(*r, props::name);

    int const points = static_cast<int>(n);
    if (value_type == "complex") {
        if (desert)
            base = upper(base);
        // The comma form is saved before the commas are replaced, because the alias shows "M1,id"
        // while the name needs "M1_id".
        std::string const full = base;
        base = replaced(base, ',', '_');
        std::array<std::string, 5> name;
        std::array<std::string, 5> alias;
        for (std::size_t k = 0; k < csParts.size(); ++k) {
            // The alias is built before the suffix is added to the name, otherwise the desert
            // alias, a copy of the name, would get the suffix twice. With an empty prefix, base
            // "M1,id" and suffix _tp1n, the first pair is RM1_id_tp1n and R(M1,id)_tp1n; in desert
            // mode both are RM1_ID_tp1n.
            name[k] = prefix + csParts[k] + base;
            alias[k] = desert ? name[k] : prefix + csParts[k] + "(" + full + ")";
            name[k] = replaced(name[k] + suffix, ' ', '_');
            alias[k] = replaced(alias[k] + suffix, ' ', '_');
        }
        double* x = rows != nullptr ? rows->x : x_values(*d, members::sweep_point, n);
        double* re = rows != nullptr ? rows->y[0] : y_values(*d, members::val_complex_real, n);
        double* im = rows != nullptr ? rows->y[1] : y_values(*d, members::val_complex_imag, n);
        std::vector<double> mag(n), db(n), phase(n);
        // Magnitude, decibels and phase are derived from the two stored parts into buffers of
        // their own, so the real and imaginary arrays can still be written as read. Without an
        // owner the phase start falls back to -180.
        expand_complex<double>(n, owner != nullptr ? owner->min_start_phase : -180.0, re, im,
                               mag.data(), db.data(), phase.data());
        // The first three waves carry the units of the result, while phase and decibels have fixed
        // units of their own. All five share one x array and one delay.
        write_waveform(code, name[0], alias[0], units, points, x, re, delay);
        write_waveform(code, name[1], alias[1], units, points, x, im, delay);
        write_waveform(code, name[2], alias[2], units, points, x, mag.data(), delay);
        write_waveform(code, name[3], alias[3], "DEGREES", points, x, phase.data(), delay);
        write_waveform(code, name[4], alias[4], "DB", points, x, db.data(), delay);
        return;
    }
    // Other value types have no numeric array to write here, so the result is left out without an
    // error.
    if (value_type != "double" && value_type != "int")
        return;

    std::string name = prefix + base;
    // Saved before upper-casing and character replacement, because the noise names further down
    // are compared in lower case. The prefix is part of the text compared.
    std::string const plain = name;
    std::string alias;
    if (desert) {
        name = upper(name);
        alias = name;
    } else {
        // Outside desert mode the alias is the result's own name property, which may be empty; in
        // desert mode it is the upper-cased name with its commas intact, since only its spaces are
        // replaced.
        alias = prop(*r, props::result_name);
    }
    name = replaced(replaced(name, ',', '_'), ' ', '_');
    alias = replaced(alias, ' ', '_');
    // An absent alias stays absent (the library then shows the name, suffix and all).
    auto with_suffix = [&suffix](std::string const& text) {
        return text.empty() ? text : text + suffix;
    };
    double* x = rows != nullptr ? rows->x : x_values(*d, members::sweep_point, n);

    if (value_type == "double") {
        double* y = rows != nullptr ? rows->y[0] : y_values(*d, members::val_double, n);
        static constexpr std::array<char const*, 6> csNoise = {"onoise", "inoise", "gain",
                                                               "nfact",  "nfig",   "total_noise"};
        // These noise quantities are written twice, as read and in decibels. With no prefix or
        // suffix, onoise becomes onoise_M with alias M(onoise) and onoise_DB with alias
        // DB(onoise). The early return keeps the plain wave from being written as well.
        if (code == code_noise &&
            std::find(csNoise.begin(), csNoise.end(), plain) != csNoise.end()) {
            std::vector<double> db = decibels(y, n);
            write_waveform(code_noise, name + "_M" + suffix, prefix + "M(" + name + ")" + suffix,
                           units, points, x, y, delay);
            write_waveform(code_noise, name + "_DB" + suffix, prefix + "DB(" + name + ")" + suffix,
                           "DB", points, x, db.data(), delay);
            return;
        }
        name += suffix;
        alias = with_suffix(alias);
        // The thinning algorithm and its tolerances live in the owner, so without one the signal
        // is written whole even when thinning was asked for.
        if (!thin || owner == nullptr) {
            write_waveform(code, name, alias, units, points, x, y, delay);
            return;
        }
        // Thinned into arrays of their own; values read from the rows are this result's own,
        // thinned in place, while x is the data file's sweep, shared with its other results.
        std::vector<double> tx;
        std::vector<double> ty;
        double* out_x = rows != nullptr ? rows->thin_x : nullptr;
        double* out_y = y;
        if (rows == nullptr) {
            tx.resize(n);
            ty.resize(n);
            out_x = tx.data();
            out_y = ty.data();
        }
        std::size_t kept = n;
        resdb2xxx const& o = *owner;
        if (o.filter_alg == "abstol") {
            // The general tolerance holds unless the signal type has one of its own. Power signals
            // share the tolerance of the pin currents.
            double abstol = o.filter_abstol;
            if (signal_type == "Node_Voltage")
                abstol = o.filter_vabstol;
            else if (signal_type == "Device_PinCurrent" || signal_type == "Hier_PinCurrent" ||
                     signal_type == "Device_Power" || signal_type == "Hier_Power")
                abstol = o.filter_iabstol;
            else if (signal_type == "Node_Charge")
                abstol = o.filter_qabstol;
            // With rows in use, out_y is y itself, which thin_abstol allows; out_x is a separate
            // buffer, so the shared sweep keeps all its points for the next result.
            kept = thin_abstol(x, y, n, o.filter_reltol, abstol, out_x, out_y);
        } else if (o.filter_alg == "deviation") {
            kept = granite::output::filter_signal_deviation_or_keep(
                o.filter_tol, static_cast<std::uint32_t>(n), x, y, out_x, out_y);
            if (kept == n) {
                // Every point stays: the signal is the one read.
                out_x = x;
                out_y = y;
            }
        } else {
            // An algorithm name that is neither of the two drops nothing: kept stays at n and the
            // signal goes out whole.
            std::copy(x, x + n, out_x);
            std::copy(y, y + n, out_y);
        }
        // The count is the number of points kept, not the original one; the entries of the output
        // arrays beyond it are leftovers.
        write_waveform(code, name, alias, units, static_cast<int>(kept), out_x, out_y, delay);
        return;
    }

    if (rows != nullptr) {
        // The int values read as doubles.
        write_waveform(code, name + suffix, with_suffix(alias), units, points, x, rows->y[0],
                       delay);
        return;
    }
    int const* iv = y_values<int>(*d, members::val_int, n);
    // write_waveform is given doubles throughout, so the integers are widened into a temporary
    // that lives until the write below returns.
    std::vector<double> y(iv, iv + n);
    write_waveform(code, name + suffix, with_suffix(alias), units, points, x, y.data(), delay);
}

// Generates one event handler per analysis, differing in the type name, the punch code and the
// thinning flag. The thin argument is pasted into the body as an expression, so it is evaluated at
// each event rather than once at registration.
#define RESDB2PCH_RESULT_HANDLER(handler, type_name, code, thin)                                   \
    void resdb2pch::handler(boost::any& event) {                                                   \
        resdbapi_result_voltaic(event, std::string(type_name), code, thin);                        \
    }

// Thinning is an option for the transient handler alone, which reads the owner's filter setting
// each time it runs. The others pass false and so write every point.
RESDB2PCH_RESULT_HANDLER(resdbapi_result_voltaic_ac, names::types::ac, code_ac, false)
RESDB2PCH_RESULT_HANDLER(resdbapi_result_voltaic_dc, names::types::dc, code_dc, false)
RESDB2PCH_RESULT_HANDLER(resdbapi_result_voltaic_noise, names::types::noise, code_noise, false)
RESDB2PCH_RESULT_HANDLER(resdbapi_result_voltaic_op, names::types::op, code_op, false)
RESDB2PCH_RESULT_HANDLER(resdbapi_result_voltaic_stb, names::types::stb, code_stb, false)
RESDB2PCH_RESULT_HANDLER(resdbapi_result_voltaic_tran, names::types::transient, code_tran,
                         owner != nullptr && owner->filter)
RESDB2PCH_RESULT_HANDLER(resdbapi_result_voltaic_xf, names::types::xf, code_xf, false)

#undef RESDB2PCH_RESULT_HANDLER

void resdb2pch::resdbapi_result_voltaic_measure(boost::any& event) {
    // Measurements use the xval and yval members instead of the sweep members, and their data is
    // read directly, without a row view and without thinning.
    auto* r = boost::any_cast<resdbapi::result*>(event);
    if (!detail::holds_values(*r))
        return;
    resdbapi::data& d = r->get_data();
    std::size_t const n = d.num_points;
    if (n == 0)
        return;
    resdbapi::set const* s = r->get_set();
    std::string const name = prop(*r, props::name);
    std::string const analysis = prop(*r, props::analysis);
    std::string const value_type = prop(*r, props::value_type);
    std::string const yunits = prop(*r, props::yunits);
    double const delay = set_delay(s);
    bool const desert = set_desert(s);
    int const points = static_cast<int>(n);
    // A measure that is not from a transient analysis is filed as DC. Complex measures ignore this
    // choice and are written under the AC code below.
    int const code = analysis == names::types::transient ? code_tran : code_dc;
    if (value_type == "double") {
        double* x = x_values(d, members::xval, n);
        double* y = y_values(d, members::yval, n);
        write_waveform(code, name, name, yunits, points, x, y, delay);
        return;
    }
    if (value_type == "int") {
        // An integer measure (a count) is written as the numbers it holds.
        double* x = x_values(d, members::xval, n);
        int const* yi = y_values<int>(d, members::yval, n);
        std::vector<double> y(yi, yi + n);
        write_waveform(code, name, name, yunits, points, x, y.data(), delay);
        return;
    }
    if (value_type != "complex")
        return;
    double* x = x_values(d, members::xval, n);
    double* re = y_values(d, members::yval_real, n);
    double* im = y_values(d, members::yval_imag, n);
    std::vector<double> mag(n), db(n), phase(n);
    expand_complex<double>(n, owner != nullptr ? owner->min_start_phase : -180.0, re, im,
                           mag.data(), db.data(), phase.data());
    std::array<std::string, 5> names_of;
    std::array<std::string, 5> aliases;
    for (std::size_t k = 0; k < csParts.size(); ++k) {
        // A measure named gm gives Rgm with alias R(gm), or Rgm for both in desert mode. The inner
        // parentheses in the alias make a std::string first; adding "(" straight to the part would
        // add two character pointers, which does not compile.
        names_of[k] = csParts[k] + name;
        aliases[k] = desert ? names_of[k] : csParts[k] + ("(" + name + ")");
    }
    // The real and imaginary waves carry a word before the unit, so V becomes "REAL V" and "IMAG
    // V", while the magnitude keeps the plain unit.
    write_waveform(code_ac, names_of[0], aliases[0], "REAL " + yunits, points, x, re, delay);
    write_waveform(code_ac, names_of[1], aliases[1], "IMAG " + yunits, points, x, im, delay);
    write_waveform(code_ac, names_of[2], aliases[2], yunits, points, x, mag.data(), delay);
    write_waveform(code_ac, names_of[3], aliases[3], "DEGREES", points, x, phase.data(), delay);
    write_waveform(code_ac, names_of[4], aliases[4], "DB", points, x, db.data(), delay);
}

void resdb2pch::resdbapi_result_voltaic_fourier(boost::any& event) {
    auto* r = boost::any_cast<resdbapi::result*>(event);
    // A table of no harmonics still gives its three signals.
    static osprey::array<double> const csNone(0);
    // Each access to d below depends on this flag, since d is null when the result holds no
    // values. The empty array then stands in for all three members.
    bool const any = detail::holds_values(*r);
    resdbapi::data* d = any ? &r->get_data() : nullptr;
    auto const& freq = any ? d->get_y_values<double>(std::string(members::freq)) : csNone;
    auto const& mag = any ? d->get_y_values<double>(std::string(members::mag)) : csNone;
    auto const& phase = any ? d->get_y_values<double>(std::string(members::phase)) : csNone;
    // The shortest of the three arrays and the point count sets the limit, so one index below it
    // is valid in all of them.
    std::size_t const stored = any ? std::min({static_cast<std::size_t>(d->num_points), freq.size(),
                                               mag.size(), phase.size()})
                                   : 0;
    // The harmonic count as stored, within what the data holds: a negative or oversized count
    // must not read outside the arrays.
    double const wanted = std::trunc(r->get_property_as<double>(std::string(props::num_coeffs)));
    // The test is written as a negation so that NaN also gives 0. The conversion to size_t happens
    // only for a value between 0 and stored, where it is well defined. With 9 stored, a count of
    // 4.7 gives 4, 12 gives 9 and -1 gives 0.
    std::size_t const k =
        !(wanted > 0.0)
            ? 0
            : (wanted >= static_cast<double>(stored) ? stored : static_cast<std::size_t>(wanted));
    std::string const signal = prop(*r, props::signal_name);

    // The magnitude signal has one point more than there are harmonics: the DC component goes in
    // front at frequency 0, and harmonic i moves to i + 1. With no harmonics that single point is
    // still written.
    std::vector<double> x(k + 1), y(k + 1);
    x[0] = 0.0;
    y[0] = r->get_property_as<double>(std::string(props::dc_component));
    for (std::size_t i = 0; i < k; ++i) {
        x[i + 1] = freq[i];
        y[i + 1] = mag[i];
    }
    std::string const mag_name = signal + ".MAG.FOURIER";
    write_waveform(code_fourier, mag_name, mag_name, "MAGNITUDE", static_cast<int>(k + 1), x.data(),
                   y.data(), 0.0);

    // There is no phase for the DC component, so this signal starts at the first harmonic and has
    // k points, which may be none.
    std::vector<double> px(freq.begin(), freq.begin() + static_cast<std::ptrdiff_t>(k));
    std::vector<double> py(phase.begin(), phase.begin() + static_cast<std::ptrdiff_t>(k));
    std::string const phase_name = signal + ".PHASE.FOURIER";
    write_waveform(code_fourier, phase_name, phase_name, upper(prop(*r, props::phase_units)),
                   static_cast<int>(k), px.data(), py.data(), 0.0);

    // The distortion is a single number, written as a two-point line from the origin to its value
    // at the fundamental frequency.
    double tx[2] = {0.0, r->get_property_as<double>(std::string(props::fund_freq))};
    double ty[2] = {0.0, r->get_property_as<double>(std::string(props::distortion))};
    std::string const thd_name = signal + ".THD.FOURIER";
    write_waveform(code_fourier, thd_name, thd_name, "THD", 2, tx, ty, 0.0);
}

namespace {

// The roots of a pole-zero child set: the first three members of its result "roots".
void extract_roots(resdbapi::set const& child, std::unique_ptr<detail::pz_roots>& out) {
    // Turns one child set into a list that the punch library can take. A result without values
    // gives a list of length 0, which is not the same as the null list the caller keeps for an
    // absent child.
    resdbapi::result const& r = child.get_result(std::string(names::results::roots));
    if (!detail::holds_values(r)) {
        out = std::make_unique<detail::pz_roots>(0);
        return;
    }
    // Must be asked before get_data, which can load the values itself. The answer decides whether
    // they are unloaded at the end, so data that was already in memory for someone else stays
    // there.
    bool const loaded = r.has_data();
    resdbapi::data const& d = r.get_data();
    std::size_t const n = d.num_points;
    out = std::make_unique<detail::pz_roots>(n);
    // Members are fetched by position, not by name, so this order has to match theirs: 0 is the
    // real part, 1 the imaginary part and 2 the third column.
    double* targets[3] = {out->get()->real, out->get()->imag, out->get()->qual};
    for (std::size_t m = 0; m < 3; ++m) {
        auto const& a = d.get_y_values<double>(static_cast<std::uint64_t>(m));
        if (n > 0)
            a.range_check(n - 1);
        std::copy(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), targets[m]);
    }
    if (!loaded)
        r.unload();
}

// A port whose minus node is "0" is named by its plus node alone: out and 0 give "out", while a
// and b give "a,b".
std::string port(std::string const& plus, std::string const& minus) {
    return minus == "0" ? plus : plus + "," + minus;
}

} // namespace

void resdb2pch::resdbapi_data_voltaic_pz(boost::any& event) {
    auto* s = boost::any_cast<resdbapi::set*>(event);
    last_analysis = std::string(names::types::pz);
    detail::punch_info info;
    // The header stays owned by info, and pz points at it below, so info has to live until the
    // block is written.
    sPunchInfo& h = *info.get();
    h.analysis = code_pz;
    h.temp = s->get_property_as<double>(std::string(props::analysis_temp));
    h.runDate = detail::c_string(prop(*s, props::run_date));
    h.runTime = detail::c_string(prop(*s, props::run_time));
    h.title = detail::c_string(prop(*s, props::netlist_path));

    // These strings are non-const locals because pz takes pointers to their characters. They must
    // not be changed or destroyed before pchWritePz returns.
    std::string input = port(prop(*s, props::input_port_plus), prop(*s, props::input_port_minus));
    std::string output =
        port(prop(*s, props::output_port_plus), prop(*s, props::output_port_minus));
    std::string function = prop(*s, props::function_type) == names::texts::voltage_gain ? "V" : "I";
    // Zero when the set has no such property. Text that is not an integer makes lexical_cast
    // throw, which happens before anything is written.
    int sig_figs = 0;
    if (has(*s, props::pzsort))
        sig_figs = boost::lexical_cast<int>(prop(*s, props::pzsort));

    // The index ties this array to the child names and to the four fields of pz: poles, zeros,
    // cancelled poles, cancelled zeros. A child set that is absent leaves its entry null, and that
    // null is passed on.
    std::unique_ptr<detail::pz_roots> lists[4];
    std::string_view const children[4] = {names::sets::poles, names::sets::zeros,
                                          names::sets::cancelled_poles,
                                          names::sets::cancelled_zeros};
    for (std::size_t i = 0; i < 4; ++i) {
        auto const& sets = s->get_sets();
        auto const it = sets.find(std::string(children[i]));
        if (it != sets.end())
            extract_roots(*it->second, lists[i]);
    }
    sPzData pz{};
    pz.info = &h;
    pz.inputNodes = input.data();
    pz.outputNodes = output.data();
    pz.functionType = function.data();
    pz.scaleFactor = s->get_property_as<double>(std::string(props::scale_factor));
    pz.auxCount = 0;
    pz.sigFigs = sig_figs;
    pz.tpunchFlag = 0;
    pz.tpunchTime = 0.0;
    pz.poles = lists[0] ? lists[0]->get() : nullptr;
    pz.zeros = lists[1] ? lists[1]->get() : nullptr;
    pz.cancelledPoles = lists[2] ? lists[2]->get() : nullptr;
    pz.cancelledZeros = lists[3] ? lists[3]->get() : nullptr;
    // The library call runs under the lock, and the result is kept in rc so that the exception is
    // raised after the lock has been released.
    int rc = 0;
    {
        std::lock_guard guard(lock);
        rc = pchWritePz(file_id, &pz, 8);
    }
    if (rc != 0)
        throw write_error("Unable to write pole-zero block to punch file: " + path);
}

} // namespace resdb2xxx
