/*
 * Builds a model library as text in one of two dialects, makes the short top netlists that read
 * it, and counts the nodes of one type in a parsed tree. Both dialects go through library, where a
 * flag picks the syntax and the models come before the subcircuits. The text depends only on the
 * two counts and the flag, so a caller can check a parsed tree against the counts it asked for.
 */
#include "model_library.h"

#include <vector>

namespace model_library {

namespace {

// The three model kinds in turn; `pspice` adds a ";" comment and the continuation's comment
// line, which the native dialect's model lines are not asked to read.
void append_model(std::string& text, std::int64_t i, bool pspice) {
    std::string const n = std::to_string(i);
    // The caller counts i up from 0, so default stands for remainder 2. Ten models run D0, Q1, M2,
    // D3 and on to D9: four diodes and three of each other kind.
    switch (i % 3) {
    case 0:
        text += ".MODEL D" + n + " D(IS=1e-14 N=1.05";
        text += pspice ? " ; saturation and emission\n" : "\n";
        text += "+ RS=10 CJO=2p M=0.33\n";
        if (pspice)
            text += "* transit time\n";
        text += "+ TT=5n BV=100)\n";
        break;
    case 1:
        text += ".MODEL Q" + n + " NPN(IS=1e-16 BF=100 VAF=80\n";
        text += "+ CJE=1p CJC=0.5p TF=0.3n\n";
        text += "+ RB=50 RC=5 RE=1)\n";
        break;
    default:
        text += ".MODEL M" + n + " NMOS(LEVEL=1 VTO=0.7 KP=110u\n";
        text += "+ GAMMA=0.4 LAMBDA=0.02 PHI=0.65\n";
        text += "+ TOX=20n CGSO=0.3n CGDO=0.3n)\n";
        break;
    }
}

std::string library(std::int64_t models, std::int64_t subcircuits, bool pspice) {
    std::string text = "* generated model library\n";
    // An estimate to save regrowth: 10000 models and 1000 subcircuits reserve 1220000 bytes.
    // Neither count may be negative, as the cast would make it huge.
    text.reserve(static_cast<std::size_t>(models) * 110 +
                 static_cast<std::size_t>(subcircuits) * 120);
    for (std::int64_t i = 0; i < models; ++i)
        append_model(text, i, pspice);
    for (std::int64_t k = 0; k < subcircuits; ++k) {
        std::string const n = std::to_string(k);
        text += pspice ? ".SUBCKT AMP" + n + " IN OUT PARAMS: GAIN=2\n"
                       : ".subckt amp" + n + " in out gain=2\n";
        text += "R1 IN MID {1k*GAIN}\nC1 MID 0 1p\nR2 MID OUT 1k\n";
        text += pspice ? ".ENDS AMP" + n + "\n" : ".ends\n";
    }
    return text;
}

} // namespace

std::string pspice(std::int64_t models, std::int64_t subcircuits) {
    return library(models, subcircuits, true);
}

std::string native(std::int64_t models, std::int64_t subcircuits) {
    return library(models, subcircuits, false);
}

// SPICE takes the first line of a netlist as its title, so the .LIB line has to come second or it
// would not be read.
std::string pspice_top(std::string const& library) {
    return "generated library reader\n.LIB \"" + library + "\"\n.END\n";
}

std::string isspice_top(std::string const& library) {
    return "generated library reader\n.INCLUDE \"" + library + "\"\n.END\n";
}

std::string native_top(std::string const& library) {
    return "generated library reader\n.include \"" + library + "\"\n.end\n";
}

std::string ngspice_top(std::string const& library) {
    return "generated library reader\n.include " + library + "\n.end\n";
}

std::size_t count_nodes(granite::ast::node const& root, granite::ast::et_node_type type) {
    std::size_t found = 0;
    std::vector<granite::ast::node const*> pending{&root};
    while (!pending.empty()) {
        granite::ast::node const* n = pending.back();
        pending.pop_back();
        found += n->get_type() == type ? 1 : 0;
        // Null children are left out here, so every pointer taken from the stack can be used
        // unchecked. The root counts too if its type matches.
        for (std::size_t i = 0, count = n->child_count(); i < count; ++i)
            if (granite::ast::node const* child = n->child(i))
                pending.push_back(child);
    }
    return found;
}

} // namespace model_library
