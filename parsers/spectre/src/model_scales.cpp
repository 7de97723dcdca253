// The model scales of an options statement's "scalem" (and "scalefactor"): each scaled model
// parameter of the ten device kinds takes one of five powers of the factor.
#include "spectre_driver.h"

#include <granite/ast/node.h>
#include <granite/util/string.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <stdexcept>

namespace granite_parser_implementation {

namespace {

// The order of the values matters: generate_model_scales uses them as indexes into its array of
// five texts, so a new or moved power has to be changed in both places.
enum class et_power { evS, evSquare, evPower15, evInverse, evInverseSquare };

// A run of parameters that take one power.
struct parameter_run {
    // A run groups names only to keep the tables short; each name becomes a separate entry of the
    // scale node.
    std::initializer_list<char const*> names;
    et_power power;
};

using kind_table = std::initializer_list<parameter_run>;

// Lengths, widths and etch values are plain lengths, so all of them take the factor itself.
kind_table const csResistor = {{{"l", "w", "etch", "etchl"}, et_power::evS}};
// A capacitance per area such as cj takes the inverse square, and one per length such as cjsw the
// inverse, so that the product with the scaled geometry is unchanged: with a factor of 0.5 an area
// shrinks to a quarter while cj grows by 4.
kind_table const csCapacitor = {{{"l", "w", "etch"}, et_power::evS},
                                {{"cj"}, et_power::evInverseSquare},
                                {{"cjsw"}, et_power::evInverse},
                                {{"thick"}, et_power::evS}};
// The same power may appear in several runs; the entries of the scale node follow the order of the
// table, not the powers.
kind_table const csDiode = {{{"l", "w", "etch", "etchl"}, et_power::evS},
                            {{"cd", "cjo"}, et_power::evInverseSquare},
                            {{"cjsw", "cjp"}, et_power::evInverse},
                            {{"ibv", "isr", "ibvl", "rs"}, et_power::evInverseSquare},
                            {{"rsw"}, et_power::evInverse},
                            {{"gleak"}, et_power::evSquare},
                            {{"gleaksw"}, et_power::evS}};
// Shared by the seven MOS kinds of csKinds, whichever of these parameters the model of a kind has.
// mvtwl2 is the only name in the tables that takes the power 1.5.
kind_table const csMos = {
    {{"w0", "nlx"}, et_power::evS},
    {{"dvt0w", "dvt1w", "b0", "b1"}, et_power::evInverse},
    {{"ivthw", "ivthl", "xj", "lint", "wint", "ll", "lw", "lwl", "ww", "wwl", "dwg", "dwb", "tox",
      "dtoxcv", "toxm", "toxe", "xt", "vsat", "ua"},
     et_power::evS},
    {{"ub"}, et_power::evSquare},
    {{"uc"}, et_power::evS},
    {{"pscbe1", "pscbe2"}, et_power::evInverse},
    {{"cdsc", "cdscb", "cdscd", "cit"}, et_power::evInverseSquare},
    {{"alpha0", "lgcs", "lgcd", "rss", "rdd", "sc", "ldif", "hdif"}, et_power::evS},
    {{"js"}, et_power::evInverseSquare},
    {{"jsw", "jssw", "cgso", "cgdo", "cgbo"}, et_power::evInverse},
    {{"meto"}, et_power::evS},
    {{"cgsl", "cgdl"}, et_power::evInverse},
    {{"cj"}, et_power::evInverseSquare},
    {{"cjsw", "cjswg"}, et_power::evInverse},
    {{"dwc", "dlc", "clc"}, et_power::evS},
    {{"cf"}, et_power::evInverse},
    {{"acde", "llc", "lwc", "lwlc", "wlc", "wwc", "wwlc", "w", "l"}, et_power::evS},
    {{"as", "ad"}, et_power::evSquare},
    {{"ps", "pd", "ktll", "at", "ua1"}, et_power::evS},
    {{"ub1"}, et_power::evSquare},
    {{"uc1", "wnoi"}, et_power::evS},
    {{"em"}, et_power::evInverse},
    {{"lintnoi"}, et_power::evS},
    {{"bgidl", "bgisl", "aigbinv", "bigbinv", "aigbacc", "bigbacc", "aigsd", "bigsd", "aigc",
      "bigc"},
     et_power::evInverse},
    {{"dlcig", "toxref", "wmax", "wmin", "lmax", "lmin"}, et_power::evS},
    {{"jmax"}, et_power::evInverseSquare},
    {{"xl", "xlref", "xw", "xwref", "mvtwl"}, et_power::evS},
    {{"mvtwl2"}, et_power::evPower15},
    {{"mbewl", "mismatchdist"}, et_power::evS},
};

// Ties a device kind to its table by pointer, so that kinds with the same parameters need no copy.
struct model_kind {
    char const* kind;
    kind_table const* table;
};

std::array<model_kind, 10> const csKinds = {{{"resistor", &csResistor},
                                             {"capacitor", &csCapacitor},
                                             {"diode", &csDiode},
                                             {"mos1", &csMos},
                                             {"mos2", &csMos},
                                             {"mos3", &csMos},
                                             {"bsim3", &csMos},
                                             {"bsim3v3", &csMos},
                                             {"bsim4", &csMos},
                                             {"bsim6", &csMos}}};

} // namespace

// Reads and checks the factor for both the instance and the model scales. The factor is written
// before the range check, so a caller may use it only when the result is true; on false the error
// has already been reported.
bool spectre_driver::read_scale(granite::ast::node const* value, location const& where,
                                double& factor) {
    std::string const text = value->get_value();
    try {
        // The conversion reports unreadable text by throwing; it is turned into an error at the
        // statement here, so that parsing does not end in an exception.
        factor = granite::util::string::to_double(text);
    } catch (std::exception const&) {
        context_error(where, "invalid scale value: " + text);
        return false;
    }
    // Squaring can leave the range of a double although the factor is within it: 1e200 overflows
    // to infinity and 1e-200 underflows to zero. With 1e-160 the square is still above zero, but
    // its inverse is infinite, which the last test below catches. The first test is written as a
    // negation so that it also refuses a value that is not a number.
    double const square = factor * factor;
    // A factor of zero, below zero or beyond the numbers would turn every scaled instance's or
    // model's geometry into zero, a negative, an infinity or not a number.
    if (!(factor > 0.0) || !std::isfinite(factor) || !std::isfinite(square) || square == 0.0 ||
        !std::isfinite(1.0 / square)) {
        context_error(where, "invalid scale value: " + text +
                                 " (a scale must be a positive number whose square and inverse "
                                 "square are finite)");
        return false;
    }
    return true;
}

// Adds one model scale node per device kind to the parent, each name with the text of its power. A
// rejected factor adds nothing.
void spectre_driver::generate_model_scales(granite::ast::node* parent,
                                           granite::ast::node const* value, location const& where) {
    double s = 0.0;
    if (!read_scale(value, where, s))
        return;
    double const square = s * s;
    // In the order of et_power. A factor of 0.25 gives 0.25, 0.0625, 0.125, 4 and 16; the first is
    // the text of the statement itself, the others are computed. The power 1.5 is formed as the
    // square root times the factor.
    std::array<std::string, 5> const texts = {value->get_value(), format_17g(square),
                                              format_17g(std::sqrt(s) * s), format_17g(1.0 / s),
                                              format_17g(1.0 / square)};
    // The texts are made once above, as they depend on the factor alone and not on the kind.
    for (model_kind const& kind : csKinds) {
        auto* scale = new granite::ast::node(granite::ast::evScaleModel, kind.kind);
        for (parameter_run const& run : *kind.table)
            for (char const* name : run.names)
                scale->add_named_value(name, granite::ast::evDoubleValue,
                                       texts[static_cast<std::size_t>(run.power)]);
        parent->add_child(scale);
    }
}

} // namespace granite_parser_implementation
