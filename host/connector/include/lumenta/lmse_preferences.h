// The plug-in's preferences as other units and the host reach them: each operation reports the
// host's status and passes values through its arguments.
#pragma once

#include <host/sdk/interface.h>

#include <string>
#include <string_view>

namespace host::sdk {
// Declared only, since this header uses both types just by reference; an implementation needs
// their full definitions.
class IOptionsReader;
class IOptionsWriter;
} // namespace host::sdk

namespace lumenta {

// A getter returns only the status and writes the preference into its argument, so a caller checks
// the status before using the value. GetSimPreferences hands out this interface and may give none,
// which has to be tested first.
class ILMSEPreferences : public host::sdk::IInterface {
public:
    // The module is asked for the preferences by this identifier, so both sides must use the same
    // text.
    static constexpr std::string_view csInterfaceId = "05C3EDDA-8C93-401D-9482-7BC5B2C9E894";

    virtual host::sdk::et_status GetInstallDirectory(std::string& value) = 0;
    virtual host::sdk::et_status GetAlwaysLoadErrorFile(bool& value) = 0;
    virtual host::sdk::et_status GetShowHints(bool& value) = 0;
    virtual host::sdk::et_status GetShowWarnings(bool& value) = 0;
    virtual host::sdk::et_status GetShowModelFoundLocation(bool& value) = 0;
    virtual host::sdk::et_status GetInteractivelyPlot(bool& value) = 0;
    // The lower-case "u" is part of the name here and in the setter; an override spelt otherwise
    // leaves the class abstract.
    virtual host::sdk::et_status GetuseExtBrowser(bool& value) = 0;
    virtual host::sdk::et_status SetInstallDirectory(std::string const& value) = 0;
    virtual host::sdk::et_status SetAlwaysLoadErrorFile(bool value) = 0;
    virtual host::sdk::et_status SetShowHints(bool value) = 0;
    virtual host::sdk::et_status SetShowWarnings(bool value) = 0;
    virtual host::sdk::et_status SetShowModelFoundLocation(bool value) = 0;
    virtual host::sdk::et_status SetInteractivelyPlot(bool value) = 0;
    virtual host::sdk::et_status SetuseExtBrowser(bool value) = 0;
    virtual host::sdk::et_status SetState_Default() = 0;
    virtual host::sdk::et_status Export_ToIniFile(host::sdk::IOptionsWriter& writer) = 0;
    virtual host::sdk::et_status Import_FromIniFile(host::sdk::IOptionsReader& reader) = 0;
};

} // namespace lumenta
