// Test helpers for everything that starts from a netlist and needs the flattened circuit: test
// device classes, and the whole chain from a native netlist text to the flattened circuit
// (parse, conversion, scope resolution, expansion with the base HDL handler).
//
//   hco2fco_testing::register_test_devices();
//   auto r = hco2fco_testing::expand_native("title\nr1 a 0 1k\n.end\n");
//   EXPECT_FALSE(r.failed);
//   EXPECT_EQ(r.report(), golden);
#pragma once

#include <ast2hco_testing/conversion.h>

#include <granite/circuit/flattened/flattened.h>

#include <memory>
#include <string>
#include <vector>

namespace hco2fco_testing {

// Registers once per process, each a two-pin or four-pin element that reports its model, its
// instance parameters and, when it has a model card, the card's values:
//   "resistor", "capacitor", "tres"   two pins; instance parameters r, c, m
//   "mos1"                            four pins; model table vto, kp, tox (cards sized by
//                                     the table), instance parameters w, l, m; selections
//                                     bin w between the cards' wmin and wmax
//   "tpos"                            two pins; an empty model table whose cards give their
//                                     values by position
//   "tposn"                           two pins; a positional model table that also declares
//                                     k (id 0, default 1) and g (id 2, default 7)
void register_test_devices();

struct expansion {
    ast2hco_testing::conversion converted;
    // The expander's status or the walker's own failed (state 2 or 3).
    bool failed = true;
    std::unique_ptr<granite::circuit::flattened> circuit; // null when the parse failed
    std::vector<ast2hco_testing::message> messages;       // sent during the expansion

    [[nodiscard]] std::vector<std::string> ids() const;
    [[nodiscard]] std::vector<std::string> lines() const;
    // The circuit's dump_report text (empty without a circuit).
    [[nodiscard]] std::string report() const;
};

// Parses, converts, resolves and expands the text; the circuit is released from the walker.
[[nodiscard]] expansion expand_native(std::string const& text);
// The same for a database that a test built or converted itself.
[[nodiscard]] expansion expand_database(granite::circuit::hierarchical& database);

} // namespace hco2fco_testing
