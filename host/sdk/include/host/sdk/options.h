// The host's options store: named sections of typed values per server.
#pragma once

#include "host/sdk/interface.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host::sdk {

class IOptionsReader : public IInterface {
public:
    // The stored value, or the default when the key is missing or does not read as the type.
    [[nodiscard]] virtual std::string ReadString(std::string_view section, std::string_view key,
                                                 std::string_view default_value) = 0;
    [[nodiscard]] virtual bool ReadBoolean(std::string_view section, std::string_view key,
                                           bool default_value) = 0;
    [[nodiscard]] virtual int ReadInteger(std::string_view section, std::string_view key,
                                          int default_value) = 0;
};

class IOptionsWriter : public IInterface {
public:
    virtual void EraseSection(std::string_view section) = 0;
    virtual void WriteString(std::string_view section, std::string_view key,
                             std::string_view value) = 0;
    virtual void WriteBoolean(std::string_view section, std::string_view key, bool value) = 0;
    virtual void WriteInteger(std::string_view section, std::string_view key, int value) = 0;
};

class IOptionsManager : public IInterface {
public:
    // A reader of the server's stored options; old_settings_file names a settings file of an
    // earlier version read when nothing is stored.
    [[nodiscard]] virtual std::shared_ptr<IOptionsReader>
    GetOptionsReader(std::string_view server, std::string_view old_settings_file) = 0;
    [[nodiscard]] virtual std::shared_ptr<IOptionsWriter>
    GetOptionsWriter(std::string_view server) = 0;
};

class IControl;

// Exports a page's settings to files and imports them from files or from the registry of an
// earlier host version; each operation reports the host's status.
class IOptionsFormDataManager : public IInterface {
public:
    // Writes the page's settings files and adds the path of each written file to the list.
    virtual et_status SaveSettingsToFiles(std::vector<std::string>& files) = 0;
    // Reads the page's settings from the list of exported files (other pages' files among
    // them).
    virtual et_status LoadSettingsFromFiles(std::vector<std::string> const& files,
                                            std::string const& documents_install_path) = 0;
    // Reads the settings an earlier version (by index) kept in the registry.
    virtual et_status LoadSettingsFromPreviousVersion(int version) = 0;
    virtual et_status LoadSettingsFromPreR10DXPPrefs(std::string const& registry_path,
                                                     std::string const& extracted_path) = 0;
};

// A page of the host's preferences dialog. The page edits its settings through its controls;
// the settings change only when the host applies the page (GetStateControls).
class IOptionsPage : public IInterface {
public:
    virtual void SetStateControls() = 0;
    virtual void GetStateControls() = 0;
    [[nodiscard]] virtual bool GetModified() const = 0;
    virtual void SetDefaultState() = 0;
    // A new data manager for one export or import.
    [[nodiscard]] virtual std::shared_ptr<IOptionsFormDataManager> OptionsFormDataManager() = 0;
};

// The host's form library: the control of that name for a page being made.
using TControlFactory = std::function<std::shared_ptr<IControl>(std::string_view name)>;
// Makes a page each time the dialog shows it, with controls from the host's form library.
using TOptionsPageFactory = std::function<std::shared_ptr<IOptionsPage>(TControlFactory const&)>;

// The host's preferences dialog: the pages the modules registered, by name.
class IOptionsDialog : public IInterface {
public:
    // A second registration under a name (any case) replaces the first.
    virtual void RegisterOptionsPage(std::string_view name, TOptionsPageFactory factory) = 0;
};

} // namespace host::sdk
