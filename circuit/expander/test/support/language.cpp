/*
 * Builds one set of small test devices twice and registers it with the language framework, once
 * for each test identifier; the two languages differ only in their identifier, their registered
 * name and whether names are lower-cased.
 */
#include "expander_testing/language.h"

#include <granite/language/framework.h>

namespace expander_testing {

void register_test_languages() {
    // The initializer of a local static runs once per process, so repeated calls register nothing
    // again.
    static bool const fsDone = [] {
        for (auto const id : {csTestLanguage, csFoldingLanguage}) {
            granite::language::base l(id);
            l.lower_case_names = id == csFoldingLanguage;
            granite::language::device res("resistor");
            res.pins = {"p", "n"};
            res.unit = "ohm";
            l.devices["res"] = res;
            // The type names the keywords map to, as a dialect lists them too.
            l.devices["resistor"] = res;
            granite::language::device mos("mos1");
            mos.pins = {"d", "g", "s", "b"};
            // Level "2" selects mos2; without a level the default "1" leads to mos1.
            mos.level_map = {{"1", "mos1"}, {"2", "mos2"}};
            mos.default_level = "1";
            l.devices["nmos"] = mos;
            granite::language::device opt("opt");
            opt.pins = {"a"};
            opt.opt_pins = {"o"};
            l.devices["opt"] = opt;
            granite::language::device open("open");
            open.pins = {"a"};
            open.opt_pins = {"o", "q"};
            open.flags |= granite::language::device::csOptionalPinsOpen;
            l.devices["open"] = open;
            granite::language::device src("vsrc");
            src.pins = {"p", "n"};
            // Clears whatever flags a device starts with.
            src.flags = 0;
            l.devices["vsrc"] = src;
            granite::language::framework::instance().register_language(
                id == csTestLanguage ? "expander_test" : "expander_test_folding", l);
        }
        return true;
    }();
    (void)fsDone;
}

} // namespace expander_testing
