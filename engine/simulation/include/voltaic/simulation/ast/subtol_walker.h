// Reads one sub-tolerance statement's named values into a parameter scope; its creator walks
// the statement with it.
#pragma once

#include "voltaic/base/export.h"

#include <boost/any.hpp>

namespace granite {
class status;
}
namespace granite::ast {
class walker;
}
namespace voltaic::output {
class transmitter;
}
namespace granite {
class scope;
}

namespace voltaic::ast {

class VOLTAIC_SOLVER_API subtol_walker {
public:
    subtol_walker(granite::ast::walker& w, granite::status& status,
                  voltaic::output::transmitter& transmitter, granite::scope& target);
    subtol_walker(subtol_walker const&) = delete;
    subtol_walker& operator=(subtol_walker const&) = delete;
    virtual ~subtol_walker();

    // Into the scope; a value that cannot be stored is reported by the extraction and
    // otherwise passed over (the status is left alone).
    void on_named_value(boost::any& node, boost::any& directory, boost::any& language);

private:
    granite::scope& target_;
    voltaic::output::transmitter& transmitter_;
    granite::status& status_;
};

} // namespace voltaic::ast
