/*
 * Sets up a DC analysis: it declares the parameters, settles tolerances and file names, and prints
 * the header and footer of the run. The constructor does the settling in one go, and
 * create_nested_sweep later copies the results into an analysis_dc_sweep, which does the solving.
 * The parameter table is static and shared by all instances, while the values belong to each
 * object.
 */
#include "voltaic/analyses/analysis_dc.h"

#include "voltaic/analyses/analysis_dc_sweep.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/output/header.h"

#include "granite/circuit/flattened/parameter_table_easy_init.h"
#include "osprey/options.h"

namespace voltaic::analysis {

granite::circuit::parameter_table analysis_dc::csParamTable;

namespace {

osprey::options& opts() {
    return osprey::options::instance();
}

char const* const nsFooter[] = {"\n", "*****************************************\n",
                                "**    DC sweep simulation completed    **\n",
                                "*****************************************\n", "\n"};

} // namespace

// Runs on every construction but fills the shared table only once; a non-empty table means it is
// done. The tolerance defaults given here are replaced in set_tolerance by the global options.
void analysis_dc::init_param_table() {
    if (!csParamTable.get_parameters().empty())
        return;
    granite::circuit::parameter_table_easy_init(&csParamTable, "dc")("reltol", evReltol)
        .def(1e-6)
        .description("relative tolerance")("vabstol", evVabstol)
        .def(1e-6)
        .description("absolute voltage tolerance")("iabstol", evIabstol)
        .def(1e-12)
        .description("absolute current tolerance")("rdinit", evRdinit)
        .def(std::string())
        .description("file name for reading init values")("initerror", evInitError)
        .def(std::string("warn"))
        .description("warning flag for rdinit")("wrinit", evWrinit)
        .def(std::string())
        .description("file name for write init values")("wrfinal", evWrfinal)
        .def(std::string())
        .description("file name for write final values")
        .finish();
}

// The object is created with new and returned as a raw pointer, so the caller takes over its
// ownership.
analysis* analysis_dc::create_analysis(statement_view const& statement,
                                       std::vector<sweep_request const*> requests,
                                       task_link& owner) {
    return new analysis_dc(statement, std::move(requests), owner);
}

analysis_dc::analysis_dc(statement_view const& statement, std::vector<sweep_request const*> reqs,
                         task_link& owner)
    : analysis_task_sweep(statement, std::move(reqs), owner) {
    // Must come first, because set_tolerance asks which values were given and the header copies
    // below need the final tolerances. It also runs cleanup_parameters, so the file names are
    // settled here as well.
    take_parameters(csParamTable, init_param_table);
    set_tolerance();
    header.reltol = parameters.get_dbl(evReltol);
    // The header's abstol is the current tolerance; the voltage tolerance has a field of its own.
    header.abstol = parameters.get_dbl(evIabstol);
    header.vabstol = parameters.get_dbl(evVabstol);
}

analysis_dc::~analysis_dc() = default;

// Precedence is statement value, then global option. With only reltol given, vabstol and iabstol
// are taken from the options.
void analysis_dc::set_tolerance() {
    char const* const names[] = {"reltol", "vabstol", "iabstol"};
    // The index serves as parameter id too, so the order of names must match the ids of the three
    // real parameters. The values are stored as not given, since they do not come from the
    // statement.
    for (std::uint64_t i = 0; i < 3; ++i)
        if (!parameters.is_given_dbl(i))
            parameters.set_dbl(i, opts().get_option_as<double>(names[i]), false);
}

// Settles the output file names. Without the "cml::id" option and with the kind name "dc", the
// defaults are "spice.init.dc" and "spice.final.dc".
void analysis_dc::cleanup_parameters() {
    std::string base = "spice";
    if (auto const* id = opts().find("cml::id"))
        base = id->get_value_as<std::string>();
    struct file {
        std::uint64_t index;
        char const* middle;
    };
    for (file const f : {file{evWrinit, ".init."}, file{evWrfinal, ".final."}}) {
        std::string file_name = parameters.get_str(f.index);
        if (!parameters.is_given_str(f.index))
            file_name = base + f.middle + kind_name;
        // The task suffix is added to given names as well as to built ones.
        add_change_extension(file_name);
        parameters.set_str(f.index, file_name, false);
    }
}

void analysis_dc::output_header() {
    voltaic::output::analysis_header h("DC");
    h.name_width = 14;
    h.value_width = 8;
    h.option("reltol", parameters.get_dbl(evReltol))
        .option("vabstol", parameters.get_dbl(evVabstol))
        .option("iabstol", parameters.get_dbl(evIabstol))
        .print();
}

void analysis_dc::output_footer() {
    for (char const* line : nsFooter)
        glStdoutStr.output(line);
}

// The child gets finished values and needs no parameter table of its own: tolerances go into plain
// fields, which start_run hands to the solver, and file names into its text slots. The output id
// and the results cache are passed on from this analysis.
std::unique_ptr<analysis> analysis_dc::create_nested_sweep(task_link& child,
                                                           sweep_point const& point) {
    auto nested = std::make_unique<analysis_dc_sweep>(child, point, nested_sweeps, get_task_id(),
                                                      output, cache);
    nested->reltol = parameters.get_dbl(evReltol);
    nested->vabstol = parameters.get_dbl(evVabstol);
    nested->iabstol = parameters.get_dbl(evIabstol);
    nested->parameters.set_str(analysis_dc_sweep::evRdinit, parameters.get_str(evRdinit), false);
    nested->parameters.set_str(analysis_dc_sweep::evWrinit, parameters.get_str(evWrinit), false);
    nested->parameters.set_str(analysis_dc_sweep::evWrfinal, parameters.get_str(evWrfinal), false);
    nested->parameters.set_str(analysis_dc_sweep::evInitError, parameters.get_str(evInitError),
                               false);
    return nested;
}

} // namespace voltaic::analysis
