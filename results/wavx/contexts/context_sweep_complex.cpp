/*
 * Stores a sweep's real and imaginary parts and derives magnitude, phase and decibel views from
 * them on first request. Each view becomes a named block of the context, so later requests find it
 * there, and it is flagged not to be written. Decibel views are built from the magnitudes, which
 * are built together with the phases from the two parts. The code runs in double or float,
 * following the type of the real parts.
 */
#include "wavxapi/context_sweep_complex.h"

#include "context_kinds.h"
#include "wavxapi/magnitude_phase.h"

#include <cmath>
#include <iostream>
#include <memory>

namespace wavxapi {

namespace {

// The lower bound of the first phase: -180 when absent, 0 for a property of another type.
double start_bound(proplist& list) {
    // Presence is tested separately because 0 is itself a valid bound and could not stand for "not
    // set".
    if (!detail::has_prop(list, "MinStartPhase")) {
        return -180.0;
    }
    return detail::get_double(list, "MinStartPhase");
}

// A view block: owns its values, never saved.
template <class T> data* view_block(std::uint32_t n, T* values, std::string const& units) {
    // The block takes over the array, so the caller must give up its own hold, as the release()
    // calls do. The name is left unset and has to be given before add_data.
    data* block = nullptr;
    // The branch is chosen at compile time: a T* fits only the block class of its own type, so an
    // ordinary if would not compile.
    if constexpr (std::is_same_v<T, double>) {
        block = new data_vector_double(n, values, data::method_own);
    } else {
        block = new data_vector_float(n, values, data::method_own);
    }
    block->set_units(units);
    block->write_flag = false;
    return block;
}

template <class T>
bool generate(context_sweep_complex& sweep, data* reals_block, data* imag_block) {
    data_vector<T>* re = detail::loaded_vector<T>(reals_block);
    data_vector<T>* im = detail::loaded_vector<T>(imag_block);
    // Both parts must load as vectors of the same T; otherwise no view is added.
    if (re == nullptr || im == nullptr) {
        return false;
    }
    std::uint32_t const n = re->count;
    // Parts of other lengths are outside what the writers make: the missing imaginary parts
    // read as 0 rather than past the end of the array.
    auto mag = std::make_unique<T[]>(n);
    auto ph = std::make_unique<T[]>(n);
    std::unique_ptr<T[]> padded;
    T const* imag = im->values;
    // With 5 reals and 3 imaginaries, entries 3 and 4 of the copy become 0. When there are more
    // imaginaries than reals the array is used directly and the surplus is never read.
    if (im->values == nullptr || im->count < n) {
        padded = std::make_unique<T[]>(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            padded[i] = detail::value_or_zero(im, i);
        }
        imag = padded.get();
    }
    T const* real = re->values;
    std::unique_ptr<T[]> zeros;
    // A block can have a count but no value array; its real parts are then taken as zeros.
    if (real == nullptr) {
        zeros = std::make_unique<T[]>(n);
        real = zeros.get();
    }
    magnitude_phase<T>(static_cast<int>(n), static_cast<T>(start_bound(sweep)), real, imag,
                       mag.get(), ph.get());
    // Magnitudes keep the unit of the real parts, while phases are in degrees whatever the input's
    // unit.
    std::string units = reals_block->get_units();
    data* magnitudes = view_block<T>(n, mag.release(), units);
    magnitudes->name = "Magnitudes";
    data* phases = view_block<T>(n, ph.release(), "Degrees");
    phases->name = "Phases";
    sweep.add_data(magnitudes);
    sweep.add_data(phases);
    return true;
}

template <class T> data* decibels(data* magnitudes, double factor) {
    data_vector<T>* mag = detail::loaded_vector<T>(magnitudes);
    if (mag == nullptr) {
        return nullptr;
    }
    std::uint32_t const n = mag->count;
    auto out = std::make_unique<T[]>(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        // Worked out in double and narrowed to T at the end. A magnitude of 100 gives 40 with
        // factor 20 and 20 with factor 10; a magnitude of 0 gives minus infinity.
        out[i] =
            static_cast<T>(factor * std::log10(static_cast<double>(detail::value_or_zero(mag, i))));
    }
    return view_block<T>(n, out.release(), "db");
}

} // namespace

context_sweep_complex::context_sweep_complex(std::string const& context_name,
                                             std::string const& context_title)
    : context_sweep(context_name, context_title) {
    context_type = "sweep complex";
}

context_sweep_complex::~context_sweep_complex() = default;

context* context_sweep_complex::create_context(std::string const& context_name,
                                               std::string const& context_title) {
    return new context_sweep_complex(context_name, context_title);
}

void context_sweep_complex::set_reals(data* block) {
    set_data("Reals", block);
}

void context_sweep_complex::set_imaginaries(data* block) {
    set_data("Imaginaries", block);
}

void context_sweep_complex::generate_magnitude_phase() {
    data* re = detail::find_block(*this, "Reals");
    data* im = detail::find_block(*this, "Imaginaries");
    if (re == nullptr || im == nullptr) {
        return;
    }
    // The real parts alone choose the type. Any type other than double and float leaves the
    // context without views.
    switch (re->get_data_type()) {
    case data::data_double:
        generate<double>(*this, re, im);
        break;
    case data::data_float:
        generate<float>(*this, re, im);
        break;
    default:
        break;
    }
}

data* context_sweep_complex::get_magnitudes() {
    data* mag = detail::find_block(*this, "Magnitudes");
    data* ph = detail::find_block(*this, "Phases");
    // The two views are made as a pair, so one without the other does not count as done and both
    // are generated again.
    if (mag != nullptr && ph != nullptr) {
        return mag;
    }
    if (detail::find_block(*this, "Reals") == nullptr ||
        detail::find_block(*this, "Imaginaries") == nullptr) {
        return nullptr;
    }
    generate_magnitude_phase();
    // Looked up again because generation may have added nothing, in which case this is null.
    return detail::find_block(*this, "Magnitudes");
}

data* context_sweep_complex::get_phases() {
    // Called for its effect: it makes the phases along with the magnitudes when they are missing.
    if (get_magnitudes() == nullptr) {
        return nullptr;
    }
    return detail::find_block(*this, "Phases");
}

data* context_sweep_complex::get_magnitudes_db(int factor, char const* block_name) {
    // The name is the only key to a held view, so each factor needs a block name of its own.
    if (data* held = detail::find_block(*this, block_name)) {
        return held;
    }
    data* mag = get_magnitudes();
    if (mag == nullptr) {
        return nullptr;
    }
    // Generated magnitudes are either double or float, so two cases are enough.
    data* db = mag->get_data_type() == data::data_double ? decibels<double>(mag, factor)
                                                         : decibels<float>(mag, factor);
    if (db == nullptr) {
        return nullptr;
    }
    db->name = block_name;
    add_data(db);
    return detail::find_block(*this, block_name);
}

data* context_sweep_complex::get_magnitudes_db10() {
    // Factor 10 suits power-like quantities and factor 20 amplitudes; the caller picks the one
    // that fits the data.
    return get_magnitudes_db(10, "MagnitudesDb10");
}

data* context_sweep_complex::get_magnitudes_db20() {
    return get_magnitudes_db(20, "MagnitudesDb20");
}

void context_sweep_complex::debug(std::string const& indent) {
    std::cout << indent << "Context Sweep Complex [" << name << "] - " << title << std::endl;
    proplist::debug(indent);
    debug_data_item("Reals", indent);
    debug_data_item("Imaginaries", indent);
    struct view {
        char const* name;
        data* block;
    };
    // These getters compute and store views that are not held yet, so dumping a context can add up
    // to four blocks to it.
    view const views[] = {{"Phases", get_phases()},
                          {"Magnitudes", get_magnitudes()},
                          {"MagnitudesDb10", get_magnitudes_db10()},
                          {"MagnitudesDb20", get_magnitudes_db20()}};
    for (view const& v : views) {
        if (v.block != nullptr) {
            v.block->debug(indent);
        } else {
            std::cout << indent << "No data: " << v.name << std::endl;
        }
    }
    std::cout << std::endl;
    context_sweep::debug("    ");
}

void context_sweep_complex::free_data() {
    free_data_item("Reals");
    free_data_item("Imaginaries");
    // Views are dropped, not just freed: they are never saved, and their absence is what makes the
    // getters build them again.
    for (char const* view : {"Phases", "Magnitudes", "MagnitudesDb10", "MagnitudesDb20"}) {
        detail::drop_view_block(*this, view);
    }
    context_sweep::free_data();
}

} // namespace wavxapi
