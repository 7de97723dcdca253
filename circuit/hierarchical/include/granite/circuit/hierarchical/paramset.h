// A parameter set: named parameter values applied to a master (a device model, or a
// hardware-description module when its master kind is 1).
#pragma once

#include "granite/circuit/hierarchical/export.h"
#include "granite/circuit/hierarchical/object.h"

#include <granite/params/scope.h>

#include <cstdint>
#include <string>

namespace granite::circuit::hierarchy {

class GRANITE_CIRCUIT_HIERARCHICAL_API paramset : public object {
public:
    static constexpr std::int32_t csMasterDefault = 0;
    static constexpr std::int32_t csMasterHdl = 1;

    paramset() = default;
    explicit paramset(std::string paramset_name) : name(std::move(paramset_name)) {}
    paramset(paramset const&) = default;
    paramset& operator=(paramset const&) = default;
    ~paramset() override;

    granite::scope parameters;
    std::string name;   // as written
    std::string key;    // the database key, set when the database creates it
    std::string master; // the master the set applies to
    std::int32_t master_kind = csMasterDefault;
};

} // namespace granite::circuit::hierarchy
