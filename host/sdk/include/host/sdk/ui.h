// The host's status bar and message boxes.
#pragma once

#include "host/sdk/interface.h"

#include <string_view>

namespace host::sdk {

class IStatusBar : public IInterface {
public:
    virtual void StatusBar_SetState(int panel, std::string_view text) = 0;
    // The progress bar: a caption and its step count, steps done, the end.
    virtual void BeginProgress(std::string_view /*caption*/, int /*steps*/) {}
    virtual void StepProgress(int /*steps*/) {}
    virtual void EndProgress() {}
};

enum class et_message_box { information, warning, error, confirmation };
enum class et_answer { ok, yes, no, cancel };

class IMessageBoxes : public IInterface {
public:
    // Shows the modal box and returns the user's answer (an information box answers ok).
    virtual et_answer ShowMessage(et_message_box kind, std::string_view caption,
                                  std::string_view text) = 0;
};

} // namespace host::sdk
