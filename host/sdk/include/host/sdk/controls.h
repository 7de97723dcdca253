// The controls of dialogs and option pages: a value, enabled and visible states, and events.
#pragma once

#include "host/sdk/interface.h"

#include <functional>
#include <string>
#include <string_view>

namespace host::sdk {

class IControl : public IInterface {
public:
    [[nodiscard]] virtual std::string Name() const = 0;
    // Text of an edit or drop-down, "True"/"False" of a check box.
    [[nodiscard]] virtual std::string Value() const = 0;
    virtual void SetValue(std::string_view value) = 0;
    [[nodiscard]] virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    [[nodiscard]] virtual bool Visible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    // Called after the user changed the value or pressed the control.
    virtual void OnChange(std::function<void()> handler) = 0;
};

} // namespace host::sdk
