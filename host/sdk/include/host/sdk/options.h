// The host's options store: named sections of typed values per server.
#pragma once

#include "host/sdk/interface.h"

#include <memory>
#include <string>
#include <string_view>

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

} // namespace host::sdk
