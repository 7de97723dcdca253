// The walker of one output statement's parse subtree: it records the statement's named values
// (analysis, collection, output type, match and match type, depth, modifiers, second node,
// alias, expression) and builds, on request, the instance selector with the exceptions of the
// statement's "except" clauses and the variable selector listing the device variables asked for.
//
//   granite::ast::walker w;
//   voltaic::ast::output_walker out(w, transmitter);
//   w.real_walk_hierarchy(statement, directory, language, w.skip_root);
//   std::unique_ptr<voltaic::output::selector> s(out.get_selector());   // null: no selector
#pragma once

#include "voltaic/base/export.h"

#include <boost/any.hpp>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace granite::ast {
class walker;
}

namespace voltaic::output {
class selector;
class transmitter;
class variable_selector;
} // namespace voltaic::output

namespace voltaic::ast {

class VOLTAIC_SOLVER_API output_walker {
public:
    output_walker(granite::ast::walker& walker, output::transmitter& output_transmitter);
    output_walker(output_walker const&) = delete;
    output_walker& operator=(output_walker const&) = delete;
    virtual ~output_walker();

    void on_named_value(boost::any& node, boost::any& directory, boost::any& language);
    void on_output_except(boost::any& node, boost::any& directory, boost::any& language);

    // The instance selector, owned by the caller (it owns the exception selectors); null for
    // a match type that makes none ("model", unknown), the exceptions then deleted. Call once.
    [[nodiscard]] output::selector* get_selector() const;
    // The device variables asked for, owned by the caller.
    [[nodiscard]] output::variable_selector* get_variable_selector() const;

    output::transmitter& transmitter;
    mutable std::vector<output::selector*> exceptions;
    std::set<std::string> modifiers;
    std::string analysis;
    std::string collection;
    std::string output_type;
    std::string match;
    std::string match_type;
    std::string diff;
    std::string alias;
    std::string expression;
    std::string dvd;
    std::string dvdmod;
    std::uint64_t depth = 0;
    bool time_average = false;
};

} // namespace voltaic::ast
