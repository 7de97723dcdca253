/*
 * Applies the option statements of a netlist to the options registry. For each one, on_option
 * finds the registered option, rewrites a numeric value in a uniform form and hands the text to
 * the registry with the source appset. Unknown names only cause a warning, while a number that
 * cannot be read raises an error on the shared status.
 */
#include "voltaic/simulation/ast/options_walker.h"

#include "voltaic/simulation/transmitter.h"

#include "granite/ast/node.h"
#include "granite/ast/walker.h"
#include "granite/util/status.h"
#include "granite/util/string.h"
#include "osprey/options.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace voltaic::ast {

namespace {

// The text "%.*g" with 17 digits prints, with the C library's words for the special values.
std::string print_double(double v) {
    // The special values are spelled out here because C libraries differ in how they print them,
    // for instance in what follows nan.
    if (std::isnan(v))
        return std::signbit(v) ? "-nan" : "nan";
    if (std::isinf(v))
        return v < 0 ? "-inf" : "inf";
    // Seventeen significant digits are enough to read the same double back: 0.1 prints as
    // 0.10000000000000001. The longest result has 24 characters, so the buffer never cuts one off.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.*g", 17, v);
    return buf;
}

} // namespace

options_walker::options_walker(granite::ast::walker& w, granite::status& status,
                               osprey::options& registry, voltaic::output::transmitter& transmitter)
    : registry_(registry), transmitter_(transmitter), status_(status) {
    using namespace granite::ast;
    w.register_event_callback(
        evOption, [this](boost::any& n, boost::any& d, boost::any& l) { on_option(n, d, l); });
    // evOption is listed too, since on_option reads the value child by itself.
    for (et_node_type t : {evOption,
                           evOutput,
                           evAssert,
                           evAssertGroup,
                           evAssertions,
                           evReport,
                           evControl,
                           evNodeset,
                           evInitialCondition,
                           evHdlOptions,
                           evChangeContainer,
                           evMeasure,
                           evSubtol,
                           evInstance,
                           evConditional,
                           evSubcircuit,
                           evPrimitiveSubcircuit,
                           evModel,
                           evModelSelect,
                           evParamset,
                           evHdlFile,
                           evScaleInstance,
                           evScaleModel,
                           evExpand,
                           evNamedValue})
        w.skip_set.insert(t);
}

options_walker::~options_walker() = default;

void options_walker::on_option(boost::any& node, boost::any& /*directory*/,
                               boost::any& /*language*/) {
    auto* n = boost::any_cast<granite::ast::node*>(node);
    std::string const& name = n->get_value();
    // An option written without a value gets the text 0; children after the first are not read.
    std::string text = n->has_children() ? (*n)[0]->get_value() : std::string("0");

    osprey::option* opt = registry_.find(name);
    if (opt == nullptr) {
        transmitter_.warning.do_named_packet("PARSER-1007", name);
        return;
    }
    // A repeated setting is only warned about, and the later value is still passed on.
    if (opt->get_source() == osprey::option::appset)
        transmitter_.warning.do_named_packet("PARSER-1006", name);

    // Integers and reals go through a number and back, so a real written 1e-4 is passed on as
    // 0.0001. Other types keep their text.
    try {
        if (opt->get_type() == osprey::option::integer)
            text = std::to_string(granite::util::string::to_int(text));
        else if (opt->get_type() == osprey::option::real)
            text = print_double(granite::util::string::to_double(text));
    } catch (std::runtime_error const&) {
        // A failed conversion never reaches the assignment, so text still shows what the netlist
        // said.
        transmitter_.error.do_named_packet("OPTIONS-2", name, text);
        status_.raise(granite::status::evError);
        return;
    }
    registry_.extract_option(name, text, osprey::option::appset);
}

} // namespace voltaic::ast
