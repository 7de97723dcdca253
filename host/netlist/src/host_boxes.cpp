#include "lumenta/netlist/host_boxes.h"

#include <host/sdk/client.h>
#include <host/sdk/ui.h>
#include <lumenta/host_client.h>

namespace lumenta {

namespace {

std::shared_ptr<host::sdk::IMessageBoxes> boxes() {
    auto client = GetHostClient();
    return client ? client->MessageBoxes() : nullptr;
}

} // namespace

void ShowErrorBox(std::string_view text) {
    if (auto b = boxes()) {
        (void)b->ShowMessage(host::sdk::et_message_box::error, "Error", text);
    }
}

void ShowWarningBox(std::string_view text) {
    if (auto b = boxes()) {
        (void)b->ShowMessage(host::sdk::et_message_box::warning, "Warning", text);
    }
}

bool ConfirmYesNo(std::string_view text) {
    auto b = boxes();
    return b && b->ShowMessage(host::sdk::et_message_box::confirmation, "Confirm", text) ==
                    host::sdk::et_answer::yes;
}

} // namespace lumenta
