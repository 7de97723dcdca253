/*
 * Keeps a set of harmonics and derives plots from it on demand. Harmonics are stored in the
 * NormalizedData child, and the normalized plot refers to them directly. The spectrum plot refers
 * to copies shifted by their harmonic's frequency, kept in SpectrumData; the folded plot refers to
 * copies of those with absolute frequencies, kept in FoldedSpectrumData. Each plot is built on
 * first request and then returned as it stands, so the harmonics need to be added beforehand.
 */
#include "wavxapi/context_harmonic_sweep.h"

#include "context_kinds.h"
#include "wavxapi/context_harmonic.h"
#include "wavxapi/context_multiplot.h"

#include <cmath>
#include <iostream>
#include <memory>

namespace wavxapi {

namespace {

// Copies source's parts into target, with sweep value i made by rule from source's.
template <class T, class Rule>
void copy_harmonic(context_harmonic& source, context_harmonic& target, Rule rule) {
    // The plain blocks are kept beside the typed vectors because their units are copied further
    // down.
    data* sweep_block = detail::find_block(source, "SweepValues");
    data* reals_block = detail::find_block(source, "Reals");
    data* imag_block = detail::find_block(source, "Imaginaries");
    data_vector<T>* sweep = detail::loaded_vector<T>(sweep_block);
    data_vector<T>* re = detail::loaded_vector<T>(reals_block);
    data_vector<T>* im = detail::loaded_vector<T>(imag_block);
    // The sweep length decides how many points are copied. The real and imaginary vectors are not
    // checked for null here, which is why they are read through value_or_zero and not indexed
    // directly.
    std::uint32_t const n = sweep != nullptr ? sweep->count : 0;
    auto x = std::make_unique<T[]>(n);
    auto r = std::make_unique<T[]>(n);
    auto i = std::make_unique<T[]>(n);
    for (std::uint32_t k = 0; k < n; ++k) {
        x[k] = rule(detail::value_or_zero(sweep, k));
        r[k] = detail::value_or_zero(re, k);
        i[k] = detail::value_or_zero(im, k);
    }
    // Wraps an array in a block of the matching type and gives it the units of the source block.
    // Releasing the pointer passes the array to the block, which frees it under method_own, so
    // each array can be used once only.
    auto make = [n](std::unique_ptr<T[]>& values, data* like) {
        data* block = nullptr;
        if constexpr (std::is_same_v<T, double>) {
            block = new data_vector_double(n, values.release(), data::method_own);
        } else {
            block = new data_vector_float(n, values.release(), data::method_own);
        }
        block->set_units(like != nullptr ? like->get_units() : std::string());
        return block;
    };
    target.set_reals(make(r, reals_block));
    target.set_imaginaries(make(i, imag_block));
    target.set_sweep_values(make(x, sweep_block));
    target.set_sweep_variable(source.get_sweep_variable());
}

// Copies source into target with each sweep value mapped by rule (a double function), for
// double or float sweep values; nothing for others.
template <class Rule>
void copy_with(context_harmonic& source, context_harmonic& target, Rule rule) {
    // The type of the sweep values alone selects the copy, so the real and imaginary parts are
    // read as that same type.
    data* sweep = detail::find_block(source, "SweepValues");
    int const type = sweep != nullptr ? sweep->get_data_type() : 0;
    if (type == data::data_double) {
        copy_harmonic<double>(source, target, [&](double v) { return rule(v); });
    } else if (type == data::data_float) {
        copy_harmonic<float>(source, target, [&](float v) {
            // The rule works in double even for float data, and only its result is narrowed.
            return static_cast<float>(rule(static_cast<double>(v)));
        });
    }
}

// Obtains a derived child (never saved).
template <class Kind>
Kind* derived_child(context& owner, char const* kind, char const* child_name) {
    context* child = owner.obtain_context(kind, child_name, "");
    if (child != nullptr) {
        child->write_flag = false;
    }
    // Gives null if the child is missing or is of another class, so callers check the result
    // before use.
    return dynamic_cast<Kind*>(child);
}

} // namespace

context_harmonic_sweep::context_harmonic_sweep(std::string const& context_name,
                                               std::string const& context_title)
    : context(context_name, context_title) {
    context_type = "harmonic sweep";
}

context_harmonic_sweep::~context_harmonic_sweep() = default;

context* context_harmonic_sweep::create_context(std::string const& context_name,
                                                std::string const& context_title) {
    return new context_harmonic_sweep(context_name, context_title);
}

// Finds or makes a harmonic in the NormalizedData set, which is itself made on first use.
context_harmonic* context_harmonic_sweep::obtain_harmonic(std::string const& harmonic_name) {
    context* data_set = obtain_context("set", "NormalizedData", "");
    return data_set != nullptr ? dynamic_cast<context_harmonic*>(
                                     data_set->obtain_context("harmonic", harmonic_name, ""))
                               : nullptr;
}

void context_harmonic_sweep::add_harmonic(context_harmonic* harmonic) {
    context* data_set = obtain_context("set", "NormalizedData", "");
    if (data_set == nullptr) {
        // The harmonic belongs to this object from the call on: if there is no set to put it in,
        // it is deleted here, so the caller must not delete it as well.
        delete harmonic;
        return;
    }
    data_set->add_context(harmonic);
}

context_multiplot* context_harmonic_sweep::get_normalized() {
    if (contexts.count("Normalized") != 0) {
        return dynamic_cast<context_multiplot*>(obtain_context("multiplot", "Normalized", ""));
    }
    // Tested before obtain_context, which would otherwise create an empty set just by being asked.
    if (contexts.count("NormalizedData") == 0) {
        return nullptr;
    }
    context* source = obtain_context("set", "NormalizedData", "");
    auto* view = derived_child<context_multiplot>(*this, "multiplot", "Normalized");
    if (source == nullptr || view == nullptr) {
        return view;
    }
    // The plot refers to the original harmonics, so no values are copied.
    for (auto& [key, harmonic] : source->contexts) {
        if (harmonic->get_context_type() == "harmonic") {
            view->add_reference(key, harmonic);
        }
    }
    return view;
}

context_multiplot* context_harmonic_sweep::get_spectrum() {
    if (contexts.count("Spectrum") != 0) {
        return dynamic_cast<context_multiplot*>(obtain_context("multiplot", "Spectrum", ""));
    }
    if (contexts.count("NormalizedData") == 0) {
        return nullptr;
    }
    context* shifted = derived_child<context>(*this, "set", "SpectrumData");
    auto* view = derived_child<context_multiplot>(*this, "multiplot", "Spectrum");
    context* source = obtain_context("set", "NormalizedData", "");
    if (shifted == nullptr || view == nullptr || source == nullptr) {
        return view;
    }
    double const f0 = detail::get_double(*this, "Fundamental Frequency");
    // The copies go into a separate set, so the map being walked does not change during the loop.
    for (auto& [key, child] : source->contexts) {
        auto* harmonic = dynamic_cast<context_harmonic*>(child);
        if (harmonic == nullptr || child->get_context_type() != "harmonic") {
            continue;
        }
        auto* target =
            dynamic_cast<context_harmonic*>(shifted->obtain_context("harmonic", key, ""));
        if (target == nullptr) {
            continue;
        }
        view->add_reference(key, target);
        // A harmonic without a number counts as -1, as in its own debug output, and is shifted
        // down by one fundamental.
        double const h = detail::has_prop(*harmonic, "Harmonic")
                             ? static_cast<double>(detail::get_int(*harmonic, "Harmonic"))
                             : -1.0;
        // With harmonic 2 and a fundamental of 1,000,000, a sweep value of 1,000 becomes
        // 1,002,000.
        copy_with(*harmonic, *target, [shift = h * f0](double v) { return v + shift; });
    }
    return view;
}

context_multiplot* context_harmonic_sweep::get_folded_spectrum() {
    if (contexts.count("FoldedSpectrum") != 0) {
        return dynamic_cast<context_multiplot*>(obtain_context("multiplot", "FoldedSpectrum", ""));
    }
    // Called for its effect, not its result: it fills SpectrumData, from which the folded copies
    // are made. Without harmonics no such set appears, and the answer below is null.
    get_spectrum();
    if (contexts.count("SpectrumData") == 0) {
        return nullptr;
    }
    context* folded = derived_child<context>(*this, "set", "FoldedSpectrumData");
    auto* view = derived_child<context_multiplot>(*this, "multiplot", "FoldedSpectrum");
    context* source = obtain_context("set", "SpectrumData", "");
    if (folded == nullptr || view == nullptr || source == nullptr) {
        return view;
    }
    for (auto& [key, child] : source->contexts) {
        auto* harmonic = dynamic_cast<context_harmonic*>(child);
        if (harmonic == nullptr || child->get_context_type() != "harmonic") {
            continue;
        }
        auto* target = dynamic_cast<context_harmonic*>(folded->obtain_context("harmonic", key, ""));
        if (target == nullptr) {
            continue;
        }
        view->add_reference(key, target);
        // Only the sign is dropped; points keep their order and none are merged. Sweep values -2,
        // -1, 0, 1 become 2, 1, 0, 1.
        copy_with(*harmonic, *target, [](double v) { return std::fabs(v); });
    }
    return view;
}

void context_harmonic_sweep::debug(std::string const& indent) {
    std::cout << indent << "Context PAC [" << name << "] - " << title << std::endl;
    proplist::debug(indent);
    std::cout << indent << "  Fund Freq:  ["
              << detail::number_text(detail::get_double(*this, "Fundamental Frequency")) << "]"
              << std::endl;
    std::cout << std::endl;
    context::debug(indent + "    ");
}

void context_harmonic_sweep::free_data() {
    // With these plots gone, the next request for either one builds it again from the stored
    // harmonics.
    remove_context("Spectrum");
    remove_context("FoldedSpectrum");
}

} // namespace wavxapi
