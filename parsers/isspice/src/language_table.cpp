// The dialect's registration: its parser factory and extension in the parser registry, and its
// device vocabulary (the semiconductors' pins and model levels) in the language registry.
#include "granite/parser_isspice/parser_isspice.h"

#include <granite/language/base.h>
#include <granite/language/base_easy_init.h>
#include <granite/language/framework.h>
#include <granite/parser/framework.h>

namespace granite::parser {

namespace {

language::base make_isspice_language() {
    language::base description(language::evIdIsspice);
    language::base_easy_init init(description);
    init("diode").pins("p", "n").level_map("1", "diode_pspice").default_level("1");
    init("jfet").pins("d", "g", "s").level_map("1", "jfet").default_level("1");
    init("bjt").pins("c", "b", "e").opt_pins("s").level_map("0", "bjt").default_level("0");
    // Levels 4 to 6 have no model here.
    init("mosfet").pins("d", "g", "s", "b");
    init.level_map("1", "mos1").level_map("2", "mos2").level_map("3", "mos3");
    init.level_map("7", "bsim3").default_level("1");
    description.model_expression_is_text = true;
    description.lower_case_names = true;
    description.repeated_pins_allowed = true;
    description.expression_dialect = 3; // the IsSpice expression dialect
    return description;
}

} // namespace

int osprey_plugin_init_granite_parser_isspice() {
    auto& registry = framework::instance();
    registry.register_parser("isspice", &parser_isspice::create_parser);
    registry.register_extension("isspice", "isspice");
    language::framework::instance().register_language("isspice", make_isspice_language());
    return 1;
}

} // namespace granite::parser
