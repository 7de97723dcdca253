// The instance scales of an options statement's "scale": lengths and widths of the scaled device
// kinds take the factor, areas its square.
#include "spectre_driver.h"

#include <granite/ast/node.h>

#include <array>
#include <charconv>
#include <initializer_list>

namespace granite_parser_implementation {

namespace {

// One parameter of a device kind; when area is true it takes the squared factor, otherwise the
// factor itself.
struct scaled_parameter {
    char const* name;
    bool area;
};

std::initializer_list<scaled_parameter> const csMosParameters = {
    {"l", false},  {"w", false},  {"ad", true},   {"as", true},
    {"pd", false}, {"ps", false}, {"asd", false}, {"ass", false}};

// Points to a parameter list, so that several kinds can share one. The lists have static storage,
// and so do the arrays behind them, which keeps the pointers valid for the whole run.
struct scaled_kind {
    char const* kind;
    std::initializer_list<scaled_parameter> const* parameters;
};

std::initializer_list<scaled_parameter> const csResistorParameters = {{"l", false}, {"w", false}};
std::initializer_list<scaled_parameter> const csCapacitorParameters = {
    {"l", false}, {"w", false}, {"area", true}, {"perimeter", false}};
std::initializer_list<scaled_parameter> const csDiodeParameters = {
    {"l", false}, {"w", false}, {"area", true}};

// The seven MOS kinds share one list, so a change to csMosParameters reaches all of them. The
// array size is fixed and has to grow with a new kind.
std::array<scaled_kind, 10> const csKinds = {{{"resistor", &csResistorParameters},
                                              {"capacitor", &csCapacitorParameters},
                                              {"diode", &csDiodeParameters},
                                              {"mos1", &csMosParameters},
                                              {"mos2", &csMosParameters},
                                              {"mos3", &csMosParameters},
                                              {"bsim3", &csMosParameters},
                                              {"bsim3v3", &csMosParameters},
                                              {"bsim4", &csMosParameters},
                                              {"bsim6", &csMosParameters}}};

} // namespace

// Seventeen significant digits let a double be read back to exactly the same value. A failed
// conversion gives an empty string.
std::string spectre_driver::format_17g(double value) {
    // to_chars is independent of the locale; "general" with precision 17 is "%.17g".
    std::array<char, 64> buffer{};
    auto const [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::general, 17);
    if (error != std::errc())
        return std::string();
    // to_chars writes no terminating zero, so the string is built from the range up to end.
    return std::string(buffer.data(), end);
}

// Adds one scale node per device kind to the parent, or none when read_scale rejects the value.
// With a scale of 0.5 a MOS kind gets l and w as 0.5 and ad and as as 0.25.
void spectre_driver::generate_instance_scales(granite::ast::node* parent,
                                              granite::ast::node const* value,
                                              location const& where) {
    // The linear factor is passed on in the text it was written in, so only the square goes
    // through a conversion.
    std::string const linear = value->get_value();
    double factor = 0.0;
    if (!read_scale(value, where, factor))
        return;
    double const square = factor * factor;
    std::string const area = format_17g(square);
    for (scaled_kind const& kind : csKinds) {
        auto* scale = new granite::ast::node(granite::ast::evScaleInstance, kind.kind);
        for (scaled_parameter const& parameter : *kind.parameters)
            scale->add_named_value(parameter.name, granite::ast::evDoubleValue,
                                   parameter.area ? area : linear);
        // The parent takes over the new node here.
        parent->add_child(scale);
    }
}

} // namespace granite_parser_implementation
