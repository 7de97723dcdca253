// Marks what libgranite_ast exports; everything else stays inside the library.
#pragma once

#define GRANITE_AST_API __attribute__((visibility("default")))
