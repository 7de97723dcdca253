// The three kinds of statistical run: each an experiment with one setting of its own.
#include "wavxapi/context_acs_awcm_apply.h"
#include "wavxapi/context_acs_awcm_build.h"
#include "wavxapi/context_acs_monte_carlo.h"

#include "context_kinds.h"

#include <iostream>

namespace wavxapi {

// The kind text is set in the body, after the experiment base has been constructed, so it replaces
// any text the base constructors left there.
context_acs_monte_carlo::context_acs_monte_carlo(std::string const& context_name,
                                                 std::string const& context_title)
    : context_acs_experiment(context_name, context_title) {
    context_type = "acs monte carlo";
}

context_acs_monte_carlo::~context_acs_monte_carlo() = default;

// A factory in the form the other context kinds share: it returns a raw new object, so the caller
// takes charge of its lifetime.
context* context_acs_monte_carlo::create_context(std::string const& context_name,
                                                 std::string const& context_title) {
    return new context_acs_monte_carlo(context_name, context_title);
}

void context_acs_monte_carlo::set_random_seed(std::int32_t seed) {
    // The seed is held as a named integer property, not a field of this class; debug reads it back
    // under the same key, so the two spellings must stay equal.
    prop_set_val<std::int32_t, prop::prop_int>("RandomSeed", seed);
}

void context_acs_monte_carlo::debug(std::string const& indent) {
    std::cout << indent << "Context ACS Monte Carlo [" << name << "] - " << title << std::endl;
    std::cout << indent << "  Seed: " << detail::get_int(*this, "RandomSeed") << std::endl;
    std::cout << std::endl;
    // The experiment's own part is printed with a fixed four-space indent, whatever indent the
    // caller passed.
    context_acs_experiment::debug("    ");
}

context_acs_awcm_apply::context_acs_awcm_apply(std::string const& context_name,
                                               std::string const& context_title)
    : context_acs_experiment(context_name, context_title) {
    context_type = "acs awcm apply";
}

context_acs_awcm_apply::~context_acs_awcm_apply() = default;

context* context_acs_awcm_apply::create_context(std::string const& context_name,
                                                std::string const& context_title) {
    return new context_acs_awcm_apply(context_name, context_title);
}

// The block is filed under a name, and debug and free_data look it up by exactly this spelling.
// Changing the key here means changing it in both of those as well.
void context_acs_awcm_apply::set_worst_case_values(data* block) {
    set_data("WostCaseValues", block);
}

void context_acs_awcm_apply::set_worst_case_level(double level) {
    // Being a property, the level is stored apart from the worst case block and is untouched by
    // free_data.
    prop_set_val<double, prop::prop_double>("WorstCaseLevel", level);
}

void context_acs_awcm_apply::debug(std::string const& indent) {
    std::cout << indent << "Context ACS AWCM Apply [" << name << "] - " << title << std::endl;
    std::cout << indent << "  Worst Case Level: "
              << detail::number_text(detail::get_double(*this, "WorstCaseLevel")) << std::endl;
    debug_data_item("WostCaseValues", "");
    std::cout << std::endl;
    context_acs_experiment::debug("    ");
}

void context_acs_awcm_apply::free_data() {
    // Uses the same key as set_worst_case_values; with any other spelling the block would not be
    // found.
    free_data_item("WostCaseValues");
}

context_acs_awcm_build::context_acs_awcm_build(std::string const& context_name,
                                               std::string const& context_title)
    : context_acs_experiment(context_name, context_title) {
    context_type = "acs awcm build";
}

context_acs_awcm_build::~context_acs_awcm_build() = default;

context* context_acs_awcm_build::create_context(std::string const& context_name,
                                                std::string const& context_title) {
    return new context_acs_awcm_build(context_name, context_title);
}

void context_acs_awcm_build::set_perturbation_level(double level) {
    // Stored under the key that debug reads; the value goes in as given, with no range check.
    prop_set_val<double, prop::prop_double>("PerturbationLevel", level);
}

void context_acs_awcm_build::debug(std::string const& indent) {
    std::cout << indent << "Context ACS AWCM Build [" << name << "] - " << title << std::endl;
    std::cout << indent << "  DOE Perturbation Level: "
              << detail::number_text(detail::get_double(*this, "PerturbationLevel")) << std::endl;
    std::cout << std::endl;
    context_acs_experiment::debug("    ");
}

} // namespace wavxapi
