// libxml2's calls, served by the companion library libosprey_xml. libosprey loads it from beside
// itself the first time an XML file is read (help topics, node-mapping files, the index of a
// visualisation file): libxml2 and the libraries it brings (ICU, zlib, liblzma) were five
// objects in the look-up scope of every run, and few runs read XML. Callers include libxml2's
// headers for its types, fields and constants and make every call through this table, so that
// nothing of ours refers to libxml2 directly.
#pragma once

#include "osprey/export.h"

using xmlChar = unsigned char;
using xmlDoc = struct _xmlDoc;
using xmlNode = struct _xmlNode;
using xmlParserCtxt = struct _xmlParserCtxt;
using xmlSAXHandler = struct _xmlSAXHandler;
using xmlXPathContext = struct _xmlXPathContext;
using xmlXPathObject = struct _xmlXPathObject;

namespace osprey::xml {

struct OSPREY_API calls {
    xmlDoc* (*read_file)(char const* path, char const* encoding, int options); // xmlReadFile
    xmlNode* (*root_element)(xmlDoc const* doc);                    // xmlDocGetRootElement
    void (*free_doc)(xmlDoc* doc);                                  // xmlFreeDoc
    xmlChar* (*get_prop)(xmlNode const* node, xmlChar const* name); // xmlGetProp
    xmlChar* (*node_content)(xmlNode const* node);                  // xmlNodeGetContent
    void (*free)(void* text);                                       // xmlFree
    int (*compare)(xmlChar const* a, xmlChar const* b);             // xmlStrcmp
    // Documents fed in pieces, and queried by XPath: xmlCreatePushParserCtxt,
    // xmlCtxtUseOptions, xmlParseChunk, xmlFreeParserCtxt, xmlXPathNewContext,
    // xmlXPathEvalExpression, xmlXPathFreeObject and xmlXPathFreeContext.
    xmlParserCtxt* (*create_push_parser)(xmlSAXHandler* sax, void* user, char const* chunk,
                                         int size, char const* filename);
    int (*use_options)(xmlParserCtxt* parser, int options);
    int (*parse_chunk)(xmlParserCtxt* parser, char const* chunk, int size, int terminate);
    void (*free_parser)(xmlParserCtxt* parser);
    xmlXPathContext* (*xpath_new_context)(xmlDoc* doc);
    xmlXPathObject* (*xpath_eval)(xmlChar const* expression, xmlXPathContext* context);
    void (*xpath_free_object)(xmlXPathObject* object);
    void (*xpath_free_context)(xmlXPathContext* context);
};

OSPREY_API inline constexpr char const* csCompanionEntry = "osprey_xml_companion_calls";

// The companion's calls, loaded on first use (thread safe); throws std::runtime_error naming the
// library when it cannot be loaded.
OSPREY_API calls const& library();

} // namespace osprey::xml
