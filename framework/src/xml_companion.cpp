// The companion library of libosprey's XML reading: every call into libxml2 (osprey/xml.h).
#include "osprey/xml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlmemory.h>
#include <libxml/xpath.h>

namespace osprey::xml {

namespace {

// xmlFree is a variable (or a macro over one): wrapped to give the table a function.
void free_text(void* text) {
    xmlFree(text);
}

calls const csCalls = {xmlReadFile,
                       xmlDocGetRootElement,
                       xmlFreeDoc,
                       xmlGetProp,
                       xmlNodeGetContent,
                       free_text,
                       xmlStrcmp,
                       xmlCreatePushParserCtxt,
                       xmlCtxtUseOptions,
                       xmlParseChunk,
                       xmlFreeParserCtxt,
                       xmlXPathNewContext,
                       xmlXPathEvalExpression,
                       xmlXPathFreeObject,
                       xmlXPathFreeContext};

} // namespace

} // namespace osprey::xml

// The table is asked for once (osprey::xml::library): libxml2's global state is set up then,
// before threads that read files at the same time could both start it.
extern "C" __attribute__((visibility("default"))) osprey::xml::calls const*
osprey_xml_companion_calls() {
    xmlInitParser();
    return &osprey::xml::csCalls;
}
