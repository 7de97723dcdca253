// The dialect's registration: its parser factory and extensions in the parser registry, and its
// device vocabulary (devices with pins and model levels, n-device codes) in the language
// registry.
#include "granite/parser_voltaic3/parser_voltaic3.h"

#include <granite/language/base.h>
#include <granite/language/base_easy_init.h>
#include <granite/language/framework.h>
#include <granite/parser/framework.h>

namespace granite::parser {

namespace {

// The calls form a running description: init(name) opens a device, and the pins, levels and
// defaults written after it belong to that device until the next init(name). Moving a line past
// another init(name) would therefore attach it to a different device.
language::base make_voltaic3_language() {
    language::base description;
    language::base_easy_init init(description);
    init("diode").pins("p", "n");
    // Levels are text keys, and the second text names the device that implements the level; level
    // 1 stays with the diode itself and is also the default set below.
    init.level_map("1", "diode")
        .level_map("3", "diode3")
        .level_map("6", "diode3")
        .level_map("1002", "diode_cmc");
    init.default_level("1");
    // The diode's second kind: piecewise-linear diodes.
    init.fallback_kind("diode_pwl");
    init("jfet").pins("d", "g", "s").opt_pins("b").level_map("1", "oxjfet").default_level("1");
    init("bjt").pins("c", "b", "e").opt_pins("s");
    init.level_map("0", "bjt").level_map("1", "bjt1").level_map("8", "bht").level_map("9", "vbic");
    // Keys need not be numbers, which lets versions of one level part ways: 504, 504v8 and 504v11
    // lead to mextram, but 504v10 leads to mx504.
    init.level_map("13", "bht0")
        .level_map("504", "mextram")
        .level_map("504v8", "mextram")
        .level_map("504v11", "mextram")
        .level_map("504v10", "mx504");
    init.default_level("0");
    init("mosfet").pins("d", "g", "s", "b");
    // Several levels may share one target: 8 and 49 both give bsim3, 14 and 54 both give bsim4.
    init.level_map("1", "mos1")
        .level_map("2", "mos2")
        .level_map("3", "mos3")
        .level_map("8", "bsim3");
    init.level_map("11", "bsim3v3")
        .level_map("14", "bsim4")
        .level_map("49", "bsim3")
        .level_map("54", "bsim4");
    init.level_map("77", "bsim6").default_level("1");
    // The targets of mosfet levels 1 to 3 are also described as devices of their own, with the
    // same four pins as mosfet.
    init("mos1").pins("d", "g", "s", "b").element_letter("m");
    init("mos2").pins("d", "g", "s", "b").element_letter("m");
    init("mos3").pins("d", "g", "s", "b").element_letter("m");
    // The digital kinds, bound by pin name on an X line; a pin left out is not connected.
    for (char const* bridge : {"digital_a2d", "digital_d2a"}) {
        init(bridge).pins("in1", "out1");
        // With in1 and out1 this makes eight input and output pairs, of which just the first pair
        // is required.
        for (char const* pin : {"in2", "out2", "in3", "out3", "in4", "out4", "in5", "out5", "in6",
                                "out6", "in7", "out7", "in8", "out8"})
            init.opt_pins(pin);
    }
    init("digital_gate").pins("out");
    for (char const* pin : {"nout", "in1", "in2", "in3", "in4", "in5", "in6", "in7", "in8"})
        init.opt_pins(pin);
    init("digital_ff").pins("out");
    for (char const* pin : {"nout", "clock", "set", "reset", "in1", "in2"})
        init.opt_pins(pin);
    init("digital_vco").pins("in", "out");

    // Pairs of a two-letter code and its device. Names such as bht0, vbic, bsim6 and mx504 also
    // occur as level targets above, so a renamed device has to be changed in both places.
    static char const* const csNDevices[][2] = {
        {"b0", "bht0"},   {"bh", "bht"},   {"b6", "bsim6"},  {"cd", "diode_cmc"}, {"jc", "juncap2"},
        {"mv", "mosvar"}, {"mx", "mx504"}, {"ps", "psp103"}, {"r2", "r2"},        {"r3", "r3"},
        {"rd", "rdiff"},  {"vb", "vbic"},  {"cg", "cgdrift"}};
    for (auto const& entry : csNDevices)
        description.register_n_device(entry[0], entry[1]);

    description.model_expression_is_text = true;
    description.lower_case_names = true;
    description.noise_shares_ac_sweep = true;
    description.repeated_pins_allowed = false;
    description.expression_dialect = 1;
    return description;
}

} // namespace

// Parser, file extensions and language are tied together by the same key "voltaic3", which must
// stay identical in all the calls. The result 1 means success; the plug-in entry point returns 0
// when an exception comes out of here.
int osprey_plugin_init_granite_parser_voltaic3() {
    auto& registry = framework::instance();
    registry.register_parser("voltaic3", &parser_voltaic3::create_parser);
    for (char const* extension : {"vlt", "sp3", "spi3"})
        registry.register_extension(extension, "voltaic3");
    language::framework::instance().register_language("voltaic3", make_voltaic3_language());
    return 1;
}

} // namespace granite::parser
