// The dialect's registration: its parser factory and extension in the parser registry, and its
// device vocabulary (each primitive keyword's terminals, the diode's model levels) in the
// language registry.
#include "granite/parser_spectre/parser_spectre.h"

#include <granite/language/base.h>
#include <granite/language/base_easy_init.h>
#include <granite/language/framework.h>
#include <granite/parser/framework.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace granite::parser {

namespace {

// A numbered series of optional terminals: for k from `from` to last, first + k + first_tail,
// then (when second is not empty) second + k + second_tail.
struct series {
    // In the nport row the parts "n", "", "n" and "ref" give n2 and n2ref for k = 2, and so on up
    // to n60 and n60ref.
    char const* first;
    char const* first_tail;
    // May be an empty string for a series of single terminals, but not null when last is above
    // zero, because make_spectre_language reads its first character.
    char const* second;
    char const* second_tail;
    // The first number not already listed by hand: cktrom names p1 and n1 as required pins and
    // starts its series at 2, while mtline lists the terminals up to o2 and starts at 3.
    int from;
    // The last number is included in the series.
    int last;
};

// Keywords that share one list of terminals.
struct device_row {
    // Each keyword gets a device description of its own, so sharing a row saves only the typing.
    std::initializer_list<char const*> keywords;
    // Required terminals, at most five, because add_pins has no case for more.
    std::initializer_list<char const*> pins;
    // Registered in this order, which is the order of connection: bht takes s before t, and hbt
    // takes t before s.
    std::initializer_list<char const*> optional_pins; // before the series
    series numbered;                                  // last == 0: none
};

// The primitive devices of the dialect, with their terminals in connection order.
std::initializer_list<device_row> const csDevices = {
    {{"core"}, {}, {"p", "n"}, {}},
    {{"ibis_buffer"}, {"die"}, {"inp", "out", "en", "gnd", "pwr", "gnd_c", "pwr_c", "inv_die"}, {}},
    {{"nodcap"}, {"nn"}, {"ns"}, {}},
    {{"juncap_eldo"}, {"p"}, {"n"}, {}},
    {{"nport"}, {"n1", "n1ref"}, {}, {"n", "", "n", "ref", 2, 60}},
    {{"a2d", "bsource", "d2a", "dio500", "diode", "fracpole", "hisim_diode", "intcap", "iprobe",
      "isource", "juncap", "juncap200", "pcccs", "pccvs", "scccs", "sccvs", "vsource", "zcccs",
      "zccvs"},
     {"p", "n"},
     {},
     {}},
    {{"phy_res"}, {"p", "n"}, {"b"}, {}},
    {{"cktrom", "rlck_matrix"}, {"p1", "n1"}, {}, {"p", "", "n", "", 2, 20}},
    {{"winding"}, {"t", "b"}, {}, {}},
    {{"switch"}, {"t0", "t1"}, {"t2", "t3", "t4", "t5", "t6"}, {}},
    {{"bjtd3500", "bjtd504"}, {"c", "b", "e"}, {}, {}},
    {{"bjt301", "bjt503"}, {"c", "b", "e"}, {"s"}, {}},
    {{"vbic"}, {"c", "b", "e"}, {"s", "dt", "tl"}, {}},
    {{"bht"}, {"c", "b", "e"}, {"s", "t"}, {}},
    {{"hbt"}, {"c", "b", "e"}, {"t", "s"}, {}},
    {{"igbt0"}, {"c", "g", "e"}, {}, {}},
    {{"gaas", "tom2", "tom3", "tom3v1"}, {"d", "g", "s"}, {}, {}},
    {{"atft", "bsimcmg", "jfet", "mos1000", "mos30", "mos3002", "mos705", "mos902", "mos903c"},
     {"d", "g", "s"},
     {"b"},
     {}},
    {{"psitft"}, {"d", "g", "s"}, {"b", "t"}, {}},
    {{"mtline"}, {"i1", "o1", "i2"}, {"o2"}, {"i", "", "o", "", 3, 20}},
    {{"hisim_igbt"}, {"c", "b", "e", "b"}, {}, {}},
    {{"bjtd3500t", "bjtd504t"}, {"c", "b", "e", "dt"}, {}, {}},
    {{"bjt3500", "bjt500", "bjt504"}, {"c", "b", "e", "s"}, {}, {}},
    {{"bht0"}, {"c", "b", "e", "s"}, {"tnode"}, {}},
    {{"bsim1",      "bsim2",     "bsim3",    "bsim3v3",  "bsim4",    "ekv",        "ekv3",
      "ekv3_nqs",   "ekv3_r4",   "ekv3_rf",  "ekv3_s",   "hisim2",   "hisim_hv",   "hvmos",
      "mos0",       "mos1",      "mos1100",  "mos1100e", "mos11010", "mos11011",   "mos1101e",
      "mos11020",   "mos11021",  "mos1102e", "mos15",    "mos2",     "mos2001",    "mos2001e",
      "mos2002",    "mos2002e",  "mos3",     "mos3100",  "mos40",    "mos903",     "mos903e",
      "psp102",     "psp1020",   "psp1021",  "psp102e",  "psp103",   "pspnqs1020", "pspnqs1021",
      "pspnqs102e", "pspnqs103", "spmos"},
     {"d", "g", "s", "b"},
     {},
     {}},
    {{"ldmos"}, {"d", "g", "s", "b"}, {"t"}, {}},
    {{"bsimmg"}, {"d", "g", "s", "e"}, {}, {}},
    {{"bsimsoi"}, {"d", "g", "s", "e"}, {"p", "b", "t"}, {}},
    {{"b3soipd"}, {"d", "g", "s", "e"}, {"p", "b", "tq"}, {}},
    {{"vccs", "vcvs"}, {"p", "n", "cp", "cn"}, {}, {}},
    {{"delay", "relay", "svccs", "svcvs", "zvccs", "zvcvs"}, {"p", "n", "ps", "ns"}, {}, {}},
    {{"pvccs", "pvcvs"}, {"p", "n", "ps1", "ns1"}, {}, {"ps", "", "ns", "", 2, 20}},
    {{"msline", "tline", "transformer"}, {"t1", "b1", "t2", "b2"}, {}, {}},
    {{"bjt3500t", "bjt500t", "bjt504t"}, {"c", "b", "e", "s", "dt"}, {}, {}},
    {{"mos11010t", "mos11011t", "mos1101et", "mos11020t", "mos11021t", "mos1102et", "mos2001et",
      "mos2001t", "mos2002et", "mos2002t", "mos3100t", "mos40t", "mos903t"},
     {"d", "g", "s", "b", "dt"},
     {},
     {}},
};

// Spreads the list over the separate arguments of pins, with one case for each count. An empty
// list, as in the core row, registers no required pins, and neither does a list of more than five,
// so a longer row in csDevices needs a new case here.
void add_pins(language::base_easy_init& init, std::vector<std::string> const& p) {
    switch (p.size()) {
    case 1:
        init.pins(p[0]);
        break;
    case 2:
        init.pins(p[0], p[1]);
        break;
    case 3:
        init.pins(p[0], p[1], p[2]);
        break;
    case 4:
        init.pins(p[0], p[1], p[2], p[3]);
        break;
    case 5:
        init.pins(p[0], p[1], p[2], p[3], p[4]);
        break;
    default:
        break;
    }
}

// Walks the device rows and describes every keyword to the easy-init helper: required pins first,
// then the single optional pins, then the numbered series. That order is the order in which the
// terminals of an instance line are connected.
language::base make_spectre_language() {
    language::base description(language::evIdSpectre);
    language::base_easy_init init(description);
    for (device_row const& row : csDevices) {
        // Made once per row and used for each of its keywords.
        std::vector<std::string> const pins(row.pins.begin(), row.pins.end());
        for (char const* keyword : row.keywords) {
            // Names the device that the following calls describe, so it has to come before the
            // pins, flags and levels.
            init(keyword);
            add_pins(init, pins);
            for (char const* pin : row.optional_pins)
                init.opt_pin(pin);
            // The test of last keeps rows without a series out of the loop. Their empty braces set
            // from and last to 0, so k = 0 would otherwise pass once and use the null name
            // pointers.
            for (int k = row.numbered.from; row.numbered.last > 0 && k <= row.numbered.last; ++k) {
                std::string const index = std::to_string(k);
                // For pvccs, k = 2 adds ps2 here and ns2 below, so the optional control terminals
                // come in pairs after the required ps1 and ns1.
                init.opt_pins(row.numbered.first + index + row.numbered.first_tail);
                if (*row.numbered.second != '\0')
                    init.opt_pins(row.numbered.second + index + row.numbered.second_tail);
            }
            // An n-port reads the ports of its line alone; the others stay unbound.
            if (std::string(keyword) == "nport")
                init.set_flags(language::device::csOptionalPinsOpen);
            // Levels 1 and 3 lead to the same model, diode_spectre, and a diode without a level is
            // taken as level 1.
            if (std::string(keyword) == "diode")
                init.level_map("1", "diode_spectre")
                    .level_map("3", "diode_spectre")
                    .default_level("1");
        }
    }
    description.expression_dialect = 4; // the Spectre expression dialect
    return description;
}

} // namespace

// Registers the parser, the file extension and the language under the one name "spectre"; the
// extension "scs" refers to the parser by that name, so the strings have to stay equal. Returns 1
// on success, while an exception is left to the exported entry point, which prints it and returns
// 0.
int osprey_plugin_init_granite_parser_spectre() {
    auto& registry = framework::instance();
    registry.register_parser("spectre", &parser_spectre::create_parser);
    registry.register_extension("scs", "spectre");
    language::framework::instance().register_language("spectre", make_spectre_language());
    return 1;
}

} // namespace granite::parser
