// Where a placed part came from: its library identity and, for a managed (vault) component,
// the identifiers of its item and revision. Asked of a part by a dynamic cast of the shared
// pointer; every member says nothing (empty, 0) unless the host knows it.
#pragma once

#include "host/sdk/interface.h"

#include <string>

namespace host::sdk {

class IPartProperties : public IInterface {
public:
    [[nodiscard]] virtual std::string DM_VaultGUID() const { return {}; }
    [[nodiscard]] virtual std::string DM_ItemGUID() const { return {}; }
    [[nodiscard]] virtual std::string DM_RevisionGUID() const { return {}; }
    [[nodiscard]] virtual int DM_LibIdentifierKind() const { return 0; }
    [[nodiscard]] virtual std::string DM_LibraryIdentifier() const { return {}; }
    [[nodiscard]] virtual std::string DM_DesignItemID() const { return {}; }
    [[nodiscard]] virtual std::string DM_SourceLibraryName() const { return {}; }
    [[nodiscard]] virtual std::string DM_LibraryReference() const { return {}; }
};

} // namespace host::sdk
