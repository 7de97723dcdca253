// A small netlist language for the expander's tests: res [p, n] "resistor" (the type
// "resistor" listed too, with unit "ohm"), nmos [d, g, s, b]
// "mos1" (level "2" selects "mos2"), opt [a] optional [o], and "vsrc" [p, n], whose shorted
// devices must stay. Registered once under the identifier csTestLanguage.
#pragma once

#include <granite/language/id.h>

namespace expander_testing {

constexpr auto csTestLanguage = static_cast<granite::language::et_id>(7);
// The same devices in a language that compares names without regard to case.
constexpr auto csFoldingLanguage = static_cast<granite::language::et_id>(8);

// Registers both languages (once per process).
void register_test_languages();

} // namespace expander_testing
