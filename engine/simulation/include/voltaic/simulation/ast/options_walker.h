// Applies the netlist's options statements to an option registry. The simulation walks the
// whole parse tree with it alone, before any other walker, so every later stage sees the
// options the netlist set:
//
//   granite::ast::walker w;
//   granite::status st;
//   voltaic::ast::options_walker ow(w, st, osprey::options::instance(), transmitter);
//   w.walk_hierarchy(root);          // st.state 2 after a value that is not a number
//
// Options statements inside subcircuits, models, conditional blocks, change blocks and the
// other skipped constructs are never reached.
#pragma once

#include "voltaic/base/export.h"

#include <boost/any.hpp>

namespace granite {
class status;
}
namespace granite::ast {
class walker;
}
namespace osprey {
class options;
}
namespace voltaic::output {
class transmitter;
}

namespace voltaic::ast {

class VOLTAIC_SOLVER_API options_walker {
public:
    options_walker(granite::ast::walker& w, granite::status& status, osprey::options& registry,
                   voltaic::output::transmitter& transmitter);
    options_walker(options_walker const&) = delete;
    options_walker& operator=(options_walker const&) = delete;
    virtual ~options_walker();

    // One options entry: the node's value is the name, its first child's value the value text
    // ("0" without children). "PARSER-1007" (name) on "vlt/warning" for an unregistered name;
    // "PARSER-1006" (name) when the application set it already, the value still applied;
    // "OPTIONS-2" (name, value) on "vlt/error" and status 2 for a number option whose value is
    // not a number. Integer and double values are normalised first, so the netlist's number
    // forms (scale suffixes, the exponent letter d) reach the registry as plain numbers.
    void on_option(boost::any& node, boost::any& directory, boost::any& language);

private:
    osprey::options& registry_;
    voltaic::output::transmitter& transmitter_;
    granite::status& status_;
};

} // namespace voltaic::ast
