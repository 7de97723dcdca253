// The host's integrated-library manager: where a model or symbol of the libraries lives.
#pragma once

#include "host/sdk/interface.h"

#include <memory>
#include <string>
#include <string_view>

namespace host::sdk {

class IIntegratedLibraryManager : public IInterface {
public:
    // The full path of the model file of that name and kind in the installed or project
    // libraries; empty when none has it.
    [[nodiscard]] virtual std::string FindDatafileInStandardLibs(std::string_view model_name,
                                                                 std::string_view model_kind) = 0;
};

// The library's entry "LibApi_GetLibraryManager".
using TGetLibraryManager = void (*)(std::shared_ptr<IIntegratedLibraryManager>* out);

} // namespace host::sdk
