/*
 * Runs the import command: it takes the file from a "FILENAME=" parameter or asks the user, checks
 * extension and existence, and hands the file to Main_Voltaic::ImportLumentaFile. Exceptions
 * derived from std::exception, and import_error, end here as an error box.
 */
#include "lumenta/import_command.h"

#include "lumenta/errors.h"
#include "lumenta/main_voltaic.h"
#include "text_util.h"

#include <host/sdk/ui.h>

#include <filesystem>
#include <system_error>

namespace lumenta {

namespace {

namespace fs = std::filesystem;
namespace sdk = host::sdk;
using text_util::trim;
using text_util::upper;

void error_box(std::string const& text) {
    Main_Voltaic::ShowMessage(sdk::et_message_box::error, text, "Error");
}

} // namespace

void ImportCommand(std::string_view parameters) {
    std::string const text = trim(parameters);
    std::string file;
    // The prefix is matched without regard to case, and the rest is taken as it stands:
    // "filename=/tmp/a.xml" gives "/tmp/a.xml". Any other text, even a bare path, opens the
    // dialog.
    if (upper(text.substr(0, 9)) == "FILENAME=") {
        file = text.substr(text.find('=') + 1);
    } else if (!Main_Voltaic::OpenFileDialog(
                   "Import Lumenta XML Document",
                   "Lumenta XML Document (*.LMQ; *_AD14_SIM.XML)|*_AD14_SIM.XML;*.LMQ", file)) {
        return;
    }
    std::string const extension = upper(fs::path(file).extension().string());
    if (extension != ".XML" && extension != ".LMQ") {
        error_box(std::string(csBadFileNameMessage));
        return;
    }
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        error_box("Invalid parameter value of LMSE, the XML File [" + file + "] does not exist");
        return;
    }
    try {
        Main_Voltaic::ImportLumentaFile(file);
    } catch (import_error const& e) {
        error_box(e.message());
    } catch (std::exception const& e) {
        error_box(e.what());
    }
}

} // namespace lumenta
