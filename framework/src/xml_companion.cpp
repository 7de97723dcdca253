// The companion library of libosprey's XML reading: every call into libxml2 (osprey/xml.h).
#include "osprey/xml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlmemory.h>

namespace osprey::xml {

namespace {

// xmlFree is a variable (or a macro over one): wrapped to give the table a function.
void free_text(void* text) { xmlFree(text); }

calls const csCalls = {xmlReadFile, xmlDocGetRootElement, xmlFreeDoc, xmlGetProp, xmlNodeGetContent, free_text, xmlStrcmp};

} // namespace

} // namespace osprey::xml

extern "C" osprey::xml::calls const* osprey_xml_companion_calls() { return &osprey::xml::csCalls; }
