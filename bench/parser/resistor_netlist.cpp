/*
 * Builds the text of a resistor chain in memory; one loop serves both dialects, which differ only
 * in their value table and end statement.
 */
#include "resistor_netlist.h"

namespace resistor_netlist {

namespace {

template <std::size_t N>
std::string chain(std::int64_t lines, char const* const (&values)[N], char const* end) {
    std::string text = "generated resistor chain\n.param rval=1k\n";
    text.reserve(static_cast<std::size_t>(lines) * 28 + 64);
    for (std::int64_t i = 0; i < lines; ++i) {
        text += "R";
        text += std::to_string(i);
        text += " n";
        text += std::to_string(i);
        text += " n";
        text += std::to_string(i + 1);
        text += ' ';
        text += values[static_cast<std::size_t>(i) % N];
        text += '\n';
    }
    text += end;
    return text;
}

} // namespace

std::string native(std::int64_t lines) {
    static char const* const values[] = {"1k", "4.7k tc=1m 2u", "r=10 m=2", "{rval*2}", "2.2meg"};
    return chain(lines, values, ".end\n");
}

std::string pspice(std::int64_t lines) {
    // TC1= and TC2= rather than TC=1m,2u, which ngspice refuses (and then stops reading).
    static char const* const values[] = {"1k", "4.7k TC1=1m TC2=2u", "R=10 TC1=2m", "{rval*2}",
                                         "2.2meg"};
    return chain(lines, values, ".END\n");
}

} // namespace resistor_netlist
