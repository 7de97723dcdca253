// The base of every host service interface and the host's status codes.
#pragma once

#include <memory>
#include <string>

namespace host::sdk {

// Objects are shared between host and plug-in; an interface is asked of an object by its
// identifier (QueryInterface) or taken by a dynamic cast of the shared pointer.
class IInterface {
public:
    virtual ~IInterface() = default;
};

// The host's status of an operation it calls into a plug-in: no exception crosses the line.
enum class et_status { ok, failed };

} // namespace host::sdk
