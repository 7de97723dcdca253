/*
 * Gives the pin names of an IBIS buffer kind, in a fixed order. One table object, built on first
 * use, holds the pin lists and a map from a kind's name or number to its list; lookups return
 * references into that object.
 */
#include "granite/parser/ibis_pins.h"

#include <unordered_map>

namespace granite::parser {

namespace {

using pin_list = std::vector<std::string>;

// The map points at the lists beside it, so a copy of this struct would still refer to the lists
// of the original. Kinds share a list where their pins agree: "output", "open_drain" and "7" all
// lead to fsOutputPins, so a change there affects each of them.
struct pin_tables {
    pin_list fsInputPins{"pwr_c", "gnd_c", "pkg_pin", "in"};
    pin_list fsOutputPins{"pwr", "gnd", "pkg_pin", "out", "pwr_c", "gnd_c"};
    pin_list fsOutputEclPins{"pwr", "pkg_pin", "out", "pwr_c", "gnd_c"};
    pin_list fsThreeStatePins{"pwr", "gnd", "pkg_pin", "out", "en", "pwr_c", "gnd_c"};
    pin_list fsThreeStateEclPins{"pwr", "pkg_pin", "out", "en", "pwr_c", "gnd_c"};
    pin_list fsIoPins{"pwr", "gnd", "pkg_pin", "out", "en", "in", "pwr_c", "gnd_c"};
    pin_list fsIoEclPins{"pwr", "pkg_pin", "out", "en", "in", "pwr_c", "gnd_c"};
    pin_list fsTerminatorPins{"pwr_c", "gnd_c", "pkg_pin"};
    pin_list fsSeriesPins{"in", "out"};
    // Must stay empty: it is the result for an unknown kind, so that a reference can be returned
    // even then.
    pin_list fsErrorPins{};

    // Buffer kind, by name and by number, to its list.
    std::unordered_map<std::string, pin_list const*> by_kind{
        {"input", &fsInputPins},
        {"1", &fsInputPins},
        {"output", &fsOutputPins},
        {"2", &fsOutputPins},
        {"input_output", &fsIoPins},
        {"3", &fsIoPins},
        {"three_state", &fsThreeStatePins},
        {"4", &fsThreeStatePins},
        {"open_drain", &fsOutputPins},
        {"5", &fsOutputPins},
        {"io_open_drain", &fsIoPins},
        {"6", &fsIoPins},
        {"open_sink", &fsOutputPins},
        {"7", &fsOutputPins},
        {"io_open_sink", &fsIoPins},
        {"8", &fsIoPins},
        {"open_source", &fsOutputPins},
        {"9", &fsOutputPins},
        {"io_open_source", &fsIoPins},
        {"10", &fsIoPins},
        {"input_ecl", &fsInputPins},
        {"11", &fsInputPins},
        {"output_ecl", &fsOutputEclPins},
        {"12", &fsOutputEclPins},
        {"io_ecl", &fsIoEclPins},
        {"13", &fsIoEclPins},
        {"three_state_ecl", &fsThreeStateEclPins},
        {"14", &fsThreeStateEclPins},
        {"series", &fsSeriesPins},
        {"15", &fsSeriesPins},
        {"series_switch", &fsSeriesPins},
        {"16", &fsSeriesPins},
        {"terminator", &fsTerminatorPins},
        {"17", &fsTerminatorPins},
    };
};

} // namespace

std::vector<std::string> const& get_ibis_buffer_pins(std::string const& kind) {
    // Built together on first use and kept until the program ends.
    static pin_tables const tables;
    // Keys match exactly: "3" and "input_output" give the same eight pins, while "03" gives the
    // empty list.
    auto found = tables.by_kind.find(kind);
    return found == tables.by_kind.end() ? tables.fsErrorPins : *found->second;
}

} // namespace granite::parser
