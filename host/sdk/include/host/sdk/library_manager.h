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
    // The library a placed component came from, by the part's library identifier kind,
    // identifier and design item; empty when none.
    [[nodiscard]] virtual std::string FindComponentLibraryPath(int /*kind*/,
                                                               std::string_view /*library*/,
                                                               std::string_view /*item*/) {
        return {};
    }
    // The model file of that component's model of the name and type; empty when none.
    [[nodiscard]] virtual std::string
    FindModelLibraryPath(int /*kind*/, std::string_view /*library*/, std::string_view /*item*/,
                         std::string_view /*model_name*/, std::string_view /*model_type*/) {
        return {};
    }
    // For a model location: the library it is taken from, and the data file that holds the
    // entity of the kind; use_libraries also searches integrated and database libraries.
    [[nodiscard]] virtual std::string
    FindDatafileEntitySourceDatafilePath(int /*kind*/, std::string_view /*location*/,
                                         std::string_view /*entity*/,
                                         std::string_view /*kind_text*/, bool /*use_libraries*/) {
        return {};
    }
    [[nodiscard]] virtual std::string FindDatafileEntityDatafilePath(int /*kind*/,
                                                                     std::string_view /*location*/,
                                                                     std::string_view /*entity*/,
                                                                     std::string_view /*kind_text*/,
                                                                     bool /*use_libraries*/) {
        return {};
    }
};

// The library's entry "LibApi_GetLibraryManager".
using TGetLibraryManager = void (*)(std::shared_ptr<IIntegratedLibraryManager>* out);

} // namespace host::sdk
