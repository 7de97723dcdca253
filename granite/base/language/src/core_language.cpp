#include "granite/language/base_easy_init.h"
#include "granite/language/framework.h"

#include <string>

namespace granite::language {

// The built-in device kinds that every dialect falls back to. Pins follow the device plug-ins'
// pin tables, so that connections by pin name bind the same way in every dialect. The element
// letters of the SPICE family are aliases of their kinds.
base make_core_language() {
    base core(evIdBase);
    base_easy_init init(core);

    init("resistor").pins("p", "n").opt_pins("b").element_letter("r").alias("r");
    init("bias_resistor").pins("p", "n").opt_pins("b");
    init("nonlinear_resistor").pins("p", "n").opt_pins("b");
    init("capacitor").pins("p", "n").element_letter("c").alias("c");
    init("nonlinear_capacitor").pins("p", "n");
    init("inductor").pins("p", "n").element_letter("l").alias("l");
    init("nonlinear_inductor").pins("p", "n");
    init("transformer").pins("t2", "b2", "t1", "b1");

    // Sources and controlled sources are never removed as shorted: a shorted voltage source is
    // the usual current probe, and the controlled kinds are read through their control side.
    // A mutual inductance has no pins at all: it couples two inductors named by parameters.
    auto const keep = device::csRemovableWhenShorted;
    init("mutual_inductor").clear_flags(keep).element_letter("k").alias("k");
    init("vsource").pins("p", "n").clear_flags(keep).element_letter("v").alias("v");
    init("isource").pins("p", "n").clear_flags(keep).element_letter("i").alias("i");
    init("port").pins("p", "n").clear_flags(keep);
    init("vccs").pins("p", "n", "cp", "cn").clear_flags(keep).element_letter("g").alias("g");
    init("vcvs").pins("p", "n", "cp", "cn").clear_flags(keep).element_letter("e").alias("e");
    init("cccs").pins("p", "n").clear_flags(keep).element_letter("f").alias("f");
    init("ccvs").pins("p", "n").clear_flags(keep).element_letter("h").alias("h");
    init("nonlinear_vccs").pins("p", "n").clear_flags(keep);
    init("nonlinear_vcvs").pins("p", "n").clear_flags(keep);
    init("nonlinear_cccs").pins("p", "n").clear_flags(keep);
    init("nonlinear_ccvs").pins("p", "n").clear_flags(keep);
    init("tline").pins("ip", "in", "op", "on").clear_flags(keep).element_letter("t").alias("t");

    init("diode").pins("p", "n").element_letter("d").alias("d");
    init("jfet").pins("d", "g", "s").opt_pins("b").element_letter("j").alias("j");
    init("bjt").pins("c", "b", "e").opt_pins("s").element_letter("q").alias("q");
    init("mosfet").pins("d", "g", "s", "b").element_letter("m").alias("m");

    init("isspice_cm_hyst").pins("in", "out");

    // An n-port has one port at least and up to 40 in its pin table: n<k> and n<k>ref. It
    // reads the ports of its line alone, so the pins left out are not bound.
    init("nport").pins("n1", "n1ref").set_flags(device::csOptionalPinsOpen);
    for (int k = 2; k <= 40; ++k) {
        std::string const name = "n" + std::to_string(k);
        init.opt_pins(name).opt_pins(name + "ref");
    }

    // A coupled line of n conductors (1 to 20): the near ends i<k> and the near reference ir,
    // the far ends o<k> and the far reference or. One conductor is the smallest line.
    init("mtline").pins("i1", "ir", "o1", "or");
    for (int k = 2; k <= 20; ++k) {
        init.opt_pins("i" + std::to_string(k)).opt_pins("o" + std::to_string(k));
    }
    return core;
}

} // namespace granite::language
