/*
 * Defines the program's command line and turns the parsed options into one fitting request.
 * initialise registers the options, usage text and exit code meanings, so it has to come before
 * run, which reads the option values. run checks the combinations, works out the output paths and
 * parameter values, and starts the request only when all of them have been accepted. Rejected
 * input leaves through command_line_error, which throws, except that a parameter without exactly
 * one equals sign is reported and skipped.
 */
#include "front_end.h"

#include "polefit/fatal_error.h"
#include "polefit/scompiler.h"

#include <osprey/command_line.h>
#include <osprey/exit_code.h>
#include <osprey/info.h>
#include <osprey/temp_files.h>

#include <boost/program_options.hpp>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace polefit::front_end {

namespace po = boost::program_options;

namespace {

std::vector<std::string> split_all(std::string const& text, std::string const& separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t const at = text.find(separator, start);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

// Never returns, because fail throws; run relies on this to go on without else branches after its
// checks.
[[noreturn]] void command_line_error(std::string const& message) {
    fail(evCommandLine, message);
}

} // namespace

int initialise() {
    osprey::info& run = osprey::info::instance();
    run.set_program_name("polefit");
    run.set_version("4.3.0b3");
    osprey::temp_files& temp = osprey::temp_files::instance();
    // The prefix is set only while the temp file service still accepts one.
    if (temp.can_set_prefix())
        temp.set_prefix("polefit");
    osprey::command_line& cl = osprey::command_line::instance();
    cl.set_usage("-i <input> | -e <expression>  -o <output> [ opts ]");
    unsigned const width = po::options_description::m_default_line_length;
    // Options given a default value below are always present, so run reads them without asking
    // first; those without one need a has test. Composing options collect every repetition into
    // one list.
    po::options_description group("General Options", width, width / 2);
    // clang-format off
    group.add_options()
        ("input,i", po::value<std::string>(), "Input s-parameter file (-i or -e required)")
        ("expression,e", po::value<std::string>(), "Input expression as function of \"s\" (-i or -e required)")
        ("parameter,P", po::value<std::vector<std::string>>()->composing(), "Parameter value (required if parameters used in expression: <name>=<value>")
        ("output,o", po::value<std::vector<std::string>>()->composing(), "Output file (required).  arg can be: <format>[://<path>]")
        ("poles", po::value<std::int32_t>(), "Exact number of poles to fit to (required or specifiy min and max)")
        ("minpoles", po::value<std::int32_t>(), "Minimum number of poles to fit to (or specify --poles)")
        ("maxpoles", po::value<std::int32_t>(), "Maximum number of poles to fit to (or specify --poles)")
        ("rmsfmin", po::value<double>(), "Minimum frequency for rms error computation (default from input file)")
        ("rmsfmax", po::value<double>(), "Maximum frequency for rms error computation (default from input file)")
        ("maxiters", po::value<std::int32_t>()->default_value(10), "Maximum number of iterations allowed (optional)")
        ("lvlpsv", po::value<std::int32_t>()->default_value(0), "Passivity checker algorithm selector (optional)")
        ("delay", po::value<std::int32_t>()->default_value(0), "Enforce Group Delay")
        ("fdelay", po::value<double>(), "group delay target frequency")
        ("prefactor", po::value<double>(), "preconditioning factor")
        ("check", po::value<std::int32_t>()->default_value(0), "check the s-parameter data and generate report")
        ("skip_fitting", po::value<std::int32_t>()->default_value(0), "skip fitting, only produce the Y-parameter");
    // clang-format on
    cl.add_group(group);
    // Gives each exit code passed to fail a readable meaning; a new code needs an entry here too.
    osprey::exit_code& codes = osprey::exit_code::instance();
    codes.set_meaning(evCommandLine, "Invalid command line.");
    codes.set_meaning(evOpenInput, "Error opening s-parameter file.");
    codes.set_meaning(evParseInput, "Error parsing s-parameter file.");
    codes.set_meaning(evFitting, "Error in vector fitting.");
    codes.set_meaning(evWriteOutput, "Error writing output file.");
    return 1;
}

std::string get_output_filename(std::string const& default_name,
                                std::vector<std::string> const& pieces) {
    if (pieces.size() < 2)
        return default_name;
    std::filesystem::path const candidate(pieces[1]);
    if (candidate.has_root_directory())
        return candidate.string();
    return (std::filesystem::path(osprey::info::instance().get_run_directory()) / candidate)
        .string();
}

void run() {
    osprey::command_line const& cl = osprey::command_line::instance();
    auto has = [&](char const* name) { return cl.has_option(name); };
    scompiler request;

    bool const has_input = has("input");
    // An output is required in both cases, together with an input file or an expression.
    if (!(has_input ? has("output") : has("expression") && has("output")))
        command_line_error("ERROR: You must specify either --input or --expression, and --output.");
    if (has_input) {
        request.source = cl.get_option_as<std::string>("input");
        request.source_kind = 1;
    }
    // Tested after the input file, so the expression wins when both are given.
    if (has("expression")) {
        request.source = cl.get_option_as<std::string>("expression");
        request.source_kind = 2;
    }
    auto const output_values = cl.get_option_as<std::vector<std::string>>("output");

    bool const poles = has("poles");
    bool const minp = has("minpoles");
    bool const maxp = has("maxpoles");
    // Either the exact count alone or both limits are accepted; a mixture, or one limit alone, is
    // refused. An exact count becomes a range whose two ends are equal.
    if (poles && !minp && !maxp) {
        request.min_poles = request.max_poles = cl.get_option_as<std::int32_t>("poles");
    } else if (!poles && minp && maxp) {
        request.min_poles = cl.get_option_as<std::int32_t>("minpoles");
        request.max_poles = cl.get_option_as<std::int32_t>("maxpoles");
    } else {
        command_line_error("ERROR: You must specify either --poles or --minpoles and --maxpoles.");
    }
    if (request.min_poles > request.max_poles)
        command_line_error("ERROR: --minpoles " + std::to_string(request.min_poles) +
                           " is greater than --maxpoles " + std::to_string(request.max_poles) +
                           ".");
    // The range is already known to be in order, so a minimum of 0 or more means the maximum is
    // not negative either. Zero poles is accepted.
    if (request.min_poles < 0)
        command_line_error("ERROR: The number of poles must not be negative.");

    // Without these options the request keeps the limits it was created with.
    if (has("rmsfmin"))
        request.fitting.rms_fmin = cl.get_option_as<double>("rmsfmin");
    if (has("rmsfmax"))
        request.fitting.rms_fmax = cl.get_option_as<double>("rmsfmax");
    request.fitting.max_iterations = cl.get_option_as<std::int32_t>("maxiters");
    request.fitting.passivity_level = cl.get_option_as<std::int32_t>("lvlpsv");

    std::vector<std::string> parameter_values;
    if (has("parameter"))
        parameter_values = cl.get_option_as<std::vector<std::string>>("parameter");

    // Only the value 1 turns this on; any other number leaves it off, and skip_fitting below
    // follows the same rule.
    request.delay = cl.get_option_as<std::int32_t>("delay") == 1;
    // A target frequency of zero or less is ignored rather than refused.
    if (has("fdelay") && cl.get_option_as<double>("fdelay") > 0.0)
        request.delay_freq = cl.get_option_as<double>("fdelay");
    if (has("prefactor"))
        request.precond_factor = cl.get_option_as<double>("prefactor");
    request.skip = cl.get_option_as<std::int32_t>("skip_fitting") == 1;

    // An expression is no use as a file name, so its outputs start with Fit. For an input file the
    // suffix follows the whole name: a.s2p gives a.s2p_Fit.prf.
    std::string const base = request.source_kind == 2 ? "Fit" : request.source + "_Fit";
    static constexpr struct {
        char const* name;
        et_output_type kind;
        char const* extension;
    } formats[] = {{"pch", evPunch, ".pch"},
                   {"wavx", evVisualisation, ".wavx"},
                   {"prf", evFittingResults, ".prf"},
                   {"spice3", evSpice3, ".spi3"},
                   {"touchstone", evTouchstone, ".sp"}};
    for (std::string const& value : output_values) {
        std::vector<std::string> const pieces = split_all(value, "://");
        std::string const& word = pieces[0];
        // This word satisfies the required output option without asking for a file.
        if (word == "none")
            continue;
        // Any leading part of a format name is enough, and the first match in the table wins: p
        // selects pch, pr selects prf and spice selects spice3. Reordering the table or adding a
        // format can change what a short form means.
        auto const* match = std::find_if(std::begin(formats), std::end(formats), [&](auto& f) {
            return std::string_view(f.name).substr(0, word.size()) == word &&
                   word.size() <= std::string_view(f.name).size();
        });
        if (match == std::end(formats))
            command_line_error("ERROR: Unrecognized output format: " + word);
        // A bare format name uses the default path, but a separator with nothing after it is an
        // error.
        if (pieces.size() >= 2 && pieces[1].empty())
            command_line_error("ERROR: The output " + value + " names no file.");
        std::string const path =
            std::filesystem::path(get_output_filename(base + match->extension, pieces))
                .generic_string();
        // There is one path per format, so when a format is repeated the last one counts.
        request.outputs[match->kind] = path;
    }

    for (std::string const& value : parameter_values) {
        std::vector<std::string> const pieces = split_all(value, "=");
        if (pieces.size() != 2) {
            std::cerr << "Incorrect syntax of parameter value" << std::endl;
            continue;
        }
        char* end = nullptr;
        // strtod sets errno on a range error but does not clear it on success, so an old value
        // could be mistaken for a new failure.
        errno = 0;
        double const number = std::strtod(pieces[1].c_str(), &end);
        // The end pointer must reach the end of the text, which refuses 50k. Empty text needs its
        // own test, because there the start and the end are the same place. ERANGE catches values
        // such as 1e999.
        if (pieces[1].empty() || end != pieces[1].c_str() + pieces[1].size() || errno == ERANGE)
            command_line_error("ERROR: The parameter value " + value + " is not a number.");
        // A name given twice keeps its last value.
        request.parameters[pieces[0]] = number;
    }

    request.run();
}

} // namespace polefit::front_end
