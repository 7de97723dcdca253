// The special function attached to an instance or a model: its name and its named values.
#pragma once

#include "granite/circuit/hierarchical/export.h"
#include "granite/circuit/hierarchical/object.h"

#include <granite/params/scope.h>

#include <string>

namespace granite::circuit::hierarchy {

class GRANITE_CIRCUIT_HIERARCHICAL_API function : public object {
public:
    function() = default;
    function(function const&) = default;
    function& operator=(function const&) = default;
    ~function() override;

    granite::scope parameters; // the values given to the function
    std::string name;          // the function's name
};

} // namespace granite::circuit::hierarchy
