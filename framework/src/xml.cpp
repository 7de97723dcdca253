/*
 * Hands out the table of libxml2 calls that the companion library provides, so that code here can
 * use them through pointers.
 */
#include "osprey/xml.h"

#include "osprey/platform/dynamic_library.h"

#ifndef OSPREY_XML_COMPANION
#error "OSPREY_XML_COMPANION must name the XML companion library's file"
#endif

namespace osprey::xml {

calls const& library() {
    return platform::companion_table<calls>(OSPREY_XML_COMPANION, csCompanionEntry,
                                            "Reading XML files needs the companion library");
}

} // namespace osprey::xml
