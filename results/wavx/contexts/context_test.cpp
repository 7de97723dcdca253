/*
 * Offers one named slot for every pairing of three shapes (single, vector, table) with five value
 * types, plus properties of five types and one nested list. The setters only file a block or value
 * under a fixed name. Printing and freeing walk the list csBlocks, so a slot takes part in both
 * only if the name in its setter and the name in that list agree.
 */
#include "wavxapi/context_test.h"

#include <iostream>

namespace wavxapi {

namespace {

// By shape, and within a shape double, float, long, int, string.
constexpr char const* csBlocks[] = {"SngDbl", "SngFlt", "SngLng", "SngInt", "SngStr",
                                    "VecDbl", "VecFlt", "VecLng", "VecInt", "VecStr",
                                    "TblDbl", "TblFlt", "TblLng", "TblInt", "TblStr"};

} // namespace

context_test::context_test(std::string const& context_name, std::string const& context_title)
    : context(context_name, context_title) {
    context_type = "test";
}

context_test::~context_test() = default;

context* context_test::create_context(std::string const& context_name,
                                      std::string const& context_title) {
    return new context_test(context_name, context_title);
}

// None of the block setters checks shape or element type: the slot name states what is expected,
// and the caller has to pass a matching block.
void context_test::set_sngdbl(data* block) {
    set_data("SngDbl", block);
}
void context_test::set_sngflt(data* block) {
    set_data("SngFlt", block);
}
void context_test::set_snglng(data* block) {
    set_data("SngLng", block);
}
void context_test::set_sngint(data* block) {
    set_data("SngInt", block);
}
void context_test::set_sngstr(data* block) {
    set_data("SngStr", block);
}
void context_test::set_vecdbl(data* block) {
    set_data("VecDbl", block);
}
void context_test::set_vecflt(data* block) {
    set_data("VecFlt", block);
}
void context_test::set_veclng(data* block) {
    set_data("VecLng", block);
}
void context_test::set_vecint(data* block) {
    set_data("VecInt", block);
}
void context_test::set_vecstr(data* block) {
    set_data("VecStr", block);
}
void context_test::set_tbldbl(data* block) {
    set_data("TblDbl", block);
}
void context_test::set_tblflt(data* block) {
    set_data("TblFlt", block);
}
void context_test::set_tbllng(data* block) {
    set_data("TblLng", block);
}
void context_test::set_tblint(data* block) {
    set_data("TblInt", block);
}
void context_test::set_tblstr(data* block) {
    set_data("TblStr", block);
}

void context_test::set_prpstr(std::string const& value) {
    prop_set_val<std::string, prop::prop_string>("PrpStr", value);
}
void context_test::set_prpflt(float value) {
    prop_set_val<float, prop::prop_float>("PrpFlt", value);
}
void context_test::set_prpdbl(double value) {
    prop_set_val<double, prop::prop_double>("PrpDbl", value);
}
void context_test::set_prplng(std::int32_t value) {
    // Same C++ type as set_prpint below; only the property class differs, so it must be spelled
    // out in the template arguments.
    prop_set_val<std::int32_t, prop::prop_long>("PrpLng", value);
}
void context_test::set_prpint(std::int32_t value) {
    prop_set_val<std::int32_t, prop::prop_int>("PrpInt", value);
}

void context_test::set_prplst(std::string const& value) {
    // The text ends up one level down, as "PrpLstStr" inside the list "PrpLst", and not among the
    // context's own properties.
    proplist* list = obtain_proplist("PrpLst");
    if (list == nullptr) {
        return; // "PrpLst" holds a scalar
    }
    list->prop_set_val<std::string, prop::prop_string>("PrpLstStr", value);
}

void context_test::debug(std::string const& indent) {
    // The heading alone starts without the indent.
    std::cout << "Context Test [" << name << "] - " << title << std::endl;
    proplist::debug(indent);
    // Goes in list order, so the dump is grouped by shape first and by value type within each
    // shape.
    for (char const* block : csBlocks) {
        debug_data_item(block, indent);
    }
}

void context_test::free_data() {
    // Covers the blocks only; the properties set above are left as they are.
    for (char const* block : csBlocks) {
        free_data_item(block);
    }
}

} // namespace wavxapi
