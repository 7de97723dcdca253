// The netlist output's settings: the input is a stored settings text and, after the first
// NUL byte, a legacy settings file. Both are read, the settings exported and read again, and
// the statement blocks written; the stored text must keep its record and every block line its
// CR LF.
#include <host/platform/ini_file.h>
#include <lumenta/netlist/netlist_settings.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    std::size_t const nul = input.find('\0');
    std::string_view const stored = input.substr(0, nul);

    lumenta::TXSpiceNetlistSettings settings;
    settings.Import_FromParameters(stored);
    if (nul != std::string_view::npos) {
        settings.Import_FromFile(host::platform::ini_file::parse(input.substr(nul + 1)));
    }
    std::string text;
    settings.Export_ToParameters(text);
    if (text.rfind("Record=XSpiceNetlistView|", 0) != 0) {
        std::abort();
    }
    lumenta::TXSpiceNetlistSettings again;
    again.Import_FromParameters(text);
    lumenta::TErrorList errors;
    again.GetState_SetupErrors(&errors);
    std::string const blocks = again.GetState_StatementBlocks(again.GetState_SignalsText());
    for (std::size_t i = blocks.find('\n'); i != std::string::npos; i = blocks.find('\n', i + 1)) {
        if (i == 0 || blocks[i - 1] != '\r') {
            std::abort();
        }
    }
    return 0;
}
