// How the walker finds the section that an include statement names.
//
// An include container (evIncludeContainer, value: the file path) holds as its first child the
// anchor evNetlistContainer that the parse task fills with the file's statements (or, for a file
// read before, turns into an evReferenceContainer referring to that file's tree), followed by
// the include parameters; an evNamedValue "section" among them names a section of the file.
//
// The parser framework knows which tree holds which section. It installs its lookup here when
// it is loaded, so that this library need not link it:
//
//   granite::ast::set_section_lookup([](granite::ast::node& include, std::string const& name) {
//       return ...; // the evSectionContainer, or null when the file has no such section
//   });
//
// Until a lookup is installed (and after set_section_lookup with an empty function) the built-in
// search is used: the first evSectionContainer whose value equals the name, searched depth
// first in the anchor's subtree, following references.
#pragma once

#include "granite/ast/export.h"

#include <functional>
#include <string>

namespace granite::ast {

class node;

using section_lookup = std::function<node*(node& include_container, std::string const& section)>;

// Installs the process-wide lookup and returns the one installed before (empty for the
// built-in search). Install it at plug-in load, before walks begin.
GRANITE_AST_API section_lookup set_section_lookup(section_lookup lookup);

// The section container the include container names, through the installed lookup or the
// built-in search; null when there is none.
[[nodiscard]] GRANITE_AST_API node* find_section(node& include_container,
                                                 std::string const& section);

// The built-in search described above; section names compare without case.
[[nodiscard]] GRANITE_AST_API node* find_section_in_subtree(node& include_container,
                                                            std::string const& section);

} // namespace granite::ast
