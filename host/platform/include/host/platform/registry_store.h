// The registry of this machine: keys read as INI files ("registry INI files") from a folder
// tree. A key "Software\Altium\DXP\Preferences\LMSE" is the file
// "<root>/Software/Altium/DXP/Preferences/LMSE.ini"; its sections and values are the file's.
// Key texts come from outside (settings of other versions, the host's answers), so a key that
// could name a file outside the root is refused.
#pragma once

#include "host/platform/ini_file.h"

#include <string>
#include <string_view>

namespace host::platform {

class registry_store {
public:
    // An empty root is a store without keys.
    explicit registry_store(std::string root) : root_(std::move(root)) {}

    // The file of the key, or empty when the key is refused: empty, absolute ("\x", "/x"),
    // with a drive or device (":"), a NUL, an empty part ("a\\b") or a part "." or "..".
    // Both "\" and "/" separate parts.
    [[nodiscard]] std::string key_file(std::string_view key) const;
    // The key read as an INI file; empty for a refused key or one that is not stored.
    [[nodiscard]] ini_file read_key(std::string_view key) const;
    // Stores the key's INI text, making its folders; false for a refused key or a failed write.
    [[nodiscard]] bool write_key(std::string_view key, ini_file const& values) const;

private:
    std::string root_;
};

} // namespace host::platform
