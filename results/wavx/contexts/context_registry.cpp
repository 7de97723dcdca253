/*
 * Maps context kinds, written as strings such as "dc" or "pole zero", to the functions that create
 * them. The constant table csKinds is the source; it is copied once into the map nsContextFuncs,
 * which lookups then read. A caller needs no setup call, because find_context_function fills the
 * map itself before it searches. Two entries differ from the rest: "set" makes the plain base
 * context, and "wavxfile" makes nothing.
 */
#include "wavxapi/context_registry.h"
#include "wavxapi/context_ac.h"
#include "wavxapi/context_acs_awcm_apply.h"
#include "wavxapi/context_acs_awcm_build.h"
#include "wavxapi/context_acs_experiment.h"
#include "wavxapi/context_acs_monte_carlo.h"
#include "wavxapi/context_dc.h"
#include "wavxapi/context_distortion.h"
#include "wavxapi/context_fourier.h"
#include "wavxapi/context_harmonic.h"
#include "wavxapi/context_harmonic_sweep.h"
#include "wavxapi/context_histogram.h"
#include "wavxapi/context_measure.h"
#include "wavxapi/context_multiplot.h"
#include "wavxapi/context_noise.h"
#include "wavxapi/context_operating_point.h"
#include "wavxapi/context_pole_zero.h"
#include "wavxapi/context_pole_zero_root.h"
#include "wavxapi/context_pss.h"
#include "wavxapi/context_reference.h"
#include "wavxapi/context_scatter_plot.h"
#include "wavxapi/context_stb.h"
#include "wavxapi/context_sweep.h"
#include "wavxapi/context_sweep_complex.h"
#include "wavxapi/context_sweep_real.h"
#include "wavxapi/context_table.h"
#include "wavxapi/context_test.h"
#include "wavxapi/context_transfer_function.h"
#include "wavxapi/context_transient.h"
#include "wavxapi/context_xf.h"

#include <map>
#include <mutex>

namespace wavxapi {

namespace {

// A file object is made with its path (add_wavxfile), never by its kind alone: one made
// without its file would drop everything put into it.
context* no_context(std::string const&, std::string const&) {
    // A lookup of "wavxfile" still succeeds; the null appears when its creator is run, so a caller
    // has to check both results.
    return nullptr;
}

// The kinds this library holds, in registration order. Each kind's class joins this table
// when it lands; until then a writer must not use its kind.
struct kind_entry {
    char const* kind;
    // Takes the new context's name and title, in that order; the creator of an added kind must
    // have this same signature.
    context_functor::creator create;
};
constexpr kind_entry csKinds[] = {
    {"ac", &context_ac::create_context},
    {"acs experiment", &context_acs_experiment::create_context},
    {"acs awcm apply", &context_acs_awcm_apply::create_context},
    {"acs awcm build", &context_acs_awcm_build::create_context},
    {"acs monte carlo", &context_acs_monte_carlo::create_context},
    {"dc", &context_dc::create_context},
    {"distortion", &context_distortion::create_context},
    {"fourier", &context_fourier::create_context},
    {"harmonic", &context_harmonic::create_context},
    {"harmonic sweep", &context_harmonic_sweep::create_context},
    {"histogram", &context_histogram::create_context},
    {"measure", &context_measure::create_context},
    {"multiplot", &context_multiplot::create_context},
    {"noise", &context_noise::create_context},
    {"operating point", &context_operating_point::create_context},
    {"pole zero", &context_pole_zero::create_context},
    {"pole zero root", &context_pole_zero_root::create_context},
    {"pss", &context_pss::create_context},
    {"reference", &context_reference::create_context},
    {"scatter plot", &context_scatter_plot::create_context},
    {"sweep", &context_sweep::create_context},
    {"sweep complex", &context_sweep_complex::create_context},
    {"sweep real", &context_sweep_real::create_context},
    {"stb", &context_stb::create_context},
    {"table", &context_table::create_context},
    {"test", &context_test::create_context},
    {"transfer function", &context_transfer_function::create_context},
    {"transient", &context_transient::create_context},
    {"xf", &context_xf::create_context},
    {"set", &context::create_context},
    {"wavxfile", &no_context},
};

// Written inside the call_once below and only read afterwards, so lookups from several threads
// need no lock and the pointers handed out stay valid.
std::map<std::string, context_functor> nsContextFuncs;
std::once_flag nsContextFuncsDefined;

} // namespace

void init_context_functions() {
    // Callers that arrive while the first one is filling the map wait until it is done. If the
    // filling throws, the flag stays unset and the next call starts again; insert_or_assign then
    // simply overwrites the entries already in place.
    std::call_once(nsContextFuncsDefined, [] {
        for (auto const& entry : csKinds) {
            nsContextFuncs.insert_or_assign(entry.kind, context_functor(entry.create));
        }
    });
}

context_functor const* find_context_function(std::string const& kind) {
    init_context_functions();
    auto it = nsContextFuncs.find(kind);
    // Kinds match exactly, case and spaces included: "pole zero" is found, "Pole Zero" gives null.
    // The result points into the map, so the caller must not delete it.
    return it == nsContextFuncs.end() ? nullptr : &it->second;
}

} // namespace wavxapi
