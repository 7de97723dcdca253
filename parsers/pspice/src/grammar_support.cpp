/*
 * Builds the tree nodes for PSpice options, output requests, init files and analyses. Node
 * arguments arrive as raw pointers and are put under an owner first, the result is assembled in a
 * unique pointer, and release() then hands it to the caller, who owns it.
 */
#include "grammar_support.h"

#include "pspice_driver.h"

#include <granite/parser/parser_base.h>
#include <osprey/os/os.h>

#include <vector>

namespace granite_parser_implementation::grammar {

namespace ast = granite::ast;

// The comparison is exact, so only lower-case names are translated: itl4 becomes maxiters, while a
// name not listed, such as reltol, comes back unchanged.
std::string native_option(std::string name) {
    if (name == "abstol")
        return "iabstol";
    if (name == "vntol")
        return "vabstol";
    if (name == "itl4")
        return "maxiters";
    if (name == "pivtol")
        return "pivabs";
    return name;
}

node* probe_everything() {
    auto result = std::make_unique<node>();
    for (char const* type : {"v", "i"}) {
        node* output = result->add_child(ast::evOutput, std::string());
        output->add_named_value("anal", ast::evStringValue, "all");
        output->add_named_value("type", ast::evStringValue, type);
        output->add_named_value("matchtype", ast::evStringValue, "hier_start");
    }
    return result.release();
}

node* output_request(node* type, node* signal) {
    // Both arguments get an owner before anything is allocated, so an exception while building the
    // node does not leak them.
    node_ptr owned_type(type);
    node_ptr owned_signal(signal);
    auto result = std::make_unique<node>(ast::evOutput, std::string());
    result->add_named_value("anal", ast::evStringValue, "all");
    result->add_child(owned_type.release());
    take_all(*result, owned_signal.release());
    return result.release();
}

node* read_init_file(pspice_driver& driver, std::string* file, location const& where) {
    std::string name = text(file);
    driver.prepare_quoted_string(name);
    auto result = std::make_unique<node>();
    result->add_named_value("rdinit", ast::evStringValue, name);
    std::string const expanded = osprey::os::expand_from_env(name);
    // The include node holds the name with environment variables expanded, while rdinit above
    // keeps it unexpanded.
    node* include = result->add_child(ast::evIncludeContainer, expanded);

    auto* framework = driver.get_granite_parser();
    std::string const path = find_init_file(framework, expanded);
    if (!path.empty()) {
        node* target = include->add_child(ast::evNetlistContainer, std::string());
        // Without a framework the empty container stays in the tree and no load is tried.
        if (framework && !framework->add_include(path, "voltaic3", target))
            driver.context_error(where, ".include path is invalid: " + path);
    }
    return result.release();
}

node* transient_analysis(pspice_driver& driver, node* values, node* parameters,
                         location const& where) {
    node_ptr owned_values(values);
    node_ptr owned_parameters(parameters);
    auto result = std::make_unique<node>(ast::evAnalysis, "transient");
    std::vector<node*> const given = children_of(owned_values.get());
    std::size_t next = 0;
    // Takes the next positional value, or adds nothing once they run out, so two values give just
    // tstep and tstop. The values are copied because owned_values still owns the originals.
    auto copy_next = [&](char const* name) {
        if (next < given.size())
            result->add_child(named(name, copy_value(*given[next++])));
    };
    copy_next("tstep");
    copy_next("tstop");
    copy_next("tstart");
    // The fourth value is either tmax or an expression starting with "schedule". The latter is
    // dropped with a warning, but next still advances, so in the value list 1n 10u 0 schedule(...)
    // 5 the 5 becomes tshift and not tmax.
    if (next < given.size()) {
        node const& fourth = *given[next];
        if (fourth.get_type() == ast::evExpressionValue &&
            fourth.get_value().compare(0, 8, "schedule") == 0) {
            driver.context_warning(where, "In .TRAN Statement, tmax=schedule is not supported.");
            ++next;
        } else {
            copy_next("tmax");
        }
    }
    copy_next("tshift");
    copy_next("tmin");
    take_all(*result, owned_parameters.release());
    return result.release();
}

node* noise_analysis(std::string* output, std::string* source) {
    auto result = std::make_unique<node>(ast::evAnalysis, "noise");
    result->add_named_value("outp", ast::evStringValue, text(output));
    result->add_named_value("insrc", ast::evStringValue, text(source));
    return result.release();
}

} // namespace granite_parser_implementation::grammar
