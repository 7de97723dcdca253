// The visualisation converter's result handlers: one context per analysis result, measurement
// and Fourier table, and one pole-zero context per pole-zero set.
#include "resdb2xxx/resdb2wavx.h"

#include "result_values.h"

#include <resdbapi/names.h>
#include <resdbapi/result.h>
#include <resdbapi/set.h>

#include <wavxapi/context.h>
#include <wavxapi/context_pole_zero.h>
#include <wavxapi/context_pole_zero_root.h>
#include <wavxapi/context_transient.h>
#include <wavxapi/data_single.h>
#include <wavxapi/data_vector.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace resdb2xxx {

namespace names = resdbapi::names;
namespace props = resdbapi::names::properties;
namespace members = resdbapi::names::members;

namespace {

std::string prop(resdbapi::property_container const& c, std::string_view name) {
    return c.get_property_as<std::string>(std::string(name));
}

double prop_double(resdbapi::property_container const& c, std::string_view name) {
    return c.get_property_as<double>(std::string(name));
}

// Reads a property from the set that holds the result; a result outside a set gives an empty
// string.
std::string set_prop(resdbapi::result const& r, std::string_view name) {
    resdbapi::set const* s = r.get_set();
    return s != nullptr ? prop(*s, name) : std::string();
}

// The alternative name wins whenever the property exists, even if its text is empty; otherwise the
// result's own name is shown.
std::string display_name(resdbapi::result const& r) {
    std::string const alt(props::alt_name);
    return r.has_property(alt) ? r.get_property_as<std::string>(alt) : r.get_name();
}

// What a handler reads of a result's values: none when the result never received a point.
struct values {
    // Borrows the result's data and owns nothing: the result has to outlive this object and the
    // pointers taken from it. Without values d is null and n is 0, so the accessors return null
    // and the blocks built from them have length 0.
    explicit values(resdbapi::result& r)
        : d(detail::holds_values(r) ? &r.get_data() : nullptr),
          n(d != nullptr ? d->num_points : 0) {}

    // The unnamed last parameter of the second overload serves to deduce T: passing 0.0 selects
    // double, as the Fourier handler does to ask for fewer values than n.
    template <class T> T* y(std::string_view member) const { return y(member, n, T{}); }
    template <class T> T* y(std::string_view member, std::uint64_t count, T) const {
        if (d == nullptr)
            return nullptr;
        auto& a = d->get_y_values<T>(std::string(member));
        // Checking the last index covers the whole block the caller will read. The test for zero
        // is needed because count is unsigned: 0 - 1 would wrap to the largest 64-bit number.
        if (count > 0)
            a.range_check(count - 1);
        return a.begin();
    }
    // The sweep counterpart of y(): doubles, checked for all n points.
    double* x(std::string_view member) const {
        if (d == nullptr)
            return nullptr;
        auto& a = d->get_x_values<double>(std::string(member));
        if (n > 0)
            a.range_check(n - 1);
        return a.begin();
    }

    resdbapi::data* d;
    std::uint64_t n;
};

// The block counts of the library are 32-bit: a result beyond them cannot be written.
std::uint32_t block_count(std::uint64_t n, resdbapi::result const& r) {
    // The limit is inclusive: 4294967295 points pass, one more throws. Without the check the cast
    // would silently shorten the block.
    if (n > UINT32_MAX)
        throw write_error("Result " + r.get_name() + " has " + std::to_string(n) +
                          " points, more than a wavx block holds");
    return static_cast<std::uint32_t>(n);
}

// Wraps an array of the repository in a block without copying it. The array must therefore stay
// alive and unchanged until write_context() has committed the context that holds the block.
template <class Block, class T>
wavxapi::data* borrowed(std::uint32_t n, T* array, std::string const& units) {
    auto* b = new Block(n, array, wavxapi::data::method_borrow);
    b->set_units(units);
    return b;
}

// Units and scale of the sweep are properties of the enclosing set, not of the result, so the
// results of one set share them. The caller owns the block until it hands it to a context.
wavxapi::data* sweep_block(values const& v, resdbapi::result const& r) {
    auto* b = borrowed<wavxapi::data_vector_double>(block_count(v.n, r), v.x(members::sweep_point),
                                                    set_prop(r, props::sweep_units));
    b->set_scale(set_prop(r, props::sweep_type));
    return b;
}

// The values of a real result by value type ("double", "int", "string"), with the units; null
// for any other type.
wavxapi::data* real_block(values const& v, resdbapi::result const& r, std::string const& type,
                          std::string_view member_double, std::string_view member_int,
                          std::string_view member_string, std::string const& units) {
    // The count is checked before the type, so an oversized result throws even when its type would
    // give no block.
    std::uint32_t const n = block_count(v.n, r);
    if (type == "double")
        return borrowed<wavxapi::data_vector_double>(n, v.y<double>(member_double), units);
    if (type == "int")
        return borrowed<wavxapi::data_vector_int>(n, v.y<int>(member_int), units);
    if (type == "string")
        return borrowed<wavxapi::data_vector_string>(n, v.y<std::string>(member_string), units);
    return nullptr;
}

// Attaches a complex result as two parallel blocks of equal length. The units go on the real part
// and the imaginary part gets an empty text. Callers look both members up before claiming the
// context.
void set_complex(wavxapi::context* c, values const& v, resdbapi::result const& r,
                 std::string_view real, std::string_view imag, std::string const& units) {
    std::uint32_t const n = block_count(v.n, r);
    c->set_data("Reals", borrowed<wavxapi::data_vector_double>(n, v.y<double>(real), units));
    c->set_data("Imaginaries", borrowed<wavxapi::data_vector_double>(n, v.y<double>(imag), ""));
}

// Without an owning converter the property is still written, with -180 as its value.
void set_min_start_phase(wavxapi::context* c, resdb2xxx const* owner) {
    c->prop_set_val<double, wavxapi::prop::prop_double>(
        "MinStartPhase", owner != nullptr ? owner->min_start_phase : -180.0);
}

// A decimal int with an optional sign, the whole text, within the int range.
int parse_int(std::string const& text) {
    // For example "-12" gives -12, while "", " 12", "12x" and "99999999999" throw
    // std::invalid_argument.
    char const* begin = text.c_str();
    char* end = nullptr;
    // strtol reports overflow through errno but does not reset it on success, so an old ERANGE
    // would otherwise reject a good number.
    errno = 0;
    long const v = std::strtol(begin, &end, 10);
    // strtol skips leading white space by itself, so " 12" has to be refused by this search.
    bool const digits = !text.empty() && text.find_first_of(" \t\n\r\f\v") == std::string::npos;
    // An end still at the start means no digits were read, and a character left at the end means
    // trailing text. The int bounds are tested besides ERANGE because long is wider than int on
    // some platforms.
    if (!digits || end == begin || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        throw std::invalid_argument("pzsort \"" + text + "\" is not a decimal int");
    return static_cast<int>(v);
}

} // namespace

// Stores the first value of the result as a single number or string. Here the display name is the
// key of the context and the title stays empty, whereas the sweep handlers use the result's name
// as key and the display name as title.
void resdb2wavx::resdbapi_result_voltaic_op(boost::any& event) {
    auto* r = boost::any_cast<resdbapi::result*>(event);
    values const v(*r);
    // No point, no value: nothing to show.
    if (v.n == 0)
        return;
    // A type outside these three leaves value null; the context is then still claimed and written,
    // without a "Value".
    std::string const type = prop(*r, props::value_type);
    wavxapi::data* value = nullptr;
    if (type == "double")
        value = new wavxapi::data_single_double(v.y<double>(members::val_double)[0]);
    else if (type == "int")
        value = new wavxapi::data_single_int(v.y<int>(members::val_int)[0]);
    else if (type == "string")
        value = new wavxapi::data_single_string(v.y<std::string>(members::val_string)[0]);
    wavxapi::context* c = claim_context("operating point", display_name(*r), "", r->get_set());
    if (value != nullptr)
        c->set_data("Value", value);
    write_context(c);
}

// Builds both blocks first and claims the context last, so that a failing lookup leaves no context
// without its data.
void resdb2wavx::resdbapi_result_voltaic_dc(boost::any& event) {
    auto* r = boost::any_cast<resdbapi::result*>(event);
    values const v(*r);
    wavxapi::data* sweep = sweep_block(v, *r);
    wavxapi::data* value = nullptr;
    try {
        value = real_block(v, *r, prop(*r, props::value_type), members::val_double,
                           members::val_int, members::val_string, prop(*r, props::units));
    } catch (...) {
        // No context holds the sweep block yet, so it has to be deleted here before the error
        // travels on.
        delete sweep;
        throw;
    }
    // If the name was already claimed under the current context, the claim moves to the next free
    // key: a second "gain" becomes "gain_2", with a warning packet.
    wavxapi::context* c = claim_context("dc", r->get_name(), display_name(*r), r->get_set());
    c->set_data("SweepValues", sweep);
    if (value != nullptr)
        c->set_data("Values", value);
    write_context(c);
}

void resdb2wavx::resdbapi_result_voltaic_noise(boost::any& event) {
    auto* r = boost::any_cast<resdbapi::result*>(event);
    values const v(*r);
    // Noise is read as double without asking for the value type. The lookup stands before the
    // allocation and the claim, so a failure here leaves neither a block nor a context behind.
    double* y = v.y<double>(members::val_double);
    wavxapi::data* sweep = sweep_block(v, *r);
    wavxapi::context* c = claim_context("noise", r->get_name(), display_name(*r), r->get_set());
    c->set_data("SweepValues", sweep);
    c->set_data("Values", borrowed<wavxapi::data_vector_double>(block_count(v.n, *r), y,
                                                                prop(*r, props::units)));
    write_context(c);
}

// The value type chooses the form: "complex" gives "Reals" and "Imaginaries" with a start phase, a
// real type gives "Values", and another type leaves the sweep alone in the context.
void resdb2wavx::resdbapi_result_voltaic_ac(boost::any& event) {
    auto* r = boost::any_cast<resdbapi::result*>(event);
    values const v(*r);
    std::string const type = prop(*r, props::value_type);
    std::string const units = prop(*r, props::units);
    if (type == "complex") {
        // Both members are looked up before any context is claimed: a missing one leaves no
        // half-filled context.
        (void)v.y<double>(members::val_complex_real);
        (void)v.y<double>(members::val_complex_imag);
    }
    wavxapi::data* sweep = sweep_block(v, *r);
    wavxapi::data* value = nullptr;
    if (type != "complex") {
        // As in the dc handler, the sweep block has no other owner until set_data(), so a failure
        // in the value lookup must free it.
        try {
            value = real_block(v, *r, type, members::val_double, members::val_int,
                               members::val_string, units);
        } catch (...) {
            delete sweep;
            throw;
        }
    }
    wavxapi::context* c = claim_context("ac", r->get_name(), display_name(*r), r->get_set());
    if (type == "complex") {
        set_complex(c, v, *r, members::val_complex_real, members::val_complex_imag, units);
        set_min_start_phase(c, owner);
    }
    c->set_data("SweepValues", sweep);
    if (value != nullptr)
        c->set_data("Values", value);
    write_context(c);
}

// Treats the result as complex without reading its value type. The two lookups whose pointers are
// dropped make a lookup failure surface before anything is allocated or claimed; set_complex()
// repeats them later.
void resdb2wavx::resdbapi_result_voltaic_xf(boost::any& event) {
    auto* r = boost::any_cast<resdbapi::result*>(event);
    values const v(*r);
    (void)v.y<double>(members::val_complex_real);
    (void)v.y<double>(members::val_complex_imag);
    wavxapi::data* sweep = sweep_block(v, *r);
    wavxapi::context* c = claim_context("xf", r->get_name(), display_name(*r), r->get_set());
    c->set_data("SweepValues", sweep);
    set_complex(c, v, *r, members::val_complex_real, members::val_complex_imag,
                prop(*r, props::units));
    write_context(c);
}

// Same path as the xf handler, with the minimum start phase added as for a complex ac result.
void resdb2wavx::resdbapi_result_voltaic_stb(boost::any& event) {
    auto* r = boost::any_cast<resdbapi::result*>(event);
    values const v(*r);
    (void)v.y<double>(members::val_complex_real);
    (void)v.y<double>(members::val_complex_imag);
    wavxapi::data* sweep = sweep_block(v, *r);
    wavxapi::context* c = claim_context("stb", r->get_name(), display_name(*r), r->get_set());
    c->set_data("SweepValues", sweep);
    set_complex(c, v, *r, members::val_complex_real, members::val_complex_imag,
                prop(*r, props::units));
    set_min_start_phase(c, owner);
    write_context(c);
}

void resdb2wavx::resdbapi_result_voltaic_tran(boost::any& event) {
    auto* r = boost::any_cast<resdbapi::result*>(event);
    values const v(*r);
    std::string const type = prop(*r, props::value_type);
    std::string const units = prop(*r, props::units);
    std::uint32_t const n = block_count(v.n, *r);
    double* t = v.x(members::sweep_point);
    // Filtering needs an owning converter, so below, wherever thin is true, owner is not null.
    bool const filter = owner != nullptr && owner->filter;
    // The library thins doubles only; they are thinned in copies of their own, so the
    // repository's arrays never change.
    bool const thin = filter && type == "double";
    // Times and values share one method because thinning works on both: filter_data() is to change
    // the copies, not borrowed arrays. Without thinning the copy is saved and the blocks borrow.
    auto const method = thin ? wavxapi::data::method_copy : wavxapi::data::method_borrow;
    wavxapi::data* times = nullptr;
    wavxapi::data* value = nullptr;
    if (type == "double") {
        value = new wavxapi::data_vector_double(n, v.y<double>(members::val_double), method);
    } else if (type == "int") {
        value = new wavxapi::data_vector_int(n, v.y<int>(members::val_int), method);
    } else if (type == "string") {
        value = new wavxapi::data_vector_string(n, v.y<std::string>(members::val_string), method);
    }
    if (value != nullptr)
        value->set_units(units);
    // The times use the same count as the values, which keeps the two blocks parallel.
    times = new wavxapi::data_vector_double(n, t, method);
    times->set_units(set_prop(*r, props::sweep_units));
    wavxapi::context* c = claim_context("transient", r->get_name(), display_name(*r), r->get_set());
    c->set_data("Times", times);
    if (value != nullptr)
        c->set_data("Values", value);
    if (thin) {
        // The filter belongs to the transient context class; if the claimed context is of another
        // class, the points are written unthinned.
        if (auto* tc = dynamic_cast<wavxapi::context_transient*>(c)) {
            std::string const signal_type = prop(*r, props::signal_type);
            // The absolute tolerance follows the kind of signal: voltages, currents and powers,
            // and charges have their own, and other signal types keep the general one.
            double abstol = owner->filter_abstol;
            if (signal_type == "Node_Voltage")
                abstol = owner->filter_vabstol;
            else if (signal_type == "Device_PinCurrent" || signal_type == "Hier_PinCurrent" ||
                     signal_type == "Device_Power" || signal_type == "Hier_Power")
                abstol = owner->filter_iabstol;
            else if (signal_type == "Node_Charge")
                abstol = owner->filter_qabstol;
            // This test comes last on purpose: for the "deviation" algorithm filter_tol replaces
            // whichever tolerance the signal type has chosen.
            if (owner->filter_alg == "deviation")
                abstol = owner->filter_tol;
            // Thinning has to come after both blocks are attached and before write_context(),
            // which packs the data and then frees it.
            tc->filter_data(owner->filter_alg, abstol, owner->filter_reltol);
        }
    }
    write_context(c);
}

void resdb2wavx::resdbapi_result_voltaic_fourier(boost::any& event) {
    auto* r = boost::any_cast<resdbapi::result*>(event);
    values const v(*r);
    // Cut toward zero, then bounded by what is stored (a negative or NaN count is none).
    double const asked = std::trunc(prop_double(*r, props::num_coeffs));
    // With 9.7 coefficients asked for, 9 are written if 20 are stored and 5 if 5 are stored.
    // Comparing as double first keeps the cast to values below the stored count, so a huge or
    // infinite request is cut to that count.
    std::uint64_t n = 0;
    if (asked > 0.0)
        n = asked >= static_cast<double>(v.n) ? v.n : static_cast<std::uint64_t>(asked);
    std::uint32_t const count = block_count(n, *r);
    double const fund = prop_double(*r, props::fund_freq);
    double const distortion = prop_double(*r, props::distortion);
    double const dc = prop_double(*r, props::dc_component);
    std::string const signal = prop(*r, props::signal_name);
    // The arrays are checked for n entries, the number written, and not for all stored points. All
    // lookups and property reads up to here precede the claim.
    double* freq = v.y(members::freq, n, 0.0);
    double* re = v.y(members::real, n, 0.0);
    double* im = v.y(members::imag, n, 0.0);
    wavxapi::context* c = claim_context("fourier", r->get_name(), signal, r->get_set());
    c->prop_set_val<double, wavxapi::prop::prop_double>("Fundamental Frequency", fund);
    c->prop_set_val<double, wavxapi::prop::prop_double>("DC Component", dc);
    c->prop_set_val<double, wavxapi::prop::prop_double>("Distortion", distortion);
    c->set_data("Reals", borrowed<wavxapi::data_vector_double>(count, re, ""));
    c->set_data("Imaginaries", borrowed<wavxapi::data_vector_double>(count, im, ""));
    // The output plug-in keeps the frequency units on the result; a set's own units come first.
    resdbapi::set const* owner_set = r->get_set();
    std::string const freq_units =
        owner_set != nullptr && owner_set->has_property(std::string(props::freq_units))
            ? prop(*owner_set, props::freq_units)
            : prop(*r, props::freq_units);
    // The frequencies run parallel to the two coefficient blocks, so they must have the same
    // count.
    c->set_data("SweepValues", borrowed<wavxapi::data_vector_double>(count, freq, freq_units));
    c->prop_set_val<std::string, wavxapi::prop::prop_string>("SweepVariable", "Frequency");
    write_context(c);
}

void resdb2wavx::resdbapi_result_voltaic_measure(boost::any& event) {
    auto* r = boost::any_cast<resdbapi::result*>(event);
    std::string const measure = prop(*r, props::name);
    std::string const analysis = prop(*r, props::analysis);
    std::string const type = prop(*r, props::value_type);
    std::string const yunits = prop(*r, props::yunits);
    // Types other than "complex" and these three are dropped before a context is claimed, so such
    // a measurement leaves no trace in the file.
    bool const real = type == "double" || type == "int" || type == "string";
    if (type != "complex" && !real)
        return;
    values const v(*r);
    std::uint32_t const n = block_count(v.n, *r);
    // A complex measurement becomes an "ac" context whatever its analysis, with the measure's name
    // as title. The units of x come from the result itself, unlike those of a sweep.
    if (type == "complex") {
        double* re = v.y<double>(members::yval_real);
        double* im = v.y<double>(members::yval_imag);
        double* x = v.x(members::xval);
        wavxapi::context* c = claim_context("ac", r->get_name(), measure, r->get_set());
        c->set_data("SweepValues",
                    borrowed<wavxapi::data_vector_double>(n, x, prop(*r, props::xunits)));
        c->set_data("Reals", borrowed<wavxapi::data_vector_double>(n, re, ""));
        c->set_data("Imaginaries", borrowed<wavxapi::data_vector_double>(n, im, ""));
        set_min_start_phase(c, owner);
        write_context(c);
        return;
    }
    double* x = v.x(members::xval);
    // The same member name is passed three times because yval holds the values whatever their
    // type. One of the three types is certain here, so the block is not null and is attached below
    // without a test.
    wavxapi::data* value =
        real_block(v, *r, type, members::yval, members::yval, members::yval, yunits);
    // The analysis decides both the kind of context and the name of its x block, and the two must
    // agree: "transient" goes with "Times", "dc" with "SweepValues".
    bool const transient = analysis == names::types::transient;
    wavxapi::data* xs = borrowed<wavxapi::data_vector_double>(n, x, prop(*r, props::xunits));
    wavxapi::context* c =
        claim_context(transient ? "transient" : "dc", r->get_name(), r->get_name(), r->get_set());
    c->set_data(transient ? "Times" : "SweepValues", xs);
    c->set_data("Values", value);
    write_context(c);
}

namespace {

// Gives the root its own single-value blocks, so it does not refer to the repository's arrays.
// Both coordinates are labelled "Rad/sec"; the quality has no units.
void convert_pz_root(wavxapi::context_pole_zero_root* root, double real, double imag, double qual,
                     wavxapi::context_pole_zero_root::et_root_type type) {
    auto* re = new wavxapi::data_single_double(real);
    auto* im = new wavxapi::data_single_double(imag);
    auto* q = new wavxapi::data_single_double(qual);
    re->set_units("Rad/sec");
    im->set_units("Rad/sec");
    q->set_units("");
    root->set_real(re);
    root->set_imaginary(im);
    root->set_quality(q);
    root->set_root_type(type);
}

} // namespace

// Merges the four possible root sets below this set into one context. Properties and roots are
// read first, then the context is claimed, then the roots are created in it.
void resdb2wavx::resdbapi_set_voltaic_pz(boost::any& event) {
    auto* s = boost::any_cast<resdbapi::set*>(event);
    std::string const title = prop(*s, props::netlist_path);
    // A pzsort that is not a number is the set's fault, named by the base like every other.
    int pzsort = 0;
    // A missing pzsort means 0; one that is present must pass parse_int(), which throws before
    // anything is claimed.
    if (s->has_property(std::string(props::pzsort)))
        pzsort = parse_int(prop(*s, props::pzsort));
    double const temp = prop_double(*s, props::analysis_temp);
    double const scale = prop_double(*s, props::scale_factor);

    // One row per root set: where the roots are found, how they are named, their type, and the
    // context method that takes them.
    struct group {
        std::string_view set;
        char const* prefix;
        wavxapi::context_pole_zero_root::et_root_type type;
        void (wavxapi::context_pole_zero::*add)(wavxapi::context_pole_zero_root*);
    };
    using root_t = wavxapi::context_pole_zero_root;
    using pz_t = wavxapi::context_pole_zero;
    group const groups[] = {
        {names::sets::poles, "pole", root_t::sig_pole, &pz_t::add_sig_pole},
        {names::sets::zeros, "zero", root_t::sig_zero, &pz_t::add_sig_zero},
        {names::sets::cancelled_poles, "cancelled_pole", root_t::cancel_pole,
         &pz_t::add_cancel_pole},
        {names::sets::cancelled_zeros, "cancelled_zero", root_t::cancel_zero,
         &pz_t::add_cancel_zero},
    };
    // The roots are read before the context is claimed: a root set without its result leaves
    // no half-filled context behind.
    struct roots {
        // Pointers into the arrays of the roots result, valid as long as that result keeps its
        // data.
        double const* real = nullptr;
        double const* imag = nullptr;
        double const* qual = nullptr;
        std::uint64_t n = 0;
    };
    // Entry g belongs to groups[g]. A further group needs this size and the bounds of both loops
    // raised as well.
    roots found[4];
    for (std::size_t g = 0; g < 4; ++g) {
        auto const& sets = s->get_sets();
        auto const it = sets.find(std::string(groups[g].set));
        // A root set that is absent keeps n at 0, so the later loop creates no roots for it.
        if (it == sets.end())
            continue;
        resdbapi::result& r = it->second->get_result(std::string(names::results::roots));
        values const v(r);
        // The view ends with this iteration, but the pointers refer to the result's arrays and
        // remain usable after it.
        found[g] = {v.y<double>(members::real), v.y<double>(members::imag),
                    v.y<double>(members::qual), v.n};
    }

    wavxapi::context* c = claim_context("pole zero", s->name, title, s);
    auto* pz = dynamic_cast<pz_t*>(c);
    // If the claimed context is not of the pole-zero class, it is written without properties or
    // roots.
    if (pz != nullptr) {
        pz->prop_set_val<double, wavxapi::prop::prop_double>("analysis_temp", temp);
        pz->prop_set_val<std::string, wavxapi::prop::prop_string>("run_date",
                                                                  prop(*s, props::run_date));
        pz->prop_set_val<std::string, wavxapi::prop::prop_string>("run_time",
                                                                  prop(*s, props::run_time));
        pz->set_input_node1(prop(*s, props::input_port_plus));
        pz->set_input_node2(prop(*s, props::input_port_minus));
        pz->set_output_node1(prop(*s, props::output_port_plus));
        pz->set_output_node2(prop(*s, props::output_port_minus));
        pz->set_type(prop(*s, props::function_type));
        pz->set_scale_factor(scale);
        pz->set_scale_power(0);
        pz->prop_set_val<std::int32_t, wavxapi::prop::prop_int>("pzsort", pzsort);
        for (std::size_t g = 0; g < 4; ++g) {
            // Numbering starts at 1 while the arrays start at 0: the first pole is named "pole1"
            // and reads index 0. The count starts again for the next group.
            for (std::uint64_t k = 1; k <= found[g].n; ++k) {
                std::string const number = std::to_string(k);
                auto* root = new root_t(groups[g].prefix + number, number);
                auto const add = groups[g].add; // GCC's bounds check misreads the call
                (pz->*add)(root);
                convert_pz_root(root, found[g].real[k - 1], found[g].imag[k - 1],
                                found[g].qual[k - 1], groups[g].type);
            }
        }
    }
    // Also reached when no root set was found: the context is then written with its properties
    // alone.
    write_context(c);
}

} // namespace resdb2xxx
