// Marks what libgranite_circuit_ast2hco exports; everything else stays inside the library.
#pragma once

#define GRANITE_CIRCUIT_AST2HCO_API __attribute__((visibility("default")))
