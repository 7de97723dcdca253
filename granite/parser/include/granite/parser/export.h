// Marks what libgranite_parser exports; everything else stays inside the library. The plug-in
// granite_parser, built from the same sources, defines it empty and exports its entry only.
#pragma once

#ifndef GRANITE_PARSER_API
#define GRANITE_PARSER_API __attribute__((visibility("default")))
#endif
